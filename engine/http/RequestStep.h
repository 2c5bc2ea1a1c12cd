// The stages one HTTP request passes through, and the interface of the small steps that run in
// order: the admission checks, the request side (before anything is dialed) and the answer side
// (once the answer's header is complete). A step sees the request, the narrow context of the
// service it runs in and the responder of its transaction, never a socket; a feature that looks
// at requests or answers adds a step to its service's table (HttpSteps) rather than a flag.
#pragma once

#include <span>

struct WWWRequest;
class IHttpStepContext;
class IHttpResponder;

enum class RequestStage {
    idle,            // no request, or the last one ended before its answer did
    preparing,       // the request-side steps run
    connecting,      // the origin is being reached
    awaitingAnswer,  // the request went; the answer's header is gathered
    tunnel,          // raw bytes both ways until either side closes
    copyingBody,     // the answer's body passes piece by piece (a consumer reads it)
    relayingBody,    // the answer's body goes through the kernel relay
    servingCache,    // the answer comes from the cache
    finished,        // the answer is complete
};

// What a step leaves of the request: the next step runs, the browser has its answer, or the request
// waits for an event (the connect, the answer's bytes).
enum class StepResult { proceed, answered, wait };

class RequestStep {
  public:
    virtual ~RequestStep() = default;
    virtual StepResult Run(WWWRequest& request, IHttpStepContext& context,
                           IHttpResponder& responder) const = 0;
};

using RequestStepList = std::span<const RequestStep* const>;
