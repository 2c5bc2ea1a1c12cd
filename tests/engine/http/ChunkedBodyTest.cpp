// The chunk framing of answer bodies taken off: whole and in pieces of every size, and hostile sizes.
#include "engine/http/ChunkedBody.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using State = CChunkedBody::State;

// The body in pieces of `step` bytes: the data and the state after the last piece.
std::pair<std::string, State> Take(std::string_view framed, size_t step) {
    // One object takes all the pieces, since it has to remember between calls where in the framing
    // the last piece stopped.
    CChunkedBody body;
    std::string data;
    State state = State::more;
    // Goes on after the end is reached, so small pieces also show that later bytes, such as "next
    // answer", add no data and leave the state at end.
    for (size_t at = 0; at < framed.size(); at += step)
        state = body.Take(framed.substr(at, step), data);
    return {data, state};
}

TEST(ChunkedBodyTest, DataComesWithoutItsFramingInPiecesOfAnySize) {
    struct Case {
        std::string_view framed, data;
        // more means the closing zero chunk hasn't been seen yet, even where the data so far is
        // whole: "A" announces ten bytes and all ten arrive. Sizes are hexadecimal, and leading
        // zeros don't count as overflow.
        State state;
    } cases[] = {
        {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", State::end},
        {"5;name=value\r\nhello\r\n0\r\nTrailer: x\r\n\r\nnext answer", "hello", State::end},
        {"00005 \t\nhello\n0\n\n", "hello", State::end},
        {"A\r\n0123456789\r\n", "0123456789", State::more},
        {"0000000000000000000000000000005\r\nhello\r\n0\r\n\r\n", "hello", State::end},
        {"5\r\nhel", "hel", State::more},
    };
    for (const Case& c : cases)
        for (size_t step = 1; step <= c.framed.size(); ++step)
            EXPECT_EQ(Take(c.framed, step), std::make_pair(std::string(c.data), c.state))
                << c.framed << " in pieces of " << step;
}

TEST(ChunkedBodyTest, HostileFramingIsMalformed) {
    // Well formed except for its length, so only the line limit can refuse it.
    std::string longLine = "5;" + std::string(CChunkedBody::kMaxLine, 'x') + "\r\nhello\r\n0\r\n\r\n";
    std::string longTrailer = "0\r\n";
    // 100 lines of 1005 bytes each, without the blank line that would end the trailer; the total
    // must be limited or a server could keep the reader busy forever.
    for (int n = 0; n < 100; ++n)
        longTrailer += "X: " + std::string(1000, 'y') + "\r\n";
    // "10000000000000000" is 2^64, which would wrap to 0 in 64 bits and pass for the closing
    // chunk. In "2\r\nhello" the line end is due after "he", but an "l" comes.
    const std::string cases[] = {
        "FFFFFFFFFFFFFFFFFFFF\r\n",
        "10000000000000000\r\n",
        "-5\r\nhello\r\n",
        "+5\r\nhello\r\n",
        "0x5\r\nhello\r\n",
        "5x\r\nhello\r\n",
        "\r\nhello\r\n",
        " 5\r\nhello\r\n",
        "zz\r\n",
        "5\r\nhelloXX\r\n0\r\n\r\n",
        "2\r\nhello\r\n",
        longLine,
        longTrailer,
    };
    for (const std::string& framed : cases)
        for (size_t step : {size_t{1}, size_t{7}, framed.size()})
            EXPECT_EQ(Take(framed, step).second, State::malformed) << framed.substr(0, 40) << " / " << step;
}

TEST(ChunkedBodyTest, NothingAfterMalformedFramingComesOut) {
    CChunkedBody body;
    std::string data;
    // The good chunk ahead of the bad size is still delivered, so data holds "abc" although the
    // call reports malformed.
    EXPECT_EQ(body.Take("3\r\nabc\r\n-5\r\nmore", data), State::malformed);
    // A well formed chunk can't bring the body back, because after bad framing there is no telling
    // where a chunk starts.
    EXPECT_EQ(body.Take("3\r\nxyz\r\n", data), State::malformed);
    EXPECT_EQ(data, "abc");
}

}  // namespace
