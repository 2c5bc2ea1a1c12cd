// Answer-side steps that edit the answer's header for the browser and send it on.
#pragma once

#include "engine/http/RequestStep.h"

// Whether the browser connection stays, and where the body ends.
class EditAnswerHeader final : public RequestStep {
  public:
    StepResult Run(CWWWServerSocket& socket) const override;
};

// The edited header and the body bytes that came with it go to the browser; the rest of the body
// is copied when the cache takes it and relayed by the kernel otherwise.
class RelayAnswer final : public RequestStep {
  public:
    StepResult Run(CWWWServerSocket& socket) const override;
};
