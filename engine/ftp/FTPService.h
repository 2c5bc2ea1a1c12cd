// A running FTP proxy.
#pragma once

#include "engine/ftp/FTPClientSocket.h"
#include "engine/ftp/FTPServerSocket.h"
#include "engine/services/ProxyServiceOf.h"

using CFTPService = CProxyServiceOf<CFTPClientSocket, CFTPServerSocket>;
