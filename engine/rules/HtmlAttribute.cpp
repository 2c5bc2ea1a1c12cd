#include "engine/rules/HtmlAttribute.h"

#include <algorithm>

namespace {

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

}  // namespace

std::optional<HtmlAttributeValue> ReadHtmlAttributeValue(std::string_view text, size_t at) {
    at = SkipBlanks(text, at);
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    // "name = value" is as good HTML as "name=value".
    at = SkipBlanks(text, at + 1);
    HtmlAttributeValue read;
    std::string_view value;
    if (at < text.size() && text[at] == '"') {
        size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        value = text.substr(at + 1, close - at - 1);
        read.end = close + 1;
    } else {
        size_t stop = std::min(text.find(' ', at), text.find('>', at));
        if (stop == std::string_view::npos) return std::nullopt;
        value = text.substr(at, stop - at);
        read.end = stop;
    }
    value = value.substr(0, value.find('#'));
    if (value.starts_with("//")) read.value = "http:";
    read.value.append(value);
    return read;
}
