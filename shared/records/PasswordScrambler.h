// Scrambling of stored and transmitted passwords with a 16-character key: TEA over a sliding
// window, written as lower-case hex. Each purpose has its own fixed key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 16 hex digits per character; an empty text gives an empty result.
std::string ScramblePassword(std::string_view key, std::string_view text);
// The text back; at most 1023 characters, ending at the first NUL.
std::string UnscramblePassword(std::string_view key, std::string_view hex);

// The Tiny Encryption Algorithm, 32 rounds, on one 64-bit block.
void TeaEncipher(uint32_t& y, uint32_t& z, const uint32_t key[4]);
void TeaDecipher(uint32_t& y, uint32_t& z, const uint32_t key[4]);
