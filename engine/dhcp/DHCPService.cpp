/*
 * Hands out IPv4 addresses on one local network from a thread that waits in poll for datagrams,
 * echo-test results and a delayed save. Receive parses each datagram, and OnMessage filters it and
 * picks a handler by message type. A DISCOVER without a reserved address waits in m_pending while
 * a pool tests candidates one by one; results return through m_results and an eventfd, so the
 * pending maps stay on the service thread and need no lock. The lease list lives in the proxy's
 * record and is read and changed only under that record's m_lock.
 */
#include "engine/dhcp/DHCPService.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/dhcp/ServedInterface.h"
#include "engine/rules/IPMaskList.h"
#include "platform/Format.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"

namespace {

constexpr uint8_t kSubnetMask = 1, kDns = 6, kRequestedAddress = 50, kLeaseTime = 51, kServerId = 54;
// Used only for answers to a relay; the service itself binds to the port set in its proxy record.
constexpr uint16_t kServerPort = 67;
constexpr size_t kMaxEchoThreads = 1024;
// Leases are written at most this often: a busy server would otherwise rewrite the file per message.
constexpr int64_t kSaveDelayMs = 1000;

// The steady clock keeps the save deadline and the relay cache unaffected by changes of the wall
// clock. Its values compare only with each other; lease times use CTime instead.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Takes network order, so host-order addresses such as those in a Grant must pass through htonl
// first.
std::string Dotted(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{networkOrder};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Gives the option in network order, or 0 when it is absent or not exactly four bytes long;
// callers read 0 as "not given".
uint32_t OptionAddress(const CDHCPRequest& request, uint8_t code) {
    const std::string& value = request.m_receivedOptions[code];
    uint32_t address = 0;
    if (value.size() == 4) std::memcpy(&address, value.data(), 4);
    return address;
}

uint32_t StatusString(int32_t type) {
    switch (type) {
        case dhcp::kDiscover:
            return IDS_DHCP_DISCOVER;
        case dhcp::kRequest:
            return IDS_DHCP_REQUEST;
        case dhcp::kRelease:
            return IDS_DHCP_RELEASE;
        case dhcp::kDecline:
            return IDS_DHCP_DECLINE;
        case dhcp::kInform:
            return IDS_DHCP_INFORM;
        default:
            return IDS_UNKNOWN_DESTINATION;
    }
}

const char* LogName(int32_t type) {
    switch (type) {
        case dhcp::kDiscover:
            // A DISCOVER is logged only once its outcome is known, from Offer or TestNext, with
            // the address offered or 0.
            return "DHCPOFFER";
        case dhcp::kRequest:
            return "DHCPREQUEST";
        case dhcp::kRelease:
            return "DHCPRELEASE";
        case dhcp::kDecline:
            return "DHCPDECLINE";
        default:
            return "DHCPINFORM";
    }
}

}  // namespace

CDHCPService::CDHCPService(CProxy& proxy, const ServiceContext& context) : CProxyService(proxy, context) {}

CDHCPService::~CDHCPService() {
    // Destroying a std::thread that is still joinable would end the process, so it is joined here
    // first.
    Shut();
}

// The cast is unchecked: this service must be constructed with a CDHCPProxy.
CDHCPProxy& CDHCPService::Record() const {
    return static_cast<CDHCPProxy&>(m_proxy);
}

// Begins with Shut, so a second call restarts the service with fresh sockets and empty tables.
// Failure at any step leaves nothing open and is recorded in the proxy's running flags.
BOOL CDHCPService::Start() {
    Shut();
    if (!m_proxy.m_enabled) return Stop();
    SystemLinkTables tables;
    std::vector<RouteRow> routes;
    tables.ReadRoutes(routes);
    std::optional<AddressRow> served =
        dhcp::ChooseServedInterface(tables.ReadAddresses(), routes, GetListenAddress());
    if (!served) {
        std::string listen = GetListenAddress();
        m_context.log.ReportError(
            0, 0,
            Format("%s is not started: %s.", m_proxy.m_name.c_str(),
                   listen.empty() ? "no LAN interface to serve" : ("no interface holds " + listen).c_str()));
    }
    BOOL running = served && OpenSocket(*served);
    if (running)
        // It hands out addresses on a network: the administrator sees on which.
        m_context.log.ReportError(
            0, 0,
            Format("%s: Listening on port %d on %s, handing out addresses of %s/%s.", m_proxy.m_name.c_str(),
                   m_proxy.m_port, served->interface.c_str(), Dotted(served->address & served->mask).c_str(),
                   Dotted(served->mask).c_str()));
    if (running) {
        // The flag must be cleared and the pool built before the thread starts, since Run reads
        // the flag at once and its handlers submit to the pool.
        m_stopping = false;
        m_echoes = std::make_unique<dhcp::CEchoPool>(
            [this](uint64_t token, bool answered) { OnEchoResult(token, answered); }, kEchoTimeoutMs,
            kMaxEchoThreads);
        m_thread = std::thread(&CDHCPService::Run, this);
    } else {
        // OpenSocket may fail after opening one or both descriptors and does not close them
        // itself.
        Shut();
    }
    m_proxy.m_running = m_proxy.m_wasRunning = running;
    LogStartResult(running);
    return running;
}

BOOL CDHCPService::Stop() {
    Shut();
    MarkStopped();
    return FALSE;
}

// Takes the service down and may be called in any state, including before the first start. The
// thread goes first, because the tables cleared below belong to it and have no lock.
void CDHCPService::Shut() {
    if (m_thread.joinable()) {
        m_stopping = true;
        // Without a save due, the thread sleeps in poll with no time-out; setting the flag alone
        // would leave join waiting until the next datagram.
        uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    // The tests under way end within their time-out; their results go nowhere.
    m_echoes.reset();
    // The thread that would have met the save deadline is gone, so a pending change is written
    // now.
    if (m_saveDue) m_context.settings.SaveServices();
    m_saveDue = false;
    m_pending.clear();
    m_tokens.clear();
    m_held.clear();
    m_results.clear();
    for (int* fd : {&m_socket, &m_wake}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// Records the served network and opens the socket and the eventfd. On false, the descriptors stay
// in their members for Shut to close.
bool CDHCPService::OpenSocket(const AddressRow& served) {
    m_served = {served.address, served.mask};
    // An alias label such as "eth0:1" is cut to its device "eth0"; a name without a colon is kept
    // whole, since find then gives npos.
    std::string device = served.interface.substr(0, served.interface.find(':'));
    m_ifindex = static_cast<int>(if_nametoindex(device.c_str()));
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_socket < 0 || m_wake < 0 || m_ifindex == 0) return false;
    int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Without this option the kernel refuses to send to the broadcast address, which Reply uses
    // for clients that have no address yet.
    setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Receive learns the arrival interface from this; without it arrivedOn would stay 0 and every
    // datagram would be dropped.
    setsockopt(m_socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Bound to the device, services on two LANs share the port; without the privilege the arrival
    // interface of each datagram still tells ours from the others'.
    setsockopt(m_socket, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size()));
    // The local address stays zero, the wildcard, because a socket bound to one unicast address
    // would not receive broadcast DISCOVERs.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(m_proxy.m_port));
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) return true;
    m_context.log.ReportError(
        3, errno,
        Format("%s (%s): Unable to create listen socket on port %d: %s.", m_proxy.m_name.c_str(),
               m_proxy.GetRuntimeClass()->m_lpszClassName, m_proxy.m_port, strerror(errno)));
    return false;
}

// The service thread's loop. It ends when m_stopping is set or poll fails for a reason other than
// a signal.
void CDHCPService::Run() {
    while (!m_stopping) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // With a save due, poll wakes at its deadline; one already past gives 0 instead of a
        // negative number, which would mean waiting forever.
        int timeout = m_saveDue ? static_cast<int>(std::max<int64_t>(0, m_saveAtMs - NowMs())) : -1;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[1].revents) {
            // The counter is reset before the results are taken, so a result arriving in between
            // signals again. In the other order its signal could be swallowed. Several signals may
            // merge into one, which is why the whole list is drained.
            uint64_t count;
            (void)!read(m_wake, &count, sizeof count);
            TakeEchoResults();
        }
        if (fds[0].revents) Receive();
        if (m_saveDue && NowMs() >= m_saveAtMs) {
            m_saveDue = false;
            m_context.settings.SaveServices();
        }
    }
}

