// Request-side steps that clean the request and apply the rules: what leaves the browser's header,
// the banned and approved sites, and the targets no LAN client may reach.
#pragma once

#include "engine/http/RequestStep.h"

// Reads the method and scheme (tunnel, pass-through, POST), then cleans the request's header.
class CleanRequest final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// The service's site rules: a banned request gets the banned page and is audited.
class SiteRules final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// Neither one of this machine's own HTTP proxies (a loop) nor what only this machine may reach.
class GuardTarget final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
