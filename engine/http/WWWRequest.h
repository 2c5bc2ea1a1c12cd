// What an HTTP transaction knows of its request and of its answer; the steps read and fill it, the
// transaction's stage says how far the request got.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/HttpHeaderCheck.h"

class CSharedScans;
class SharedFetchTie;

// The kind of target, as the upstream proxy settings know it.
enum class TargetKind : int { http = 1, secure = 2, ftp = 3 };

// What the request asks of the proxy: a GET or HEAD it reads and may answer from the cache, a form
// posted, a request relayed without header work (another method or scheme), or a tunnel.
enum class RequestMode { read, post, passThrough, tunnel };

// How it reaches its target: by the name the browser gave, by the address the DNS cache knew for
// it, or through an upstream proxy.
enum class Route { direct, resolved, upstream };

// The answer's header while the answer-side steps run.
struct AnswerHead {
    std::string header;  // as the browser gets it
    size_t end = 0;      // where the origin's header ends in the gathered bytes
    int32_t status = 0;
    size_t rest = 0;  // body bytes that came with the header, within the body's length
};

struct WWWRequest {
    std::string text;         // as it goes to the server
    http::HeaderCheck check;  // of the header as the browser sent it
    std::string body;         // the body's first bytes
    CHttpHeader header;
    TargetKind kind = TargetKind::http;
    std::string host;  // the target: origin or upstream proxy
    UINT port = 80;
    std::string requestedHost;  // the host the browser asked for
    std::string url;
    std::string ftpUrl;  // an ftp:// request's URL as the browser sent it
    RequestMode mode = RequestMode::read;
    Route route = Route::direct;
    bool hostBanned = false;  // the DNS cache's marks of the requested host
    bool prefetch = false;    // the engine's own fetch
    bool browserKeepAlive = false;
    bool revalidating = false;  // made conditional on the cached copy's time
    bool urlNamesUser = false;  // the browser's URL carried a user (and password): one user's answer
    int retries = 0;
    // The shared fetch this request owns until its answer's header came; let go when it ends.
    std::shared_ptr<SharedFetchTie> sharedFetch;
    // The scans of the shared fetch whose answer this is, kept for the answer's scanner.
    std::shared_ptr<CSharedScans> sharedScans;
    // The answer is a browser's shared fetch, whose page the prefetcher gets from its owner.
    bool pageCollected = false;

    std::string answer;  // gathered until its header is complete
    AnswerHead head;
    bool keepAlive = false;  // the browser connection stays after the answer
    int64_t bodyLeft = -1;   // -1: ends with the close

    bool IsTunnel() const { return mode == RequestMode::tunnel; }
    bool ToUpstream() const { return route == Route::upstream; }
    // A CONNECT through an upstream proxy: its request goes on as it stands, then raw bytes.
    bool IsUpstreamTunnel() const { return IsTunnel() && ToUpstream(); }
    bool IsDirectTunnel() const { return IsTunnel() && !ToUpstream(); }
};