void CDHCPService::Receive() {
    // A few at a time, so that echo results and saves get their turn under a flood.
    for (int round = 0; round < 64 && !m_stopping; ++round) {
        char buffer[2048];
        char control[256];
        sockaddr_in from{};
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t length = recvmsg(m_socket, &message, 0);
        // The socket does not block, so an empty queue ends the round here as an error would.
        if (length < 0) return;
        int arrivedOn = 0;
        uint32_t localAddress = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            arrivedOn = info.ipi_ifindex;
            localAddress = info.ipi_addr.s_addr;
        }
        // This also drops a datagram without packet information, as OpenSocket does not accept an
        // interface index of 0.
        if (arrivedOn != m_ifindex) continue;
        auto request = std::make_unique<CDHCPRequest>();
        if (!dhcp::ReadMessage(std::string_view(buffer, static_cast<size_t>(length)), *request)) continue;
        request->m_clientAddress = Dotted(from.sin_addr.s_addr);
        request->m_clientPort = ntohs(from.sin_port);
        request->m_localAddress = Dotted(localAddress);
        request->m_localPort = m_proxy.m_port;
        OnMessage(std::move(request));
    }
}

bool CDHCPService::Admitted(const CDHCPRequest& request) {
    if (request.m_clientAddress == "0.0.0.0") return true;
    auto* own = static_cast<CIPMaskList*>(m_proxy.m_ownIpMasksOn ? m_proxy.m_ipMasks.get() : nullptr);
    // The proxy's own list replaces the general one when switched on and present; the two are not
    // combined. With neither list, everyone is admitted.
    CIPMaskList* masks = own ? own : m_context.access.IPMasks();
    if (!masks || masks->IsAllowed(request.m_clientAddress)) return true;
    LogEvent(request.m_clientAddress, 0, kLogBannedAccess, "IP masks");
    return false;
}

