// The POP3 proxy's record: mail programs name the real server in their USER command after the
// separator, or the service's default server (the mapping's remote host and port) is used.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/TCPMapProxy.h"

class CPOP3Proxy : public CTCPMapProxy {
    DECLARE_SERIAL(CPOP3Proxy)
  public:
    static constexpr uint32_t kSchema = 1;

    CPOP3Proxy();

    void Serialize(CArchive& ar) override;
    std::string GetDefaultName() const override;

    // Its first character separates the user name from the server; empty: no separation.
    std::string m_separator = "#";
    int32_t m_useDefaultServer = 0;
};
