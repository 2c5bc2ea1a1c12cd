// The line editor of the Telnet proxy's prompt: echoes what is typed, handles backspace, ends a line
// at CR, LF or CR LF, and drops the Telnet commands a client opens with (option negotiation,
// subnegotiation up to its end) without negotiating anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telnet {

inline constexpr size_t kMaxLine = 1024;

class CLineEditor {
  public:
    // Takes bytes up to and including the first line end, or all of them; `used` gets how many
    // were taken and `echo` what the client is to be sent. True when a line ended: Line() holds it.
    bool Feed(std::string_view data, size_t& used, std::string& echo);
    const std::string& Line() const { return m_line; }
    void ClearLine() { m_line.clear(); }
    // How many bytes at the start of `data` still belong to the line that ended (the LF or NUL
    // after its CR); the editor forgets the CR.
    size_t EndOfLine(std::string_view data);

  private:
    enum class State { text, afterCr, command, option, sub, subCommand };

    State m_state = State::text;
    std::string m_line;
};

}  // namespace telnet
