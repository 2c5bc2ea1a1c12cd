/*
 * Tests the list of address ranges that decides which peers are admitted, together with the file
 * it is kept in. A test usually writes a file image byte by byte, opens a list on it, and compares
 * what the list holds, whom it admits and what lies on disk. The disk is mostly read by opening a
 * second list on the same path, and the byte layout is pinned separately. One rule ties the tests
 * together: a list without ranges admits the addresses tried, so a damaged file has to end in its
 * backup or the defaults.
 */
#include "monitor-engine/IpRangeList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/records/SafeSave.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"
#include "tests/shared/SafeSaveReports.h"

namespace {

using Ranges = std::vector<std::pair<std::string, std::string>>;  // first, last

// Comparisons with this are ordered, so the sequence of the ranges counts as well as their ends.
const Ranges kDefaultRanges = {{"127.0.0.1", "127.0.0.1"},
                               {"10.0.0.0", "10.255.255.255"},
                               {"172.16.0.0", "172.31.255.255"},
                               {"192.168.0.0", "192.168.255.255"}};

Ranges RangesOf(const CIpRangeList& list) {
    Ranges ranges;
    list.SendAll(
        [&](const CIpRange& range) { ranges.emplace_back(range.m_firstAddress, range.m_lastAddress); });
    return ranges;
}

// A range file written field by field.
std::string FileImage(const Ranges& ranges, int32_t schema = 1) {
    // Each range is three 32-bit words and two texts, the last address before the first. The
    // middle word is the identity, so all ranges written here share 99.
    ImageWriter w;
    w << schema << static_cast<int32_t>(ranges.size());
    for (const auto& [first, last] : ranges)
        w << uint32_t{1} << uint32_t{99} << uint32_t{1} << last << first;
    return w.Bytes();
}

class IpRangeListTest : public ::testing::Test {
  protected:
    std::string Path() const { return m_root.Path() + "/Spindrel.IpRanges"; }
    // A second list is built on the same path, so the answer comes from the disk and not from the
    // memory of the list under test.
    Ranges Stored() const { return RangesOf(CIpRangeList(Path())); }
    TempRoot m_root;
    SafeSaveReports m_reports;
};

}  // namespace

TEST_F(IpRangeListTest, AFirstStartWritesTheLoopbackAndPrivateRanges) {
    {
        CIpRangeList list(Path());
        EXPECT_EQ(RangesOf(list), kDefaultRanges);
        EXPECT_EQ(list.GetLastError(), 0);
        // Checked while the list still lives, so the write cannot be the one made when it ends.
        EXPECT_TRUE(std::filesystem::exists(Path()));
    }
    EXPECT_EQ(Stored(), kDefaultRanges);
    // A missing file is an ordinary first start and reports nothing, unlike the damaged files
    // below.
    EXPECT_TRUE(m_reports.m_codes.empty());
}

TEST_F(IpRangeListTest, FileIsSchemaCountAndRangesWithoutClassTags) {
    Spit(Path(), FileImage({}));
    {
        CIpRangeList list(Path());
        auto range = std::make_unique<CIpRange>("10.0.0.1", "10.0.0.9");
        // A fixed identity makes the expected bytes predictable; it shows up as 21 00 00 00.
        range->SetId(0x21);
        list.Add(std::move(range));
        // Schema 1, count 1, then the range: 1, identity 0x21, 1, and the two texts, each behind
        // its length byte 08. The starting file held no ranges, so no defaults appear here.
        EXPECT_TRUE(ImageIs(Slurp(Path()),
                            "01 00 00 00 01 00 00 00 01 00 00 00 21 00 00 00 "
                            "01 00 00 00 08 31 30 2e 30 2e 30 2e 39 08 31 30 "
                            "2e 30 2e 30 2e 31 "));
    }
    // Any schema number loads.
    Spit(Path(), FileImage({{"10.1.0.0", "10.1.255.255"}, {"10.2.0.7", "10.2.0.7"}}, 7));
    EXPECT_EQ(Stored(), (Ranges{{"10.1.0.0", "10.1.255.255"}, {"10.2.0.7", "10.2.0.7"}}));
}

TEST_F(IpRangeListTest, ChangesAreSavedAtOnceWithThePreviousFileAsBackup) {
    CIpRangeList list(Path());
    auto added = std::make_unique<CIpRange>("203.0.113.0", "203.0.113.255");
    CIpRange received("198.51.100.0", "198.51.100.255");
    // The identity is copied before the range is moved into the list. Modify and Remove find their
    // range by it, not by the addresses, which differ here.
    received.SetId(added->GetId());
    const std::string before = Slurp(Path());
    ASSERT_TRUE(list.Add(std::move(added)));
    // Compared before Stored() opens a second list on the same path.
    EXPECT_EQ(Slurp(Path() + ".Backup"), before);
    EXPECT_EQ(Stored().back(), (std::pair<std::string, std::string>("203.0.113.0", "203.0.113.255")));

    CIpRange changed;
    ASSERT_TRUE(list.Modify(received, changed));
    EXPECT_EQ(changed.GetId(), received.GetId());
    EXPECT_EQ(changed.m_firstAddress, "198.51.100.0");
    EXPECT_EQ(changed.m_lastAddress, "198.51.100.255");
    EXPECT_EQ(Stored().back(), (std::pair<std::string, std::string>("198.51.100.0", "198.51.100.255")));

    uint32_t removedId = 0;
    ASSERT_TRUE(list.Remove(received, removedId));
    EXPECT_EQ(removedId, received.GetId());
    EXPECT_EQ(Stored(), kDefaultRanges);

    // An identity that names no range, or a range without two dotted ends, changes nothing.
    const std::string saved = Slurp(Path());
    CIpRange stranger("1.2.3.4", "1.2.3.4");
    EXPECT_FALSE(list.Modify(stranger, changed));
    EXPECT_FALSE(list.Remove(stranger, removedId));
    uint32_t firstId = 0;
    // Keeps the first identity that is not zero; later ranges leave it alone.
    list.SendAll([&](const CIpRange& range) { firstId = firstId ? firstId : range.GetId(); });
    CIpRange broken("10.0.0.1", "");
    // With an identity the list knows, the refusal can only come from the empty last address.
    broken.SetId(firstId);
    EXPECT_FALSE(list.Modify(broken, changed));
    EXPECT_FALSE(list.Add(std::make_unique<CIpRange>("10.0.0.1", "10.0.0")));
    EXPECT_EQ(RangesOf(list), kDefaultRanges);
    EXPECT_EQ(Slurp(Path()), saved);
}

