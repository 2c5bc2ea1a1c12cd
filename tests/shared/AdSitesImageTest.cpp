// The ".AdSites" file as the program imports it: both schemas, and files that cannot be read.
#include "shared/records/AdSitesImage.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <fstream>

#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

// As another installation writes it: schema 2 carries the date after the count, schema 1 none.
std::string FileOfSchema(int32_t schema, uint32_t date) {
    // The header is itself an ad site record without a site name, so its fragments have the same
    // layout as those of the sites after it. Its int32_t{2} counts the two fragment strings that
    // follow.
    ImageWriter w;
    w << schema;
    w << uint32_t{1} << uint32_t{9} << int32_t{1} << ""
      << "header" << int32_t{0} << int32_t{0} << int32_t{2} << "/banners/"
      << "adserver";
    w << int32_t{1};
    // The site count precedes the date, so with schema 1 the site's first number comes directly
    // after the count.
    if (schema >= 2) w << date;
    w << uint32_t{1} << uint32_t{10} << int32_t{1} << "ads.test"
      << "" << int32_t{1} << int32_t{0} << int32_t{1} << "/x/";
    return w.Bytes();
}

class AdSitesImageTest : public ::testing::Test {
  protected:
    std::string Path() const { return m_root.Path() + "/Brackenfold.AdSites"; }
    void Write(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }
    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the
    // test calling it.
    void SetFileTime(time_t time) const {
        struct utimbuf times {
            time, time
        };
        ASSERT_EQ(utime(Path().c_str(), &times), 0);
    }

    TempRoot m_root;
};

TEST_F(AdSitesImageTest, BothSchemasReadWithTheirDate) {
    struct Case {
        int32_t schema;
        int64_t date;  // what the image says
    } cases[] = {
        {2, 1234567890}, {1, 1000000000},  // the file's modification time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        Write(FileOfSchema(c.schema, 1234567890));
        // The time is set after Write, since writing stamps the file anew. With 1234567890 passed
        // for the bytes and 1000000000 on the file, the date read shows which source was used;
        // schema 1 has no date bytes, so it must give the latter.
        SetFileTime(1000000000);
        CAdSitesImage image;
        ASSERT_TRUE(image.ReadFile(Path()));
        EXPECT_EQ(image.date.GetTime(), c.date);
        EXPECT_EQ(image.header.m_fragments, (std::vector<std::string>{"/banners/", "adserver"}));
        ASSERT_EQ(image.sites.size(), 1u);
        EXPECT_EQ(image.sites[0]->m_site, "ads.test");
        EXPECT_EQ(image.sites[0]->m_exclusive, 1);
        EXPECT_EQ(image.sites[0]->m_fragments, std::vector<std::string>{"/x/"});
    }
}

TEST_F(AdSitesImageTest, WrittenImageReadsBack) {
    CAdSitesImage written;
    written.header.m_fragments = {"/ads/"};
    written.date = CTime(1700000000);
    written.sites.push_back(std::make_shared<CAdSite>());
    written.sites.back()->m_site = "one.test";
    written.sites.back()->m_redirectsAreAds = 1;
    {
        // The archive is closed, and both objects are gone, before the same path is opened for
        // reading.
        CFile file(Path(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        written.Write(ar);
        ar.Close();
    }
    CAdSitesImage read;
    ASSERT_TRUE(read.ReadFile(Path()));
    EXPECT_EQ(read.date.GetTime(), 1700000000);
    EXPECT_EQ(read.header.m_fragments, std::vector<std::string>{"/ads/"});
    ASSERT_EQ(read.sites.size(), 1u);
    EXPECT_EQ(read.sites[0]->m_site, "one.test");
    EXPECT_EQ(read.sites[0]->m_redirectsAreAds, 1);
}

// A file that cannot be read leaves the image as it was: its date is not the file's.
TEST_F(AdSitesImageTest, UnreadableFilesChangeNothing) {
    const std::string good = FileOfSchema(2, 1234567890);
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // none: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"a text file", "ads\nbanner\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(Path().c_str());
        if (c.bytes) Write(*c.bytes);
        CAdSitesImage image;
        // Marks that differ from the good file's date and fragments. In the truncated case the
        // three missing bytes are the text of "/x/": header, count and date are whole, so the
        // failure comes only in the last string, and nothing read before it may show.
        image.date = CTime(42);
        image.header.m_fragments = {"kept"};
        EXPECT_FALSE(image.ReadFile(Path()));
        EXPECT_EQ(image.date.GetTime(), 42);
        EXPECT_EQ(image.header.m_fragments, std::vector<std::string>{"kept"});
        EXPECT_TRUE(image.sites.empty());
    }
}

}  // namespace
