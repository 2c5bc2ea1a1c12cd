// Hides the real server's greeting from the client, who had the proxy's own: a greeting that begins
// with '+' is dropped up to its line end, however the reads split it; one that does not (an
// "-ERR") goes to the client as it is.
#pragma once

#include <string>
#include <string_view>

namespace pop3 {

class CGreetingFilter {
  public:
    // What of `data` goes on to the client.
    std::string_view Pass(std::string_view data);
    bool IsDone() const { return m_state == State::passing; }

  private:
    enum class State { first, hiding, passing };
    State m_state = State::first;
    bool m_lastWasCr = false;
};

}  // namespace pop3
