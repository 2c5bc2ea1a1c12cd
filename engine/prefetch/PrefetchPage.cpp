/*
 * Copies what later prefetch work needs out of a parsed request header into a plain PrefetchPage.
 * Absent fields leave the defaults of that struct, and numbers that cannot be read fall back to a
 * value chosen per field.
 */
#include "engine/prefetch/PrefetchPage.h"

#include <charconv>

#include "platform/Format.h"
#include "shared/records/HttpHeader.h"

namespace {

// from_chars does not skip blanks, hence the search before it, and it leaves `value` alone when
// there is no number or it does not fit. " 3;x" gives 3, and "x" gives `otherwise`.
int32_t NumberOf(const std::string& text, int32_t otherwise) {
    int32_t value = otherwise;
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return otherwise;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

}  // namespace

PrefetchPage PageOfRequest(const CHttpHeader& request) {
    PrefetchPage page;
    page.host = ToLower(request.m_host.value);
    page.port = request.m_port;
    if (!request.m_path.empty()) page.path = request.m_path;
    page.userAgent = request.m_userAgent.value;
    page.accept = request.m_accept.value;
    page.acceptLanguage = request.m_acceptLanguage.value;
    page.acceptCharset = request.m_acceptCharset.value;
    page.hasCookie = request.m_cookie.present != 0;
    page.cookie = request.m_cookie.value;
    // The line's presence alone marks the page as fetched by the prefetcher, even when its number
    // is unreadable and the depth becomes 0.
    page.hasDepth = request.m_precacheDepth.present != 0;
    if (page.hasDepth) page.depth = NumberOf(request.m_precacheDepth.value, 0);
    if (request.m_precacheMaxDepth.present) page.maxDepth = NumberOf(request.m_precacheMaxDepth.value, -1);
    page.client = request.m_precacheClient.present ? request.m_precacheClient.value : request.m_clientAddress;
    if (request.m_schedulerItem.present) {
        page.scheduled = true;
        page.task = static_cast<uint32_t>(NumberOf(request.m_schedulerItem.value, 0));
    }
    // A maximum depth marks the work as scheduled even without a task. BuildPrefetchRequest sends
    // that line for scheduled pages only, so work that a scheduled page leads to is recognised as
    // scheduled again.
    page.scheduled = page.scheduled || page.maxDepth >= 0;
    if (request.m_scheduleTime.present) page.scheduleTime = request.m_scheduleTime.time.GetTime();
    return page;
}
