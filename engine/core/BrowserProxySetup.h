// The current user's browser proxy settings ("Internet Settings" and its "Connections" values),
// pointed at the engine's own HTTP proxy on "localhost".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HttpProxyAddress {
    std::string host;
    int32_t port = 0;
};

// The HTTP proxy a proxy text names: the text after "http=" when there is one, else the whole text;
// a ':' splits off the decimal port.
HttpProxyAddress ParseHttpProxy(std::string_view proxyText);
// "localhost" in any case, or exactly "127.0.0.1".
bool IsLocalProxyHost(std::string_view host);
// The proxy text with its "http=" and "https=" entries replaced by the engine's. A single enabled
// proxy first becomes its "ftp=", "gopher=" and "socks=" entries.
std::string ProxyTextForEngine(std::string_view proxyServer, int32_t proxyEnable, int32_t port);

// A "Connections" value: four little-endian 32-bit fields (version, change counter, flags, proxy
// text length), the proxy text, then the rest. False for a value too short to hold them.
bool PointsAtEngine(std::string_view connection, int32_t port);
bool RewriteConnection(std::string& connection, std::string_view proxyText);

// Rewrites the settings unless every one of them already names the engine; true when it did.
bool PointBrowserAtEngine(int32_t port);
