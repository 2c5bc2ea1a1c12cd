// What a step may do with its request besides reading and editing it: answer it here, hand it to
// an origin, read the answer's body, and shape and send the answer's header. The transaction
// implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/http/RequestStep.h"

class IAnswerConsumer;
class IHttpOrigin;

class IHttpResponder {
  public:
    virtual ~IHttpResponder() = default;

    // The request ends with a page of the proxy's own, or with an error reported and its page.
    virtual void AnswerWithPage(int32_t status, const std::string& text) = 0;
    virtual void AnswerWithError(const std::string& text, int32_t error, int32_t status = 503) = 0;
    // A page of the proxy's own as the request's answer: the browser's connection stays when the
    // browser keeps it and the request's body was read whole.
    virtual void ServePage(int32_t status, const std::string& text) = 0;
    // A whole answer of the proxy's own, header and body; the browser's connection stays when
    // `mayKeepOpen`, the browser keeps it and the request's body was read whole.
    virtual void AnswerWhole(std::string answer, bool mayKeepOpen) = 0;
    // The request's body in request.body before the next step runs, up to `limit` bytes: proceed
    // when it is there, wait while it comes (the steps after run once it has), answered with the
    // 413 page when it is longer. A body no step reads goes to the origin as it comes.
    virtual StepResult ReadRequestBody(size_t limit) = 0;
    // The address of the origin that answers; empty when it is no server's.
    virtual std::string OriginAddress() = 0;
    // The answer comes from `origin`, which the caller keeps, or from one the transaction keeps.
    virtual void AnswerFrom(IHttpOrigin& origin) = 0;
    virtual void AnswerFrom(std::unique_ptr<IHttpOrigin> origin) = 0;
    // A header without body (a 304 of the proxy's own), its Connection line edited; the bytes sent.
    virtual size_t AnswerHeaderOnly(std::string header, int32_t status) = 0;
    // `consumer` reads the answer's body; `reading` false: it only learns the request's end.
    virtual void AddConsumer(std::unique_ptr<IAnswerConsumer> consumer, bool reading) = 0;
    // Edits the answer header's Connection line and notes status and length for the request's
    // record; the body's length, -1 when it ends with the close.
    virtual int64_t PrepareAnswerHeader(std::string& header, int32_t status) = 0;
    // Sends the answer's edited header with the body bytes that came along, and lets the body
    // follow: through the consumers when any reads it, else the cheapest way.
    virtual StepResult BeginBody() = 0;
};
