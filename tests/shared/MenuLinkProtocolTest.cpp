// The engine's menu items as the monitor program reads them back: id, flags and text survive.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shared/records/MenuLinkProtocol.h"

namespace {

// The payload of one framed message, its NUL dropped.
std::string PayloadOf(const std::string& frame) {
    std::string_view payload(frame);
    payload.remove_prefix(4);
    if (!payload.empty() && payload.back() == '\0') payload.remove_suffix(1);
    return std::string(payload);
}

}  // namespace

TEST(MenuLinkProtocol, ItemsKeepTheirFlags) {
    struct Case {
        int32_t command;
        uint32_t flags;
        const char* text;
        const char* payload;
    };
    const Case cases[] = {
        {1336, 0x1000, "&Properties...", "2 2 4096 &Properties..."},  // the default entry, drawn bold
        {-1, 0x800, "", "2 -1335 2048 "},                             // a separator
        {1337, 0x1, "S&hut Down", "2 3 1 S&hut Down"},                // greyed
    };
    for (const Case& c : cases) {
        std::string frame = CMenuLinkProtocol::Item(c.command, c.flags, c.text);
        EXPECT_EQ(PayloadOf(frame), c.payload);
        MenuLinkItem item = CMenuLinkProtocol::ParseItem(PayloadOf(frame));
        EXPECT_EQ(item.id, c.command - 1334) << c.payload;
        EXPECT_EQ(item.flags, c.flags) << c.payload;
        EXPECT_EQ(item.text, c.text) << c.payload;
    }
}
