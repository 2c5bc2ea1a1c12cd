// The running DHCP server: one datagram socket on the served interface's port 67, read by a thread of
// the service's own (never the main thread or a connection loop), so that the echo tests of candidate
// addresses, which run on a pool beside it, hold up nothing else.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dhcp/AddressChoice.h"
#include "engine/dhcp/DHCPMessage.h"
#include "engine/dhcp/EchoPool.h"
#include "engine/services/ProxyService.h"
#include "platform/link/LinkTables.h"

class CDHCPProxy;
class CDHCPRequest;

class CDHCPService : public CProxyService {
  public:
    CDHCPService(CProxy& proxy, const ServiceContext& context);
    ~CDHCPService() override;

    // Finds the served interface, binds its port there and starts the thread.
    BOOL Start() override;
    BOOL Stop() override;

    static constexpr int kEchoTimeoutMs = 2000;

  private:
    // A DISCOVER whose candidate address is under its echo test.
    struct Pending {
        std::unique_ptr<CDHCPRequest> request;
        dhcp::Cursor cursor;
        dhcp::Grant grant;
        uint64_t token = 0;
        std::set<uint32_t> answered;  // candidates that answered their echo
    };
    // What a reply grants; all in network order.
    struct ReplyValues {
        uint32_t address = 0;
        uint32_t mask = 0;
        uint32_t leaseTime = 0;
        bool withLease = false;
        std::string dns;
        const CDHCPOptions* options = nullptr;
    };

    CDHCPProxy& Record() const;
    bool OpenSocket(const AddressRow& served);
    void Shut();
    void Run();
    void Receive();
    void OnMessage(std::unique_ptr<CDHCPRequest> request);
    bool Admitted(const CDHCPRequest& request);
    bool FromKnownRelay(uint32_t giaddr);
    void Announce(const CDHCPRequest& request);
    void LogMessage(const CDHCPRequest& request, uint32_t address);

    void OnDiscover(std::unique_ptr<CDHCPRequest> request);
    void OnRequest(const CDHCPRequest& request);
    void OnRelease(const CDHCPRequest& request);
    void OnInform(const CDHCPRequest& request);

    // The next candidate of a pending DISCOVER goes to its echo test, or the client hears NAK.
    void TestNext(const std::string& hardware);
    void StartEcho(const std::string& hardware, const dhcp::Grant& grant);
    void ForgetPending(const std::string& hardware);
    void TakeEchoResults();
    void OnEchoResult(uint64_t token, bool answered);
    void Offer(const CDHCPRequest& request, const dhcp::Grant& grant);

    // Records the lease (replacing the client's earlier ones) and writes the services file soon.
    void Commit(const CDHCPRequest& request, const ReplyValues& values, int32_t messageType);
    void DropLeasesOf(const std::string& hardware, bool offersOnly);
    std::string DnsFor(const dhcp::Grant& grant);
    bool Reply(const CDHCPRequest& request, dhcp::MessageType type, const ReplyValues& values);
    void Nak(const CDHCPRequest& request, uint32_t stringId);
    bool SendTo(const std::string& bytes, uint32_t address, uint16_t port);
    void SaveSoon();

    dhcp::ServedNet m_served;  // network order
    int m_ifindex = 0;
    int m_socket = -1;
    int m_wake = -1;  // eventfd: stop, echo results
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::unique_ptr<dhcp::CEchoPool> m_echoes;

    // Service thread only.
    std::map<std::string, Pending> m_pending;  // by hardware-address field
    std::map<uint64_t, std::string> m_tokens;
    std::set<uint32_t> m_held;  // host order: candidates under test
    uint64_t m_nextToken = 0;
    bool m_saveDue = false;
    int64_t m_saveAtMs = 0;
    std::vector<AddressRow> m_addresses;  // for relay checks, read at most once a second
    int64_t m_addressesReadMs = -1000000;

    std::mutex m_resultsMutex;
    std::vector<std::pair<uint64_t, bool>> m_results;
};
