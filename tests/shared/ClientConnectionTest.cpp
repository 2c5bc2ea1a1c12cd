/*
 * Pins the stored form of a client connection record and its reading back. One sample is compared
 * with fixed bytes, then taken through save, load and copy; a hand-built image of schema 1,
 * lacking the last three fields, shows that old data still loads.
 */
#include "shared/records/ClientConnection.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

CClientConnection Sample() {
    CClientConnection r;
    r.m_clientAddress = "192.168.0.7";
    r.m_serverAddress = "203.0.113.80";
    r.m_currentServer = "www.example.org";
    r.m_key = "192.168.0.7";
    r.m_lastActivity = CTime(1700000100);
    r.m_firstSeen = CTime(1700000000);
    r.m_reserved = 0;
    r.m_loadTextOnly = 1;
    r.m_prefetchFlag = 0;
    r.m_schedulerFlag = 1;
    r.m_loginTime = CTime(1700000050);
    r.m_userName = "alice";
    r.m_userText = "Alice Example";
    r.m_assumed = 1;
    return r;
}

// The fields every schema carries, after the base image.
ImageWriter& CommonFields(ImageWriter& w, uint32_t schema) {
    // The schema number is only written, never acted on: the caller adds whatever fields a later
    // schema has after these.
    return w << schema << std::string("192.168.0.7") << std::string("203.0.113.80")
             << std::string("www.example.org") << std::string("192.168.0.7") << uint32_t{1700000100}
             << uint32_t{1700000000} << int32_t{0} << int32_t{1} << int32_t{0} << int32_t{1}
             << uint32_t{1700000050};
}

}  // namespace

TEST(ClientConnection, ImageOfSchemaTwoFieldByField) {
    CClientConnection record = Sample();
    // A fixed identity is needed because the golden bytes include it, as 04 00 00 00 after the
    // base schema.
    record.SetId(4);
    // Times are four bytes, low byte first: 64 f1 53 65 is 0x6553f164, or 1700000100, the last
    // activity.
    EXPECT_TRUE(ImageIs(ImageOf(record),
                        "01 00 00 00 04 00 00 00 02 00 00 00 0b 31 39 32 "
                        "2e 31 36 38 2e 30 2e 37 0c 32 30 33 2e 30 2e 31 "
                        "31 33 2e 38 30 0f 77 77 77 2e 65 78 61 6d 70 6c "
                        "65 2e 6f 72 67 0b 31 39 32 2e 31 36 38 2e 30 2e "
                        "37 64 f1 53 65 00 f1 53 65 00 00 00 00 01 00 00 "
                        "00 00 00 00 00 01 00 00 00 32 f1 53 65 05 61 6c "
                        "69 63 65 0d 41 6c 69 63 65 20 45 78 61 6d 70 6c "
                        "65 01 00 00 00 "));
}

TEST(ClientConnection, SavedAndLoadedBackEqual) {
    CClientConnection record = Sample();
    std::string image = ImageOf(record);
    CClientConnection loaded;
    ASSERT_TRUE(LoadImage(loaded, image));
    CClientConnection copy(loaded);
    EXPECT_EQ(ImageOf(copy).substr(8), image.substr(8));  // all but the identity, which a load does not take
    EXPECT_EQ(copy.m_userText, "Alice Example");
    EXPECT_EQ(copy.m_lastActivity, CTime(1700000100));
}

TEST(ClientConnection, SchemaOneEndsAfterTheLoginTime) {
    ImageWriter old;
    old << uint32_t{1} << uint32_t{5};
    CommonFields(old, 1);
    CClientConnection loaded;
    ASSERT_TRUE(LoadImage(loaded, old.Bytes()));
    EXPECT_EQ(loaded.m_key, "192.168.0.7");
    EXPECT_EQ(loaded.m_loginTime, CTime(1700000050));
    EXPECT_EQ(loaded.m_schedulerFlag, 1);
    // Neither field is in the old image, so both stay at their defaults, and reaching the end of
    // the bytes after the login time is no failure.
    EXPECT_EQ(loaded.m_userName, "");
    EXPECT_EQ(loaded.m_assumed, 0);
}