bool CDHCPService::FromKnownRelay(uint32_t giaddr) {
    if (NowMs() - m_addressesReadMs >= 1000) {
        m_addresses = SystemLinkTables().ReadAddresses();
        m_addressesReadMs = NowMs();
    }
    for (const AddressRow& row : m_addresses)
        if (row.mask != 0 && (row.address & row.mask) == (giaddr & row.mask)) return true;
    return false;
}

void CDHCPService::Announce(const CDHCPRequest& request) {
    if (!m_context.log.RequestsWatched()) return;
    CHttpHeader record;
    record.m_scheme = LoadProxyString(IDS_DHCP_PROTOCOL);
    record.m_method = LoadProxyString(StatusString(request.m_messageType));
    std::string own = Dotted(m_served.address);
    record.m_host = {1, own};
    record.m_clientAddress = Format("%s:%d", request.m_clientAddress.c_str(), request.m_clientPort);
    // A message has no connection that lasts, so the entry is announced and removed in one go.
    m_context.log.AnnounceActiveConnection(record.GetId(), record, record.m_clientAddress, own);
    m_context.log.RemoveActiveConnection(record.GetId());
}

// The address is in network order. The hardware bytes are joined with dashes, so 00 1a 2b becomes
// "00-1a-2b".
void CDHCPService::LogMessage(const CDHCPRequest& request, uint32_t address) {
    if (!m_proxy.IsEventLogged(kLogRequest)) return;
    std::string hardware;
    for (char byte : request.HardwareField())
        hardware += Format(hardware.empty() ? "%02x" : "-%02x", static_cast<uint8_t>(byte));
    LogEvent(request.m_clientAddress, 0, kLogRequest,
             Format(LoadProxyString(IDS_DHCP_MESSAGE_LOG).c_str(), LogName(request.m_messageType),
                    Dotted(address).c_str(), request.HostName().c_str(), hardware.c_str()));
}

