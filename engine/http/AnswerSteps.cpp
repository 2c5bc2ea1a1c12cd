/*
 * Works out how much of the body has come with the header and how much is still due, then has the
 * responder start sending.
 */
#include "engine/http/AnswerSteps.h"

#include "engine/http/HttpResponder.h"
#include "engine/http/WWWRequest.h"

StepResult EditAnswerHeader::Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const {
    AnswerHead& head = request.head;
    int64_t length = responder.PrepareAnswerHeader(head.header, head.status);
    int64_t rest = static_cast<int64_t>(request.answer.size() - head.end);
    // With a length of 1000, 1200 bytes give rest 1000 and bodyLeft 0; 300 bytes leave 700. A
    // negative length means unknown.
    if (length >= 0 && rest > length) rest = length;
    head.rest = static_cast<size_t>(rest);
    request.bodyLeft = length < 0 ? -1 : length - rest;
    return StepResult::proceed;
}

StepResult RelayAnswer::Run(WWWRequest&, IHttpStepContext&, IHttpResponder& responder) const {
    return responder.BeginBody();
}
