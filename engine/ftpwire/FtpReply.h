// A server's replies gathered from its control connection: one line, or several from "NNN-" to
// the line that starts with the same code and a blank.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ftp {

// A reply line begins with its three-digit code.
bool HasCode(std::string_view line);

struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // without their line ends

    // The text of the last line behind its code.
    std::string Text() const;
    bool IsPositive() const { return code >= 100 && code < 400; }
};

class CReplyReader {
  public:
    // A reply longer than this (a greeting, a help text) is a broken server, not one to follow.
    static constexpr size_t kMaxReplyBytes = 65536;

    void Feed(std::string_view bytes) { m_pending.append(bytes); }
    // The next complete reply; nothing while it has not all come, or once the server broke the
    // form (a line without a code where a reply begins, or a reply past the limit).
    std::optional<Reply> Next();
    bool IsBroken() const { return m_broken; }

  private:
    std::string m_pending;
    size_t m_scanned = 0;  // bytes of m_pending already seen to belong to the reply under way
    Reply m_reply;
    bool m_broken = false;
};

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the six numbers after the first digit that
// follows the code; nothing when they are not there.
std::optional<std::string> PassiveNumbersOf(std::string_view text);
// "229 Entering Extended Passive Mode (|||port|)": the port; 0 when the form is not that.
int ExtendedPassivePortOf(std::string_view text);
// "257 "/some ""quoted"" folder" is current directory": the folder, doubled quotes made single.
std::optional<std::string> QuotedPathOf(std::string_view text);

}  // namespace ftp
