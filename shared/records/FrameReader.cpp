#include "shared/records/FrameReader.h"

#include <cstring>

namespace {

constexpr size_t kHeader = 4;

int32_t ReadLength(const char* bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < kHeader; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<int32_t>(value);
}

bool IsBadLength(int32_t length, int32_t maxPayload) {
    return length < 1 || length > maxPayload;
}

// Whether the bytes begin with something to act on: a whole frame or a bad length.
bool FrameDue(std::string_view bytes, int32_t maxPayload) {
    if (bytes.size() < kHeader) return false;
    int32_t length = ReadLength(bytes.data());
    return IsBadLength(length, maxPayload) || bytes.size() - kHeader >= static_cast<size_t>(length);
}

}  // namespace

CFrameReader::Status CFrameReader::Feed(std::string_view bytes, const Handler& handler) {
    // The handler may delete this reader: what is being cut lives on this call's stack (or in the
    // caller's buffer), never in a member.
    std::string joined;
    if (!m_held.empty()) {
        m_held.append(bytes);
        // A large frame that trickles in is only appended to, never copied again per piece.
        if (!FrameDue(m_held, m_maxPayload)) return Status::kHolding;
        joined = std::move(m_held);
        m_held.clear();
        bytes = joined;
    }
    size_t pos = 0;
    while (bytes.size() - pos >= kHeader) {
        int32_t length = ReadLength(bytes.data() + pos);
        if (IsBadLength(length, m_maxPayload)) {
            m_badLength = length;
            return Status::kBadLength;
        }
        if (static_cast<size_t>(length) > bytes.size() - pos - kHeader) break;
        if (!handler(bytes.substr(pos + kHeader, static_cast<size_t>(length)))) return Status::kStopped;
        pos += kHeader + static_cast<size_t>(length);
    }
    m_held.assign(bytes.substr(pos));
    return Status::kHolding;
}

std::string CFrameReader::Frame(std::string_view payload) {
    std::string frame(kHeader + payload.size(), '\0');
    uint32_t length = static_cast<uint32_t>(payload.size());
    for (size_t i = 0; i < kHeader; ++i)
        frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    std::memcpy(frame.data() + kHeader, payload.data(), payload.size());
    return frame;
}
