// One progress notice of the monitor engine's dialer, as monitor programs receive it.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CDialerState : public CDVObject {
    DECLARE_SERIAL(CDialerState)
  public:
    static constexpr uint32_t kSchema = 1;
    // State and error of the notice sent when no phone-book entry is selected.
    static constexpr int32_t kNoEntry = 4095;

    CDialerState() = default;
    CDialerState(int32_t state, int32_t error, std::string stateText, std::string errorText,
                 std::string connectionName);
    CDialerState(const CDialerState& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    int32_t m_state = 0;
    int32_t m_error = 0;  // 0 when none
    std::string m_stateText;
    std::string m_errorText;  // empty when there is no error
    std::string m_connectionName;
};
