// What the FTP proxy does to the server's replies on their way to the client: the server's greeting
// waits for the answer to the USER line the proxy forwarded and goes out as its continuation lines,
// and the answer to a PASV names the proxy's own listener instead of the server's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/ftpwire/FtpCommands.h"

namespace ftp {

inline constexpr const char* kNotImplementedForParameter =
    "504 Command not implemented for that parameter.\r\n";

class CReplyFilter {
  public:
    // A greeting longer than this goes on as it is rather than grow without bound.
    static constexpr size_t kMaxGreeting = 16384;
    // The reply line that takes the place of a 227 naming the server's data port.
    using PassiveHandler = std::function<std::string(const HostPort& server)>;

    // Runs once when the answer to a login passes: a final 230.
    using LoginHandler = std::function<void()>;
    // Gets the final line of each reply hidden from the client.
    using HiddenHandler = std::function<void(const std::string& line)>;

    void MergeGreeting() { m_merging = true; }
    void WatchLogin(LoginHandler onLogin) { m_onLogin = std::move(onLogin); }
    // The next `count` replies (answers to commands the proxy sent itself) go to `onHidden`.
    void HideReplies(int count, HiddenHandler onHidden) {
        m_hidden = count;
        m_onHidden = std::move(onHidden);
    }
    void ExpectPassive() { m_passive = true; }
    void ForgetPassive() { m_passive = false; }
    bool IsMerging() const { return m_merging; }

    // What goes on to the client of what has come so far; a line waits until it is complete.
    std::string Pass(std::string_view data, const PassiveHandler& passive);

  private:
    // The accumulator up to its first final reply other than the greeting's, merged; false while
    // that reply has not come.
    bool TakeMerged(std::string& out);
    std::string FilterLine(std::string line, const PassiveHandler& passive);
    void NoteLogin(std::string_view finalLine);

    std::string m_pending;
    bool m_merging = false;
    bool m_passive = false;
    // A long line went on in part: the rest of it passes as it comes.
    bool m_midLine = false;
    LoginHandler m_onLogin;
    int m_hidden = 0;
    HiddenHandler m_onHidden;
};

}  // namespace ftp
