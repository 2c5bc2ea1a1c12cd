// The answers the proxy writes itself: an HTML page with the status line, the message and the
// administrator's text, or the bare 304 answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The status's text from the string table (id status + 1000), "Unknown Error" when it has none.
std::string GetHttpStatusText(int32_t status);
// The answers' "Server:" value: the product's name and the engine's version.
std::string ServerName();

struct GeneratedPage {
    std::string adminText;  // shown under "System Administrator" when not empty
    int32_t status = 200;
    uint32_t messageId = 0;  // the message's string-table id, or 0 for messageText
    std::string messageText;
    std::string extraText;  // a form and the like, after the message
};

std::string BuildPageBody(const GeneratedPage& page);
// The whole answer: header, empty line, body (none for 304).
std::string BuildGeneratedPage(const GeneratedPage& page);
