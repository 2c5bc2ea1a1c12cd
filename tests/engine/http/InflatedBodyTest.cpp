// Compressed answer bodies undone for the page scanner: gzip, deflate with and without its zlib
// wrapping, in pieces of any size; bad data and bombs are unreadable.
#include "engine/http/InflatedBody.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>

namespace {

std::string Compress(std::string_view text, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// `coded` in pieces of `step` bytes; false when a piece was unreadable.
bool Inflate(CInflatedBody::Coding coding, std::string_view coded, size_t step, std::string& text) {
    CInflatedBody body(coding);
    for (size_t at = 0; at < coded.size(); at += step)
        if (!body.Take(coded.substr(at, step), text)) return false;
    return true;
}

TEST(InflatedBodyTest, GzipAndDeflateComeOutWholeInPiecesOfAnySize) {
    std::string page;
    for (int i = 0; page.size() < 300000; ++i)
        page += "<p>line " + std::to_string(i * 7919 % 1000) + " of the page</p>\n";
    struct Case {
        CInflatedBody::Coding coding;
        int windowBits;
    } cases[] = {{CInflatedBody::Coding::gzip, 16 + MAX_WBITS},
                 {CInflatedBody::Coding::deflate, MAX_WBITS},
                 {CInflatedBody::Coding::deflate, -MAX_WBITS}};
    for (const Case& c : cases) {
        std::string coded = Compress(page, c.windowBits) + "bytes after the end";
        for (size_t step : {size_t{1}, size_t{100}, size_t{65536}, coded.size()}) {
            std::string text;
            EXPECT_TRUE(Inflate(c.coding, coded, step, text)) << c.windowBits << " / " << step;
            EXPECT_EQ(text, page) << c.windowBits << " / " << step;
        }
    }
}

TEST(InflatedBodyTest, BadDataAndBombsAreUnreadable) {
    std::string text;
    EXPECT_FALSE(Inflate(CInflatedBody::Coding::gzip, "not gzip at all", 4, text));
    std::string bomb = Compress(std::string(CInflatedBody::kMaxPieceText + 1, '\0'), 16 + MAX_WBITS);
    ASSERT_LT(bomb.size(), 65536u);
    text.clear();
    EXPECT_FALSE(Inflate(CInflatedBody::Coding::gzip, bomb, bomb.size(), text));
    EXPECT_LE(text.size(), CInflatedBody::kMaxPieceText);
    // Spread over many pieces the same text passes: only one piece's growth is bounded.
    text.clear();
    EXPECT_TRUE(Inflate(CInflatedBody::Coding::gzip, bomb, 1024, text));
    EXPECT_EQ(text.size(), CInflatedBody::kMaxPieceText + 1);
}

}  // namespace
