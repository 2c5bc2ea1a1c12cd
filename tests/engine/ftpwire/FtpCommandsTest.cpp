/*
 * Checks the text handling of FTP commands for a proxy: login lines that also carry the target
 * host and the proxy's own user or password, host texts with a port, and the six-number address of
 * PORT. All of them are plain functions on strings, so tables of lines and expected parts suffice.
 */
#include "engine/ftpwire/FtpCommands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(FtpCommandsTest, UserLinesSplitAtTheLastSeparators) {
    // The last separator cuts off the host and the one before it the proxy user; any earlier ones
    // stay in the command. So "USER me@home@pu@host" gives "USER me@home", "pu" and "host". With
    // '%' as separator, an '@' is ordinary text.
    struct Case {
        const char* line;
        char separator;
        bool separated;
        const char* command;
        const char* host;
        std::optional<std::string> proxyUser;
    } cases[] = {
        {"USER anonymous@ftp.example.org", '@', true, "USER anonymous", "ftp.example.org", std::nullopt},
        {"USER anonymous@pu@127.0.0.2:2121", '@', true, "USER anonymous", "127.0.0.2:2121", "pu"},
        {"USER me@home@pu@host", '@', true, "USER me@home", "host", "pu"},
        {"USER anonymous@host%pu%10.0.0.1 21", '%', true, "USER anonymous@host", "10.0.0.1 21", "pu"},
        {"USER anonymous", '@', false, "USER anonymous", "", std::nullopt},
        {"USER @", '@', true, "USER ", "", std::nullopt},
    };
    for (const Case& c : cases) {
        ftp::LoginParts parts = ftp::SplitUserLine(c.line, c.separator);
        EXPECT_EQ(parts.separated, c.separated) << c.line;
        EXPECT_EQ(parts.command, c.command) << c.line;
        EXPECT_EQ(parts.host, c.host) << c.line;
        EXPECT_EQ(parts.secret, c.proxyUser) << c.line;
    }
    // A PASS line has no host, so a single cut at the last '@' is made and the rest, with its own
    // '@', remains the password for the server.
    ftp::LoginParts pass = ftp::SplitPassLine("PASS me@example.org@proxypw", '@');
    EXPECT_EQ(pass.command, "PASS me@example.org");
    EXPECT_EQ(pass.secret, "proxypw");
}

TEST(FtpCommandsTest, HostsTakeTheirPortAfterTheLastColonOrBlank) {
    // A port that is no number from 1 to 65535 becomes 21, while a text without a separator leaves
    // the caller's port as it was.
    struct Case {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"host:2121", "host", 2121}, {"host 2121", "host", 2121}, {"host:0", "host", 21},
        {"host", "host", 99},        {"host:junk", "host", 21},   {"host:70000", "host", 21},
        {"a b:3", "a b", 3},
    };
    for (const Case& c : cases) {
        std::string host;
        // A value that is not the default 21, so that a port left alone can be told from one that
        // was reset.
        int port = 99;
        ftp::SplitHostPort(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(FtpCommandsTest, PortTakesSixBytes) {
    EXPECT_EQ(ftp::ParsePortCommand("PORT 127,0,0,1,4,1"), (ftp::HostPort{127, 0, 0, 1, 4, 1}));
    // The command's case does not matter, and blanks after the commas are allowed.
    EXPECT_EQ(ftp::ParsePortCommand("port 10, 0, 0, 3, 0, 20"), (ftp::HostPort{10, 0, 0, 3, 0, 20}));
    // Fewer than six numbers, an empty one, a sign or a value above 255 rejects the whole command.
    for (const char* bad : {"PORT", "PORT 127,0,0,1,4", "PORT 127,0,0,1,256,1", "PORT -1,0,0,1,4,1",
                            "PORT a,b,c,d,e,f", "PORT 127,,0,1,4,1"})
        EXPECT_FALSE(ftp::ParsePortCommand(bad)) << bad;
    // The port is split into its high and low byte: 1025 is 4 * 256 + 1.
    EXPECT_EQ(ftp::FormatHostPort("192.168.1.2", 1025), "192,168,1,2,4,1");
}

}  // namespace
