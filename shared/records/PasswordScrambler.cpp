/*
 * Turns each character of a text into one eight-byte TEA block, written as hex, and back.
 * ScramblePassword enciphers a window of eight bytes at every character; UnscramblePassword turns
 * the digits into bytes, deciphers block by block and keeps one character of each. Both sides
 * depend on the byte order shared by AppendHex and LittleEndian and on the character's place in
 * the first word, so these can only change together.
 */
#include "shared/records/PasswordScrambler.h"

#include <array>
#include <vector>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr size_t kMaxUnscrambled = 1023;

// The key's 16 characters as four little-endian words; a shorter key is padded with zeros.
std::array<uint32_t, 4> KeyWords(std::string_view key) {
    std::array<uint32_t, 4> words{};
    for (size_t i = 0; i < 16 && i < key.size(); ++i)
        words[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(key[i])) << (8 * (i % 4));
    return words;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Any other character counts as the digit 0 and does not end the reading.
    return 0;
}

void AppendHex(std::string& out, uint32_t word) {
    static const char kDigits[] = "0123456789abcdef";
    // Lowest byte first, each with its high digit first: 0x12345678 becomes 78563412.
    for (int i = 0; i < 4; ++i, word >>= 8) {
        out.push_back(kDigits[(word >> 4) & 0xF]);
        out.push_back(kDigits[word & 0xF]);
    }
}

uint32_t LittleEndian(const uint8_t* b) {
    return b[0] | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

void TeaEncipher(uint32_t& y, uint32_t& z, const uint32_t k[4]) {
    uint32_t sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
    }
}

void TeaDecipher(uint32_t& y, uint32_t& z, const uint32_t k[4]) {
    // This is 32 times kDelta modulo 2^32, the sum at which enciphering ends. The rounds are
    // undone from there, z before y.
    uint32_t sum = 0xC6EF3720;
    for (int i = 0; i < 32; ++i) {
        z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
        y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        sum -= kDelta;
    }
}

std::string ScramblePassword(std::string_view key, std::string_view text) {
    std::array<uint32_t, 4> k = KeyWords(key);
    // The zeros behind the text let the window at the last character read b[7] within the buffer.
    std::vector<uint8_t> buffer(text.size() + 9, 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    std::string out;
    out.reserve(text.size() * 16);
    // The window moves by one character, not by eight: a text of 3 characters gives 3 blocks, 24
    // bytes, 48 digits.
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* b = &buffer[i];
        // The character goes into A's lowest byte, where unscrambling finds it.
        uint32_t a = static_cast<uint32_t>(b[1]) << 24 | static_cast<uint32_t>(b[2]) << 16 |
                     static_cast<uint32_t>(b[3]) << 8 | b[0];
        uint32_t bb = static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 |
                      static_cast<uint32_t>(b[6]) << 8 | b[7];
        TeaEncipher(a, bb, k.data());
        AppendHex(out, a);
        AppendHex(out, bb);
    }
    return out;
}

std::string UnscramblePassword(std::string_view key, std::string_view hex) {
    std::array<uint32_t, 4> k = KeyWords(key);
    // Two digits a byte; an odd last digit is read alone.
    std::vector<uint8_t> bytes;
    // The limit is 1023 blocks of 8, or 8184 bytes; later digits are ignored.
    for (size_t i = 0; i < hex.size() && bytes.size() < kMaxUnscrambled * 8; i += 2) {
        int value = HexDigit(hex[i]);
        if (i + 1 < hex.size()) value = value * 16 + HexDigit(hex[i + 1]);
        bytes.push_back(static_cast<uint8_t>(value));
    }
    std::string text;
    // A last piece shorter than 8 bytes is dropped.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint32_t a = LittleEndian(&bytes[i]), b = LittleEndian(&bytes[i + 4]);
        TeaDecipher(a, b, k.data());
        // The block's other seven bytes only repeat the characters that follow, which have blocks
        // of their own.
        char c = static_cast<char>(a & 0xFF);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}
