// The ordered steps of an HTTP request: those that run before anything is dialed and those that
// run once the answer's header is complete. A step that answers or waits ends its list's run.
#pragma once

#include "engine/http/RequestStep.h"

class RequestSteps {
  public:
    static RequestStepList RequestSide();
    // The part of the request side that decides where the request goes.
    static RequestStepList Dispatch();
    static RequestStepList AnswerSide();
};
