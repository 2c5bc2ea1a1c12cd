// The questions of one DNS sender still waiting for their answers, so that only an answer to one
// of them reaches the sender: a late answer for another session whose port this one took, or a
// forged one, is dropped. A question is its message's ID and question section (names in any case).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

class CDNSWaitingQuestions {
  public:
    // A sender asks a few questions at once; the oldest is forgotten beyond this.
    static constexpr size_t kMaxWaiting = 64;

    // Notes a question; false when the datagram is not one (no answer could be told for it).
    bool Ask(std::string_view query);
    // Whether the datagram answers a waiting question, which waits no longer then.
    bool Answers(std::string_view answer);

    // The ID and question section of a message (a question, or with `answer` an answer), names in
    // lower case; empty when it is not such a message.
    static std::string KeyOf(std::string_view message, bool answer);

  private:
    std::deque<std::string> m_waiting;
};
