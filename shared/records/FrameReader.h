// The framing of the configuration protocol and the engine's local links: every message is a signed
// 32-bit little-endian length, not counting itself, then that many bytes. The reader cuts a byte
// stream into payloads and holds a partial frame until the rest arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CFrameReader {
  public:
    // Larger frames are refused: nothing the protocols send comes near it, and a peer must not make
    // the reader hold unbounded input.
    static constexpr int32_t kMaxPayload = 16 * 1024 * 1024;

    // A link whose messages are small refuses more than it needs.
    explicit CFrameReader(int32_t maxPayload = kMaxPayload) : m_maxPayload(maxPayload) {}

    enum class Status {
        kHolding,    // every complete frame was handed on; a partial one (or nothing) is held
        kStopped,    // the handler asked to stop; the rest is dropped and the reader must not be used
        kBadLength,  // a length below 1 or above the cap: nothing more can be framed
    };

    // Returns false to stop at once (for example when the handler's owner, and with it this reader,
    // was deleted).
    using Handler = std::function<bool(std::string_view payload)>;

    // Hands every complete payload in `bytes`, behind what was held, to `handler` in order. After
    // kBadLength the reader holds nothing; BadLength() tells the offending length.
    Status Feed(std::string_view bytes, const Handler& handler);

    size_t HeldBytes() const { return m_held.size(); }
    int32_t BadLength() const { return m_badLength; }

    // The frame for a payload.
    static std::string Frame(std::string_view payload);

  private:
    std::string m_held;
    int32_t m_maxPayload;
    int32_t m_badLength = 0;
};
