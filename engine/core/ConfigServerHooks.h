// What the configuration server and its connections ask of the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the server asks of the engine; tests give their own.
struct ConfigServerHooks {
    // The engine's error reporter (code, detail, text).
    std::function<void(int32_t code, int32_t detail, const std::string& text)> reportError;
    // Configuration programs on other computers may connect.
    std::function<bool()> allowRemoteConfig;
    // An address of this computer.
    std::function<bool(const std::string& address)> isLocalAddress;
    // The engine-wide IP-mask list admits the address; every address when empty.
    std::function<bool(const std::string& address)> admits;
    // The configured login: user ID and password in clear text.
    std::function<void(std::string& userId, std::string& password)> login;
    // The engine's file version text, for the login reply.
    std::string version;
    // Where the port is set, named when it cannot be listened on.
    std::string portSetting;
    // Some program watches the active requests (true) or none does any more (false); told under
    // the server's lock.
    std::function<void(bool watched)> requestsWatched;
    // The first program began watching: every active request is to be announced (AnnounceRequest)
    // again, as nothing was kept while none watched. Told without the server's lock.
    std::function<void()> announceRequests;
    // The same for the list of client machines.
    std::function<void(bool watched)> clientsWatched;
};
