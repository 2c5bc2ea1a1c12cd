/*
 * Undoes chunk framing with a state machine that can stop at any byte and go on with the next
 * call. Take reads a size line, that many data bytes and the line break after them, then a size
 * again, until a zero size leads to the trailer, whose empty line ends the body. A line cut
 * between calls gathers in m_line, and m_left holds what the chunk still owes. Once the state is
 * end or malformed, later calls take nothing.
 */
#include "engine/http/ChunkedBody.h"

#include <algorithm>
#include <utility>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view WithoutLineEnd(std::string_view line) {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

size_t CChunkedBody::TakeLine(std::string_view in, bool& complete) {
    size_t end = in.find('\n');
    complete = end != std::string_view::npos;
    size_t taken = complete ? end + 1 : in.size();
    m_line.append(in.substr(0, taken));
    return taken;
}

bool CChunkedBody::ReadSize(std::string_view line) {
    line = WithoutLineEnd(line);
    size_t at = 0;
    uint64_t size = 0;
    // Sixteen digits hold every size a body can have; more only overflow.
    for (; at < line.size() && HexDigit(line[at]) >= 0; ++at) {
        // Refusing at 2^59 keeps the shifted size below 2^63: 7fffffffffffffff passes,
        // 8000000000000000 fails at its last digit.
        if (size >> 59) return false;
        size = size << 4 | static_cast<uint64_t>(HexDigit(line[at]));
    }
    if (at == 0) return false;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    // Only blanks or an extension may follow the digits: "1a;x=y" is 26 bytes, "1a x" is
    // malformed.
    if (at < line.size() && line[at] != ';') return false;
    m_left = size;
    m_part = size == 0 ? Part::trailer : Part::data;
    return true;
}

CChunkedBody::State CChunkedBody::Take(std::string_view in, std::string& out) {
    while (!in.empty() && m_state == State::more) {
        switch (m_part) {
            case Part::data: {
                size_t count = static_cast<size_t>(std::min<uint64_t>(m_left, in.size()));
                out.append(in.substr(0, count));
                in.remove_prefix(count);
                m_left -= count;
                if (m_left == 0) m_part = Part::dataEnd;
                break;
            }
            case Part::size:
            case Part::dataEnd:
            case Part::trailer: {
                bool complete = false;
                in.remove_prefix(TakeLine(in, complete));
                // Tested before completeness, so a line that never ends fails at the limit instead
                // of gathering without bound.
                if (m_line.size() > kMaxLine) {
                    m_state = State::malformed;
                    break;
                }
                if (!complete) break;
                std::string line = std::exchange(m_line, std::string());
                if (m_part == Part::size) {
                    if (!ReadSize(line)) m_state = State::malformed;
                } else if (m_part == Part::dataEnd) {
                    // The data ends exactly where its line break begins.
                    if (!WithoutLineEnd(line).empty()) m_state = State::malformed;
                    m_part = Part::size;
                } else if (WithoutLineEnd(line).empty()) {
                    m_state = State::end;
                } else if ((m_trailer += line.size()) > kMaxTrailer) {
                    m_state = State::malformed;
                }
                break;
            }
        }
    }
    return m_state;
}
