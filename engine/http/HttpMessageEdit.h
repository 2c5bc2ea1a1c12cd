// Edits of raw request and answer headers on their way through the HTTP proxy: what origins and
// upstream proxies receive (HTTP/1.0, no hop-by-hop lines, a Host line), and how the answer tells
// the browser whether its connection stays open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace www {

// Removes every line named `name` (with its colon), in any letter case; the count removed.
int RemoveAllHeaderLines(std::string_view name, std::string& text);

// The URL of the request line: between the first blank and " HTTP/" (or the line's end).
std::string GetRequestUrl(std::string_view text);
// Cuts the scheme and host out of an absolute URL in the request line ("/" when no path is left);
// false when the line holds no "://".
bool CutRequestUrlToPath(std::string& text);

// The request as an origin or upstream proxy receives it: the request line says HTTP/1.0, the
// hop-by-hop lines (and those the Connection line names) go, Proxy-Authorization goes unless
// `keepProxyAuthorization`, and a Host line is added when missing.
void MakeForwardedRequest(std::string& text, std::string_view host, int32_t port,
                          bool keepProxyAuthorization);

// The browser keeps its connection for another request: HTTP/1.1 unless it says "close", HTTP/1.0
// only when it says "keep-alive" (on Connection or Proxy-Connection).
bool WantsKeepAlive(std::string_view request);
// The request line's protocol version as 10 * major + minor; 10 when it has none.
int RequestVersion(std::string_view request);

// Replaces the answer header's Connection, Keep-Alive and Proxy-Connection lines by one Connection
// line. `header` is the whole header, its ending blank line included.
void SetAnswerConnection(std::string& header, bool keepAlive);
// Marks the answer header's body as chunked, the status line speaking HTTP/1.1 to say that it can.
void SetAnswerChunked(std::string& header);

}  // namespace www
