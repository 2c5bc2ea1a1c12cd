// A one-shot thread that resolves one host name into its dotted address for a caller that waits on
// an event. The caller keeps the text and the event alive until the event is set.
#pragma once

#include <string>

#include "platform/Sync.h"
#include "platform/Thread.h"

class CResolveIpThread : public CWinThread {
  public:
    CResolveIpThread(std::string host, std::string* address, CEvent* done)
        : m_host(std::move(host)), m_address(address), m_done(done) {}

    // Resolves, hands the text over, sets the event and ends the thread.
    BOOL InitInstance() override;

  private:
    std::string m_host;
    std::string* m_address;
    CEvent* m_done;
};
