#include "engine/prefetch/LinkScanner.h"

#include <strings.h>

#include <charconv>
#include <unordered_set>

#include "engine/rules/HtmlAttribute.h"
#include "platform/Format.h"

namespace {

struct LinkTag {
    std::string_view tag;
    std::string_view attribute;
    bool embedded;
    bool frame;
    bool anchor;
};

// The flags stand in the order embedded, frame, anchor. The '<' is part of each name, so a
// comparison can begin right at the position the scan found. "<frame" has no flag set and is
// therefore treated like a page link: it costs a level of depth and must stay on the page's site,
// while "<iframe" does neither.
constexpr LinkTag kTags[] = {
    {"<a", "href", false, false, true},          {"<img", "src", true, false, false},
    {"<body", "background", true, false, false}, {"<frame", "src", false, false, false},
    {"<iframe", "src", true, true, false},       {"<ilayer", "src", true, true, false},
    {"<layer", "src", true, true, false},        {"<link", "href", true, true, false},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `at` must not exceed text.size(): the subtraction is unsigned and would wrap to a huge value.
// The size test also keeps strncasecmp within a view that need not end in a zero.
bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
    return text.size() - at >= word.size() && strncasecmp(text.data() + at, word.data(), word.size()) == 0;
}

// The attribute's name as a word of the tag between `from` and `to`: just after it, or npos.
size_t FindAttribute(std::string_view text, size_t from, size_t to, std::string_view name) {
    // `from` must be at least 1, because the character before is read. For "<a href=x>" the search
    // starts at 2 and ends at 9: position 2 follows the 'a' and is passed over, position 3 follows
    // a blank and matches, and 7, the '=', is returned. "data-href" does not match since '-'
    // stands before the name.
    for (size_t at = from; at + name.size() <= to; ++at) {
        if (!IsBlank(text[at - 1]) || !StartsNoCase(text, at, name)) continue;
        size_t after = at + name.size();
        if (after < to && (IsBlank(text[after]) || text[after] == '=')) return after;
    }
    return std::string_view::npos;
}

// Knows lower-case letters only, so the caller lowers the name first.
bool IsHostName(std::string_view host) {
    return !host.empty() &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") == std::string_view::npos;
}

// "host[:port]" of a link that names its host.
bool SplitAuthority(std::string_view authority, ResolvedLink& link) {
    size_t colon = authority.find(':');
    link.host = ToLower(authority.substr(0, colon));
    if (!IsHostName(link.host)) return false;
    link.port = 80;
    if (colon == std::string_view::npos) return true;
    std::string_view digits = authority.substr(colon + 1);
    // At most five digits keep the number at 99999 or less, so from_chars cannot overflow the
    // port; the range test below then drops 0 and 65536 to 99999. "Host:8080" gives "host" and
    // 8080, while "host:" is refused.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    std::from_chars(digits.data(), digits.data() + digits.size(), link.port);
    return link.port >= 1 && link.port <= 65535;
}

// The page's folder: its path up to and with its last '/'.
std::string FolderOf(const std::string& path) {
    // With a leading '/' ensured, rfind finds one in any path: "/docs/a.html" gives "/docs/", and
    // "a.html" gives "/".
    std::string folder = path.starts_with('/') ? path : '/' + path;
    return folder.substr(0, folder.rfind('/') + 1);
}

void RemoveDotSegments(std::string& path) {
    // Erasing two characters leaves the last '/' of "/./" in place, and that one may begin the
    // next match, so the search starts over: "/a/././b" becomes "/a/./b", then "/a/b". ".."
    // segments stay as they are.
    for (size_t at; (at = path.find("/./")) != std::string::npos;)
        path.erase(at, 2);
}

}  // namespace

