#include "engine/http/CacheSteps.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/http/CacheOrigin.h"
#include "engine/http/CacheStore.h"
#include "engine/http/GeneratedPage.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/rules/Filters.h"
#include "engine/services/TrafficTotals.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"

namespace {

bool MustRevalidate(const WWWRequest& request, IHttpStepContext& context) {
    if (!request.prefetch)
        if (CFilters* always = context.AlwaysCheckFilters();
            always && always->IsAlwaysCheck(request.header.m_path))
            return true;
    HttpServiceSettings settings = context.Settings();
    if (settings.compare == 0) return true;
    if (settings.compare != 2) return false;
    // The age counts from when the copy was stored or last confirmed.
    int64_t age = (CTime::GetCurrentTime() - request.header.m_cacheTime).GetTotalSeconds();
    return age > int64_t{settings.compMinutes} * 60;
}

void MakeRevalidationRequest(WWWRequest& request) {
    std::string& text = request.text;
    www::RemoveAllHeaderLines("If-Modified-Since:", text);
    int32_t separator = 0;
    int32_t end = http::FindHeaderEnd(text, &separator);
    if (end >= 0) text.resize(static_cast<size_t>(end - separator));
    text += Format("\r\n%s %s\r\n\r\n", "If-Modified-Since:",
                   http::FormatHttpDate(http::ToGmtFields(request.header.m_cacheTime)).c_str());
    request.revalidating = true;
}

// The browser's own copy is current.
void AnswerCurrentCopy(IHttpStepContext& context, IHttpResponder& responder) {
    GeneratedPage page;
    page.status = 304;
    std::string answer = BuildGeneratedPage(page);
    int32_t end = std::max(http::FindHeaderEnd(answer), 0);
    size_t sent = responder.AnswerHeaderOnly(answer.substr(0, static_cast<size_t>(end)), page.status);
    context.Traffic().CountCacheBytesSent(static_cast<uint32_t>(sent), false);
}

// True when the browser is answered from the cache; false when the request goes to the origin
// (perhaps made conditional). `firstPass`: the revalidation policy still applies.
bool TryServeFromCache(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder,
                       bool firstPass) {
    CHttpCache* cache = context.Cache();
    if (!cache || request.mode != RequestMode::read || request.header.m_noCache) return false;
    // The engine's own fetches decide for themselves what is current.
    if (request.prefetch && !request.revalidating) request.header.m_ifModifiedSince.present = 0;
    std::string first;
    int current = 1;
    bool served = cache->ServeRequest(request.header, 0, &first, current) == 1;
    if (!served && current != 0) return false;  // not cached
    if (firstPass && MustRevalidate(request, context)) {
        MakeRevalidationRequest(request);
        return false;
    }
    if (served)
        responder.AnswerFrom(std::make_unique<CCacheOrigin>(*cache, context.Traffic(), std::move(first)));
    else
        AnswerCurrentCopy(context, responder);
    return true;
}

// The origin confirmed the cached copy: true when it was served.
bool ServeConfirmedCopy(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) {
    if (CHttpCache* cache = context.Cache()) {
        cache->ReleaseEntry(request.header);
        cache->TouchEntry(request.header);
    }
    request.revalidating = false;
    // Whatever the origin sends after its answer is not wanted once the copy is served.
    std::string rest = std::move(request.answer);
    request.answer.clear();
    if (TryServeFromCache(request, context, responder, false)) return true;
    // The copy went meanwhile: the origin's own answer is relayed.
    request.answer = std::move(rest);
    return false;
}

}  // namespace

StepResult LookUpCache::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    if (request.IsTunnel()) return StepResult::proceed;
    return TryServeFromCache(request, context, responder, true) ? StepResult::answered : StepResult::proceed;
}

StepResult ConfirmCopy::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    if (request.revalidating && request.head.status == 304 && ServeConfirmedCopy(request, context, responder))
        return StepResult::answered;
    return StepResult::proceed;
}

StepResult StoreAnswer::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    int32_t status = request.head.status;
    bool dontStore = request.header.m_dontStore.present && Trim(request.header.m_dontStore.value) != "0";
    CHttpCache* cache = context.Cache();
    bool post = EqualsNoCase(request.header.m_method, "POST");
    if (!cache || dontStore || post || request.urlNamesUser ||
        !(status == 200 || (status == 404 && !request.prefetch)))
        return StepResult::proceed;
    // What the cache keeps of an answer is what the origin sent; the browser gets the edited header.
    std::string_view answer = request.answer;
    auto store = std::make_unique<CCacheStore>(*cache, request.header, answer.substr(0, request.head.end),
                                               responder.OriginAddress());
    bool taking = store->OnPiece(answer.substr(0, request.head.end + request.head.rest));
    responder.AddConsumer(std::move(store), taking);
    return StepResult::proceed;
}
