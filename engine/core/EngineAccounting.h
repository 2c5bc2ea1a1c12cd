// The accounting context of the services: it keeps the connection numbers and the traffic totals,
// and books users' bytes and clients' connections with the user database and the client list while
// the engine has them.
#pragma once

#include <atomic>
#include <memory>

#include "engine/services/Accounting.h"
#include "engine/services/TrafficTotals.h"

class CClientConnectionList;
class CUsers;

class CEngineAccounting : public IAccounting {
  public:
    CEngineAccounting(const std::unique_ptr<CUsers>& users,
                      const std::unique_ptr<CClientConnectionList>& clients)
        : m_users(users), m_clients(clients) {}

    uint32_t NextConnectionNumber() override { return ++m_connectionCount; }
    CTrafficTotals& Traffic() override { return m_traffic; }
    const CTrafficTotals& Traffic() const { return m_traffic; }
    void AddUserBytes(std::string_view user, const std::array<uint32_t, 4>& counts) override;
    void AddClientConnection(CDalvantoSocket* client, CDalvantoSocket* server) override;
    void ReleaseClient(CDalvantoSocket* client) override;
    void NoteClientServer(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent) override;

  private:
    const std::unique_ptr<CUsers>& m_users;
    const std::unique_ptr<CClientConnectionList>& m_clients;
    std::atomic<uint32_t> m_connectionCount{0};
    CTrafficTotals m_traffic;
};