void CDHCPService::OnMessage(std::unique_ptr<CDHCPRequest> request) {
    if (!Admitted(*request)) return;
    Announce(*request);
    uint32_t giaddr = dhcp::AddressAt(*request, dhcp::kGiaddr);
    // Reply sends to giaddr whenever it is set, so it is checked before any handler runs.
    if (giaddr != 0 && !FromKnownRelay(giaddr)) return;
    switch (request->m_messageType) {
        case dhcp::kDiscover:
            return OnDiscover(std::move(request));
        case dhcp::kRequest:
            return OnRequest(*request);
        case dhcp::kDecline:
        case dhcp::kRelease:
            return OnRelease(*request);
        case dhcp::kInform:
            return OnInform(*request);
        default:
            return;  // plain BOOTP and the server-side types
    }
}

void CDHCPService::OnDiscover(std::unique_ptr<CDHCPRequest> request) {
    std::string hardware = request->HardwareField();
    // A DISCOVER starts the client over: its earlier offers and confirmed leases both go, which
    // frees their addresses.
    DropLeasesOf(hardware, false);
    auto pending = m_pending.find(hardware);
    if (pending != m_pending.end()) {
        // Its echo test is under way: the offer answers the latest DISCOVER.
        pending->second.request = std::move(request);
        return;
    }
    std::optional<dhcp::Grant> reserved, requested;
    {
        CSingleLock lock(&Record().m_lock, TRUE);
        dhcp::CAddressChoice choice(Record(), m_served);
        reserved = choice.Reserved(*request);
        uint32_t wanted = ntohl(OptionAddress(*request, kRequestedAddress));
        if (!reserved && wanted != 0 && !m_held.count(wanted) && !choice.LeasedToAnother(wanted, hardware))
            requested = choice.Confirm(*request, wanted, true);
    }
    // A reserved address is the client's own: no echo test.
    if (reserved) return Offer(*request, *reserved);
    // The entry must hold the request before either call below, since both look it up by the
    // hardware field and TestNext takes the request from it when no candidate is left.
    Pending& entry = m_pending[hardware];
    entry.request = std::move(request);
    if (requested)
        StartEcho(hardware, *requested);
    else
        TestNext(hardware);
}

void CDHCPService::StartEcho(const std::string& hardware, const dhcp::Grant& grant) {
    Pending& entry = m_pending[hardware];
    entry.grant = grant;
    // Each test gets a new token, so a late result for a forgotten or replaced test matches
    // nothing in TakeEchoResults.
    entry.token = ++m_nextToken;
    m_tokens[entry.token] = hardware;
    m_held.insert(grant.address);
    m_echoes->Submit(entry.token, htonl(grant.address));
}

// Needs an entry in m_pending for this client. The cursor stored there carries the search from one
// candidate to the next.
void CDHCPService::TestNext(const std::string& hardware) {
    Pending& entry = m_pending[hardware];
    std::optional<dhcp::Grant> next;
    {
        // Skips addresses being tested for other clients and those that have already answered for
        // this one. This client's last candidate has left m_held by now, so it is skipped through
        // the answered set.
        std::set<uint32_t> skip = m_held;
        skip.insert(entry.answered.begin(), entry.answered.end());
        CSingleLock lock(&Record().m_lock, TRUE);
        next = dhcp::CAddressChoice(Record(), m_served).NextCandidate(entry.cursor, skip);
    }
    if (next) return StartEcho(hardware, *next);
    // Erasing the entry destroys its contents, so the request is moved out first for the log and
    // the NAK. The hardware argument must not refer to the map's own key, or it would dangle too.
    std::unique_ptr<CDHCPRequest> request = std::move(entry.request);
    m_pending.erase(hardware);
    LogMessage(*request, 0);
    Nak(*request, IDS_DHCP_NO_OFFER);
}

