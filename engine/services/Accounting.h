// What the services count: connection numbers, the traffic totals, each user's bytes, and the
// client list that records who is connected to where.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class CDalvantoSocket;
class CTrafficTotals;

class IAccounting {
  public:
    virtual ~IAccounting() = default;

    // The running number of every proxied connection.
    virtual uint32_t NextConnectionNumber() = 0;
    virtual CTrafficTotals& Traffic() = 0;
    // Bytes to client, from client, to server and from server; nothing for an empty name.
    virtual void AddUserBytes(std::string_view user, const std::array<uint32_t, 4>& counts) = 0;

    virtual void AddClientConnection(CDalvantoSocket* client, CDalvantoSocket* server) = 0;
    virtual void ReleaseClient(CDalvantoSocket* client) = 0;
    virtual void NoteClientServer(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent) = 0;
};
