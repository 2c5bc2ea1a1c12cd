// One client machine of the engine's client list, as configuration programs are shown it: who is
// logged in there, which server it talks to, how many connections it has open and when it was last
// active.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Time.h"
#include "shared/records/DVObject.h"

class CClientConnection : public CDVObject {
    DECLARE_SERIAL(CClientConnection)
  public:
    static constexpr uint32_t kSchema = 2;

    CClientConnection() = default;
    // The image, and what the engine keeps beside it.
    CClientConnection(const CClientConnection& source) : CDVObject() {
        CopyFrom(source);
        m_openConnections = source.m_openConnections;
        m_bypass = source.m_bypass;
        m_bypassTime = source.m_bypassTime;
        m_lastIdentificationTick = source.m_lastIdentificationTick;
        m_identified = source.m_identified;
    }

    void Serialize(CArchive& ar) override;

    std::string m_clientAddress;
    std::string m_serverAddress;
    std::string m_currentServer;
    std::string m_key;  // the address, or "Prefetch" / "Scheduler" for the engine's own requests
    CTime m_lastActivity;
    CTime m_firstSeen;
    int32_t m_openConnections = 0;
    int32_t m_reserved = 0;
    CTime m_loginTime;  // of the last explicit login and of the last bypass grant
    std::string m_userName;
    std::string m_userText;
    int32_t m_assumed = 0;  // the user was found through the machine's address
    int32_t m_schedulerFlag = 0;
    int32_t m_prefetchFlag = 0;
    int32_t m_loadTextOnly = 0;

    // Engine only, not in the image.
    int32_t m_bypass = 0;
    CTime m_bypassTime;
    uint32_t m_lastIdentificationTick = 0;
    bool m_identified = false;  // the assume entries were consulted at least once
};
