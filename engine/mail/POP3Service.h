// A running POP3 proxy.
#pragma once

#include "engine/mail/POP3ClientSocket.h"
#include "engine/mail/POP3ServerSocket.h"
#include "engine/services/ProxyServiceOf.h"

using CPOP3Service = CProxyServiceOf<CPOP3ClientSocket, CPOP3ServerSocket>;
