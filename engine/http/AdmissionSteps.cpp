/*
 * Decides whether a request may go on: each step either returns proceed and leaves the request as
 * it is, or answers the browser itself and returns answered. The steps keep no state, so all they
 * judge by comes from the request and the context.
 */
#include "engine/http/AdmissionSteps.h"

#include <string>

#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/OwnPages.h"
#include "engine/http/WWWTexts.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/WWWProxy.h"

StepResult LoginGate::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    if (!context.LoginRequired()) return StepResult::proceed;
    // The page host's forms are how a login is made.
    CHttpHeader header(request.text);
    // Without this exception the login form's own request would get the login page again, and
    // nobody could log in.
    if (www::OwnHostOf(header.m_host.value) == www::OwnHost::page) return StepResult::proceed;
    responder.AnswerWhole(www::LoginPage(context.Service().m_sysAdminText, header.BuildURL(), false), false);
    return StepResult::answered;
}

StepResult RefuseMalformedRequest::Run(WWWRequest& request, IHttpStepContext&,
                                       IHttpResponder& responder) const {
    if (request.check.IsSound()) return StepResult::proceed;
    responder.AnswerWithPage(400, www::kMalformedRequestText);
    return StepResult::answered;
}

StepResult RefuseUnframedBody::Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const {
    std::string value;
    // The value is not looked at: "chunked" is refused like any other coding.
    if (!http::GetHeaderValue("Transfer-Encoding:", request.text, &value)) return StepResult::proceed;
    responder.AnswerWithPage(400, www::kLengthRequiredText);
    return StepResult::answered;
}
