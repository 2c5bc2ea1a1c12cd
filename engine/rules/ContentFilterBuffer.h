// The page scanner of one text answer: it strips what the content rule asks for (advertisements,
// pop-up windows, background images and sounds, automatic refresh, applets, scripts) as the page
// passes, and blocks the page when a word list names its description or title. The text goes
// through once; an element cut by a piece's end is held until its end text comes, and the bytes a
// removal took are made up with blanks at the answer's end, so the body keeps its length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/rules/AdSites.h"
#include "engine/rules/ContentRule.h"

class CAdSites;
class CWordList;

// What the scanner asks: the ad database and the six word lists (each may be null).
struct ContentScanTools {
    const CAdSites* ads = nullptr;
    std::array<const CWordList*, kWordListCount> words{};
};

// The engine's eight filtered-content counts, in their order.
enum FilteredKind : size_t {
    kFilteredAds,
    kFilteredBackgroundImages,
    kFilteredBackgroundSound,
    kFilteredPopups,
    kFilteredAutoRefresh,
    kFilteredApplets,
    kFilteredJavaScript,
    kFilteredVbScript,
    kFilteredKinds
};
using FilteredCounts = std::array<uint32_t, kFilteredKinds>;

class CContentFilterBuffer {
  public:
    // An element whose end text is not within this many bytes of its start is left as it is.
    static constexpr size_t kMaxHold = 256 * 1024;
    // The word tests have passed the page's head at its first "<body", or after this many bytes.
    static constexpr size_t kHeadBytes = 64 * 1024;

    // `exempt`: the page is let through the word lists (a bypass, an approved URL).
    CContentFilterBuffer(const ContentRule& rule, const ContentScanTools& tools, std::string pageHost,
                         bool exempt);

    // Scans the answer body's next piece and appends what may go to the browser now to `out`.
    // Nothing more comes out once the page is blocked.
    void ScanPage(std::string_view piece, std::string& out);
    // The answer is complete: the held text goes out as it is, then a blank for every removed byte.
    void Finish(std::string& out);

    bool IsBlocked() const { return m_blocked; }
    // The block also bans the site (the default rule's automatic ban).
    bool BansSite() const { return m_blocked && m_rule.automaticBan; }
    // The word tests are past the page's head: a block now comes after the header went.
    bool HeadPassed() const { return m_headPassed; }
    const FilteredCounts& Counts() const { return m_counts; }
    size_t Removed() const { return m_removed; }
    // The text held for the next piece.
    std::string_view Held() const { return m_hold; }
    // The ad database as the answer began (null when ads are not scanned).
    const CAdSitesView* AdsView() const { return m_ads.get(); }

  private:
    class Pass;
    friend class Pass;

    uint32_t RowsAfter(char c) const;

    // A search for one of the table's texts that remembers where the text holds no match.
    class Finder {
      public:
        Finder();
        // The first match of `lower` (in any letter case) that begins at `start` or later and ends
        // by `limit`.
        size_t Find(std::string_view text, std::string_view lower, size_t start, size_t limit);
        // The text lost its first `count` bytes.
        void Drop(size_t count);

      private:
        size_t m_from = 0;
        size_t m_next = 0;  // no match begins in [m_from, m_next); one does at m_next when m_hit
        bool m_hit = false;
        bool m_used = false;
    };

    const ContentRule m_rule;
    const ContentScanTools m_tools;
    const std::shared_ptr<const CAdSitesView> m_ads;  // the database as the answer began
    CAdSitesView::Host m_noHost;                      // what it says of links without a host
    CAdSitesView::Host m_page;                        // and of the page's host
    const std::string m_pageHost;
    const bool m_exempt;
    // The rows the rule wants, as bits in table order, by the letter after '<' ('a' to 'z').
    std::array<uint32_t, 26> m_rowsByLetter{};
    std::string m_hold;
    // By needle (the table's text, known by its address): kept with the held text.
    std::array<std::pair<std::string_view, Finder>, 32> m_finders;
    std::string m_joined;        // the hold and the next piece, its room kept for the answer
    char m_lastSignificant = 0;  // the last byte before the hold that is no white space
    size_t m_scanned = 0;
    size_t m_removed = 0;
    bool m_blocked = false;
    bool m_headPassed = false;
    FilteredCounts m_counts{};
};
