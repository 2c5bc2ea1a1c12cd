// Texts of the proxy services by id: their default names and descriptions, shared by every program
// that builds service records, and the texts the running services log and report.
#pragma once

#include <cstdint>
#include <string>

enum ProxyStringId : uint32_t {
    IDS_LISTEN_SOCKET_CREATED = 103,
    IDS_LISTENING_ON_PORT = 104,
    IDS_UNABLE_TO_LISTEN = 105,
    IDS_UNABLE_TO_CREATE_LISTEN_SOCKET = 106,
    IDS_UNABLE_TO_ACCEPT = 107,
    IDS_UNABLE_TO_CONNECT_SERVER = 109,
    IDS_NEGOTIATING = 143,
    IDS_UNABLE_TO_OPEN_LISTEN_SOCKET = 271,
    IDS_TCP_MAPPING_SCHEME = 272,
    IDS_MAPPING = 273,
    IDS_TELNET_PROMPT = 276,
    IDS_CONNECTING = 288,
    IDS_UDP_MAPPING_SCHEME = 289,
    IDS_DNS_PROXY_PROTOCOL = 290,
    IDS_SMTP_PROXY_NAME = 291,
    IDS_SMTP_PROXY_DESCRIPTION = 292,
    IDS_POP3_PROXY_DESCRIPTION = 293,
    IDS_TCP_MAPPING_NAME = 294,
    IDS_POP3_PROXY_NAME = 295,
    IDS_FTP_PROXY_NAME = 296,
    IDS_SOCKS_PROXY_NAME = 297,
    IDS_TELNET_PROXY_NAME = 298,
    IDS_UDP_MAPPING_NAME = 299,
    IDS_DNS_PROXY_NAME = 300,
    IDS_NEWS_PROXY_DESCRIPTION = 301,
    IDS_NEWS_PROXY_NAME = 302,
    IDS_UNABLE_TO_SEND_SERVER = 317,
    IDS_RTSP_PROXY_NAME = 320,
    IDS_UNABLE_TO_START_PROXY = 341,
    IDS_NOT_AVAILABLE = 342,
    IDS_UNABLE_TO_CONNECT = 349,
    IDS_DHCP_SERVER_NAME = 361,
    IDS_TCP_RANGE_MAPPING_NAME = 372,
    IDS_UDP_RANGE_MAPPING_NAME = 373,
};

// The text of an id of this table or of any other registered one; registers this table on first use.
std::string LoadProxyString(uint32_t id);
