/*
 * Edits header text in place, working by position in the first line and by name in the lines after
 * it. MakeForwardedRequest prepares a request for the next hop, and CutRequestUrlToPath reduces an
 * absolute URL to its path. On the way back, WantsKeepAlive reads the browser's wish from its
 * request, and SetAnswerConnection and SetAnswerChunked write the outcome into the answer. New
 * lines go in at FirstLineEnd, before the first line's own break, so each inserted text starts
 * with "\r\n" and does not end with one.
 */
#include "engine/http/HttpMessageEdit.h"

#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"

namespace www {
namespace {

// Lines that describe one hop only, never passed on.
constexpr std::string_view kHopByHop[] = {
    "Connection:", "Keep-Alive:", "Proxy-Connection:", "TE:", "Trailer:", "Upgrade:", "Expect:"};

// Stops at either '\r' or '\n', so a line ended by a bare '\n' works too; text without a break is
// one whole line.
size_t FirstLineEnd(std::string_view text) {
    size_t end = text.find_first_of("\r\n");
    return end == std::string_view::npos ? text.size() : end;
}

bool HoldsToken(std::string_view text, std::string_view name, std::string_view token) {
    return http::HeaderHolds(name, token, text);
}

}  // namespace

int RemoveAllHeaderLines(std::string_view name, std::string& text) {
    return http::RemoveHeaderLines(std::span(&name, 1), text);
}

std::string GetRequestUrl(std::string_view text) {
    std::string_view line = text.substr(0, FirstLineEnd(text));
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string();
    std::string_view rest = line.substr(blank + 1);
    size_t marker = rest.find(http::kHttpMarker);
    // Without a marker the position is npos, and substr takes the rest of the line.
    return std::string(rest.substr(0, marker));
}

bool CutRequestUrlToPath(std::string& text) {
    size_t lineEnd = FirstLineEnd(text);
    size_t blank = text.find(' ');
    if (blank == std::string::npos || blank >= lineEnd) return false;
    size_t urlEnd = text.find(http::kHttpMarker, blank + 1);
    if (urlEnd == std::string::npos || urlEnd > lineEnd) urlEnd = lineEnd;
    size_t scheme = text.find("://", blank + 1);
    // The search runs over the whole text, so a "://" in a later line such as Referer must not
    // count.
    if (scheme == std::string::npos || scheme >= urlEnd) return false;
    size_t slash = text.find('/', scheme + 3);
    // When the URL has no path, the next '/' found is the one in "HTTP/1.1" or in a later line,
    // which lies beyond urlEnd.
    if (slash == std::string::npos || slash >= urlEnd)
        text.replace(blank + 1, urlEnd - blank - 1, "/");
    else
        text.erase(blank + 1, slash - blank - 1);
    return true;
}

void MakeForwardedRequest(std::string& text, std::string_view host, int32_t port,
                          bool keepProxyAuthorization) {
    // Lines the browser named in its Connection line belong to this hop too.
    std::string named;
    // The Connection line has to be read before kHopByHop removes it. `named` is a copy, so the
    // loop can cut lines from `text` while it walks the list: "close, X-Foo" removes lines named
    // "close:" and "X-Foo:".
    if (http::GetHeaderValue("Connection:", text, &named)) {
        size_t start = 0;
        while (start < named.size()) {
            size_t comma = named.find(',', start);
            if (comma == std::string::npos) comma = named.size();
            std::string token = named.substr(start, comma - start);
            size_t first = token.find_first_not_of(" \t"), last = token.find_last_not_of(" \t");
            if (first != std::string::npos) {
                token = token.substr(first, last - first + 1) + ":";
                if (token.size() > 1) RemoveAllHeaderLines(token, text);
            }
            start = comma + 1;
        }
    }
    http::RemoveHeaderLines(kHopByHop, text);
    if (!keepProxyAuthorization) RemoveAllHeaderLines("Proxy-Authorization:", text);

    size_t lineEnd = FirstLineEnd(text);
    // Taking the last marker up to the line's end leaves an earlier one inside the URL alone. A
    // line without a version, such as "GET /a", gets one added.
    size_t marker = text.rfind(http::kHttpMarker, lineEnd);
    size_t blank = text.find(' ');
    if (marker != std::string::npos && blank != std::string::npos && marker >= blank)
        text.replace(marker, lineEnd - marker, " HTTP/1.0");
    else
        text.insert(lineEnd, " HTTP/1.0");

    std::string value;
    // This comes after the removals, so a Host line that Connection had named is put back. An
    // empty Host line is removed first, so that it does not stand beside the new one.
    if (!http::GetHeaderValue("Host:", text, &value) || value.empty()) {
        RemoveAllHeaderLines("Host:", text);
        // The precision bounds the copy because a string_view need not end in NUL. Port 80 is left
        // out; host "h" with port 8080 gives "Host: h:8080".
        std::string line = port == 80 ? Format("\r\nHost: %.*s", static_cast<int>(host.size()), host.data())
                                      : Format("\r\nHost: %.*s:%d", static_cast<int>(host.size()),
                                               host.data(), static_cast<int>(port));
        text.insert(FirstLineEnd(text), line);
    }
}

// "HTTP/1.1" gives 1 * 10 + 1 = 11. One digit is read on each side of the dot, and a version that
// is too short or has no dot there counts as 10.
int RequestVersion(std::string_view request) {
    std::string_view line = request.substr(0, FirstLineEnd(request));
    size_t marker = line.rfind(http::kHttpMarker);
    if (marker == std::string_view::npos) return 10;
    std::string_view version = line.substr(marker + http::kHttpMarker.size());
    if (version.size() < 3 || version[1] != '.') return 10;
    return (version[0] - '0') * 10 + (version[2] - '0');
}

bool WantsKeepAlive(std::string_view request) {
    // A "close" on either line wins over the version and over any "keep-alive", so it is tested
    // first.
    for (std::string_view name : {std::string_view("Connection:"), std::string_view("Proxy-Connection:")}) {
        if (HoldsToken(request, name, "close")) return false;
    }
    if (RequestVersion(request) >= 11) return true;
    return HoldsToken(request, "Connection:", "keep-alive") ||
           HoldsToken(request, "Proxy-Connection:", "keep-alive");
}

void SetAnswerConnection(std::string& header, bool keepAlive) {
    static constexpr std::string_view kConnectionLines[] = {
        "Connection:", "Keep-Alive:", "Proxy-Connection:"};
    // The old lines must go before the insert, or the new Connection line would be removed with
    // them.
    http::RemoveHeaderLines(kConnectionLines, header);
    // The status line ends where the first line break begins; the new line goes right after it.
    size_t lineEnd = FirstLineEnd(header);
    header.insert(lineEnd, keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close");
}

void SetAnswerChunked(std::string& header) {
    header.insert(FirstLineEnd(header), "\r\nTransfer-Encoding: chunked");
    // Index 7 is the minor digit of "HTTP/1.0"; the insert above came after the first line and did
    // not move it.
    if (header.starts_with("HTTP/1.0")) header[7] = '1';
}

}  // namespace www
