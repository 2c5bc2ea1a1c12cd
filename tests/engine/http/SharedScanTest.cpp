/*
 * Checks that readers sharing one scan of a page each get the very text that a scanner of their
 * own would give. The expected text comes from running a separate filter buffer over the whole
 * page. Readers then join a set of shared scans, feed in their pieces, finish and leave, and their
 * output is compared with it. Only the scan is shared; each reader keeps its own output and
 * progress. The cases vary where pieces are cut, which reader is ahead, the rule and exemption,
 * and whether joining is over, and the last test runs readers on threads.
 */
#include "engine/http/SharedScan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "engine/rules/AdSites.h"
#include "engine/rules/WordList.h"
#include "tests/platform/TempRoot.h"

namespace {

// A page with ads, a pop-up, a script cut wherever a piece ends, and a title for the word list.
std::string Page() {
    std::string page = "<html><head><title>Shared page</title></head><body>\n";
    for (int n = 0; n < 300; ++n) {
        // Every tenth link is an ad, so 30 of the 300 are: item 10 links to /ads/b10.html, item 11
        // to /articles/i11.html.
        page += "<p>Item " + std::to_string(n) + " <a href=\"" + (n % 10 == 0 ? "/ads/b" : "/articles/i") +
                std::to_string(n) + ".html\">more</a><img src=\"/img/" + std::to_string(n) +
                ".gif\"><script>w=window.open('x');</script></p>\n";
    }
    return page + "</body></html>\n";
}

// The page cut at the given offsets.
std::vector<std::string_view> Cut(std::string_view page, std::vector<size_t> cuts) {
    // The offsets must ascend and lie within the page. Cuts at 100 and 5000 give three pieces, 0
    // to 100, 100 to 5000 and the rest; no cuts give the whole page as one. The pieces are views,
    // so the page must outlive them.
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t cut : cuts) {
        pieces.push_back(page.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(page.substr(from));
    return pieces;
}

class SharedScanTest : public ::testing::Test {
  protected:
    SharedScanTest() {
        CAdSite header;
        header.m_fragments = {"/ads/"};
        m_ads.SetDefault(header, nullptr);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the word list reads it.
        std::ofstream(m_root.Path() + "/sex.txt") << "sex\n";
        m_words = std::make_unique<CWordList>(m_root.Path() + "/sex.txt");
        // The tools hold plain pointers to the fixture's own lists, which are declared before them
        // and so outlive them.
        m_tools.ads = &m_ads;
        m_tools.words[kSexWords] = m_words.get();
        m_adsAndWords.ads = true;
        m_adsAndWords.popups = true;
        m_adsAndWords.words[kSexWords] = true;
    }

    // What the page's own scanner gives for the whole answer.
    std::string Alone(const ContentRule& rule, std::string_view page, bool exempt = false) {
        CContentFilterBuffer buffer(rule, m_tools, "www.page.test", exempt);
        std::string out;
        buffer.ScanPage(page, out);
        // Needed after the last piece: the buffer can hold back text until it knows how it goes
        // on.
        buffer.Finish(out);
        return out;
    }

    struct Reader {
        std::shared_ptr<CSharedScan> scan;
        uint64_t id = 0;
        CSharedScan::Progress progress;
        std::string out;

        void Read(std::string_view piece) { scan->Edit(id, piece, out, progress); }
        void End() {
            // Finish comes first, as it still writes the rest of the text to this reader's output;
            // Leave then gives up its place in the scan.
            scan->Finish(out, progress);
            scan->Leave(id);
        }
    };

    Reader Join(CSharedScans& scans, const ContentRule& rule, bool exempt = false) {
        Reader reader;
        std::tie(reader.scan, reader.id) = scans.Join(rule, m_tools, "www.page.test", exempt);
        EXPECT_NE(reader.id, 0u);
        return reader;
    }

    TempRoot m_root;
    CAdSites m_ads{""};
    std::unique_ptr<CWordList> m_words;
    ContentScanTools m_tools;
    ContentRule m_adsAndWords;
};

// Readers of one rule, each with its own pieces, taking turns piece by piece: each gets the text
// its own scanner would give, whoever scanned a piece first.
TEST_F(SharedScanTest, ReadersOfOneRuleGetTheirOwnScannersText) {
    const std::string page = Page();
    const std::string expected = Alone(m_adsAndWords, page);
    // If the filter changed nothing, readers passing the page through untouched would succeed as
    // well.
    ASSERT_NE(expected, page);
    size_t n = page.size();
    struct Case {
        const char* name;
        // In the case cut inside a tag, the first link's tag begins at offset 62, so a cut at 62
        // falls just before its "<" and one at 63 between "<" and "a".
        std::vector<std::vector<size_t>> cuts;  // each reader's
    } cases[] = {
        {"one reader", {{100, 5000, n / 2}}},
        {"the same pieces", {{100, 5000, n / 2}, {100, 5000, n / 2}, {100, 5000, n / 2}}},
        {"the later one in larger pieces", {{100, 5000, n / 2}, {5000, n / 2 + 7}}},
        {"the later one in smaller pieces", {{5000, n / 2}, {50, 100, 4000, 5000, 9000, n / 2 - 1}}},
        {"cut inside a tag", {{61, 62, 63, 3001}, {62, 3001, 3002}}},
        {"one piece each", {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSharedScans scans;
        std::vector<Reader> readers;
        std::vector<std::vector<std::string_view>> pieces;
        for (const std::vector<size_t>& cuts : c.cuts) {
            readers.push_back(Join(scans, m_adsAndWords));
            pieces.push_back(Cut(page, cuts));
        }
        // One piece per reader and turn, so the lead can change. With the larger pieces, the first
        // reader is at 100 when the second reaches 5000, and then reads up to 5000 what was
        // already scanned. The loop ends at the first turn in which no reader has a piece left.
        for (size_t turn = 0; turn < n; ++turn) {
            bool any = false;
            for (size_t r = 0; r < readers.size(); ++r) {
                if (turn >= pieces[r].size()) continue;
                any = true;
                readers[r].Read(pieces[r][turn]);
                EXPECT_FALSE(readers[r].progress.blocked);
            }
            if (!any) break;
        }
        for (size_t r = 0; r < readers.size(); ++r) {
            // Without this check the test would also pass if every reader had a scan of its own.
            EXPECT_EQ(readers[r].scan, readers[0].scan);
            EXPECT_TRUE(readers[r].progress.headPassed);
            readers[r].End();
            EXPECT_EQ(readers[r].out, expected) << "reader " << r;
        }
    }
}

// Another rule, another exemption, or a reader whose page start is gone gets a scan of its own.
TEST_F(SharedScanTest, OnlyReadersOfOneRuleFromTheStartShareAScan) {
    const std::string page = "<title>sex</title><a href=\"/ads/1\">ad</a><p>text</p>";
    ContentRule adsOnly;
    adsOnly.ads = true;
    CSharedScans scans;
    Reader blocked = Join(scans, m_adsAndWords);
    Reader other = Join(scans, adsOnly);
    Reader exempt = Join(scans, m_adsAndWords, true);
    EXPECT_NE(other.scan, blocked.scan);
    EXPECT_NE(exempt.scan, blocked.scan);
    for (Reader* reader : {&blocked, &other, &exempt}) {
        // The cut at 30 falls inside the ad's address, after "/ad", so the fragment is only
        // complete with the second piece.
        reader->Read(page.substr(0, 30));
        reader->Read(page.substr(30));
    }
    // Only this reader has both the word check and no exemption, so only it is blocked by the
    // title.
    EXPECT_TRUE(blocked.progress.blocked);
    EXPECT_FALSE(other.progress.blocked);
    EXPECT_FALSE(exempt.progress.blocked);
    // While readers may come, the page's start is kept for them.
    blocked.End();
    exempt.End();
    // Joins after the other reader has been through the whole page, and still gets it from the
    // start in the same scan.
    Reader late = Join(scans, adsOnly);
    EXPECT_EQ(late.scan, other.scan);
    late.Read(page);
    // Once none can, what every reader has goes: a reader after that starts afresh.
    scans.EndJoining();
    // The rule is the same, but the old scan can no longer be joined, even though two readers
    // still hold it.
    Reader later = Join(scans, adsOnly);
    EXPECT_NE(later.scan, other.scan);
    later.Read(page);
    for (Reader* reader : {&other, &late, &later}) {
        reader->End();
        EXPECT_EQ(reader->out, Alone(adsOnly, page));
    }
    EXPECT_EQ(exempt.out, Alone(m_adsAndWords, page, true));
    EXPECT_EQ(other.progress.counts[kFilteredAds], 1u);
}

// Readers on their own threads, in pieces of their own sizes: each gets its own scanner's text.
TEST_F(SharedScanTest, ReadersOnThreadsGetTheirOwnScannersText) {
    const std::string page = Page();
    const std::string expected = Alone(m_adsAndWords, page);
    for (int round = 0; round < 20; ++round) {
        CSharedScans scans;
        std::vector<Reader> readers;
        for (int r = 0; r < 6; ++r)
            readers.push_back(Join(scans, m_adsAndWords));
        std::vector<std::thread> threads;
        for (size_t r = 0; r < readers.size(); ++r) {
            threads.emplace_back([&, r] {
                // A fixed seed for each round and reader gives the same piece sizes on every run;
                // only the timing of the threads differs.
                std::mt19937 random(static_cast<uint32_t>(round * 10 + r));
                for (size_t at = 0; at < page.size();) {
                    // From 1 to 3000 bytes, but not past the page's end, so each read moves on and
                    // the loop ends.
                    size_t size = std::min(page.size() - at, 1 + random() % 3000);
                    readers[r].Read(std::string_view(page).substr(at, size));
                    at += size;
                }
                // Each reader finishes on its own thread, possibly while others are still reading
                // from the same scan.
                readers[r].End();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Checked only after every thread is joined: a failed assertion returns at once, and
        // destroying a thread that is still joinable would end the program.
        for (size_t r = 0; r < readers.size(); ++r)
            ASSERT_EQ(readers[r].out, expected) << "round " << round << ", reader " << r;
    }
}

}  // namespace
