// Answer-side steps that edit the answer's header for the browser and send it on.
#pragma once

#include "engine/http/RequestStep.h"

// Whether the browser connection stays, and where the body ends.
class EditAnswerHeader final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// The edited header and the body bytes that came with it go to the browser; the rest of the body
// passes through the consumers when any reads it and is relayed by the kernel otherwise.
class RelayAnswer final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
