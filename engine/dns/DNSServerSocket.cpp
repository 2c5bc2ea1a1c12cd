/*
 * Sets the connection's idle time-out, first for an unanswered question, then shorter once a reply
 * is relayed.
 */
#include "engine/dns/DNSServerSocket.h"

#include "engine/services/ProxyConnection.h"

void CDNSServerSocket::OnOpened() {
    if (m_connection) m_connection->m_ownIdleTimeOut = kUnansweredMs;
}

void CDNSServerSocket::OnReplyRelayed() {
    if (m_connection) m_connection->m_ownIdleTimeOut = kIdleAfterReplyMs;
}
