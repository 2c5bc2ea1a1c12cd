#include "engine/rules/ContentFilterBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/rules/AdSites.h"
#include "engine/rules/HtmlAttribute.h"
#include "engine/rules/WordList.h"
#include "platform/Format.h"

namespace {

enum class Action { adElement, adLink, popup, script, removeAttribute, words, title };
enum class Needs { ads, popups, scripts, backgroundImages, backgroundSound, autoRefresh, applets, words };

// One entry of the tag table: start text (lower case, followed by white space unless `anyAfter`),
// end text, the attribute names looked for in between (the earliest counts), and what is done.
struct Row {
    std::string_view start;
    bool anyAfter;
    std::string_view end;
    std::array<std::string_view, 3> names;
    Action action;
    Needs needs;
    FilteredKind kind;
};

// In the order tried.
constexpr Row kRows[] = {
    {"<a", false, ">", {"href"}, Action::adLink, Needs::ads, kFilteredAds},
    {"<script", true, "/script>", {"src"}, Action::adElement, Needs::ads, kFilteredAds},
    {"<script", true, "/script>", {"window.open(", "open("}, Action::popup, Needs::popups, kFilteredPopups},
    {"<img", false, ">", {"src"}, Action::adElement, Needs::ads, kFilteredAds},
    {"<body",
     false,
     ">",
     {"background"},
     Action::removeAttribute,
     Needs::backgroundImages,
     kFilteredBackgroundImages},
    {"<embed",
     false,
     ">",
     {"src"},
     Action::removeAttribute,
     Needs::backgroundSound,
     kFilteredBackgroundSound},
    {"<bgsound",
     true,
     ">",
     {"id"},
     Action::removeAttribute,
     Needs::backgroundSound,
     kFilteredBackgroundSound},
    {"<bgsound",
     true,
     ">",
     {"src"},
     Action::removeAttribute,
     Needs::backgroundSound,
     kFilteredBackgroundSound},
    {"<body", false, ">", {"onunload"}, Action::script, Needs::scripts, kFilteredJavaScript},
    {"<iframe", false, "/iframe>", {"src"}, Action::adElement, Needs::ads, kFilteredAds},
    {"<ilayer", false, "/ilayer>", {"src"}, Action::adElement, Needs::ads, kFilteredAds},
    {"<layer", false, "/layer>", {"src"}, Action::adElement, Needs::ads, kFilteredAds},
    {"<meta", false, ">", {"http-equiv"}, Action::removeAttribute, Needs::autoRefresh, kFilteredAutoRefresh},
    {"<script", true, "/script>", {"language"}, Action::script, Needs::scripts, kFilteredJavaScript},
    {"<a", false, ">", {"onmouseover", "onmouseout"}, Action::script, Needs::scripts, kFilteredJavaScript},
    {"<body", false, ">", {"onload"}, Action::script, Needs::scripts, kFilteredJavaScript},
    {"<applet", true, "/applet>", {"code"}, Action::removeAttribute, Needs::applets, kFilteredApplets},
    {"<form", false, "/form>", {"action"}, Action::adElement, Needs::ads, kFilteredAds},
    {"<meta", false, ">", {"keywords", "description", "rating"}, Action::words, Needs::words, kFilteredAds},
    {"<title", true, "</title>", {}, Action::title, Needs::words, kFilteredAds},
};

// Past a '<' this close to the text's end, a start text may still be cut: the rest waits.
constexpr size_t kLongestStart = 9;  // "<bgsound" and the byte after it
// Longer titles are not tested.
constexpr size_t kMaxTitle = 5119;

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsNoCase(std::string_view text, size_t at, std::string_view lower) {
    if (text.size() - at < lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (Lower(text[at + i]) != lower[i]) return false;
    return true;
}

// The bits of the 16 bytes at `at` that are `c` (with `fold`, `c` in either case: a lower-case
// letter then).
#if defined(__SSE2__)
unsigned BlockMask(const char* at, char c, bool fold) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if (fold) block = _mm_or_si128(block, _mm_set1_epi8(0x20));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
#endif

// The first `c` (with `fold`, in either case) in [from, limit), or npos. Markup puts the bytes looked
// for close together: 16 bytes a step for the first few, memchr for a longer stretch.
size_t FindByte(std::string_view text, char c, size_t from, size_t limit, bool fold = false) {
    constexpr size_t kNear = 64;
    size_t near = fold ? limit : std::min(limit, from + kNear);
#if defined(__SSE2__)
    for (; from + 16 <= near; from += 16)
        if (unsigned mask = BlockMask(text.data() + from, c, fold)) return from + std::countr_zero(mask);
#endif
    for (; from < near; ++from)
        if (text[from] == c || (fold && (text[from] | 0x20) == c)) return from;
    if (from >= limit) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + from, c, limit - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// The first match of `lower` that begins at `from` or later and ends by `limit`.
size_t SearchNoCase(std::string_view text, std::string_view lower, size_t from, size_t limit) {
    if (limit < lower.size() || from > limit - lower.size()) return std::string_view::npos;
    size_t last = limit - lower.size();
    bool letter = lower[0] >= 'a' && lower[0] <= 'z';
    for (size_t at = from; at <= last; ++at) {
        at = FindByte(text, lower[0], at, last + 1, letter);
        if (at == std::string_view::npos) break;
        if (StartsNoCase(text, at, lower)) return at;
    }
    return std::string_view::npos;
}

}  // namespace

// Starts only move forward, and the held text is the next text's start: each byte is read once per
// needle however many tags ask, and however small the pieces.
CContentFilterBuffer::Finder::Finder() = default;

size_t CContentFilterBuffer::Finder::Find(std::string_view text, std::string_view lower, size_t start,
                                          size_t limit) {
    size_t n = lower.size();
    if (!m_used || start < m_from || start > m_next) {
        m_from = m_next = start;
        m_used = true;
        m_hit = false;
    }
    if (!m_hit) {
        size_t at = SearchNoCase(text, lower, m_next, limit);
        if (at == std::string_view::npos) {
            if (limit >= n) m_next = std::max(m_next, limit - n + 1);
            return at;
        }
        m_next = at;
        m_hit = true;
    }
    return m_next + n <= limit ? m_next : std::string_view::npos;
}

void CContentFilterBuffer::Finder::Drop(size_t count) {
    if (!m_used || m_next < count) {
        m_used = false;
        return;
    }
    m_from = std::max(m_from, count) - count;
    m_next -= count;
}

namespace {

// A link taken apart as a request line's URL would be: the host (without port) and the path, or
// the whole text as path when it names no host. The ad database ignores letter case.
void SplitLink(std::string_view link, std::string_view& host, std::string_view& path) {
    size_t scheme = link.find("://");
    if (scheme == std::string_view::npos || scheme > link.find('/')) {
        path = link;
        return;
    }
    std::string_view rest = link.substr(scheme + 3);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    host = authority.substr(0, authority.find(':'));
    if (slash != std::string_view::npos) path = rest.substr(slash);
}

// `site` is scratch room for the host text of a link that names one.
bool IsAdRequest(const CAdSitesView& ads, const CAdSitesView::Host& noHost, const CAdSitesView::Host& page,
                 bool pageKnown, std::string_view link, std::string& site) {
    std::string_view host, path;
    SplitLink(link, host, path);
    if (!host.empty()) {
        site.assign("://").append(host);
        if (ads.IsAd(ads.ForHost(site), path)) return true;
    } else if (!path.empty()) {
        // The path is the whole link: asked of both hosts at once.
        return ads.IsAdOnEither(noHost, page, link);
    }
    if (!pageKnown && link.empty()) return false;
    return ads.IsAd(page, link);
}

bool Wanted(Needs needs, const ContentRule& rule, const ContentScanTools& tools, bool exempt) {
    switch (needs) {
        case Needs::ads:
            return rule.ads && tools.ads;
        case Needs::popups:
            return rule.popups;
        case Needs::scripts:
            return rule.javaScript || rule.vbScript;
        case Needs::backgroundImages:
            return rule.backgroundImages;
        case Needs::backgroundSound:
            return rule.backgroundSound;
        case Needs::autoRefresh:
            return rule.autoRefresh;
        case Needs::applets:
            return rule.applets;
        case Needs::words:
            return rule.AnyWords() && !exempt;
    }
    return false;
}

}  // namespace

// One scan over a text (the held text and the new piece), writing what may go to `out`.
class CContentFilterBuffer::Pass {
  public:
    Pass(CContentFilterBuffer& owner, std::string_view text, std::string& out)
        : m_owner(owner), m_rule(owner.m_rule), m_text(text), m_out(out) {}

    // Where the consumed text ends: the rest is held.
    size_t Run() {
        size_t at = 0;
        while (!m_owner.m_blocked) {
            size_t lt = FindByte(m_text, '<', at, m_text.size());
            if (lt == std::string_view::npos) break;
            if (m_text.size() - lt < kLongestStart) return Hold(lt);
            if (!m_owner.m_headPassed && StartsNoCase(m_text, lt, "<body")) m_owner.m_headPassed = true;
            size_t next = TryRows(lt);
            if (next == kWait) return Hold(lt);
            at = next;
        }
        m_out.append(m_text.substr(m_emitted));
        return m_text.size();
    }

  private:
    enum class Outcome { none, changed, hold, blocked };
    struct Edit {
        size_t from, to;
        std::string_view with;
        FilteredKind kind;
    };

    // TryRows: the text from the '<' must wait for more.
    static constexpr size_t kWait = std::string_view::npos;

    // Where the scan goes on after the '<', or kWait. Every row may change its attribute of the
    // tag; a removed element ends the rows. (A plain number: an optional returned here cost a
    // stall on every tag.)
    size_t TryRows(size_t lt) {
        uint32_t rows = m_owner.RowsAfter(m_text[lt + 1]);
        if (rows == 0 || PrecededByQuote(lt)) return lt + 1;
        m_edits.clear();
        for (; rows != 0; rows &= rows - 1) {
            const Row& row = kRows[std::countr_zero(rows)];
            if (!StartsAt(row, lt)) continue;
            bool element = row.action == Action::adElement || row.action == Action::adLink;
            if (element && !m_edits.empty()) continue;
            Outcome outcome = TryRow(row, lt);
            if (outcome == Outcome::hold) return kWait;
            if (outcome == Outcome::blocked) return m_text.size();
            if (outcome == Outcome::changed && element) break;
        }
        if (m_edits.empty()) return lt + 1;
        std::sort(m_edits.begin(), m_edits.end(),
                  [](const Edit& a, const Edit& b) { return a.from < b.from; });
        for (const Edit& edit : m_edits)
            Apply(edit);
        return m_edits.back().to;
    }

    bool StartsAt(const Row& row, size_t lt) const {
        if (!StartsNoCase(m_text, lt, row.start)) return false;
        size_t after = lt + row.start.size();
        return row.anyAfter ? after < m_text.size() : after < m_text.size() && IsWhite(m_text[after]);
    }

    // A '<' inside a quoted text (a script writing markup) is no tag.
    bool PrecededByQuote(size_t lt) const {
        size_t at = lt;
        while (at > 0 && IsWhite(m_text[at - 1]))
            --at;
        char before = at > 0 ? m_text[at - 1] : m_owner.m_lastSignificant;
        return before == '"' || before == '\'';
    }

    // The end text within reach of the '<'; npos when the element has none.
    size_t FindWithin(std::string_view needle, size_t from, size_t lt) {
        size_t limit = std::min(m_text.size(), lt + kMaxHold);
        return FinderOf(needle).Find(m_text, needle, from, limit);
    }

    // More text could still bring what an element at `lt` lacks.
    bool MayGrow(size_t lt) const { return m_text.size() - lt < kMaxHold; }

    Outcome TryRow(const Row& row, size_t lt) {
        size_t inside = lt + row.start.size();
        size_t end = FindWithin(row.end, inside, lt);
        if (end == std::string_view::npos) return MayGrow(lt) ? Outcome::hold : Outcome::none;
        size_t tagEnd = end + row.end.size();
        if (row.action == Action::title) return TestTitle(inside, end);
        // The earliest of the names within the tag.
        size_t name = std::string_view::npos;
        std::string_view found;
        for (std::string_view candidate : row.names) {
            if (candidate.empty()) break;
            size_t at = FinderOf(candidate).Find(m_text, candidate, inside, end);
            if (at < name) {
                name = at;
                found = candidate;
            }
        }
        if (name == std::string_view::npos) return Outcome::none;
        std::string_view tag = m_text.substr(0, tagEnd);
        switch (row.action) {
            case Action::adElement:
            case Action::adLink:
                return RemoveAd(row, lt, tagEnd, FindHtmlAttributeValue(tag, name + found.size()));
            case Action::popup:
                return ReplacePopup(name, found, end);
            case Action::script:
                return RemoveScript(name, FindHtmlAttributeValue(tag, name + found.size()));
            case Action::removeAttribute:
                return RemoveAttribute(row, name, FindHtmlAttributeValue(tag, name + found.size()));
            case Action::words:
                return TestWords(FinderOf("content").Find(m_text, "content", inside, end), end);
            case Action::title:
                break;
        }
        return Outcome::none;
    }

    Outcome RemoveAd(const Row& row, size_t lt, size_t tagEnd, const std::optional<HtmlAttributeSpan>& link) {
        if (!link || !IsAdRequest(*m_owner.m_ads, m_owner.m_noHost, m_owner.m_page,
                                  !m_owner.m_pageHost.empty(), LinkText(*link), m_site))
            return Outcome::none;
        size_t to = tagEnd;
        if (row.action == Action::adLink) {
            size_t close = FindWithin("</a>", tagEnd, lt);
            if (close != std::string_view::npos)
                to = close + 4;
            else if (MayGrow(lt))
                return Outcome::hold;
        }
        return Propose(lt, to, "", kFilteredAds);
    }

    Outcome ReplacePopup(size_t name, std::string_view found, size_t end) {
        size_t close = CloseOf(name + found.size() - 1, end);
        if (close == std::string_view::npos) return Outcome::none;
        // No change may lengthen the body.
        constexpr std::string_view kObject = "new Object()";
        size_t length = close + 1 - name;
        return Propose(name, close + 1, length >= kObject.size() ? kObject : "null", kFilteredPopups);
    }

    // The ')' before `end` that closes the '(' at `open`, or npos. One walk pairs the parentheses
    // of a script for all the calls in it.
    size_t CloseOf(size_t open, size_t end) {
        if (open < m_parensFrom || end != m_parensEnd) {
            m_closes.clear();
            std::vector<size_t> opened;
            for (size_t at = open; at < end; ++at) {
                if (m_text[at] == '(') {
                    opened.push_back(at);
                } else if (m_text[at] == ')' && !opened.empty()) {
                    m_closes.emplace_back(opened.back(), at);
                    opened.pop_back();
                }
            }
            std::sort(m_closes.begin(), m_closes.end());
            m_parensFrom = open;
            m_parensEnd = end;
        }
        auto pair = std::lower_bound(m_closes.begin(), m_closes.end(), std::make_pair(open, size_t{0}));
        return pair != m_closes.end() && pair->first == open ? pair->second : std::string_view::npos;
    }

    // The link as a request would name it: a scheme-relative one gets "http:".
    std::string_view LinkText(const HtmlAttributeSpan& link) {
        if (!link.schemeRelative) return link.value;
        m_link.assign("http:").append(link.value);
        return m_link;
    }

    Outcome RemoveScript(size_t name, const std::optional<HtmlAttributeSpan>& value) {
        if (!value) return Outcome::none;
        std::string_view text = LinkText(*value);
        FilteredKind kind;
        if (m_rule.javaScript && StartsNoCase(text, 0, "javascript"))
            kind = kFilteredJavaScript;
        else if (m_rule.vbScript && StartsNoCase(text, 0, "vbscript"))
            kind = kFilteredVbScript;
        else if (m_rule.javaScript)
            kind = kFilteredJavaScript;
        else
            return Outcome::none;
        return Propose(name, value->end, "", kind);
    }

    Outcome RemoveAttribute(const Row& row, size_t name, const std::optional<HtmlAttributeSpan>& value) {
        if (!value) return Outcome::none;
        // Only a refresh refreshes: the page's character set and the like stay.
        if (row.kind == kFilteredAutoRefresh && !EqualsNoCase(LinkText(*value), "refresh"))
            return Outcome::none;
        return Propose(name, value->end, "", row.kind);
    }

    Outcome TestTitle(size_t inside, size_t end) {
        const void* hit = std::memchr(m_text.data() + inside, '>', end - inside);
        if (!hit) return Outcome::none;
        size_t from = static_cast<size_t>(static_cast<const char*>(hit) - m_text.data()) + 1;
        if (end - from > kMaxTitle) return Outcome::none;
        return TestWords(from, end);
    }

    Outcome TestWords(size_t from, size_t end) {
        if (from == std::string_view::npos) return Outcome::none;
        // Tags inside one tag or title share its end: a text within one that passed passes.
        if (end == m_passedEnd && from >= m_passedFrom &&
            (from == m_passedFrom || CWordList::SeparatesWords(m_text[from - 1])))
            return Outcome::none;
        m_passedFrom = from;
        m_passedEnd = end;
        std::string_view text = m_text.substr(from, end - from);
        for (size_t kind = 0; kind < kWordListCount; ++kind) {
            const CWordList* list = m_owner.m_tools.words[kind];
            if (!m_rule.words[kind] || !list || !list->Matches(text)) continue;
            m_owner.m_blocked = true;
            return Outcome::blocked;
        }
        return Outcome::none;
    }

    // `with` in place of [from, to), unless another change of the tag took part of that span.
    Outcome Propose(size_t from, size_t to, std::string_view with, FilteredKind kind) {
        for (const Edit& edit : m_edits)
            if (from < edit.to && edit.from < to) return Outcome::none;
        m_edits.push_back({from, to, with, kind});
        return Outcome::changed;
    }

    // The text before the change goes out as it is, then the change.
    void Apply(const Edit& edit) {
        m_out.append(m_text.substr(m_emitted, edit.from - m_emitted));
        m_out.append(edit.with);
        m_emitted = edit.to;
        m_owner.m_removed += edit.to - edit.from - edit.with.size();
        ++m_owner.m_counts[edit.kind];
    }

    size_t Hold(size_t lt) {
        m_out.append(m_text.substr(m_emitted, lt - m_emitted));
        m_emitted = lt;
        return lt;
    }

    // Needles are the table's texts: the same text is the same pointer, so no bytes are compared.
    Finder& FinderOf(std::string_view needle) {
        for (auto& [name, finder] : m_owner.m_finders) {
            if (name.data() == needle.data() && name.size() == needle.size()) return finder;
            if (name.empty()) {
                name = needle;
                return finder;
            }
        }
        return m_owner.m_finders.back().second;  // never reached: the table names fewer needles
    }

    CContentFilterBuffer& m_owner;
    const ContentRule& m_rule;
    std::string_view m_text;
    std::string& m_out;
    size_t m_emitted = 0;
    std::vector<Edit> m_edits;  // the changes of the tag at hand
    // Each '(' from m_parensFrom to m_parensEnd with the ')' that closes it, in text order.
    std::vector<std::pair<size_t, size_t>> m_closes;
    size_t m_parensFrom = std::string_view::npos;
    // The last text the word lists passed.
    size_t m_passedFrom = std::string_view::npos;
    size_t m_passedEnd = 0;
    size_t m_parensEnd = 0;
    std::string m_site;  // the host text of the link at hand
    std::string m_link;  // the link at hand when "http:" goes in front
};

CContentFilterBuffer::CContentFilterBuffer(const ContentRule& rule, const ContentScanTools& tools,
                                           std::string pageHost, bool exempt)
    : m_rule(rule),
      m_tools(tools),
      m_ads(rule.ads && tools.ads ? tools.ads->View() : nullptr),
      m_pageHost(std::move(pageHost)),
      m_exempt(exempt) {
    m_headPassed = !m_rule.AnyWords() || m_exempt;
    if (m_ads) {
        m_noHost = m_ads->ForHost("://");
        m_page = m_ads->ForHost("://" + m_pageHost);
    }
    static_assert(std::size(kRows) <= 32);
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (Wanted(kRows[i].needs, m_rule, m_tools, m_exempt))
            m_rowsByLetter[static_cast<size_t>(kRows[i].start[1] - 'a')] |= 1u << i;
}

uint32_t CContentFilterBuffer::RowsAfter(char c) const {
    char lower = Lower(c);
    return lower >= 'a' && lower <= 'z' ? m_rowsByLetter[static_cast<size_t>(lower - 'a')] : 0;
}

void CContentFilterBuffer::ScanPage(std::string_view piece, std::string& out) {
    if (m_blocked) return;
    if (m_rule.IsEmpty()) {
        out.append(piece);
        return;
    }
    std::string_view text = piece;
    if (!m_hold.empty()) {
        m_joined.assign(m_hold).append(piece);
        text = m_joined;
    }
    size_t before = out.size();
    // Nothing comes out longer than it went in: one allocation for the piece.
    out.reserve(before + text.size());
    Pass pass(*this, text, out);
    size_t consumed = pass.Run();
    if (m_blocked) {
        out.resize(before);
        m_hold.clear();
        return;
    }
    for (size_t at = consumed; at > 0; --at) {
        if (IsWhite(text[at - 1])) continue;
        m_lastSignificant = text[at - 1];
        break;
    }
    for (auto& [name, finder] : m_finders)
        finder.Drop(consumed);
    m_scanned += consumed;
    if (m_scanned >= kHeadBytes) m_headPassed = true;
    m_hold.assign(text.substr(consumed));
}

void CContentFilterBuffer::Finish(std::string& out) {
    if (m_blocked) return;
    out.append(m_hold);
    m_hold.clear();
    out.append(m_removed, ' ');
    m_removed = 0;
    m_headPassed = true;
}
