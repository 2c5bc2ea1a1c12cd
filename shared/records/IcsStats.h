// Statistics of the system's connection sharing, carried inside a traffic sample.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CIcsStats : public CDVObject {
    DECLARE_SERIAL(CIcsStats)
  public:
    static constexpr uint32_t kSchema = 1;

    CIcsStats() = default;
    CIcsStats(const CIcsStats& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    std::array<int32_t, 6> m_words{};  // in the order the sharing service gives them
    std::string m_text;
};
