/*
 * Checks how CFrameReader cuts a byte stream into payloads, each preceded by a four-byte length.
 * Feed takes whatever bytes have arrived, calls the handler for each complete payload and holds an
 * unfinished rest for the next call. The tests vary where the stream is split, which lengths are
 * accepted, and what happens when the handler stops the reader or even deletes it.
 */
#include "shared/records/FrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a bare length, low byte first, so that tests can send lengths that match no payload. The
// cast to unsigned makes the shifts give plain bytes for negative values: -1 becomes four FF
// bytes.
std::string LengthBytes(int32_t length) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
    return bytes;
}

// Feeds `stream` in pieces of the given sizes (the last size repeats) and collects the payloads.
std::vector<std::string> FeedInPieces(CFrameReader& reader, const std::string& stream,
                                      const std::vector<size_t>& pieces,
                                      CFrameReader::Status* last = nullptr) {
    std::vector<std::string> payloads;
    size_t pos = 0;
    for (size_t i = 0; pos < stream.size(); ++i) {
        // With pieces {2, 3} the reads are 2, 3, 3 and so on; the final one is cut to what is left
        // of the stream.
        size_t size = std::min(pieces[std::min(i, pieces.size() - 1)], stream.size() - pos);
        CFrameReader::Status status =
            reader.Feed(std::string_view(stream).substr(pos, size), [&](std::string_view p) {
                // Copies the payload, since the view need not stay valid after the handler
                // returns.
                payloads.emplace_back(p);
                return true;
            });
        if (last) *last = status;
        pos += size;
    }
    return payloads;
}

TEST(FrameReaderTest, CutsFramesHoweverTheBytesArrive) {
    // The explicit lengths keep the NULs: "42 admin" is eight characters and the ninth is its NUL.
    const std::vector<std::string> payloads = {std::string("42 admin\0", 9), std::string("1\0", 2),
                                               std::string(70000, 'x'), std::string("\0\0\0\0", 4)};
    std::string stream;
    for (const std::string& p : payloads)
        stream += CFrameReader::Frame(p);
    const std::vector<std::vector<size_t>> chunkings = {
        {stream.size()},  // every frame in one read
        {1},              // byte by byte
        {2, 3},           // reads that end inside a length
        {4, 9, 4},        // a length alone, then its payload
        {7, 1000, 13},    // frames merged and split at once
    };
    for (const auto& pieces : chunkings) {
        CFrameReader reader;
        CFrameReader::Status status;
        EXPECT_EQ(FeedInPieces(reader, stream, pieces, &status), payloads) << "first piece " << pieces[0];
        // kHolding is also the normal result when nothing is left over, so the held byte count is
        // checked as well.
        EXPECT_EQ(status, CFrameReader::Status::kHolding);
        EXPECT_EQ(reader.HeldBytes(), 0u);
    }
}

TEST(FrameReaderTest, HoldsAPartialFrameUntilItsLastByte) {
    CFrameReader reader;
    std::string frame = CFrameReader::Frame("abc");
    int calls = 0;
    auto count = [&](std::string_view) { return ++calls, true; };
    // The frame has 4 + 3 = 7 bytes. After pieces of 2 and 4, six are held and the handler hasn't
    // run; the seventh completes the payload. Each piece is a temporary string, so the reader must
    // keep its own copy.
    reader.Feed(frame.substr(0, 2), count);
    reader.Feed(frame.substr(2, 4), count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(reader.HeldBytes(), 6u);
    reader.Feed(frame.substr(6), count);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reader.HeldBytes(), 0u);
}

TEST(FrameReaderTest, RefusesLengthsBelowOneOrAboveTheCap) {
    // Zero is refused along with negative lengths, and the cap itself is the largest length
    // allowed.
    const int32_t lengths[] = {0, -1, INT32_MIN, CFrameReader::kMaxPayload + 1, INT32_MAX};
    for (int32_t length : lengths) {
        CFrameReader reader;
        // A good frame before the bad one still counts; nothing after it is framed.
        std::string stream = CFrameReader::Frame("ok") + LengthBytes(length) + CFrameReader::Frame("late");
        std::vector<std::string> got;
        CFrameReader::Status status = reader.Feed(stream, [&](std::string_view p) {
            got.emplace_back(p);
            return true;
        });
        EXPECT_EQ(status, CFrameReader::Status::kBadLength) << length;
        // The reader keeps the refused length as it was read, sign included.
        EXPECT_EQ(reader.BadLength(), length);
        EXPECT_EQ(got, std::vector<std::string>{"ok"});
    }
}

TEST(FrameReaderTest, TakesAPayloadOfExactlyTheCap) {
    CFrameReader reader;
    // Together with the cap + 1 case above, this fixes the limit exactly.
    std::string payload(CFrameReader::kMaxPayload, 'p');
    size_t got = 0;
    EXPECT_EQ(
        reader.Feed(CFrameReader::Frame(payload), [&](std::string_view p) { return got = p.size(), true; }),
        CFrameReader::Status::kHolding);
    EXPECT_EQ(got, payload.size());
}

TEST(FrameReaderTest, StopsWhenTheHandlerSaysSo) {
    // The handler may delete the reader's owner: nothing after the stop may touch the reader.
    auto* reader = new CFrameReader;
    std::string stream = CFrameReader::Frame("a") + CFrameReader::Frame("b");
    // Each frame here is five bytes, so three leave the first one unfinished. The next call then
    // has to join held and new bytes, which means the reader's own storage is in use when the
    // handler deletes it.
    reader->Feed(stream.substr(0, 3), [](std::string_view) { return true; });  // something held
    std::vector<std::string> got;
    CFrameReader::Status status = reader->Feed(stream.substr(3), [&](std::string_view p) {
        got.emplace_back(p);
        // After this, Feed may only return its status. Frame "b" is already in the same input but
        // must not be delivered.
        delete reader;
        return false;
    });
    EXPECT_EQ(status, CFrameReader::Status::kStopped);
    EXPECT_EQ(got, std::vector<std::string>{"a"});
}

TEST(FrameReaderTest, FrameCarriesTheLengthLittleEndian) {
    // The payload is 0x010203 = 66051 bytes long, so three length bytes differ and a wrong byte
    // order can't go unnoticed.
    std::string payload(0x01'02'03, 'z');
    std::string frame = CFrameReader::Frame(payload);
    EXPECT_EQ(frame.substr(0, 4), std::string("\x03\x02\x01\x00", 4));
    EXPECT_EQ(frame.size(), payload.size() + 4);
}

}  // namespace
