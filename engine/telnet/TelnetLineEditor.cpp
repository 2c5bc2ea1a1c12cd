/*
 * Turns raw client bytes into one edited line and the echo to send back. The parser state and the
 * partial line persist between calls, so a command, a CR LF pair or a line may be split across
 * reads.
 */
#include "engine/telnet/TelnetLineEditor.h"

namespace telnet {

namespace {
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
constexpr char kBackspace = 8, kDelete = 127, kBell = 7;
}  // namespace

bool CLineEditor::Feed(std::string_view data, size_t& used, std::string& echo) {
    for (used = 0; used < data.size();) {
        auto c = static_cast<unsigned char>(data[used++]);
        switch (m_state) {
            case State::command:
                // Commands 251 to 254 have one option byte still to skip; others end here, so a
                // doubled 255 adds nothing to the line.
                m_state = c == kSb ? State::sub : c >= kWill && c <= kDont ? State::option : State::text;
                continue;
            case State::option:
                m_state = State::text;
                continue;
            case State::sub:
                if (c == kIac) m_state = State::subCommand;
                continue;
            case State::subCommand:
                // Only 255 followed by 240 ends a subnegotiation.
                m_state = c == kSe ? State::text : State::sub;
                continue;
            case State::afterCr:
                m_state = State::text;
                // The LF or NUL that follows a CR belongs to it.
                if (c == '\n' || c == 0) continue;
                break;
            case State::text:
                break;
        }
        if (c == kIac) {
            m_state = State::command;
        } else if (c == '\r' || c == '\n') {
            // The line ends at the CR without waiting for an LF or NUL that may never come; the
            // next call swallows it if it does.
            if (c == '\r') m_state = State::afterCr;
            return true;
        } else if (c == kBackspace || c == kDelete) {
            if (m_line.empty()) {
                echo += kBell;
            } else {
                m_line.pop_back();
                echo += "\b \b";
            }
        } else if (c == 0) {
        } else if (m_line.size() >= kMaxLine) {
            echo += kBell;
        } else {
            m_line += static_cast<char>(c);
            echo += static_cast<char>(c);
        }
    }
    return false;
}

size_t CLineEditor::EndOfLine(std::string_view data) {
    if (m_state != State::afterCr || data.empty()) return 0;
    m_state = State::text;
    return data.front() == '\n' || data.front() == 0 ? 1 : 0;
}

}  // namespace telnet
