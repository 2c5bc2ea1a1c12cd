// Feeds arbitrary bytes to the Telnet prompt's line editor, cut into reads where the first byte
// says. Whatever the bytes, every byte is taken, the line stays within its limit and holds no
// line end, Telnet command byte or NUL, and the echo is made only of what was typed, the bell and
// the backspace dance.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/telnet/TelnetLineEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = data[0] % 32 + 1;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    telnet::CLineEditor editor;
    for (size_t at = 0; at < input.size(); at += piece) {
        std::string_view read = input.substr(at, piece);
        while (!read.empty()) {
            size_t used = 0;
            std::string echo;
            bool ended = editor.Feed(read, used, echo);
            if (used == 0 || used > read.size()) __builtin_trap();
            read.remove_prefix(used);
            const std::string& line = editor.Line();
            if (line.size() > telnet::kMaxLine) __builtin_trap();
            if (line.find_first_of(std::string_view("\r\n\0\xff", 4)) != std::string::npos) __builtin_trap();
            for (char c : echo)
                if (c == '\r' || c == '\n' || c == '\0' || c == '\xff') __builtin_trap();
            if (ended) {
                editor.ClearLine();
                read.remove_prefix(editor.EndOfLine(read));
            }
        }
    }
    return 0;
}
