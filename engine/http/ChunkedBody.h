// The chunk framing of an answer body taken off as the body passes: the browser gets the data bytes
// alone, ending with the close. A size that is no hex number or does not fit, a line without its end
// within reason or data without its line break is malformed: nothing after it may be relayed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CChunkedBody {
  public:
    enum class State { more, end, malformed };

    // A size line, extensions included, or a trailer line longer than this is malformed.
    static constexpr size_t kMaxLine = 4096;
    // So are more trailer bytes than this.
    static constexpr size_t kMaxTrailer = 64 * 1024;

    // The next bytes of the framed body: their data bytes are appended to `out`. Bytes after the last
    // chunk's trailer are not the body's.
    State Take(std::string_view in, std::string& out);
    State Current() const { return m_state; }

  private:
    enum class Part { size, data, dataEnd, trailer };

    // A complete size line: false when malformed.
    bool ReadSize(std::string_view line);
    // The line at hand grew by `in`'s bytes up to and with its '\n' (all of `in` without one); the
    // bytes taken.
    size_t TakeLine(std::string_view in, bool& complete);

    State m_state = State::more;
    Part m_part = Part::size;
    std::string m_line;   // the line at hand so far
    uint64_t m_left = 0;  // data bytes of the chunk at hand still to come
    size_t m_trailer = 0;
};
