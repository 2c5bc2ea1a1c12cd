/*
 * Takes lists of URL patterns through their life in memory and on disk: defaults when there is no
 * file, matching, changes by identity, the saved bytes, recovery from a damaged file, and matching
 * while another thread edits. The fixture keeps the file under a temporary root. Changes go in
 * through one list and are checked by opening a second one on the same path, so the check sees
 * what was written and not what the first list remembers.
 */
#include "engine/rules/Filters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/File.h"
#include "platform/MemFile.h"
#include "tests/platform/TempRoot.h"

namespace {

class FiltersTest : public ::testing::Test {
  protected:
    std::string Path() const { return m_root.Path() + "/Brackenfold.Filters"; }
    // The callback reads m_ignoreCase when it is called, so a test can switch case handling on a
    // list that is already open. It captures the fixture, so the list must not outlive it.
    std::unique_ptr<CFilters> Open(const std::vector<std::string>& defaults = CFilters::kPrefetchDefaults) {
        return std::make_unique<CFilters>(CFilters::CFG_PREFETCH_FILTER_ADDED, Path(), defaults,
                                          [this] { return m_ignoreCase.load(); });
    }

    TempRoot m_root;
    std::atomic<bool> m_ignoreCase{true};
};

TEST_F(FiltersTest, MissingFileGivesTheDefaultsWithoutWritingThem) {
    auto prefetch = Open();
    std::vector<std::string> patterns = prefetch->GetPatterns();
    ASSERT_EQ(patterns.size(), 36u);
    EXPECT_EQ(patterns.front(), "*.zip");
    EXPECT_EQ(patterns[17], "*qty=");
    // The defaults are kept as given, duplicates included; dropping the second "*.rar*" would also
    // change the count of 36.
    EXPECT_EQ(std::count(patterns.begin(), patterns.end(), "*.rar*"), 2);
    EXPECT_EQ(patterns.back(), "*.asp*");
    EXPECT_FALSE(CFile::Exists(Path()));

    CFilters alwaysCheck(CFilters::CFG_ALWAYS_CHECK_FILTER_ADDED, m_root.Path() + "/Brackenfold.ACF",
                         CFilters::kAlwaysCheckDefaults, {});
    EXPECT_EQ(alwaysCheck.GetPatterns().size(), 13u);
    EXPECT_TRUE(alwaysCheck.IsAlwaysCheck("http://s.test/index.PHP?id=1"));
    EXPECT_FALSE(alwaysCheck.IsAlwaysCheck("http://s.test/index.html"));
}

TEST_F(FiltersTest, UrlTests) {
    auto prefetch = Open();
    struct {
        const char* url;
        bool ignoreCase;
        bool allowed;
    } cases[] = {
        {"http://s.test/page.html", true, true},
        {"http://s.test/file.zip", true, false},
        {"http://s.test/FILE.ZIP", true, false},
        {"http://s.test/FILE.ZIP", false, true},
        {"http://s.test/buy?qty=", true, false},
        {"http://s.test/buy?qty=2", true, true},  // the first qty= does not end the URL
        {"http://s.test/cgi/x.cgi?y", true, false},
        {"http://s.test/Logout", true, false},
    };
    for (const auto& c : cases) {
        // Set after Open: FILE.ZIP is refused with true and allowed with false by the same list,
        // so the setting may not be fixed at construction.
        m_ignoreCase = c.ignoreCase;
        EXPECT_EQ(prefetch->IsPrefetchAllowed(c.url), c.allowed) << c.url;
        EXPECT_EQ(prefetch->IsAlwaysCheck(c.url), !c.allowed) << c.url;
    }
}

TEST_F(FiltersTest, ChangesAreSavedAndLoadAgain) {
    auto filters = Open({});
    CFilter added;
    ASSERT_TRUE(filters->Add(std::make_unique<CFilter>("*.one"), true, &added));
    ASSERT_TRUE(filters->Add(std::make_unique<CFilter>("*.two")));
    ASSERT_TRUE(filters->Add(std::make_unique<CFilter>("*.three")));

    CFilter change("*.uno");
    // Modify finds the entry by identity, not by pattern, so the change must carry the identity
    // that Add reported.
    change.SetId(added.GetId());
    CFilter stored;
    ASSERT_TRUE(filters->Modify(change, &stored));
    EXPECT_EQ(stored.m_pattern, "*.uno");
    EXPECT_EQ(stored.GetId(), added.GetId());

    std::vector<uint32_t> ids;
    filters->SendAll([&](uint32_t code, const CDVObject& record) {
        EXPECT_EQ(code, CFilters::CFG_PREFETCH_FILTER_ADDED);
        ids.push_back(record.GetId());
    });
    ASSERT_EQ(ids.size(), 3u);
    CFilter gone;
    // Only the identity is filled in, which is enough for Remove.
    gone.SetId(ids[1]);
    uint32_t removedId = 0;
    ASSERT_TRUE(filters->Remove(gone, &removedId));
    EXPECT_EQ(removedId, ids[1]);

    CFilter unknown("*.x");
    EXPECT_FALSE(filters->Modify(unknown, nullptr));
    EXPECT_FALSE(filters->Remove(unknown, nullptr));

    // Opened with the full defaults, yet two patterns come back: a file that loads wins over the
    // defaults.
    auto again = Open();
    EXPECT_EQ(again->GetPatterns(), (std::vector<std::string>{"*.uno", "*.three"}));
    EXPECT_TRUE(CFile::Exists(Path() + ".Backup"));
}

TEST_F(FiltersTest, FileImage) {
    auto filters = Open({});
    filters->Add(std::make_unique<CFilter>("*.a"));
    // The identity is not known beforehand, so the expected image takes it from the list itself.
    std::vector<uint32_t> ids;
    filters->SendAll([&](uint32_t, const CDVObject& record) { ids.push_back(record.GetId()); });

    CMemFile expected;
    {
        CArchive ar(&expected, CArchive::store);
        ar << int32_t{1} << int32_t{1};                      // schema, count
        ar << uint32_t{1} << ids[0] << int32_t{1} << "*.a";  // record base, schema, pattern
        ar.Close();
    }
    EXPECT_EQ(Slurp(Path()), expected.Bytes());
}

TEST_F(FiltersTest, UnreadableFileFallsBackToTheBackupThenToTheDefaults) {
    {
        auto filters = Open({});
        filters->Add(std::make_unique<CFilter>("*.first"));
        filters->Add(std::make_unique<CFilter>("*.second"));  // the first image becomes the backup
    }
    std::string good = Slurp(Path());
    // The pattern is the last field of a record, so three bytes less cut "*.second" short. The
    // file is refused as a whole instead of giving up just that entry.
    std::ofstream(Path(), std::ios::binary) << good.substr(0, good.size() - 3);
    EXPECT_EQ(Open()->GetPatterns(), std::vector<std::string>{"*.first"});
    EXPECT_TRUE(CFile::Exists(Path() + ".Bad"));

    // A whole schema number, then one byte of the four-byte count.
    std::ofstream(Path(), std::ios::binary) << std::string("\x01\x00\x00\x00\x05", 5);
    EXPECT_EQ(Open()->GetPatterns().size(), 36u);
}

// The tests run on the cache's and prefetcher's threads while the configuration server changes the
// list.
TEST_F(FiltersTest, TestsRunWhileTheListChanges) {
    auto filters = Open({});
    std::atomic<bool> done{false};
    std::thread tester([&] {
        // The answer is not checked, since "*.zip" may or may not be listed at that moment.
        while (!done)
            filters->IsPrefetchAllowed("http://s.test/file.zip");
    });
    for (int i = 0; i < 20; ++i) {
        CFilter copy;
        filters->Add(std::make_unique<CFilter>("*.zip"), true, &copy);
        filters->Remove(copy, nullptr);
    }
    // Must come before join, or the tester would loop forever.
    done = true;
    tester.join();
    EXPECT_TRUE(filters->GetPatterns().empty());
}

}  // namespace