// Does not stop the echo test; removing the token makes its result go unnoticed. The held address
// comes from the entry, so it is released before the entry is erased.
void CDHCPService::ForgetPending(const std::string& hardware) {
    auto pending = m_pending.find(hardware);
    if (pending == m_pending.end()) return;
    m_held.erase(pending->second.grant.address);
    m_tokens.erase(pending->second.token);
    m_pending.erase(pending);
}

// The pool's callback: it touches nothing but the results list and the eventfd, leaving the
// pending tables to the service thread.
void CDHCPService::OnEchoResult(uint64_t token, bool answered) {
    {
        std::lock_guard lock(m_resultsMutex);
        m_results.emplace_back(token, answered);
    }
    uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
}

void CDHCPService::TakeEchoResults() {
    std::vector<std::pair<uint64_t, bool>> results;
    {
        std::lock_guard lock(m_resultsMutex);
        // Swapping empties the shared list in one step, so the mutex is not held while offers are
        // sent.
        results.swap(m_results);
    }
    for (auto [token, answered] : results) {
        auto found = m_tokens.find(token);
        if (found == m_tokens.end()) continue;
        std::string hardware = found->second;
        m_tokens.erase(found);
        auto pending = m_pending.find(hardware);
        if (pending == m_pending.end() || pending->second.token != token) continue;
        Pending& entry = pending->second;
        m_held.erase(entry.grant.address);
        if (answered) {
            // Something uses it without a lease from us: never offered to this client.
            entry.answered.insert(entry.grant.address);
            // This call may erase the entry, so the reference and the iterator are not used after
            // it.
            TestNext(hardware);
            continue;
        }
        // Request and grant are moved out because the entry is gone before Offer uses them.
        std::unique_ptr<CDHCPRequest> request = std::move(entry.request);
        dhcp::Grant grant = std::move(entry.grant);
        m_pending.erase(pending);
        Offer(*request, grant);
    }
}

// Empty when the grant gives out no DNS server; Reply then leaves option 6 to the configured
// options.
std::string CDHCPService::DnsFor(const dhcp::Grant& grant) {
    if (!grant.offerDns) return std::string();
    return m_context.settings.FindDNSServerFor(Dotted(htonl(grant.address)), Dotted(htonl(grant.mask)),
                                               Dotted(m_served.address));
}

void CDHCPService::Offer(const CDHCPRequest& request, const dhcp::Grant& grant) {
    LogMessage(request, htonl(grant.address));
    ReplyValues values{htonl(grant.address), htonl(grant.mask),  htonl(grant.leaseSeconds), true,
                       DnsFor(grant),        grant.options.get()};
    // Only an offer that was sent is recorded. Its type kDiscover marks it as unconfirmed until
    // OnRequest changes it to kRequest.
    if (Reply(request, dhcp::kOffer, values))
        Commit(request, values, dhcp::kDiscover);
    else
        LogEventResource(request.m_clientAddress, 0, kLogServiceError, IDS_DHCP_NO_OFFER);
}

void CDHCPService::Commit(const CDHCPRequest& request, const ReplyValues& values, int32_t messageType) {
    auto lease = std::make_unique<CDHCPRequest>(request);
    lease->SetGrantedAddress(values.address);
    lease->m_subnetMask = values.mask;
    // The lease time is stored in network order, like the address and mask, so a renewal can copy
    // it into a reply unchanged.
    lease->m_leaseTime = values.leaseTime;
    lease->m_dnsServer = values.dns;
    lease->m_leaseStart = CTime::GetCurrentTime();
    lease->m_messageType = messageType;
    if (values.options) lease->m_replyOptions.CopyFrom(*values.options);
    std::string hardware = request.HardwareField();
    {
        CSingleLock lock(&Record().m_lock, TRUE);
        // Old entries are removed under the same lock that adds the new one, so one client never
        // shows two leases or none in between.
        std::erase_if(Record().m_leases, [&](const auto& old) { return old->HardwareField() == hardware; });
        Record().m_leases.push_back(std::move(lease));
    }
    // An unconfirmed offer is no reason by itself to write the settings.
    if (messageType != dhcp::kDiscover) SaveSoon();
}

