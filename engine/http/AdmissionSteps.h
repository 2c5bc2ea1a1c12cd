// The checks every request passes before anything else looks at it: the login the service
// demands, and a header that the origin would read as the proxy does.
#pragma once

#include "engine/http/RequestStep.h"

// The service wants a login and the browser's user has none: the login page.
class LoginGate final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// A request the origin could read otherwise than the proxy (another length, other lines) goes
// nowhere.
class RefuseMalformedRequest final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// A body sent with a Transfer-Encoding: its end could not be told apart from the next request.
class RefuseUnframedBody final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
