/*
 * Passes traffic and connection events on to the user and client lists, and drops them silently
 * while the list concerned does not exist.
 */
#include "engine/core/EngineAccounting.h"

#include "engine/core/ClientConnectionList.h"
#include "engine/rules/Users.h"

void CEngineAccounting::AddUserBytes(std::string_view user, const std::array<uint32_t, 4>& counts) {
    if (m_users && !user.empty()) m_users->AddBytes(user, counts);
}

void CEngineAccounting::AddClientConnection(CDalvantoSocket* client, CDalvantoSocket* server) {
    if (m_clients) m_clients->AddConnection(client, server, false);
}

void CEngineAccounting::ReleaseClient(CDalvantoSocket* client) {
    if (m_clients) m_clients->Release(client);
}

void CEngineAccounting::NoteClientServer(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent) {
    // Both ends must be known: with either pointer null, nothing is noted.
    if (m_clients && client && server) m_clients->NoteServer(client, server, setCurrent);
}
