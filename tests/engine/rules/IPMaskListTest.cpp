/*
 * Checks the list of address ranges that decides which clients are admitted. A list built on a
 * path loads that file, falls back to its backup and then to the private ranges, and writes its
 * changes at once; a list built without a path starts empty and serves to make images or to test
 * matching. The tests plant whole or cut images, open a list on them, and compare the ranges, the
 * status and the reported codes. The distinction that matters throughout is between a list that is
 * empty on purpose, which admits everybody, and one that could not be read.
 */
#include "engine/rules/IPMaskList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/MemFile.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/SafeSave.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"
#include "tests/shared/SafeSaveReports.h"

namespace {

using Ranges = std::vector<std::pair<std::string, std::string>>;

// The comparisons are between vectors, so the order of the three ranges counts as well as their
// bounds.
const Ranges kPrivateRanges = {
    {"10.0.0.0", "10.255.255.255"}, {"172.16.0.0", "172.31.255.255"}, {"192.168.0.0", "192.168.255.255"}};

// Reduces a list to its address texts and leaves the identities out, so lists from different loads
// can be compared.
Ranges RangesOf(const CIPMaskList& list) {
    Ranges ranges;
    list.SendAll(
        [&](const CIPMask& entry) { ranges.emplace_back(entry.m_firstAddress, entry.m_secondAddress); });
    return ranges;
}

std::string ListImage(const Ranges& ranges) {
    CIPMaskList list;
    for (const auto& [first, second] : ranges)
        list.Add(std::make_unique<CIPMask>(first, second));
    return ImageOf(list);
}

class IPMaskListTest : public ::testing::Test {
  protected:
    std::string Path() const { return m_root.Path() + "/Brackenfold.IPMasks"; }
    TempRoot m_root;
    SafeSaveReports m_reports;
};

}  // namespace

TEST_F(IPMaskListTest, AFreshInstallationGetsThePrivateRangesAndWritesThem) {
    CIPMaskList list(Path());
    EXPECT_EQ(RangesOf(list), kPrivateRanges);
    EXPECT_EQ(list.GetStatus(), 0);
    CIPMaskList again(Path());
    EXPECT_EQ(RangesOf(again), kPrivateRanges);
    EXPECT_TRUE(m_reports.m_codes.empty());
}

TEST_F(IPMaskListTest, ImageIsSchemaCountAndEntriesWithoutClassTags) {
    CIPMaskList list;
    auto entry = std::make_unique<CIPMask>("10.0.0.1", "10.0.0.9");
    // A chosen identity makes the image predictable: 21 appears below as 15 00 00 00, between the
    // record base and the entry's schema 2. Each address follows as a length byte, 08, and its
    // text.
    entry->SetId(21);
    list.Add(std::move(entry));
    const std::string image = ImageOf(list);
    EXPECT_TRUE(ImageIs(image,
                        "01 00 00 00 01 00 00 00 01 00 00 00 15 00 00 00 "
                        "02 00 00 00 08 31 30 2e 30 2e 30 2e 31 08 31 30 "
                        "2e 30 2e 30 2e 39 "));

    CIPMaskList loaded;
    // This entry must be gone after the load, which replaces the contents and does not append to
    // them.
    loaded.Add(std::make_unique<CIPMask>("1.1.1.1", "1.1.1.1"));
    ASSERT_TRUE(LoadImage(loaded, image));
    EXPECT_EQ(RangesOf(loaded), (Ranges{{"10.0.0.1", "10.0.0.9"}}));
}

TEST_F(IPMaskListTest, ChangesAreSavedAtOnceAndFoundByIdentity) {
    CIPMaskList list(Path());
    auto added = std::make_unique<CIPMask>("203.0.113.0", "203.0.113.255");
    CIPMask incoming("198.51.100.0", "198.51.100.255");
    // The identity has to be copied before the move below, which leaves `added` null.
    incoming.SetId(added->GetId());
    list.Add(std::move(added));
    // A new list on the same path reads what is on disk. The added range comes after the three
    // private ones, hence back().
    EXPECT_EQ(RangesOf(CIPMaskList(Path())).back(),
              (std::pair<std::string, std::string>("203.0.113.0", "203.0.113.255")));

    CIPMask changed;
    ASSERT_TRUE(list.Modify(incoming, changed));
    EXPECT_EQ(changed.GetId(), incoming.GetId());
    EXPECT_EQ(changed.m_firstAddress, "198.51.100.0");
    EXPECT_EQ(RangesOf(CIPMaskList(Path())).back(),
              (std::pair<std::string, std::string>("198.51.100.0", "198.51.100.255")));

    uint32_t removedId = 0;
    ASSERT_TRUE(list.Remove(incoming, removedId));
    EXPECT_EQ(removedId, incoming.GetId());
    EXPECT_EQ(RangesOf(CIPMaskList(Path())), kPrivateRanges);

    CIPMask stranger("1.2.3.4", "1.2.3.4");
    EXPECT_FALSE(list.Modify(stranger, changed));
    EXPECT_FALSE(list.Remove(stranger, removedId));
}

