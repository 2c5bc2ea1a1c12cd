/*
 * Checks the reader that turns the bytes of an FTP control connection into whole replies, and the
 * functions that pick values out of single reply lines. Bytes are added with Feed, and Next hands
 * out finished replies until none is left. A reply may have many lines and ends at the line that
 * repeats its code followed by a blank or nothing. Input that can't be a reply, or one that grows
 * too long, leaves the reader broken for good.
 */
#include "engine/ftpwire/FtpReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The replies in the bytes, fed in pieces of `piece`.
std::vector<ftp::Reply> ReadAll(const std::string& bytes, size_t piece, bool* broken = nullptr) {
    ftp::CReplyReader reader;
    std::vector<ftp::Reply> replies;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.substr(at, piece));
        // One piece may complete several replies, so the reader is emptied before more is fed.
        while (std::optional<ftp::Reply> reply = reader.Next())
            replies.push_back(*reply);
    }
    if (broken) *broken = reader.IsBroken();
    return replies;
}

TEST(FtpReplyTest, RepliesEndWhereTheirCodeComesBackHoweverTheReadsCut) {
    const std::string bytes =
        "220-Welcome\r\n"
        "  indented text\r\n"
        "230 not the end: another code\r\n"
        "220-still the greeting\r\n"
        "220 ready\r\n"
        "331 Password, please\n"
        "211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n"
        "200\r\n";
    for (size_t piece : {1, 2, 5, 64, 4096}) {
        std::vector<ftp::Reply> replies = ReadAll(bytes, piece);
        ASSERT_EQ(replies.size(), 4u) << piece;
        EXPECT_EQ(replies[0].code, 220);
        // The five lines include "230 not the end", whose code differs, and the second "220-",
        // which neither ends the reply nor starts another.
        EXPECT_EQ(replies[0].lines.size(), 5u);
        EXPECT_EQ(replies[0].lines[1], "  indented text");
        // Text comes from the last line, without code and blank; for a bare "200" it is empty.
        EXPECT_EQ(replies[0].Text(), "ready");
        EXPECT_EQ(replies[1].code, 331);
        EXPECT_EQ(replies[2].code, 211);
        EXPECT_EQ(replies[2].lines.size(), 4u);
        EXPECT_EQ(replies[3].code, 200);
        EXPECT_EQ(replies[3].Text(), "");
    }
}

TEST(FtpReplyTest, BrokenOrEndlessRepliesStopTheReader) {
    struct Case {
        std::string bytes;
        // Replies that were complete before the break still count, hence 1 for "220 ok" followed
        // by "xx". The last case does have a proper "220 end", but it comes after the limit was
        // passed.
        size_t replies;
    } cases[] = {
        {"hello\r\n220 ok\r\n", 0},
        {"220 ok\r\nxx\r\n", 1},
        {"220-" + std::string(ftp::CReplyReader::kMaxReplyBytes, 'x'), 0},
        {std::string("220-a\r\n") + std::string(ftp::CReplyReader::kMaxReplyBytes / 4, 'l') + "\r\n" +
             std::string(ftp::CReplyReader::kMaxReplyBytes, 'l') + "\r\n220 end\r\n",
         0},
    };
    for (const Case& c : cases) {
        bool broken = false;
        EXPECT_EQ(ReadAll(c.bytes, 512, &broken).size(), c.replies);
        EXPECT_TRUE(broken);
    }
}

TEST(FtpReplyTest, PassiveExtendedAndQuotedFormsAreRead) {
    EXPECT_EQ(ftp::PassiveNumbersOf("227 Entering Passive Mode (127,0,0,1,4,1)."), "127,0,0,1,4,1");
    EXPECT_EQ(ftp::PassiveNumbersOf("227 =10,0,0,2,200,7"), "10,0,0,2,200,7");
    EXPECT_FALSE(ftp::PassiveNumbersOf("227 no numbers"));
    struct {
        const char* text;
        // 0 stands for no usable port. That covers a port out of range such as 70000, an extra
        // field before the port, and text that stops before the closing delimiter. The delimiter
        // is whatever character follows the bracket, so '!' works like '|'.
        int port;
    } extended[] = {
        {"229 Entering Extended Passive Mode (|||50001|)", 50001},
        {"229 ok (!!!21!)", 21},
        {"229 (|||0|)", 0},
        {"229 (|||70000|)", 0},
        {"229 (||1|2|)", 0},
        {"229 (|||12", 0},
        {"229 (", 0},
    };
    for (const auto& c : extended)
        EXPECT_EQ(ftp::ExtendedPassivePortOf(c.text), c.port) << c.text;
    EXPECT_EQ(ftp::QuotedPathOf("257 \"/home/u\" is the current directory"), "/home/u");
    // Inside the quotes a doubled quote stands for one, so the path ends only at a single quote:
    // "/a ""b""" reads as /a "b".
    EXPECT_EQ(ftp::QuotedPathOf("257 \"/a \"\"b\"\"\" ok"), "/a \"b\"");
    EXPECT_FALSE(ftp::QuotedPathOf("257 \"/unterminated"));
    EXPECT_FALSE(ftp::QuotedPathOf("257 /"));
}

}  // namespace
