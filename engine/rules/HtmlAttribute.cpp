/*
 * Finds an HTML attribute's value, starting just after the attribute's name.
 * FindHtmlAttributeValue does the parsing and returns a view into the caller's text, which must
 * outlive it; ReadHtmlAttributeValue turns that view into a string of its own.
 */
#include "engine/rules/HtmlAttribute.h"

#include <algorithm>

namespace {

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

}  // namespace

std::optional<HtmlAttributeSpan> FindHtmlAttributeValue(std::string_view text, size_t at) {
    at = SkipBlanks(text, at);
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    // "name = value" is as good HTML as "name=value".
    at = SkipBlanks(text, at + 1);
    HtmlAttributeSpan span;
    if (at < text.size() && text[at] == '"') {
        size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        span.value = text.substr(at + 1, close - at - 1);
        span.end = close + 1;
    } else {
        // npos is the largest size_t, so a delimiter that is missing loses to one that is found.
        size_t stop = std::min(text.find(' ', at), text.find('>', at));
        if (stop == std::string_view::npos) return std::nullopt;
        span.value = text.substr(at, stop - at);
        span.end = stop;
    }
    // `end` was set before this cut: ="//host/x#top" gives the value //host/x, while `end` still
    // lies past the closing quote.
    span.value = span.value.substr(0, span.value.find('#'));
    span.schemeRelative = span.value.starts_with("//");
    return span;
}

std::optional<HtmlAttributeValue> ReadHtmlAttributeValue(std::string_view text, size_t at) {
    std::optional<HtmlAttributeSpan> span = FindHtmlAttributeValue(text, at);
    if (!span) return std::nullopt;
    HtmlAttributeValue read;
    read.end = span->end;
    if (span->schemeRelative) read.value = "http:";
    read.value.append(span->value);
    return read;
}
