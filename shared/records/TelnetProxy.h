// The Telnet proxy's record: the prompt at which users type the server to connect to.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/Proxy.h"

class CTelnetProxy : public CProxy {
    DECLARE_SERIAL(CTelnetProxy)
  public:
    static constexpr uint32_t kSchema = 1;

    CTelnetProxy();

    void Serialize(CArchive& ar) override;
    std::string GetDefaultName() const override;

    std::string m_prompt;
};
