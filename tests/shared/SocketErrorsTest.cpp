/*
 * Covers the translation of socket errors between three forms: errno values, Winsock-style numbers
 * and texts for people. Errno values are mapped to the Winsock numbers, which are kept as a last
 * error for each thread and turned into a log text or a shorter reason why listening failed. The
 * tables hold the exact expected strings, so a change of wording has to be made here too.
 */
#include "shared/socketcore/SocketErrors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <thread>

TEST(SocketErrorsTest, TextsAsLoggedAndSent) {
    struct Case {
        int error;
        const char* text;
    };
    // Compared to the character, including the space that ends the 10046 text. Some codes have
    // just a name without an explanation, and a number missing from the table, even one between
    // known codes such as 10072, gives the common unknown text.
    const Case cases[] = {
        {10004, "WSAEINTR - Interrupted function call."},
        {10009, "WSAEBADF"},
        {10035, "WSAEWOULDBLOCK - Resource temporarily unavailable."},
        {10046, "WSAEPFNOSUPPORT - Protocol family not supported. "},
        {10053, "WSAECONNABORTED - Connection aborted (by software)."},
        {10054, "WSAECONNRESET - Connection reset by peer."},
        {10055, "WSAENOBUFS - No buffer space available."},
        {10059, "WSAETOOMANYREFS"},
        {10060, "WSAETIMEDOUT - Connection timed out."},
        {10061, "WSAECONNREFUSED - Connection refused."},
        {10065, "WSAEHOSTUNREACH - No route to host."},
        {10067, "WSAEPROCLIM - Too many processes."},
        {10068, "WSAEUSERS"},
        {10071, "WSAEREMOTE"},
        {10092, "WSAVERNOTSUPPORTED - WINSOCK.DLL version out of range."},
        {10101, "WSAEDISCON - Graceful shutdown in progress."},
        {12345, "Unknown socket error"},
        {0, "Unknown socket error"},
        {10072, "Unknown socket error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSocketErrorText(c.error, false), c.text) << c.error;
}

TEST(SocketErrorsTest, AdviceOnlyForNoBuffersWhenAsked) {
    std::string advice = GetSocketErrorText(WSAENOBUFS, true);
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(advice.rfind("WSAENOBUFS - No buffer space available.<br><br>", 0), 0u);
    EXPECT_NE(advice.find("<li>Reboot"), std::string::npos);
    EXPECT_EQ(GetSocketErrorText(WSAECONNRESET, true), GetSocketErrorText(WSAECONNRESET, false));
}

TEST(SocketErrorsTest, ListenReasonsForPeople) {
    // The reason is the explanation without the symbol and the closing full stop. A code that has
    // just a name gives that name, and an unknown one shows its number.
    EXPECT_EQ(ListenErrorReason(WSAEADDRINUSE, 80), "Address already in use");
    EXPECT_EQ(ListenErrorReason(WSAEPFNOSUPPORT, 80), "Protocol family not supported");
    EXPECT_EQ(ListenErrorReason(WSAEBADF, 80), "WSAEBADF");
    EXPECT_EQ(ListenErrorReason(12345, 80), "socket error 12345");
    // Only a low port refused to a process without the privilege hints at the capability.
    std::string hint = "; ports below 1024 need root or the capability CAP_NET_BIND_SERVICE";
    EXPECT_EQ(ListenErrorReason(WSAEACCES, 8080), "Permission denied");
    // Root may bind port 80, so the hint would mislead there; the expected text therefore depends
    // on the user running the test.
    EXPECT_EQ(ListenErrorReason(WSAEACCES, 80),
              geteuid() == 0 ? "Permission denied" : "Permission denied" + hint);
}

TEST(SocketErrorsTest, ErrnoMapping) {
    struct Case {
        int err;
        int wsa;
    };
    // Several errno values may share one number: EPIPE, a write after the connection has gone,
    // counts as a reset just like ECONNRESET. Zero stays zero, meaning no error.
    const Case cases[] = {
        {0, 0},
        {EAGAIN, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEWOULDBLOCK},  // a non-blocking connect under way
        {ECONNRESET, WSAECONNRESET},
        {EPIPE, WSAECONNRESET},
        {ECONNREFUSED, WSAECONNREFUSED},
        {ETIMEDOUT, WSAETIMEDOUT},
        {EHOSTUNREACH, WSAEHOSTUNREACH},
        {ENETUNREACH, WSAENETUNREACH},
        {EADDRINUSE, WSAEADDRINUSE},
        {EMFILE, WSAEMFILE},
        {ENOBUFS, WSAENOBUFS},
        {ENOTCONN, WSAENOTCONN},
        {EINVAL, WSAEINVAL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocketErrorFromErrno(c.err), c.wsa) << c.err;
}

TEST(SocketErrorsTest, LastErrorIsPerThread) {
    SetSocketErrorFromErrno(ECONNREFUSED);
    // Starts at -1 so that the 0 expected below can only have come from the new thread's own last
    // error; join makes the value visible here before it is read.
    int other = -1;
    std::thread([&] { other = WSAGetLastError(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}
