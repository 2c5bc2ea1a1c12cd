/*
 * Checks the filter that stands between an FTP server's replies and the client, rewriting some and
 * holding others back. Server bytes go in through Pass in pieces of chosen sizes, and what it
 * returns is joined and compared with what the client should see. A filter passes replies
 * unchanged until one of its modes is armed: merging the greeting, expecting a passive answer, or
 * watching for a login. The same bytes are fed in several piece sizes, because a read may end in
 * the middle of a line and the filter must keep the rest for the next call.
 */
#include "engine/ftpwire/FtpReplyFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the replies in pieces of `piece` bytes and returns what the client would get.
std::string Feed(ftp::CReplyFilter& filter, const std::string& replies, size_t piece,
                 std::vector<ftp::HostPort>* seen = nullptr) {
    std::string out;
    for (size_t at = 0; at < replies.size(); at += piece)
        out += filter.Pass(replies.substr(at, piece), [seen](const ftp::HostPort& server) {
            // Runs when a passive reply has been parsed; the string returned here takes that
            // reply's place, so a test can tell a rewritten 227 from one passed through.
            if (seen) seen->push_back(server);
            return std::string("227 Entering Passive Mode (10,0,0,1,4,1)\r\n");
        });
    return out;
}

// The greeting has to be held until the next reply arrives, as its lines take that reply's code:
// "220 (vsFTPd 3.0.3)" becomes "331-(vsFTPd 3.0.3)". The hyphen matters, since a blank after the
// code would end the reply for the client too early.
TEST(FtpReplyFilterTest, GreetingBecomesContinuationLinesOfTheAnswerHoweverTheReadsCut) {
    const std::string server =
        "220-Welcome\r\n220-to this host\r\n220 (vsFTPd 3.0.3)\r\n331 Please specify the password.\r\n";
    const std::string merged =
        "331-Welcome\r\n331-to this host\r\n331-(vsFTPd 3.0.3)\r\n331 Please specify the password.\r\n";
    for (size_t piece : {1, 2, 7, 13, 4096}) {
        ftp::CReplyFilter filter;
        filter.MergeGreeting();
        EXPECT_EQ(Feed(filter, server, piece), merged) << "pieces of " << piece;
        EXPECT_FALSE(filter.IsMerging());
        // What follows passes unchanged.
        EXPECT_EQ(Feed(filter, "230 Login successful.\r\n", piece), "230 Login successful.\r\n");
    }
}

TEST(FtpReplyFilterTest, GreetingThatNeverEndsGoesOnAtItsLimit) {
    ftp::CReplyFilter filter;
    filter.MergeGreeting();
    // 102 bytes with the line end. The hyphen makes it a continuation line, so the greeting never
    // finishes.
    std::string line = "220-" + std::string(96, 'w') + "\r\n";
    std::string out;
    size_t given = 0;
    // Whole lines go in until their total first exceeds the limit, so the last one fed is what
    // makes the filter give up merging.
    while (given <= ftp::CReplyFilter::kMaxGreeting) {
        out += Feed(filter, line, line.size());
        given += line.size();
    }
    // Nothing held back may be lost when merging is given up: all bytes fed have come out by now.
    EXPECT_EQ(out.size(), given);
    EXPECT_FALSE(filter.IsMerging());
}

