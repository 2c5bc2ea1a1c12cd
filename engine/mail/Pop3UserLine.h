// What the POP3 proxy reads of the client before it relays: whole command lines, and the USER line
// that names the server after the separator.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pop3 {

inline constexpr size_t kMaxLine = 1024;
inline constexpr int kDefaultPort = 110;

// Collects the client's bytes into lines (LF or CR LF end one). A line longer than kMaxLine is
// refused instead of growing without bound.
class CLineGatherer {
  public:
    enum class Result { line, needMore, tooLong };
    // Takes bytes from `data` up to and including the first line end, or all of them; `used`
    // gets how many were taken. On `line`, Line() is the line without its end.
    Result Feed(std::string_view data, size_t& used);
    const std::string& Line() const { return m_line; }
    void Clear() {
        m_line.clear();
        m_complete = false;
    }

  private:
    std::string m_line;
    bool m_complete = false;
};

struct UserTarget {
    std::string userLine;  // "USER name\r\n", the name in the client's own case
    std::string host;      // empty: no server named and no default
    int port = kDefaultPort;
};

bool IsUserCommand(std::string_view line);
bool IsQuitCommand(std::string_view line);
// Splits "USER name#host[:port]" at the last separator (the first character of `separator`; an
// empty one splits nothing); without a server the default is taken when `useDefault` is set.
UserTarget SplitUserLine(std::string_view line, std::string_view separator, bool useDefault,
                         const std::string& defaultHost, int defaultPort);

}  // namespace pop3