void CDHCPService::DropLeasesOf(const std::string& hardware, bool offersOnly) {
    size_t dropped;
    {
        CSingleLock lock(&Record().m_lock, TRUE);
        dropped = std::erase_if(Record().m_leases, [&](const auto& lease) {
            return lease->HardwareField() == hardware &&
                   (!offersOnly || lease->m_messageType == dhcp::kDiscover);
        });
    }
    // Dropping only offers schedules no write, just as recording them does not.
    if (dropped && !offersOnly) SaveSoon();
}

// Answers from the client's current lease or offer when it fits, otherwise tries to confirm the
// address it asks for, and sends a NAK when neither works. No echo test is made here.
void CDHCPService::OnRequest(const CDHCPRequest& request) {
    std::string hardware = request.HardwareField();
    uint32_t serverId = OptionAddress(request, kServerId);
    if (serverId != 0 && serverId != m_served.address) {
        // The client took another server's offer.
        DropLeasesOf(hardware, true);
        ForgetPending(hardware);
        return;
    }
    uint32_t ciaddr = dhcp::AddressAt(request, dhcp::kCiaddr);
    // A renewing client states its address in ciaddr, a selecting one in option 50. Both are in
    // network order, unlike m_held, hence the ntohl calls below.
    uint32_t wanted = ciaddr ? ciaddr : OptionAddress(request, kRequestedAddress);
    LogMessage(request, wanted);
    ReplyValues values;
    CDHCPOptions options;
    bool known = false;
    std::optional<dhcp::Grant> grant;
    {
        CSingleLock lock(&Record().m_lock, TRUE);
        dhcp::CAddressChoice choice(Record(), m_served);
        auto& leases = Record().m_leases;
        CTime now = CTime::GetCurrentTime();
        auto lease = std::find_if(leases.begin(), leases.end(), [&](const auto& held) {
            return held->HardwareField() == hardware && !held->HasExpired(now);
        });
        // An address since excluded is not renewed: its lease is removed and, with no grant made,
        // the client hears a NAK.
        if (ciaddr != 0 && choice.Excluded(ntohl(ciaddr))) {
            // With wanted at 0 the client named no address and gets the one it holds. A different
            // address falls through to the next branch, and the old lease remains until Commit
            // replaces it.
            if (lease != leases.end()) leases.erase(lease);
        } else if (lease != leases.end() && (wanted == 0 || wanted == (*lease)->GrantedAddress())) {
            // A renewal restarts the lease, or it would run out under its client.
            CDHCPRequest& held = **lease;
            held.m_leaseStart = now;
            held.m_messageType = dhcp::kRequest;
            // The options are copied because the reply is built after the lock is released, when
            // the lease may no longer exist.
            options.CopyFrom(held.m_replyOptions);
            values = {held.GrantedAddress(), held.m_subnetMask, held.m_leaseTime, true,
                      held.m_dnsServer,      &options};
            known = true;
        } else if (wanted != 0 && !m_held.count(ntohl(wanted)) &&
                   !choice.LeasedToAnother(ntohl(wanted), hardware)) {
            grant = choice.Confirm(request, ntohl(wanted), false);
        }
    }
    if (known) {
        // The lease is already renewed, so a failed send does not undo it.
        Reply(request, dhcp::kAck, values);
        return SaveSoon();
    }
    if (!grant) return Nak(request, IDS_DHCP_NO_RESPONSE);
    values = {htonl(grant->address), htonl(grant->mask),  htonl(grant->leaseSeconds), true,
              DnsFor(*grant),        grant->options.get()};
    if (Reply(request, dhcp::kAck, values)) Commit(request, values, dhcp::kRequest);
}

// Serves DECLINE and RELEASE alike, and sends no answer. Any test for the client is abandoned, so
// no offer follows later.
void CDHCPService::OnRelease(const CDHCPRequest& request) {
    LogMessage(request, dhcp::AddressAt(request, dhcp::kCiaddr));
    std::string hardware = request.HardwareField();
    ForgetPending(hardware);
    DropLeasesOf(hardware, false);
}

