// The running DNS proxy: a UDP mapping to the one configured DNS server, whose senders' connections
// end soon after an answer instead of holding a socket for the mapping's long idle time.
#pragma once

#include "engine/dns/DNSClientSocket.h"
#include "engine/dns/DNSServerSocket.h"
#include "engine/services/ProxyServiceOf.h"
#include "engine/services/UDPMapService.h"

using CDNSService = CProxyServiceOf<CDNSClientSocket, CDNSServerSocket, CUDPMapService>;
