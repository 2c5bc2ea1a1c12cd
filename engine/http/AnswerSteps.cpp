#include "engine/http/AnswerSteps.h"

#include <string>

#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWServerSocket.h"

StepResult EditAnswerHeader::Run(CWWWServerSocket& socket) const {
    WWWRequest& request = socket.State();
    AnswerHead& head = request.head;
    int64_t length = socket.PrepareAnswerHeader(head.header, head.status);
    int64_t rest = static_cast<int64_t>(request.answer.size() - head.end);
    if (length >= 0 && rest > length) rest = length;
    head.rest = static_cast<size_t>(rest);
    request.bodyLeft = length < 0 ? -1 : length - rest;
    return StepResult::proceed;
}

StepResult RelayAnswer::Run(CWWWServerSocket& socket) const {
    WWWRequest& request = socket.State();
    std::string header = std::move(request.head.header);
    header.append(request.answer, request.head.end, request.head.rest);
    request.answer.clear();
    if (CWWWProxyConnection* connection = socket.Connection())
        connection->SendToClient(header.data(), static_cast<int>(header.size()), true);
    bool copying = request.cache == CacheTake::taking;
    socket.MoveTo(copying ? RequestStage::copyingBody : RequestStage::relayingBody);
    if (request.bodyLeft != 0) return StepResult::wait;
    socket.FinishAnswer(request.keepAlive);
    return StepResult::answered;
}
