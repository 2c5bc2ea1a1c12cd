// A running TCP mapping: its connections use the mapping's client and server sockets.
#pragma once

#include "engine/services/ProxyServiceOf.h"
#include "engine/services/TCPMapClientSocket.h"
#include "engine/services/TCPMapServerSocket.h"

using CTCPMapService = CProxyServiceOf<CTCPMapClientSocket, CTCPMapServerSocket>;
