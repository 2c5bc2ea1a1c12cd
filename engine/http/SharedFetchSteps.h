// The steps of shared fetches: a GET bound for a server joins an identical one in flight, and the
// owner of a fetch copies its answer to the waiters.
#pragma once

#include "engine/http/RequestStep.h"

// Request side, after every check and the cache: a plain GET that no user's credentials shape joins
// the fetch in flight for its URL, or owns a new one and goes on to the server.
class ShareFetch final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// Answer side: the owner's answer goes to its waiters too, unless it is one user's.
class FeedSharedFetch final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