// The client already has its address, so withLease stays false and the ACK carries no mask or
// lease time. Without a current lease it carries no DNS server or configured options either.
void CDHCPService::OnInform(const CDHCPRequest& request) {
    LogMessage(request, dhcp::AddressAt(request, dhcp::kCiaddr));
    std::string hardware = request.HardwareField();
    ReplyValues values;
    CDHCPOptions options;
    {
        CSingleLock lock(&Record().m_lock, TRUE);
        CTime now = CTime::GetCurrentTime();
        for (const auto& lease : Record().m_leases) {
            if (lease->HardwareField() != hardware || lease->HasExpired(now)) continue;
            options.CopyFrom(lease->m_replyOptions);
            values.dns = lease->m_dnsServer;
            values.options = &options;
        }
    }
    Reply(request, dhcp::kAck, values);
}

void CDHCPService::Nak(const CDHCPRequest& request, uint32_t stringId) {
    LogEventResource(request.m_clientAddress, 0, kLogServiceError, stringId);
    // Empty values leave the offered address at 0 and add no lease details.
    Reply(request, dhcp::kNak, ReplyValues{});
}

// Builds and sends an answer of any type, returning whether the whole datagram was handed to the
// kernel. The service's own options go in first, so configured ones cannot take their room: each
// takes six bytes, code, length and four of value, so all four use 24.
bool CDHCPService::Reply(const CDHCPRequest& request, dhcp::MessageType type, const ReplyValues& values) {
    dhcp::CReplyFrame frame(request, type, values.address, m_served.address);
    frame.AddAddress(kServerId, m_served.address);
    if (values.withLease) {
        frame.AddAddress(kSubnetMask, values.mask);
        frame.AddAddress(kLeaseTime, values.leaseTime);
    }
    in_addr dns{};
    // Text that is not a single IPv4 address counts as no server, and a configured option 6 is
    // then sent instead.
    bool ownDns = !values.dns.empty() && inet_pton(AF_INET, values.dns.c_str(), &dns) == 1;
    if (ownDns) frame.AddAddress(kDns, dns.s_addr);
    if (values.options) {
        for (const auto& option : values.options->m_options) {
            // Option 6 was already added above, so the configured one would repeat it.
            if (ownDns && option->m_number == kDns) continue;
            std::string value = dhcp::OptionValue(*option);
            if (!value.empty()) frame.Add(option->m_number, value);
        }
    }
    uint32_t giaddr = dhcp::AddressAt(request, dhcp::kGiaddr);
    uint32_t ciaddr = dhcp::AddressAt(request, dhcp::kCiaddr);
    uint16_t clientPort = request.m_clientPort ? static_cast<uint16_t>(request.m_clientPort) : 68;
    // A relay hears on the server port; a NAK is broadcast, since the client may not hold ciaddr.
    if (giaddr != 0) return SendTo(frame.Bytes(), giaddr, kServerPort);
    if (type != dhcp::kNak && ciaddr != 0) return SendTo(frame.Bytes(), ciaddr, clientPort);
    return SendTo(frame.Bytes(), INADDR_BROADCAST, clientPort);
}

bool CDHCPService::SendTo(const std::string& bytes, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    // Out of the served interface, from its address, whatever the routes say about broadcasts.
    char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = m_ifindex;
    // Sets the source address. The socket is bound to the wildcard, so the kernel would otherwise
    // choose one itself.
    info.ipi_spec_dst.s_addr = m_served.address;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    // The socket does not block, so a full send buffer also gives false.
    return sendmsg(m_socket, &message, 0) == static_cast<ssize_t>(bytes.size());
}

void CDHCPService::SaveSoon() {
    // The first change fixes the deadline and later ones do not move it, so a steady flow of
    // leases cannot put off the write: changes at 0, 400 and 900 ms share one save at about 1000
    // ms.
    if (m_saveDue) return;
    m_saveDue = true;
    m_saveAtMs = NowMs() + kSaveDelayMs;
}
