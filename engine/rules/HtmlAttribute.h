// The value of an HTML attribute as the page scanner and the prefetcher read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct HtmlAttributeValue {
    std::string value;
    size_t end = 0;  // just past the value (and its closing quote) in the text
};

// `at` stands just after the attribute's name: blanks, tabs and line ends may come, then '=' must.
// A value in double quotes runs to the next double quote; an unquoted one to the nearer of the next
// blank and the next '>' (neither: no value). The value is cut at its first '#'; one that starts
// with "//" gets "http:" in front.
std::optional<HtmlAttributeValue> ReadHtmlAttributeValue(std::string_view text, size_t at);

// The same value where it stands in the text, for a reader that looks at every link of a page:
// `schemeRelative` says that "http:" goes in front.
struct HtmlAttributeSpan {
    std::string_view value;
    size_t end = 0;
    bool schemeRelative = false;
};
std::optional<HtmlAttributeSpan> FindHtmlAttributeValue(std::string_view text, size_t at);
