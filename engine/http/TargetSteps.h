// Request-side steps that decide where the request goes and go there: the target the browser
// named, its address, an upstream proxy in its place, and the connect.
#pragma once

#include "engine/http/RequestStep.h"

// The host and port of a CONNECT line or of the request's URL; without a host, the 400 page.
class PickTarget final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// The requested host by way of the DNS cache, which also knows the host's ban marks.
class ResolveTarget final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// An upstream proxy configured for the kind of target takes the place of the origin; the request
// line is shaped for the one it goes to.
class ChooseUpstream final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// The connect to the target; the request waits for its outcome.
class DialTarget final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
