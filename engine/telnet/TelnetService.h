// A running Telnet proxy.
#pragma once

#include "engine/services/ProxyServiceOf.h"
#include "engine/telnet/TelnetClientSocket.h"
#include "engine/telnet/TelnetServerSocket.h"

using CTelnetService = CProxyServiceOf<CTelnetClientSocket, CTelnetServerSocket>;
