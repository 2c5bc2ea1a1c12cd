/*
 * Lets several browsers asking for the same thing share one fetch from the server. ShareFetch runs
 * on the request side and either makes the request the owner, whose tie travels in
 * request.sharedFetch, or answers it from another request's fetch. FeedSharedFetch runs once the
 * owner's answer header is there: it refuses to share an answer meant for one user, or attaches a
 * consumer that copies the answer to the waiters.
 */
#include "engine/http/SharedFetchSteps.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/AnswerVariant.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/SharedFetchFeed.h"
#include "engine/http/SharedFetchOrigin.h"
#include "engine/http/SharedFetchTable.h"
#include "shared/records/HttpHeaderText.h"

namespace {

// Lines that make a request one user's, or ask for a part or a variant of the answer.
constexpr std::string_view kPersonalLines[] = {
    "Cookie:",        "Authorization:", "Proxy-Authorization:", "If-Modified-Since:",
    "If-None-Match:", "If-Match:",      "If-Unmodified-Since:"};

// A shared answer has to suit every waiter. A conditional request could bring a 304 without a
// body, and a cookie or login a personal page. Mode read also covers HEAD, whose answer has no
// body, so the method is tested as well.
bool MayShare(const WWWRequest& request) {
    if (request.mode != RequestMode::read || request.IsTunnel() || request.kind == TargetKind::ftp ||
        !request.ftpUrl.empty() || request.revalidating || request.urlNamesUser ||
        request.check.contentLength > 0 || request.header.m_ifModifiedSince.present ||
        request.header.m_method != "GET")
        return false;
    for (std::string_view name : kPersonalLines)
        if (http::GetHeaderValue(name, request.text, nullptr)) return false;
    return true;
}

// Set-Cookie, "Cache-Control: private" or "no-store": the answer is for this browser alone.
bool IsOneUsersAnswer(std::string_view header) {
    return http::GetHeaderValue("Set-Cookie:", header, nullptr) ||
           http::GetHeaderValue("Set-Cookie2:", header, nullptr) ||
           http::HeaderHolds("Cache-Control:", "private", header) ||
           http::HeaderHolds("Cache-Control:", "no-store", header);
}

}  // namespace

StepResult ShareFetch::Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const {
    CSharedFetchTable* table = context.SharedFetches();
    if (!table || !MayShare(request)) return StepResult::proceed;
    auto tie = std::make_shared<SharedFetchTie>();
    if (table->JoinOrCreate(CSharedFetchTable::KeyOf(request.header), request.prefetch,
                            context.PostsForSharedFetch(), *tie, request.text)) {
        // A set tie makes this request the owner; without one it goes to the server unshared.
        if (tie->IsSet()) request.sharedFetch = std::move(tie);
        return StepResult::proceed;
    }
    // Someone else already fetches this answer, so the request is answered from that fetch and no
    // connection of its own is dialed now.
    responder.AnswerFrom(std::make_unique<CSharedFetchOrigin>(*table, context, std::move(tie)));
    return StepResult::answered;
}

StepResult FeedSharedFetch::Run(WWWRequest& request, IHttpStepContext& context,
                                IHttpResponder& responder) const {
    // Moving the tie out empties request.sharedFetch, so the request no longer holds it, whichever
    // way this step ends.
    std::shared_ptr<SharedFetchTie> tie = std::move(request.sharedFetch);
    CSharedFetchTable* table = context.SharedFetches();
    if (!tie || !table) return StepResult::proceed;
    // With a header of 300 bytes and 120 body bytes behind it, head is the first 420 bytes and
    // header the first 300. Only the header is searched, so body text cannot pass for a header
    // line.
    std::string_view head = std::string_view(request.answer).substr(0, request.head.end + request.head.rest);
    std::string_view header = head.substr(0, request.head.end);
    std::vector<std::string> vary = variant::NamesOf(header);
    if (IsOneUsersAnswer(header) || variant::VariesOnAnything(vary)) {
        // The owner keeps its answer, but the waiters must not get it and have to send their own
        // requests.
        table->Refuse(*tie);
        return StepResult::proceed;
    }
    // The Vary names are recorded before the feed's constructor adds the first chunk, so that
    // requests differing in those lines can be told apart before data is there to take.
    if (!vary.empty()) table->Vary(*tie, std::move(vary));
    // Must come before the next line, which moves the tie into the feed.
    request.sharedScans = table->ScansOf(*tie);
    responder.AddConsumer(std::make_unique<CSharedFetchFeed>(*table, std::move(tie), head), true);
    return StepResult::proceed;
}
