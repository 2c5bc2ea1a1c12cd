#include "engine/http/FtpSteps.h"

#include <memory>
#include <optional>

#include "engine/ftpwire/FtpUrl.h"
#include "engine/http/FtpGatewayOrigin.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/WWWTexts.h"
#include "engine/services/ProxyServerSocket.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"

namespace {

constexpr const char* kBadFtpUrlText = "The ftp:// URL is malformed.";
constexpr const char* kFtpMethodText = "Only GET and HEAD reach ftp:// URLs.";

// The request line's URL: between the first blank and " HTTP/".
std::string RequestUrl(const std::string& text) {
    // The URL ends at the HTTP marker, not at the next blank, so a URL with blanks in it stays
    // whole. Without a marker it runs to the line's end.
    size_t lineEnd = text.find_first_of("\r\n");
    std::string line = text.substr(0, lineEnd);
    size_t blank = line.find(' ');
    if (blank == std::string::npos) return {};
    size_t end = line.find(http::kHttpMarker, blank + 1);
    return line.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
}

}  // namespace

StepResult ReadFtpUrl::Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const {
    if (request.IsTunnel() || request.header.m_scheme != "ftp://") return StepResult::proceed;
    std::string url = RequestUrl(request.text);
    std::optional<ftp::FtpUrl> parsed = ftp::ParseFtpUrl(url);
    if (!parsed) {
        responder.AnswerWithPage(400, kBadFtpUrlText);
        return StepResult::answered;
    }
    // The request is changed only after the parse succeeded, so a refused one keeps its header as
    // it came.
    request.ftpUrl = std::move(url);
    request.header.m_host.present = 1;
    request.header.m_host.value = ToLower(parsed->host);
    request.header.m_port = parsed->port;
    request.header.m_ftp = 1;
    return StepResult::proceed;
}

StepResult FtpGateway::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    if (request.kind != TargetKind::ftp || request.ToUpstream()) return StepResult::proceed;
    const std::string& method = request.header.m_method;
    // The comparison is exact: "get" in lower case gets the 501 page too.
    if (method != "GET" && method != "HEAD") {
        responder.AnswerWithPage(501, kFtpMethodText);
        return StepResult::answered;
    }
    std::optional<ftp::FtpUrl> url = ftp::ParseFtpUrl(request.ftpUrl);
    // The gateway's sockets are the engine's, made for the browser's connection.
    auto* tcp = dynamic_cast<CProxyServerSocket*>(&context.TcpOrigin());
    // The cast gives null when the TCP origin is another kind of object; these tests must precede
    // the dereferences below.
    if (!url || !tcp || !tcp->GetService() || !tcp->GetConnection()) {
        responder.AnswerWithError(Format(www::kUnableToCreateServerFormat, request.requestedHost.c_str(),
                                         static_cast<int>(request.port)),
                                  0);
        return StepResult::answered;
    }
    responder.AnswerFrom(
        std::make_unique<CFtpGatewayOrigin>(*tcp->GetService(), *tcp->GetConnection(), *url));
    // The responder now owns the origin, and the answer comes later from the loop.
    return StepResult::wait;
}
