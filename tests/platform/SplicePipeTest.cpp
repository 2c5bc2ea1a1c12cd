#include "platform/SplicePipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/PipeEnds.h"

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

// Moves `text` from one pair to the other through `pipe` until the pipe is empty.
void MoveAll(CSplicePipe& pipe, SocketPair& from, SocketPair& to, const std::string& text) {
    ASSERT_EQ(write(from.fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(pipe.FillFrom(from.fds[0]), static_cast<long>(text.size()));
    while (pipe.Buffered() > 0)
        ASSERT_GT(pipe.DrainTo(to.fds[0]), 0);
}

// Streams hold a pipe only while bytes wait in it: once drained it goes back to the thread's pool,
// which keeps a few for the next streams and closes the rest. However many streams once moved
// bytes, the thread then holds no more pipes than its pool keeps.
TEST(SplicePipeTest, DrainedPipesGoBackToTheThreadsPool) {
    struct Case {
        size_t streams;  // at once, each holding its pipe until all have filled theirs
        size_t rounds;   // of the whole set
    } cases[] = {{1, 5}, {CPipePool::kKept, 3}, {CPipePool::kKept + 5, 3}};
    for (const Case& c : cases) {
        size_t before = test::OpenPipeEnds() - 2 * CPipePool::KeptHere();
        SocketPair from, to;
        std::vector<CSplicePipe> streams(c.streams);
        for (size_t round = 0; round < c.rounds; ++round) {
            std::string text(5000, static_cast<char>('a' + round));
            for (CSplicePipe& stream : streams) {
                ASSERT_EQ(write(from.fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
                ASSERT_EQ(stream.FillFrom(from.fds[0]), static_cast<long>(text.size()));
                EXPECT_TRUE(stream.HoldsPipe());
            }
            EXPECT_EQ(test::OpenPipeEnds(), before + 2 * (c.streams + CPipePool::KeptHere())) << c.streams;
            for (CSplicePipe& stream : streams) {
                while (stream.Buffered() > 0)
                    ASSERT_GT(stream.DrainTo(to.fds[0]), 0);
                EXPECT_FALSE(stream.HoldsPipe());
                EXPECT_TRUE(stream.HasCarried());
                std::string got(text.size(), '\0');
                ASSERT_EQ(read(to.fds[1], got.data(), got.size()), static_cast<ssize_t>(text.size()));
                EXPECT_EQ(got, text);
            }
            EXPECT_EQ(CPipePool::KeptHere(), std::min(c.streams, CPipePool::kKept)) << c.streams;
            EXPECT_EQ(test::OpenPipeEnds(), before + 2 * CPipePool::KeptHere()) << c.streams;
        }
    }
}

// A pipe dropped while it still holds bytes is closed: the next stream to take a pipe must not
// send them as its own.
TEST(SplicePipeTest, BytesLeftInAReleasedPipeNeverReachAnotherStream) {
    SocketPair from, to;
    {
        CSplicePipe dropped;
        std::string left(3000, 'x');
        ASSERT_EQ(write(from.fds[1], left.data(), left.size()), static_cast<ssize_t>(left.size()));
        ASSERT_EQ(dropped.FillFrom(from.fds[0]), static_cast<long>(left.size()));
        dropped.Release();
        EXPECT_FALSE(dropped.HoldsPipe());
    }
    for (size_t i = 0; i <= CPipePool::kKept; ++i) {
        CSplicePipe next;
        std::string text(1000 + i, static_cast<char>('a' + i));
        MoveAll(next, from, to, text);
        std::string got(10000, '\0');
        ASSERT_EQ(read(to.fds[1], got.data(), got.size()), static_cast<ssize_t>(text.size())) << i;
        got.resize(text.size());
        EXPECT_EQ(got, text);
    }
}

// A fill that finds nothing to read, or the end, leaves the stream holding no pipe.
TEST(SplicePipeTest, AFillThatMovesNothingHoldsNoPipe) {
    SocketPair from;
    CSplicePipe pipe;
    EXPECT_EQ(pipe.FillFrom(from.fds[0]), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_FALSE(pipe.HoldsPipe());
    EXPECT_FALSE(pipe.HasCarried());
    shutdown(from.fds[1], SHUT_WR);
    EXPECT_EQ(pipe.FillFrom(from.fds[0]), 0);
    EXPECT_FALSE(pipe.HoldsPipe());
}

}  // namespace
