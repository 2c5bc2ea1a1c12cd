/*
 * Writes the text of a prefetch request from the page it is made for and the link it fetches. The
 * lines mirror what PageOfRequest reads, so depth, task, client and time travel with the request
 * and can be recovered from its header.
 */
#include "engine/prefetch/PrefetchRequestText.h"

#include "shared/records/HttpHeaderText.h"

namespace {

// Each line begins with its own line break, so the text never ends in one until
// BuildPrefetchRequest closes it with "\r\n\r\n". Only a blank is put between the two parts, so
// `name` has to bring its colon.
void AddLine(std::string& text, std::string_view name, const std::string& value) {
    if (value.empty()) return;
    text.append("\r\n").append(name).append(" ").append(value);
}

}  // namespace

std::string PageUrl(const PrefetchPage& page) {
    return "http://" + page.host + (page.port != 80 ? ':' + std::to_string(page.port) : "") + page.path;
}

std::string BuildPrefetchRequest(const PrefetchPage& page, const CPrefetchLink& link, int32_t maxDepth) {
    std::string text = "GET " + link.url + " HTTP/1.0";
    if (!page.host.empty()) AddLine(text, "Referer:", PageUrl(page));
    text.append("\r\nProxy-Connection: Keep-Alive");
    // Depth 0 is sent too, as "0" is not an empty value.
    AddLine(text, http::kPrecacheDepth, std::to_string(link.depth));
    if (page.scheduled) AddLine(text, http::kPrecacheMaxDepth, std::to_string(maxDepth));
    if (page.task != 0) AddLine(text, http::kSchedulerItem, std::to_string(page.task));
    AddLine(text, http::kPrecacheClient, page.client);
    if (page.scheduleTime != 0) AddLine(text, http::kScheduleTime, std::to_string(page.scheduleTime));
    AddLine(text, "Host:", link.host);
    // The Host line carries the name alone; a port other than 80 gets a line of its own.
    if (link.port != 80) AddLine(text, "Port:", std::to_string(link.port));
    AddLine(text, "User-Agent:", page.userAgent);
    if (page.hasCookie) AddLine(text, "Cookie:", page.cookie);
    AddLine(text, "Accept:", page.accept);
    AddLine(text, "Accept-Language:", page.acceptLanguage);
    AddLine(text, "Accept-Charset:", page.acceptCharset);
    return text + "\r\n\r\n";
}
