// What a running service may ask of the engine, handed to it when it is made: one narrow interface
// per concern, each implemented by the part of the engine that holds its state.
#pragma once

#include "engine/services/Access.h"
#include "engine/services/Accounting.h"
#include "engine/services/ClientLogin.h"
#include "engine/services/Link.h"
#include "engine/services/RequestLog.h"
#include "engine/services/ServiceSettings.h"

struct ServiceContext {
    IAccess& access;
    IAccounting& accounting;
    IRequestLog& log;
    ILink& link;
    ISettings& settings;
    IClientLogin& logins;
};
