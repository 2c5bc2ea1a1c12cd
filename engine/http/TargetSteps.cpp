/*
 * Works out where a browser request goes and starts the connect. The steps share the WWWRequest:
 * PickTarget sets its kind, host and port, ResolveTarget swaps the name for an address,
 * ChooseUpstream may put a proxy in that place and shapes the request text, and DialTarget hands
 * over to the TCP origin and waits. Their order matters, because the later steps read the host,
 * requestedHost and route that earlier ones left.
 */
#include "engine/http/TargetSteps.h"

#include <cstdlib>
#include <string>

#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/WWWTexts.h"

namespace {

// "CONNECT host:port HTTP/1.x"; through an upstream proxy the tunnel's request goes on as it stands.
void ReadConnectTarget(WWWRequest& request, IHttpStepContext& context) {
    const std::string& text = request.text;
    size_t start = text.find(' ') + 1;
    // For "CONNECT a.example:443 HTTP/1.1" the target is "a.example:443", which gives host
    // "a.example" and port 443. Without a colon the port stays at the 80 that PickTarget::Run set.
    size_t end = text.find_first_of(" \r\n", start);
    std::string target = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = target.rfind(':');
    request.host = target.substr(0, colon);
    if (colon != std::string::npos) request.port = static_cast<UINT>(atoi(target.c_str() + colon + 1));
    request.kind = TargetKind::secure;
    if (context.Upstream(request.kind).configured) request.route = Route::upstream;
}

void ReadUrlTarget(WWWRequest& request) {
    request.host = request.header.m_host.value;
    request.port = static_cast<UINT>(request.header.m_port);
    if (request.header.m_ftp || request.header.m_scheme == "ftp://") request.kind = TargetKind::ftp;
}

}  // namespace

StepResult PickTarget::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    request.kind = TargetKind::http;
    request.host.clear();
    request.port = 80;
    if (request.IsTunnel())
        ReadConnectTarget(request, context);
    else
        ReadUrlTarget(request);
    if (!request.host.empty()) return StepResult::proceed;
    responder.AnswerWithPage(400, www::kNoHostText);
    return StepResult::answered;
}

StepResult ResolveTarget::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder&) const {
    std::string address;
    request.hostBanned = false;
    context.ResolveHost(request.host, address, request.hostBanned);
    // The name is saved before the address replaces it, because ChooseUpstream passes it to
    // MakeForwardedRequest. An empty address is no failure here: the request goes on with the name
    // as its host.
    request.requestedHost = request.host;
    if (address.empty()) return StepResult::proceed;
    request.host = address;
    // A route already set to upstream by a CONNECT must survive, so only a direct one changes.
    if (request.route == Route::direct) request.route = Route::resolved;
    return StepResult::proceed;
}

StepResult ChooseUpstream::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder&) const {
    UpstreamProxy proxy = context.Upstream(request.kind);
    bool tunnel = request.IsTunnel();
    if (!tunnel && proxy.configured) request.route = Route::upstream;
    // The route has to be settled first: the URL is cut to its path only when no upstream proxy
    // will read it.
    if (!tunnel && !request.ToUpstream()) www::CutRequestUrlToPath(request.text);
    if (request.ToUpstream()) {
        request.host = proxy.name;
        request.port = proxy.port;
    }
    if (!tunnel)
        www::MakeForwardedRequest(request.text, request.requestedHost, request.header.m_port,
                                  request.ToUpstream());
    return StepResult::proceed;
}

StepResult DialTarget::Run(WWWRequest&, IHttpStepContext& context, IHttpResponder& responder) const {
    responder.AnswerFrom(context.TcpOrigin());
    return StepResult::wait;
}
