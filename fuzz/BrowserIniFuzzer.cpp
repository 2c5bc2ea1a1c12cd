// Reads arbitrary text as BFBrowser.ini (a client disk may hold anything) and sets a key in it. Every
// read ends within the value limit; a value set is read back as set, and the other keys read as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "client-setup/core/BrowserIni.h"

namespace {

// A value the reader gives back unchanged: one line, no blanks or quotes at its ends.
bool IsPlain(std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    if (value.empty()) return true;
    auto edge = [](char c) {
        return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\v' || c == '\f';
    };
    return !edge(value.front()) && !edge(value.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the value to set, the rest the file.
    size_t split = input.find('\n');
    std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
    const char* keys[] = {"Server", "ListenPort", "ConfigPort"};
    std::optional<std::string> before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = browser_ini::Find(text, browser_ini::kSection, keys[i]);
        if (before[i] && before[i]->size() > browser_ini::kMaxValue) abort();
    }
    std::string changed = browser_ini::Set(text, browser_ini::kSection, "Server", value);
    auto after = browser_ini::Find(changed, browser_ini::kSection, "Server");
    if (!after) abort();
    if (IsPlain(value) && *after != value.substr(0, browser_ini::kMaxValue)) abort();
    for (int i = 1; i < 3; ++i)
        if (browser_ini::Find(changed, browser_ini::kSection, keys[i]) != before[i]) abort();
    return 0;
}
