// The stages one HTTP request passes through on the server side of the proxy, and the interface of
// the small steps that run in order on the request side (before anything is dialed) and on the
// answer side (once the answer's header is complete). A feature that looks at requests or answers
// adds a step to a list (RequestSteps) rather than a flag to the socket.
#pragma once

#include <span>

class CWWWServerSocket;

enum class RequestStage {
    idle,            // no request, or the last one ended before its answer did
    preparing,       // the request-side steps run
    connecting,      // the target is being dialed
    awaitingAnswer,  // the request went; the answer's header is gathered
    tunnel,          // raw bytes both ways until either side closes
    copyingBody,     // the answer's body is copied piece by piece (the cache takes it)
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
    virtual StepResult Run(CWWWServerSocket& socket) const = 0;
};

using RequestStepList = std::span<const RequestStep* const>;
