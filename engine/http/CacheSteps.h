// The steps where the HTTP cache takes part: a request it can answer, an answer the origin
// confirmed as the cached copy, and an answer it keeps.
#pragma once

#include "engine/http/RequestStep.h"

// Request side: a GET the cache holds is answered from it, or made conditional on its copy.
class LookUpCache final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// Answer side: a 304 to the conditional request serves the cached copy.
class ConfirmCopy final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// Answer side: an answer the cache may keep is offered to it, header and first bytes.
class StoreAnswer final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
