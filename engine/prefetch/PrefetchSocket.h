// One prefetch request on its way: a connection of the worker's thread to the engine's HTTP proxy
// that sends the request once connected and reads the answer to its end, only to follow it (the
// proxy caches what it fetched and hands an HTML page back for scanning).
#pragma once

#include <cstdint>
#include <string>

#include "engine/prefetch/PrefetchAnswer.h"
#include "engine/prefetch/PrefetchPage.h"
#include "shared/socketcore/ASocket.h"

class CHttpPrefetchHtml;

class CPrefetchSocket : public CASocket {
  public:
    // The worker has marked the URL as being prefetched; the socket's end unmarks it.
    CPrefetchSocket(CHttpPrefetchHtml& worker, const PrefetchPage& page, std::string url, std::string request,
                    int32_t depth, int redirects);
    ~CPrefetchSocket() override;

    // Connects to the proxy; false when the socket could not be made or the connect failed at once
    // (the task has been told).
    bool Start(const std::string& address, UINT port);
    // Ends the request without following it.
    void Abandon();

    bool IsDone() const { return m_done; }
    const std::string& Url() const { return m_url; }
    // Live prefetch sockets in the process.
    static int64_t Count();

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

  private:
    void OnConnected();
    // The answer is over (or the connection failed): the task hears of it and a redirect is
    // followed.
    void Finish();
    void ReportStatus();
    void Report(const std::string& text, int32_t code);
    void Disconnect();

    CHttpPrefetchHtml& m_worker;
    PrefetchPage m_page;  // what the request is made for: its task and client
    std::string m_url;
    std::string m_request;
    std::string m_host;
    int32_t m_depth;
    int m_redirects;
    CPrefetchAnswer m_answer;
    std::string m_peerAddress;  // this end, while the proxy may see it
    UINT m_peerPort = 0;
    bool m_done = false;
};
