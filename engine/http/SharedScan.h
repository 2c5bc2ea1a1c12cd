// The page scanner's work shared by the answers of one shared fetch: answers scanned with the same
// rule (switches, word lists, ad database, page host, exemption) get the same text, so the first
// reader to reach a piece scans it and the others take its result. Each reader keeps its own audit
// and counts; an answer with another rule never sees this scan's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rules/ContentFilterBuffer.h"

class CSharedScan {
  public:
    // What a reader has been given so far: the scan's state after its last piece.
    struct Progress {
        size_t taken = 0;  // body bytes the reader handed in
        size_t given = 0;  // body bytes whose scanned text it got
        bool blocked = false;
        bool headPassed = false;
        FilteredCounts counts{};
    };

    CSharedScan(const ContentRule& rule, const ContentScanTools& tools, std::string pageHost, bool exempt);

    // A new reader with the same rule, tools and host, while nothing of the text is dropped yet; 0
    // when this scan cannot take it.
    uint64_t Join(const ContentRule& rule, const ContentScanTools& tools, std::string_view pageHost,
                  bool exempt);
    void Leave(uint64_t reader);
    // No more readers come: pieces every reader has are dropped from now on.
    void EndJoining();

    // The reader's next body piece: appends to `out` the scanned text it may have now.
    void Edit(uint64_t reader, std::string_view piece, std::string& out, Progress& progress);
    // The reader's answer is complete: the held text and the blanks as they stood after its last piece.
    void Finish(std::string& out, const Progress& progress);
    bool HeadPassedAtStart() const { return m_headPassedAtStart; }

  private:
    // The scanned text of one piece, with the scan's state after it.
    struct Piece {
        size_t from = 0, to = 0;
        std::string text;
        std::string held;
        size_t removed = 0;
        bool blocked = false;
        bool headPassed = false;
        FilteredCounts counts{};
    };

    // Hands the reader the pieces scanned from its last one to the end of what it handed in.
    void GiveReady(std::string& out, Progress& progress) const;
    void Scan(std::string_view text);
    void DropGiven();

    const ContentRule m_rule;
    const ContentScanTools m_tools;
    const std::string m_pageHost;
    const bool m_exempt;

    std::mutex m_lock;
    CContentFilterBuffer m_scanner;
    const bool m_headPassedAtStart;
    std::deque<Piece> m_pieces;                          // scanned and not yet given to every reader
    size_t m_scanned = 0;                                // body bytes the scanner took
    std::vector<std::pair<uint64_t, size_t>> m_readers;  // each reader and the bytes it was given
    bool m_joinable = true;                              // readers may still come, from the start
    uint64_t m_lastReader = 0;
};

// The scans of one shared fetch's answer, one for each rule its readers have.
class CSharedScans {
  public:
    // Every reader the fetch has came: each scan keeps only what its readers still lack.
    void EndJoining();
    // A scan for the rule that is at its start (made when none is), and the reader's number in it.
    std::pair<std::shared_ptr<CSharedScan>, uint64_t> Join(const ContentRule& rule,
                                                           const ContentScanTools& tools,
                                                           const std::string& pageHost, bool exempt);

  private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<CSharedScan>> m_scans;
    bool m_joinable = true;
};
