// Feeds a fuzzer's bytes to a frame reader in reads of the size the first byte chooses, handing each
// payload on, and traps when the reader hands on more than it was given or loses bytes it held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/records/FrameReader.h"

template <class Handler>
void FeedFramesInPieces(const uint8_t* data, size_t size, CFrameReader& reader, Handler&& handler) {
    if (size < 1) return;
    size_t piece = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t handed = 0;
    for (size_t pos = 0; pos < bytes.size(); pos += piece) {
        CFrameReader::Status status = reader.Feed(bytes.substr(pos, piece), [&](std::string_view payload) {
            handed += payload.size() + 4;
            handler(payload);
            return true;
        });
        if (status == CFrameReader::Status::kBadLength) break;
        if (handed + reader.HeldBytes() != std::min(bytes.size(), pos + piece)) __builtin_trap();
    }
}
