// A running SOCKS proxy: its connections use the SOCKS client and server sockets.
#pragma once

#include "engine/services/ProxyServiceOf.h"
#include "engine/socks/SocksClientSocket.h"
#include "engine/socks/SocksServerSocket.h"

using CSocksService = CProxyServiceOf<CSocksClientSocket, CSocksServerSocket>;
