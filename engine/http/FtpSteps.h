// The request-side steps of ftp:// URLs: the URL read as a browser sent it, and the gateway that
// answers it when no FTP upstream proxy does.
#pragma once

#include "engine/http/RequestStep.h"

// Splits and checks the ftp:// URL before anything uses its host and port: a bad one gets the 400
// page; the host and port (21 when none) are the URL's, whatever the Host line says.
class ReadFtpUrl final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};

// ftp:// without an FTP upstream proxy: the proxy's own FTP client answers.
class FtpGateway final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;
};
