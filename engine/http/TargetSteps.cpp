#include "engine/http/TargetSteps.h"

#include <cstdlib>
#include <string>

#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpServiceContext.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWServerSocket.h"
#include "engine/http/WWWTexts.h"
#include "shared/records/WWWProxy.h"

namespace {

// "CONNECT host:port HTTP/1.x"; through an upstream proxy the tunnel's request goes on as it stands.
void ReadConnectTarget(WWWRequest& request, CWWWProxy& record, const HttpServiceContext& context) {
    const std::string& text = request.text;
    size_t start = text.find(' ') + 1;
    size_t end = text.find_first_of(" \r\n", start);
    std::string target = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = target.rfind(':');
    request.host = target.substr(0, colon);
    if (colon != std::string::npos) request.port = static_cast<UINT>(atoi(target.c_str() + colon + 1));
    request.kind = TargetKind::secure;
    request.toUpstream = context.settings.GetUpstreamProxyConfigured(record, static_cast<int>(request.kind));
    request.passThrough = request.toUpstream;
}

void ReadUrlTarget(WWWRequest& request) {
    request.host = request.header.m_host.value;
    request.port = static_cast<UINT>(request.header.m_port);
    if (request.header.m_ftp || request.header.m_scheme == "ftp://") request.kind = TargetKind::ftp;
}

}  // namespace

StepResult PickTarget::Run(CWWWServerSocket& socket) const {
    CWWWProxyConnection* connection = socket.Connection();
    CWWWProxy* record = socket.Record();
    // The connection is going: nothing is answered.
    if (!connection || !socket.Client() || !record) return StepResult::answered;
    WWWRequest& request = socket.State();
    request.kind = TargetKind::http;
    request.host.clear();
    request.port = 80;
    if (request.connect)
        ReadConnectTarget(request, *record, socket.Http());
    else
        ReadUrlTarget(request);
    if (!request.host.empty()) return StepResult::proceed;
    socket.AnswerWithPage(400, www::kNoHostText);
    return StepResult::answered;
}

StepResult ResolveTarget::Run(CWWWServerSocket& socket) const {
    WWWRequest& request = socket.State();
    std::string address;
    request.hostBanned = false;
    socket.Http().access.ResolveHost(request.host, socket.Connection()->GetUserName(), address,
                                     request.hostBanned);
    request.requestedHost = request.host;
    request.resolved = !address.empty();
    if (request.resolved) request.host = address;
    return StepResult::proceed;
}

StepResult ChooseUpstream::Run(CWWWServerSocket& socket) const {
    WWWRequest& request = socket.State();
    const HttpServiceContext& app = socket.Http();
    CWWWProxy& record = *socket.Record();
    int kind = static_cast<int>(request.kind);
    bool upstream = !request.connect && app.settings.GetUpstreamProxyConfigured(record, kind);
    if (!request.connect && !upstream) www::CutRequestUrlToPath(request.text);
    if (upstream || request.toUpstream) {
        request.toUpstream = true;
        request.host = app.settings.GetUpstreamProxyName(record, kind);
        request.port = static_cast<UINT>(app.settings.GetUpstreamProxyPort(record, kind));
    }
    if (!request.connect)
        www::MakeForwardedRequest(request.text, request.requestedHost, request.header.m_port,
                                  request.toUpstream);
    return StepResult::proceed;
}

StepResult RouteRequest::Run(CWWWServerSocket& socket) const {
    return socket.DispatchRequest() ? StepResult::proceed : StepResult::answered;
}

StepResult DialTarget::Run(CWWWServerSocket& socket) const {
    socket.MoveTo(RequestStage::connecting);
    socket.ConnectTarget();
    return StepResult::wait;
}
