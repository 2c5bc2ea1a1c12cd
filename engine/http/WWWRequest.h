// What an HTTP transaction knows of its request and of its answer; the steps read and fill it, the
// transaction's stage says how far the request got.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"
#include "shared/records/HttpHeader.h"

// The kind of target, as the upstream proxy settings know it.
enum class TargetKind : int { http = 1, secure = 2, ftp = 3 };

// The answer's header while the answer-side steps run.
struct AnswerHead {
    std::string header;  // as the browser gets it
    size_t end = 0;      // where the origin's header ends in the gathered bytes
    int32_t status = 0;
    size_t rest = 0;  // body bytes that came with the header, within the body's length
};

struct WWWRequest {
    std::string text;  // as it goes to the server
    std::string body;  // the body's first bytes
    CHttpHeader header;
    TargetKind kind = TargetKind::http;
    std::string host;  // the target: origin or upstream proxy
    UINT port = 80;
    std::string requestedHost;  // the host the browser asked for
    std::string url;
    bool hostBanned = false;   // the DNS cache's marks of the requested host
    bool passThrough = false;  // relayed without header work
    bool post = false;
    bool connect = false;
    bool toUpstream = false;
    bool resolved = false;  // the host was replaced by its address here
    bool prefetch = false;  // the engine's own fetch
    bool browserKeepAlive = false;
    bool revalidating = false;  // made conditional on the cached copy's time
    int retries = 0;

    std::string answer;  // gathered until its header is complete
    AnswerHead head;
    bool keepAlive = false;  // the browser connection stays after the answer
    int64_t bodyLeft = -1;   // -1: ends with the close

    // A CONNECT through an upstream proxy: its request goes on as it stands, then raw bytes.
    bool IsUpstreamTunnel() const { return connect && toUpstream; }
    bool IsDirectTunnel() const { return connect && !toUpstream; }
};
