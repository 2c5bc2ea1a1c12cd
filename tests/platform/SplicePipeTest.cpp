#include "platform/SplicePipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

struct SocketPair {
    SocketPair() {
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        for (int fd : fds)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~SocketPair() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    int fds[2];
};

TEST(SplicePipeTest, MovesBytesFromOneSocketToAnotherAndSeesTheEnd) {
    SocketPair from, to;
    CSplicePipe pipe;
    EXPECT_EQ(pipe.Buffered(), 0u);
    std::string text(100000, 'q');
    ASSERT_EQ(write(from.fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    size_t moved = 0;
    while (moved < text.size()) {
        long in = pipe.FillFrom(from.fds[0]);
        ASSERT_GT(in, 0);
        EXPECT_EQ(pipe.Buffered(), static_cast<size_t>(in));
        std::string got(static_cast<size_t>(in), '\0');
        // Each send takes at most 16 KiB.
        for (long left = in; left > 0;) {
            long out = pipe.DrainTo(to.fds[0]);
            ASSERT_GT(out, 0);
            ASSERT_LE(out, 16384);
            left -= out;
            EXPECT_EQ(pipe.Buffered(), static_cast<size_t>(left));
        }
        ASSERT_EQ(read(to.fds[1], got.data(), got.size()), in);
        EXPECT_EQ(got, text.substr(moved, got.size()));
        moved += static_cast<size_t>(in);
    }
    errno = 0;
    EXPECT_EQ(pipe.FillFrom(from.fds[0]), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(from.fds[1]);
    from.fds[1] = -1;
    EXPECT_EQ(pipe.FillFrom(from.fds[0]), 0);
}

// A long stream crosses the first bytes, where the send size changes from span to span, and the
// point where one is kept: every byte arrives once and in order.
TEST(SplicePipeTest, ALongStreamArrivesWholeWhileTheSendSizeChanges) {
    SocketPair from, to;
    CSplicePipe pipe;
    constexpr size_t kTotal = 80u << 20;
    auto byteAt = [](size_t i) { return static_cast<char>(i * 7 + (i >> 16)); };
    std::string chunk(65536, '\0');
    size_t written = 0, received = 0;
    while (received < kTotal) {
        size_t want = std::min(chunk.size(), kTotal - written);
        for (size_t i = 0; i < want; ++i)
            chunk[i] = byteAt(written + i);
        ssize_t w = want ? write(from.fds[1], chunk.data(), want) : 0;
        if (w > 0) written += static_cast<size_t>(w);
        pipe.FillFrom(from.fds[0]);
        long out = pipe.DrainTo(to.fds[0]);
        ASSERT_TRUE(out >= 0 || errno == EAGAIN) << errno;
        ASSERT_LE(out, 524288);
        ssize_t r = read(to.fds[1], chunk.data(), chunk.size());
        for (ssize_t i = 0; i < r; ++i)
            ASSERT_EQ(chunk[static_cast<size_t>(i)], byteAt(received + static_cast<size_t>(i)))
                << received + i;
        if (r > 0) received += static_cast<size_t>(r);
    }
    EXPECT_EQ(written, kTotal);
    EXPECT_EQ(pipe.Buffered(), 0u);
}

// A peer that went away gives EPIPE, not a signal that ends the process.
TEST(SplicePipeTest, DrainingToAClosedPeerFailsWithoutSigpipe) {
    SocketPair from, to;
    CSplicePipe pipe;
    ASSERT_EQ(write(from.fds[1], "hello", 5), 5);
    ASSERT_EQ(pipe.FillFrom(from.fds[0]), 5);
    close(to.fds[1]);
    to.fds[1] = -1;
    EXPECT_EQ(pipe.DrainTo(to.fds[0]), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(pipe.Buffered(), 5u);
    pipe.Release();
    EXPECT_EQ(pipe.Buffered(), 0u);
}

}  // namespace
