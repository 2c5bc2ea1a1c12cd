/*
 * Checks the answers the engine writes itself: the status texts, a whole answer read back through
 * the header parser, the exact pieces of the HTML body, and the 304 that has no body. The fixture
 * registers the engine's strings before each test, because a page can name its text by string id.
 * Changing the page's fixed markup means changing the expected head and tail here as well.
 */
#include "engine/http/GeneratedPage.h"

#include <gtest/gtest.h>

#include "engine/rules/EngineStrings.h"
#include "platform/StringTable.h"
#include "shared/records/HttpHeader.h"

namespace {

class GeneratedPageTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterEngineStrings(); }
};

std::string Body(const std::string& answer) {
    // FindHeaderEnd gives the offset just past the blank line, so the answer must hold a complete
    // header.
    return answer.substr(static_cast<size_t>(http::FindHeaderEnd(answer)));
}

TEST_F(GeneratedPageTest, StatusTexts) {
    // 302 uses the wording "Moved Temporarily". A status missing from the table, zero or a
    // negative number gives "Unknown Error", so a caller need not check the range first.
    struct {
        int32_t status;
        const char* text;
    } cases[] = {{200, "OK"},
                 {204, "No Content"},
                 {302, "Moved Temporarily"},
                 {304, "Not Modified"},
                 {403, "Forbidden"},
                 {503, "Service Unavailable"},
                 {418, "Unknown Error"},
                 {0, "Unknown Error"},
                 {-1, "Unknown Error"},
                 {431, "Request Header Fields Too Large"},
                 {502, "Bad Gateway"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetHttpStatusText(c.status), c.text) << c.status;
}

TEST_F(GeneratedPageTest, AnswerParsesAsTheProxyExpects) {
    GeneratedPage page;
    page.status = 403;
    page.messageText = "The site is banned.";
    page.extraText = "<form></form>";
    page.adminText = "Call 555";
    std::string answer = BuildGeneratedPage(page);

    CHttpHeader h(answer);
    EXPECT_EQ(h.m_status, 403);
    EXPECT_EQ(h.m_noCache, 1);
    EXPECT_EQ(h.m_contentTypeFlags, HTTP_CONTENT_HTML | HTTP_CONTENT_TEXT);
    EXPECT_EQ(h.m_expires.present, 1);
    EXPECT_EQ(h.m_lastModified.present, 1);
    // The stated length must be the bytes after the blank line alone; a wrong count would make a
    // client wait for more or cut the page short.
    EXPECT_EQ(static_cast<size_t>(h.m_contentLength), Body(answer).size());
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 403 Forbidden\r\nServer: Brackenfold/" +
                                   std::string(EngineFileVersion()) + "\r\n"));
    EXPECT_EQ(Body(answer), BuildPageBody(page));
}

TEST_F(GeneratedPageTest, BodyPieces) {
    const std::string head =
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n<html>\r\n\r\n<head>\r\n"
        "<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; charset=iso-8859-1\">\r\n"
        "<BODY bgcolor=\"white\">\r\n<title>Brackenfold</title>\r\n</head><body>\r\n\r\n";
    const std::string tail = "</html></body>";
    // The page's fields are, in order, the administrator's text, the status, a string id, the
    // message and the extra text. The id wins over the message. Statuses 404 and 500 bring a
    // headline where 200 has none, and the rule after the headline appears only when a message
    // follows.
    struct {
        GeneratedPage page;
        std::string middle;
    } cases[] = {
        {{"", 200, 0, "", ""}, ""},
        {{"", 200, 0, "Hello", ""}, "Hello\r\n\r\n"},
        {{"", 404, 0, "Gone", ""}, "<H1>404 Not Found</H1>\r\n\r\n<HR>Gone\r\n\r\n"},
        {{"", 500, 0, "", ""}, "<H1>500 Internal Server Error</H1>\r\n"},
        {{"", 200, IDS_APP_NAME, "ignored", ""}, "Brackenfold\r\n\r\n"},
        {{"", 200, 0, "", "<form/>"}, "\r\n<br><form/>\r\n\r\n"},
        {{"Line1<br>Line2", 200, 0, "", ""},
         "\r\n<HR>\r\n<strong>System Administrator:<br></strong>\r\nLine1<br>Line2\r\n\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildPageBody(c.page), head + c.middle + tail) << c.middle;
}

TEST_F(GeneratedPageTest, NotModifiedHasNoBody) {
    GeneratedPage page;
    page.status = 304;
    // Set on purpose, to show that a 304 drops even a message it was given.
    page.messageText = "not sent";
    std::string answer = BuildGeneratedPage(page);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 304 Not Modified\r\n"));
    EXPECT_TRUE(answer.ends_with("Content-length: 0\r\n\r\n"));
    EXPECT_EQ(answer.find("not sent"), std::string::npos);
    CHttpHeader h(answer);
    EXPECT_EQ(h.m_date.present, 1);
    // The 403 page above does carry Last-Modified; a 304 is sent with its Date alone.
    EXPECT_EQ(h.m_lastModified.present, 0);
}

}  // namespace
