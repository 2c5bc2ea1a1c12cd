#include "engine/http/RuleSteps.h"

#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpServiceContext.h"
#include "engine/http/SiteDecision.h"
#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWServerSocket.h"
#include "engine/http/WWWTexts.h"
#include "engine/rules/DnsCache.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/LogEvent.h"
#include "shared/records/WWWProxy.h"
#include "shared/socketcore/SocketHooks.h"

namespace {

std::string UpperMethod(const std::string& text) {
    return ToUpper(http::GetMethod(text));
}

void ReadMethod(WWWRequest& request) {
    request.browserKeepAlive = www::WantsKeepAlive(request.text);
    std::string method = UpperMethod(request.text);
    request.connect = method == "CONNECT";
    std::string scheme;
    http::GetRequestScheme(request.text, &scheme);
    bool handledScheme = scheme == "http://" || scheme == "https://" || scheme == "ftp://";
    request.passThrough =
        !request.connect && (!handledScheme || (method != "GET" && method != "HEAD" && method != "POST"));
    request.post = method == "POST";
}

bool IsDotted(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

StepResult CleanRequest::Run(CWWWServerSocket& socket) const {
    ReadMethod(socket.State());
    socket.CleanRequestHeader(socket.State().passThrough);
    return StepResult::proceed;
}

StepResult SiteRules::Run(CWWWServerSocket& socket) const {
    WWWRequest& request = socket.State();
    const HttpServiceContext& app = socket.Http();
    CWWWClientSocket* client = socket.Client();
    request.url = request.header.BuildURL();
    if (!socket.Record()->m_siteRules || app.access.HasBannedBypass(client)) return StepResult::proceed;
    std::string user = socket.Connection()->GetUserName();
    SiteRequest site;
    site.hostBanned = request.hostBanned;
    site.url = request.url;
    site.referer = request.header.m_referer.value;
    site.host = request.requestedHost;
    site.user = user;
    if (!IsRequestBanned(app.access.Sites(), site)) return StepResult::proceed;
    socket.AnswerWithPage(403, www::kBannedText);
    app.log.AuditConnectionEvent(*client, kLogBannedAccess, request.url);
    return StepResult::answered;
}

StepResult GuardTarget::Run(CWWWServerSocket& socket) const {
    const WWWRequest& request = socket.State();
    std::string address =
        request.toUpstream && !IsDotted(request.host) ? CDnsCache::SystemResolve(request.host) : request.host;
    if (socket.IsOwnProxy(address, request.port)) {
        socket.AnswerWithPage(403, www::kLoopText);
        return StepResult::answered;
    }
    // Asked before the cache as well: a copy of what only this machine may reach stays with it.
    if (IsDotted(address) && !socket.MayReach(ResolveSocketHost(address), request.port)) {
        socket.AnswerWithPage(403, www::kBannedText);
        return StepResult::answered;
    }
    return StepResult::proceed;
}

StepResult FtpWithoutGateway::Run(CWWWServerSocket& socket) const {
    const WWWRequest& request = socket.State();
    if (request.kind != TargetKind::ftp || request.toUpstream) return StepResult::proceed;
    socket.AnswerWithError(Format(www::kUnableToCreateServerFormat, request.requestedHost.c_str(),
                                  static_cast<int>(request.port)),
                           0);
    return StepResult::answered;
}
