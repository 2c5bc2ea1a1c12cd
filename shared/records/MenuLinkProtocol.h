// The messages of the menu link between the engine and the monitor program: framed as the
// configuration protocol, each a decimal text with its NUL. Messages are small, so a frame above
// 64 KiB ends the link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/records/FrameReader.h"

struct MenuLinkRequest {
    int32_t code = 0;
    bool hasNumber = false;
    int32_t number = 0;
};

class CMenuLinkProtocol {
  public:
    static constexpr int32_t kMaxMessage = 64 * 1024;
    static constexpr int32_t kGreeting = 1;
    static constexpr int32_t kItems = 3;
    static constexpr int32_t kRunCommand = 4;
    static constexpr int32_t kItem = 2;
    static constexpr int32_t kEndOfItems = 5;

    // The leading decimal code, then blanks and a decimal number when there is one.
    static MenuLinkRequest Parse(std::string_view payload);
    // Framed messages of the engine, their NUL counted.
    static std::string Greeting(std::string_view product);
    static std::string Item(int32_t commandId, uint32_t flags, std::string_view text);
    static std::string EndOfItems();

    // Cuts incoming bytes into requests; false when the link must close (a bad length, or the
    // handler stopped).
    template <class Fn>
    bool Feed(std::string_view bytes, Fn&& handler) {
        CFrameReader::Status status =
            m_reader.Feed(bytes, [&](std::string_view payload) { return handler(Parse(payload)); });
        return status == CFrameReader::Status::kHolding;
    }

  private:
    CFrameReader m_reader{kMaxMessage};
};
