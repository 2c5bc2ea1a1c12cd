// The socket towards the DNS server for one sender.
#pragma once

#include "engine/dns/DNSWaitingQuestions.h"
#include "engine/services/UDPMapServerSocket.h"

class CDNSServerSocket : public CUDPMapServerSocket {
  public:
    using CUDPMapServerSocket::CUDPMapServerSocket;

    // A sender rarely asks again after its answer: its connection ends after a short quiet time.
    static constexpr int32_t kIdleAfterReplyMs = 2500;
    // A question unanswered: resolvers stop waiting after 5 s (the time-out of glibc's resolver and
    // of dig), so a later answer has nobody to read it. Well short of a mapping's idle time-out, so
    // that a flood of questions to a silent server holds few sockets.
    static constexpr int32_t kUnansweredMs = 5000;

  protected:
    void OnOpened() override;
    void OnReplyRelayed() override;
    // Only questions go on, and only answers to this sender's questions still waiting come back.
    bool PassesToServer(std::string_view datagram) override { return m_waiting.Ask(datagram); }
    bool PassesToSender(std::string_view datagram) override { return m_waiting.Answers(datagram); }

  private:
    CDNSWaitingQuestions m_waiting;
};