// On false, `link` may be partly filled and must not be used.
bool ResolveLink(std::string_view value, const PrefetchPage& page, ResolvedLink& link) {
    if (value.find("mailto:") != std::string_view::npos) return false;
    // A scheme is what stands before a ':' that comes before any '/': only "http" is followed.
    size_t colon = value.find(':');
    // Without a '/' find gives npos, which is larger than any position, so "name:x" counts as
    // having a scheme. In "a/b:c" the colon comes after the slash and belongs to the path.
    bool hasScheme = colon != std::string_view::npos && colon < value.find('/');
    if (hasScheme && !StartsNoCase(value, 0, "http:")) return false;
    if (hasScheme) value.remove_prefix(5);
    link.ownHost = value.starts_with("//");
    if (link.ownHost) {
        value.remove_prefix(2);
        size_t slash = value.find('/');
        // A host without a path is not followed.
        if (slash == std::string_view::npos || !SplitAuthority(value.substr(0, slash), link)) return false;
        link.path = value.substr(slash);
    } else {
        if (hasScheme) return false;  // "http:path" names nothing we can place
        link.host = page.host;
        link.port = page.port;
        // "b.html" on the page "/docs/a.html" becomes "/docs/b.html"; an empty value becomes the
        // folder itself.
        link.path = value.starts_with('/') ? std::string(value) : FolderOf(page.path) + std::string(value);
    }
    RemoveDotSegments(link.path);
    // Line breaks inside a value are dropped rather than refused, and this must come before the
    // URL is built, since the URL is later written into the first line of a request. Blanks and
    // tabs refuse the link instead.
    std::erase_if(link.path, [](char c) { return c == '\r' || c == '\n'; });
    if (link.path.find_first_of("?[] \t") != std::string::npos || link.host.empty()) return false;
    link.url = "http://" + link.host + (link.port != 80 ? ':' + std::to_string(link.port) : "") + link.path;
    return true;
}

std::vector<CPrefetchLink> ScanLinks(std::string_view body, const PrefetchPage& page, const LinkRules& rules,
                                     const std::atomic<bool>* stop) {
    std::vector<CPrefetchLink> links;
    std::unordered_set<std::string> listed;
    // A negative page limit means that the page named none.
    int32_t maxDepth = page.maxDepth >= 0 ? page.maxDepth : rules.precacheDepth;
    for (size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        for (const LinkTag& tag : kTags) {
            // The browser loads its own page's images and frames; a prefetched page's images are
            // loaded unless only text is wanted; page links only while the depth allows.
            if (!tag.embedded && page.depth + 1 > maxDepth) continue;
            if (rules.loadTextOnly && tag.embedded && !tag.frame) continue;
            if (!tag.anchor && !page.hasDepth && !tag.frame) continue;
            if (tag.embedded && page.depth == 0) continue;
            // The blank after the name keeps "<a" from matching "<area". It also means that one
            // table entry at most fits a given '<', so each `break` below is done with this tag,
            // not with the scan.
            size_t nameEnd = at + tag.tag.size();
            if (!StartsNoCase(body, at, tag.tag) || nameEnd >= body.size() || !IsBlank(body[nameEnd]))
                continue;
            size_t close = body.find('>', nameEnd);
            if (close == std::string_view::npos) break;
            size_t after = FindAttribute(body, nameEnd, close, tag.attribute);
            std::optional<HtmlAttributeValue> value;
            if (after != std::string_view::npos) value = ReadHtmlAttributeValue(body, after);
            // Asked only when a value was really read, so tags without their attribute do not
            // count against the pace.
            if (value && rules.pace && !rules.pace()) return links;
            ResolvedLink resolved;
            if (!value || !ResolveLink(value->value, page, resolved)) break;
            // A page link stays on the page's site.
            if (!tag.embedded && (resolved.host != page.host || resolved.port != page.port)) break;
            if ((tag.anchor || page.hasDepth) && rules.allowed && !rules.allowed(resolved.url)) break;
            if (rules.isAd && rules.isAd(resolved.host, resolved.url)) break;
            // Comes last, so that only URLs that passed the other checks are remembered.
            if (!listed.insert(resolved.url).second) break;
            // An embedded object belongs to its page and keeps the page's depth; a page link lies
            // one deeper. From a page of depth 1, an image goes out with 1 and an anchor with 2.
            int32_t depth = tag.embedded ? page.depth : page.depth + 1;
            links.push_back({resolved.url, resolved.host, resolved.port, tag.embedded, tag.frame, depth});
            break;
        }
    }
    return links;
}
