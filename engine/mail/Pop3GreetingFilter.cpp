/*
 * Removes the first line of a server's byte stream if it begins with '+', and passes on everything
 * else.
 */
#include "engine/mail/Pop3GreetingFilter.h"

namespace pop3 {

std::string_view CGreetingFilter::Pass(std::string_view data) {
    if (m_state == State::passing || data.empty()) return data;
    if (m_state == State::first) {
        if (data.front() != '+') {
            m_state = State::passing;
            return data;
        }
        m_state = State::hiding;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n' && m_lastWasCr) {
            m_state = State::passing;
            return data.substr(i + 1);
        }
        // Kept between calls: "+OK\r" in one read and "\n" in the next still end the greeting.
        m_lastWasCr = data[i] == '\r';
    }
    return {};
}

}  // namespace pop3