TEST_F(IPMaskListTest, AdmissionOfAddressTexts) {
    CIPMaskList empty;
    // Starts as true so that the false written by IsAllowed can be told from no write at all.
    bool isLocal = true;
    EXPECT_TRUE(empty.IsAllowed("203.0.113.7", &isLocal));
    EXPECT_FALSE(isLocal);
    // With no entries the text is not even required to be an address.
    EXPECT_TRUE(empty.IsAllowed("not-an-address"));
    EXPECT_TRUE(empty.IsAllowed("127.0.0.1", &isLocal));
    EXPECT_TRUE(isLocal);

    CIPMaskList list;
    list.Add(std::make_unique<CIPMask>("192.168.0.0", "192.168.255.255"));
    list.Add(std::make_unique<CIPMask>("203.0.113.9", "203.0.113.9"));
    struct Case {
        const char* address;
        bool allowed;
        bool local;
    } cases[] = {
        {"192.168.44.5", true, false}, {"203.0.113.9", true, false}, {"203.0.113.10", false, false},
        {"10.1.1.1", false, false},    {"127.0.0.1", true, true},    {"127.3.2.1", true, true},
        {"MYCOMPUTER", false, false},  {"", false, false},           {"192.168.44", false, false},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the expected value, so a missing write fails the check.
        bool local = !c.local;
        EXPECT_EQ(list.IsAllowed(c.address, &local), c.allowed) << c.address;
        EXPECT_EQ(local, c.local) << c.address;
    }

    CIPMaskList everything;
    everything.Add(std::make_unique<CIPMask>("0.0.0.0", "255.255.255.255"));
    // Needs unsigned comparison: the upper bound is 0xFFFFFFFF, which as a signed number would be
    // -1 and shut out 8.8.8.8.
    for (const char* address : {"0.0.0.0", "8.8.8.8", "255.255.255.255"}) {
        uint32_t value;
        ASSERT_TRUE(ParseDottedAddress(address, value));
        EXPECT_TRUE(everything.Matches(value)) << address;
        EXPECT_TRUE(everything.IsAllowed(address)) << address;
    }
}

TEST_F(IPMaskListTest, ABadFileFallsBackToItsBackup) {
    Spit(Path() + ".Backup", ListImage({{"10.9.0.0", "10.9.255.255"}}));
    // Schema, count, record base, identity and entry schema take 5 * 4 = 20 bytes, so the file
    // ends just before the first address.
    Spit(Path(), ListImage({{"10.8.0.0", "10.8.255.255"}}).substr(0, 20));
    CIPMaskList list(Path());
    EXPECT_EQ(RangesOf(list), (Ranges{{"10.9.0.0", "10.9.255.255"}}));
    EXPECT_TRUE(std::filesystem::exists(Path() + ".Bad"));
    EXPECT_FALSE(m_reports.m_codes.empty());
}

TEST_F(IPMaskListTest, ABadFileWithABadBackupGivesThePrivateRangesNeverAnEmptyList) {
    std::string good = ListImage({{"10.8.0.0", "10.8.255.255"}, {"10.7.0.0", "10.7.255.255"}});
    struct Case {
        const char* name;
        // The good image is 76 bytes long, 8 for the head and 34 for each entry. Taking 12 off
        // leaves the last address with its length byte and no text. The third case claims
        // 0x7FFFFFFF entries where two follow.
        std::string file;
        std::string backup;  // empty: none
    } cases[] = {
        {"truncated, no backup", good.substr(0, good.size() - 3), ""},
        {"first entry good, then cut", good.substr(0, good.size() - 12), "garbage"},
        {"count beyond the entries", good.substr(0, 4) + std::string("\xff\xff\xff\x7f", 4) + good.substr(8),
         "x"},
        {"empty file", "", "\x01"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Path() + ".Bad");
        Spit(Path(), c.file);
        if (!c.backup.empty()) Spit(Path() + ".Backup", c.backup);
        m_reports.m_codes.clear();
        CIPMaskList list(Path());
        EXPECT_EQ(RangesOf(list), kPrivateRanges) << c.name;
        EXPECT_NE(list.GetStatus(), 0) << c.name;
        EXPECT_FALSE(m_reports.m_codes.empty()) << c.name;
        // An empty list would admit this outside address, so a failed load must not end in one.
        EXPECT_FALSE(list.IsAllowed("203.0.113.7")) << c.name;
        EXPECT_EQ(RangesOf(CIPMaskList(Path())), kPrivateRanges) << c.name;  // and they were written
    }
}

TEST_F(IPMaskListTest, AFileThatSaysNoEntriesAdmitsEverybody) {
    // This image is schema and a count of zero. It is a valid file, unlike the zero-byte one
    // above, and so the private ranges are not put in its place.
    Spit(Path(), ListImage({}));
    CIPMaskList list(Path());
    EXPECT_TRUE(RangesOf(list).empty());
    EXPECT_TRUE(list.IsAllowed("203.0.113.7"));
}
