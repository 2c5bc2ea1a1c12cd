// Request-side steps for the reserved hosts of the proxy's own pages: a request there reaches no
// server, and is answered with a page, a posted form's redirect or a local file.
#pragma once

#include "engine/http/RequestStep.h"

// The body of a request for a reserved host is read before it is answered (a posted form).
class ReadOwnPageBody final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// The pages, forms and files of the reserved hosts.
class ServeOwnPages final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