TEST_F(IpRangeListTest, AdmissionOfPeerAddresses) {
    Spit(Path(), FileImage({}));
    {
        // A readable file with no ranges stays empty and restricts nobody, not even 0.0.0.0.
        CIpRangeList empty(Path());
        for (const char* address : {"203.0.113.7", "127.0.0.1", "0.0.0.0"})
            EXPECT_TRUE(empty.IsAllowed(address)) << address;
    }

    CIpRangeList list(Path());
    list.Add(std::make_unique<CIpRange>("192.168.0.10", "192.168.0.10"));
    // This range ends at the highest 32-bit address, where a bound of end plus one would wrap to
    // 0.
    list.Add(std::make_unique<CIpRange>("203.0.113.0", "255.255.255.255"));
    list.Add(std::make_unique<CIpRange>("10.0.0.0", "10.255.255.255"));
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"192.168.0.10", true}, {"192.168.0.11", false},   {"192.168.0.9", false},
        {"203.0.113.7", true},  {"255.255.255.255", true}, {"203.0.112.7", false},
        {"10.5.3.7", true},     {"127.0.0.1", false},      {"", false},
        {"10.5.3", false},      {"gateway", false},        {"10.5.3.7 ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.IsAllowed(c.address), c.allowed) << c.address;
}

TEST_F(IpRangeListTest, ABadFileIsSetAsideAndItsBackupLoaded) {
    // Schema is bytes 0 to 3, the count 4 to 7. Cutting 5 bytes leaves "10." of the last text,
    // whose length byte promises 8. The two patched counts are 2147483647 and -2.
    std::string bad = FileImage({{"10.8.0.0", "10.8.255.255"}, {"10.7.0.0", "10.7.255.255"}});
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"cut inside the second range", bad.substr(0, bad.size() - 5)},
        {"count beyond the ranges", bad.substr(0, 4) + Unhex("ff ff ff 7f") + bad.substr(8)},
        {"negative count", bad.substr(0, 4) + Unhex("fe ff ff ff") + bad.substr(8)},
        {"an address that is not one", FileImage({{"10.8.0.0", "10.8.255.255"}, {"10.7.0.0", "ten"}})},
        {"an empty address", FileImage({{"", "10.8.255.255"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and reports of the round before are cleared, so what is found afterwards belongs
        // to this case.
        std::filesystem::remove(Path() + ".Bad");
        Spit(Path() + ".Backup", FileImage({{"10.9.0.0", "10.9.255.255"}}));
        Spit(Path(), c.file);
        m_reports.m_codes.clear();
        {
            CIpRangeList list(Path());
            EXPECT_EQ(RangesOf(list), (Ranges{{"10.9.0.0", "10.9.255.255"}}));
            EXPECT_FALSE(list.IsAllowed("10.8.0.1"));
        }
        // The damaged file is kept byte for byte.
        EXPECT_EQ(Slurp(Path() + ".Bad"), c.file);
        EXPECT_FALSE(m_reports.m_codes.empty());
        EXPECT_EQ(Stored(), (Ranges{{"10.9.0.0", "10.9.255.255"}}));
    }
}

TEST_F(IpRangeListTest, ABadFileWithoutAGoodBackupGivesTheDefaultsNeverAnEmptyList) {
    std::string good = FileImage({{"10.8.0.0", "10.8.255.255"}, {"10.7.0.0", "10.7.255.255"}});
    struct Case {
        const char* name;
        std::string file;
        std::string backup;  // empty: none
    } cases[] = {
        {"first range read, then cut, no backup", good.substr(0, good.size() - 5), ""},
        {"cut, bad backup", good.substr(0, good.size() - 5), "garbage"},
        {"empty file, backup cut", "", good.substr(0, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A backup left from an earlier round would rescue a case that is meant to have none.
        std::filesystem::remove(Path() + ".Backup");
        Spit(Path(), c.file);
        if (!c.backup.empty()) Spit(Path() + ".Backup", c.backup);
        m_reports.m_codes.clear();
        {
            CIpRangeList list(Path());
            EXPECT_EQ(RangesOf(list), kDefaultRanges);
            // This address lies outside the defaults but an empty list would admit it, so the
            // refusal proves the list is not empty.
            EXPECT_FALSE(list.IsAllowed("203.0.113.7"));
        }
        EXPECT_FALSE(m_reports.m_codes.empty());
        EXPECT_EQ(Stored(), kDefaultRanges);
    }
}

TEST_F(IpRangeListTest, TheListIsSavedOnceMoreWhenItEnds) {
    {
        CIpRangeList list(Path());
        std::filesystem::remove(Path());
    }
    EXPECT_EQ(Stored(), kDefaultRanges);
}
