// The messages of the menu link between the engine and the monitor program, both ends: framed as
// the configuration protocol, each a decimal text with its NUL. Messages are small, so a frame above
// 64 KiB ends the link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "shared/records/FrameReader.h"

struct MenuLinkRequest {
    int32_t code = 0;
    bool hasNumber = false;
    int32_t number = 0;
};

// One menu item as the engine sends it: an id (negative: a separator), menu flags, its text.
struct MenuLinkItem {
    int32_t id = 0;
    uint32_t flags = 0;
    std::string text;
};

class CMenuLinkProtocol {
  public:
    static constexpr int32_t kMaxMessage = 64 * 1024;
    static constexpr int32_t kGreeting = 1;
    static constexpr int32_t kItems = 3;
    static constexpr int32_t kRunCommand = 4;
    static constexpr int32_t kItem = 2;
    static constexpr int32_t kEndOfItems = 5;
    static constexpr int32_t kState = 6;
    static constexpr int32_t kConnect = 7;
    static constexpr int32_t kDisconnect = 8;

    // The leading decimal code, then blanks and a decimal number when there is one.
    static MenuLinkRequest Parse(std::string_view payload);
    // Framed messages of the engine, their NUL counted.
    static std::string Greeting(std::string_view product);
    static std::string Item(int32_t commandId, uint32_t flags, std::string_view text);
    static std::string EndOfItems();

    // The program's half. The text behind the code and its blanks (a name).
    static std::string TextAfterCode(std::string_view payload);
    // Code 2: id, flags and text; a missing number reads as 0.
    static MenuLinkItem ParseItem(std::string_view payload);
    // Framed messages of the program: a code alone ("1", "3"), a chosen item, the state word.
    static std::string Code(int32_t code);
    static std::string ItemChosen(int32_t id);
    static std::string State(int32_t state);

    // Cuts incoming bytes into requests; false when the link must close (a bad length, or the
    // handler stopped).
    template <class Fn>
    bool Feed(std::string_view bytes, Fn&& handler) {
        CFrameReader::Status status =
            m_reader.Feed(bytes, [&](std::string_view payload) { return handler(Parse(payload)); });
        return status == CFrameReader::Status::kHolding;
    }

    // The program's reading: every complete payload as it is.
    template <class Fn>
    bool FeedPayloads(std::string_view bytes, Fn&& handler) {
        return m_reader.Feed(bytes, std::forward<Fn>(handler)) == CFrameReader::Status::kHolding;
    }

  private:
    CFrameReader m_reader{kMaxMessage};
};
