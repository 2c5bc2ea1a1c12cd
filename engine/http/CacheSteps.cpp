#include "engine/http/CacheSteps.h"

#include <string_view>

#include "engine/http/WWWServerSocket.h"
#include "platform/Format.h"

StepResult LookUpCache::Run(CWWWServerSocket& socket) const {
    if (socket.State().connect) return StepResult::proceed;
    return socket.TryServeFromCache(true) ? StepResult::answered : StepResult::proceed;
}

StepResult ConfirmCopy::Run(CWWWServerSocket& socket) const {
    const WWWRequest& request = socket.State();
    if (request.revalidating && request.head.status == 304 && socket.ServeConfirmedCopy())
        return StepResult::answered;
    return StepResult::proceed;
}

StepResult StoreAnswer::Run(CWWWServerSocket& socket) const {
    WWWRequest& request = socket.State();
    int32_t status = request.head.status;
    bool dontStore = request.header.m_dontStore.present && Trim(request.header.m_dontStore.value) != "0";
    if (dontStore || request.post || !(status == 200 || (status == 404 && !request.prefetch)))
        return StepResult::proceed;
    // What the cache keeps of an answer is what the origin sent; the browser gets the edited header.
    request.response.Reset(std::string_view(request.answer).substr(0, request.head.end));
    request.response.m_serverAddress = socket.GetPeerAddress();
    socket.OfferPiece(request.answer.substr(0, request.head.end + request.head.rest));
    return StepResult::proceed;
}