TEST(FtpReplyFilterTest, OnlyTheAnswerToAPendingPasvIsRewritten) {
    struct Case {
        const char* reply;
        // Whether a PASV is waiting for its answer. If so, a 227 whose numbers can't be used turns
        // into an error reply instead of reaching the client, while a 425 passes as it is.
        bool pending;
        const char* out;
    } cases[] = {
        {"227 Entering Passive Mode (127,0,0,2,117,48)\r\n", true,
         "227 Entering Passive Mode (10,0,0,1,4,1)\r\n"},
        {"227 Entering Passive Mode (127,0,0,2,117,48)\r\n", false,
         "227 Entering Passive Mode (127,0,0,2,117,48)\r\n"},
        {"227 Entering Passive Mode (127,0,0,2,999,48)\r\n", true, ftp::kNotImplementedForParameter},
        {"227 Entering Passive Mode 127,0,0,2,1,1\r\n", true, ftp::kNotImplementedForParameter},
        {"227 Entering Passive Mode (1,2,3)\r\n", true, ftp::kNotImplementedForParameter},
        {"425 Use PORT or PASV first.\r\n", true, "425 Use PORT or PASV first.\r\n"},
    };
    for (const Case& c : cases) {
        for (size_t piece : {1, 5, 1000}) {
            ftp::CReplyFilter filter;
            if (c.pending) filter.ExpectPassive();
            std::vector<ftp::HostPort> seen;
            // Any reply, even the 425, uses up the pending PASV, which the check after this one
            // relies on.
            EXPECT_EQ(Feed(filter, c.reply, piece, &seen), c.out) << c.reply << " in pieces of " << piece;
            // The next 227 without a PASV passes unchanged.
            EXPECT_EQ(Feed(filter, "227 x (1,2,3,4,5,6)\r\n", piece), "227 x (1,2,3,4,5,6)\r\n");
        }
    }
    ftp::CReplyFilter filter;
    filter.ExpectPassive();
    std::vector<ftp::HostPort> seen;
    // Pieces of 3 bytes split the numbers across reads, and the dot after the bracket must not
    // disturb the parsing.
    Feed(filter, "227 Entering Passive Mode (127,0,0,2,117,48).\r\n", 3, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(ftp::AddressOf(seen[0]), "127.0.0.2");
    // The last two numbers are the high and low byte of the port: 117 * 256 + 48 = 30000.
    EXPECT_EQ(ftp::PortOf(seen[0]), 117 * 256 + 48);
}

TEST(FtpReplyFilterTest, TheAnswersToTheProxysOwnCommandsAfterALoginAreHidden) {
    const std::string server =
        "331 Please specify the password.\r\n230 Login successful.\r\n200 PBSZ=0\r\n"
        "200-PROT\r\n200 PROT now Private.\r\n257 \"/\"\r\n";
    for (size_t piece : {1, 4, 1000}) {
        ftp::CReplyFilter filter;
        std::vector<std::string> hidden;
        int logins = 0;
        filter.WatchLogin([&] {
            ++logins;
            // Called from inside Pass, while the 230 is being handled. With pieces of 1000 the
            // replies to hide are already in the same buffer, so hiding must start with the very
            // next reply.
            filter.HideReplies(2, [&hidden](const std::string& line) { hidden.push_back(line); });
        });
        EXPECT_EQ(Feed(filter, server, piece),
                  "331 Please specify the password.\r\n230 Login successful.\r\n257 \"/\"\r\n");
        EXPECT_EQ(logins, 1);
        // Hiding counts replies, not lines: "200-PROT" and "200 PROT now Private." are one reply,
        // and only its last line is reported. The 257 is the third reply and reaches the client.
        EXPECT_EQ(hidden, (std::vector<std::string>{"200 PBSZ=0\r\n", "200 PROT now Private.\r\n"}));
        // A later 230 starts nothing.
        EXPECT_EQ(Feed(filter, "230 again\r\n", piece), "230 again\r\n");
        EXPECT_EQ(logins, 1);
    }
}

TEST(FtpReplyFilterTest, ALineWithoutEndPassesOnceItIsLong) {
    ftp::CReplyFilter filter;
    // Ten bytes past the longest line the filter will hold while it waits for a line end.
    std::string long_line(ftp::kMaxLine + 10, 'x');
    EXPECT_EQ(Feed(filter, long_line, long_line.size()), long_line);
    // "yy" still belongs to the long line and passes at once; after its line end the filter reads
    // replies as usual.
    EXPECT_EQ(Feed(filter, "yy\r\n200 ok\r\n", 100), "yy\r\n200 ok\r\n");
}

}  // namespace
