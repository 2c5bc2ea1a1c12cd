/*
 * Labels a DNS sender's record, using one loaded string as both scheme and method.
 */
#include "engine/dns/DNSClientSocket.h"

#include "shared/records/HttpHeader.h"
#include "shared/records/ProxyStrings.h"

void CDNSClientSocket::NameRecord(CHttpHeader& record) const {
    record.m_scheme = record.m_method = LoadProxyString(IDS_DNS_PROXY_PROTOCOL);
}
