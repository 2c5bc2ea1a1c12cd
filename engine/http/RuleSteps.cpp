/*
 * Prepares a request and decides whether it may go on. CleanRequest classifies it by method and
 * scheme, strips header lines and fills the parsed header, which SiteRules then uses to build the
 * URL and match it against the site rules. GuardTarget looks at the address that would be dialed.
 * A refusing step hands its page to the responder and returns answered, which ends the run before
 * any connection is made.
 */
#include "engine/http/RuleSteps.h"

#include <span>

#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/OwnPages.h"
#include "engine/http/SiteDecision.h"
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

// Runs before CleanHeader, so the browser's keep-alive wish and version are read from the text as
// it was sent.
void ReadMethod(WWWRequest& request) {
    request.browserKeepAlive = www::WantsKeepAlive(request.text);
    // Chunked bodies belong to HTTP/1.1, so a browser with an older version must not be sent them.
    request.browserReadsChunks = www::RequestVersion(request.text) >= 11;
    std::string method = UpperMethod(request.text);
    std::string scheme;
    http::GetRequestScheme(request.text, &scheme);
    bool handledScheme = scheme == "http://" || scheme == "https://" || scheme == "ftp://";
    if (method == "CONNECT")
        request.mode = RequestMode::tunnel;
    else if (!handledScheme || (method != "GET" && method != "HEAD" && method != "POST"))
        request.mode = RequestMode::passThrough;
    else
        request.mode = method == "POST" ? RequestMode::post : RequestMode::read;
}

// Removes the lines that must not reach the server (not in pass-through) and the proxy's private
// ones, and parses the request.
void CleanHeader(WWWRequest& request, IHttpStepContext& context) {
    if (request.mode != RequestMode::passThrough) {
        // The two encoding lines must stay last, because the call below drops them from the span
        // by count. Without Range and If-Range the server sends the whole answer instead of a
        // part.
        static constexpr std::string_view kLines[] = {"Proxy-Connection:",
                                                      "Unless-Modified-Since:",
                                                      "Unless Modified Since:",
                                                      "If-Range:",
                                                      "If Range:",
                                                      "Range:",
                                                      "Accept-Encoding:",
                                                      "Accept Encoding:"};
        const CWWWProxy& record = context.Service();
        // The encodings go only when the body may be read: rules and filters read plain text.
        bool plain = record.m_siteRules || record.m_filtering;
        // With site rules or filtering on, all 8 names are removed; otherwise only the first 6,
        // and the server may compress.
        http::RemoveHeaderLines(std::span(kLines).first(plain ? std::size(kLines) : std::size(kLines) - 2),
                                request.text);
    }
    CHttpHeader& header = request.header;
    header.Reset(request.text);
    header.m_clientAddress = context.ClientAddress();
    header.m_connectionId = context.ConnectionId();
    header.m_userName = context.UserName();
    request.urlNamesUser = http::RequestUrlNamesUser(request.text);
    // The private lines leave the text only after Reset has parsed it: the prefetch test below
    // still finds their values in the header, but the server never sees them. This happens in
    // pass-through too.
    http::RemoveHeaderLines(http::kPrivateLines, request.text);
    request.prefetch = header.m_precacheDepth.present || header.m_precacheMaxDepth.present;
}

bool IsDotted(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

StepResult CleanRequest::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder&) const {
    ReadMethod(request);
    CleanHeader(request, context);
    return StepResult::proceed;
}

StepResult SiteRules::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    // Set before the early return, so the request has its URL even when no rules apply or the
    // bypass is in force.
    request.url = request.header.BuildURL();
    if (!context.Service().m_siteRules || context.HasBannedBypass()) return StepResult::proceed;
    std::string user = context.UserName();
    SiteRequest site;
    site.hostBanned = request.hostBanned;
    site.url = request.url;
    site.referer = request.header.m_referer.value;
    site.host = request.requestedHost;
    site.user = user;
    if (!IsRequestBanned(context.Sites(), site)) return StepResult::proceed;
    const CWWWProxy& record = context.Service();
    responder.AnswerWhole(www::BannedPage(record.m_sysAdminText, request.url, www::OffersBypass(record)),
                          false);
    context.AuditEvent(kLogBannedAccess, request.url);
    return StepResult::answered;
}

StepResult GuardTarget::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    // Only a request bound for an upstream has its host name looked up here, since the checks
    // below compare addresses; otherwise the host is used as it stands.
    std::string address = request.ToUpstream() && !IsDotted(request.host)
                              ? CDnsCache::SystemResolve(request.host)
                              : request.host;
    // Without this the proxy would connect to itself and take in its own request again, each round
    // using up another connection.
    if (context.IsOwnProxy(address, request.port)) {
        responder.AnswerWithPage(403, www::kLoopText);
        return StepResult::answered;
    }
    // Asked before the cache as well: a copy of what only this machine may reach stays with it.
    if (IsDotted(address) && !context.MayReach(ResolveSocketHost(address), request.port)) {
        responder.AnswerWithPage(403, www::kOwnMachineText);
        return StepResult::answered;
    }
    return StepResult::proceed;
}
