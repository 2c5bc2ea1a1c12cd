// What the engine lends the socket layer without the layer depending on the engine: its stopping
// flag (which ends socket waits and send loops at once) and its host resolver.
#pragma once

#include <netinet/in.h>

#include <string>

#include "platform/Sync.h"

// Set by the engine when it starts to stop (and cleared when it starts again).
void SetSocketsStopping(bool stopping);
bool AreSocketsStopping();
// Manual-reset, set while stopping: socket waits wait on it too, so a stop ends them at once.
CEvent& SocketsStoppingEvent();

// Resolves a host name to a dotted IPv4 address text, empty when it does not resolve.
using SocketResolver = std::string (*)(const std::string& host);
// The engine installs its resolver (the DNS cache); null restores the system's.
void SetSocketResolver(SocketResolver resolver);
std::string ResolveSocketHost(const std::string& host);
// As ResolveSocketHost, giving up after `ms` when the system's resolver is slow.
std::string ResolveSocketHostWithin(const std::string& host, unsigned ms);

// The forms of an address that inet_addr reads; false for anything else.
bool ParseIPv4(const char* text, in_addr* out);
// A dotted address (as inet_addr reads it) or else the system resolver's first IPv4 address, kept
// a while (CSocketHostNames).
bool LookupIPv4(const char* host, in_addr* out);
std::string IPv4Text(in_addr address);
