#include "engine/http/AdmissionSteps.h"

#include <string>

#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/WWWTexts.h"
#include "shared/records/HttpHeaderText.h"

StepResult LoginGate::Run(WWWRequest&, IHttpStepContext& context, IHttpResponder& responder) const {
    if (!context.LoginRequired()) return StepResult::proceed;
    responder.AnswerWithPage(200, www::kLoginNeededText);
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
    if (!http::GetHeaderValue("Transfer-Encoding:", request.text, &value)) return StepResult::proceed;
    responder.AnswerWithPage(400, www::kLengthRequiredText);
    return StepResult::answered;
}
