/*
 * Gives the HTTP steps their view of one connection: its user, the rules and settings that apply,
 * and the way to logins, cache, log and traffic totals. The methods look things up through the
 * connection and its service at each call and keep no result. The browser's socket may be missing;
 * what needs it then refuses, returns false or does nothing. Host bans and content rules go by
 * UserName, so a prefetch is judged as its browser's user would be.
 */
#include "engine/http/WWWStepContext.h"

#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWProxyConnectionThread.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWServerSocket.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Sites.h"
#include "engine/services/TrafficTotals.h"
#include "shared/records/WWWProxy.h"

const ServiceContext& CWWWStepContext::Engine() const {
    return m_connection.Service()->Context();
}

const CWWWProxy& CWWWStepContext::Service() const {
    return *m_connection.Record();
}

HttpServiceSettings CWWWStepContext::Settings() const {
    return Engine().settings.GetHttpSettings();
}

std::string CWWWStepContext::ClientAddress() const {
    return m_connection.m_clientAddress;
}

uint32_t CWWWStepContext::ConnectionId() const {
    return m_connection.GetId();
}

std::string CWWWStepContext::UserName() const {
    // The prefetcher's requests are made for the browser's machine it names: its user's rules apply.
    // Only the prefetcher's own connections keep that line.
    const CHttpHeader& request = m_connection.GetHeader();
    // The named machine takes precedence over any user name the connection itself has.
    if (request.m_precacheClient.present) return Engine().access.UserAtClient(request.m_precacheClient.value);
    return m_connection.GetUserName();
}

bool CWWWStepContext::LoginRequired() const {
    return m_connection.IsLoginRequired();
}

// Describes both ends of the connection for the login service. Without a browser socket there is
// nothing to log in, and Login and ChangePassword turn the empty result into a refusal; a missing
// server socket only leaves the peer address out.
std::optional<LoginConnection> CWWWStepContext::LoginFrom() const {
    CWWWClientSocket* client = m_connection.Client();
    if (!client) return std::nullopt;
    CWWWServerSocket* server = m_connection.Server();
    return LoginConnection{*client, server ? std::optional(server->GetPeerAddress()) : std::nullopt};
}

LoginOutcome CWWWStepContext::Login(const std::string& user, const std::string& password) {
    std::optional<LoginConnection> from = LoginFrom();
    return from ? Engine().logins.LoginClient(*from, user, password) : LoginOutcome::refused;
}

void CWWWStepContext::Logout() {
    if (CWWWClientSocket* client = m_connection.Client()) Engine().logins.LogoutClient(*client);
}

PasswordChange CWWWStepContext::ChangePassword(const std::string& user, const std::string& oldPassword,
                                               const std::string& newPassword) {
    std::optional<LoginConnection> from = LoginFrom();
    return from ? Engine().logins.ChangeClientPassword(*from, user, oldPassword, newPassword)
                : PasswordChange::refused;
}

bool CWWWStepContext::IsAdministrator(const std::string& user, const std::string& password) const {
    CWWWClientSocket* client = m_connection.Client();
    // Without a browser socket the answer is no, whatever the name and password.
    return client && Engine().logins.IsAdministrator(*client, user, password);
}

void CWWWStepContext::GrantBannedBypass() {
    if (CWWWClientSocket* client = m_connection.Client()) Engine().logins.GrantBannedBypass(*client);
}

// Maps one of the proxy's own hosts to the folder behind it. An empty result means that there is
// no folder, as for OwnHost::none.
std::string CWWWStepContext::OwnFolder(www::OwnHost host) const {
    const ServiceContext& engine = Engine();
    switch (host) {
        case www::OwnHost::page:
            return engine.settings.HostFolder() + "/Files";
        case www::OwnHost::audit:
            return engine.logins.AuditFolder();
        case www::OwnHost::log:
            return engine.logins.LogsFolder();
        case www::OwnHost::none:
            break;
    }
    return {};
}

bool CWWWStepContext::HasBannedBypass() const {
    CWWWClientSocket* client = m_connection.Client();
    return client && Engine().access.HasBannedBypass(*client);
}

CSites* CWWWStepContext::Sites() const {
    return Engine().access.Sites();
}

CFilters* CWWWStepContext::AlwaysCheckFilters() const {
    return Engine().access.AlwaysCheckFilters();
}

void CWWWStepContext::AuditEvent(uint32_t event, const std::string& text) {
    if (CWWWClientSocket* client = m_connection.Client())
        Engine().log.AuditConnectionEvent(*client, event, text);
}

void CWWWStepContext::ResolveHost(const std::string& host, std::string& address, bool& banned) {
    // The address and the ban come back through the references. The user goes along, so the ban
    // can depend on who asks.
    Engine().access.ResolveHost(host, UserName(), address, banned);
}

void CWWWStepContext::RememberHostAddress(const std::string& host, const std::string& address) {
    Engine().access.RememberHostAddress(host, address);
}

UpstreamProxy CWWWStepContext::Upstream(TargetKind kind) const {
    UpstreamProxy proxy;
    const CWWWProxy& record = Service();
    ISettings& settings = Engine().settings;
    // The settings know the target kinds by number: http is 1, secure 2 and ftp 3. Renumbering
    // TargetKind would fetch another kind's proxy.
    proxy.configured = settings.GetUpstreamProxyConfigured(record, static_cast<int>(kind));
    // Name and port are left at their defaults here, so callers must look at configured first.
    if (!proxy.configured) return proxy;
    proxy.name = settings.GetUpstreamProxyName(record, static_cast<int>(kind));
    proxy.port = static_cast<UINT>(settings.GetUpstreamProxyPort(record, static_cast<int>(kind)));
    return proxy;
}

bool CWWWStepContext::IsOwnProxy(const std::string& address, UINT port) const {
    const ServiceContext& engine = Engine();
    bool own = address.rfind("127.", 0) == 0 || address == "0.0.0.0" || engine.access.IsLocalAddress(address);
    return own && engine.settings.IsHttpProxyPort(port);
}

bool CWWWStepContext::MayReach(const std::string& address, UINT port) {
    CWWWServerSocket* server = m_connection.Server();
    return !server || server->MayReach(address, port);
}

ContentRule CWWWStepContext::ContentRuleFor(const std::string& host) const {
    const CFilterSite& defaults = Service().m_filterSites.m_default;
    std::string user = UserName();
    if (CFilterSiteRules* rules = Engine().access.FilterSiteRules())
        return rules->Effective(host, defaults, user);
    // Without site rules the service's defaults still apply to the user; the null stands for the
    // absent site entry.
    return ContentRule::Combine(nullptr, defaults, user);
}

ContentScanTools CWWWStepContext::ScanTools() const {
    ContentScanTools tools;
    const IAccess& access = Engine().access;
    tools.ads = access.AdSites();
    // The index serves both as the list's kind and as its place in words, so WordListKind must
    // number its lists from 0 without gaps.
    for (size_t kind = 0; kind < kWordListCount; ++kind)
        tools.words[kind] = access.WordList(static_cast<WordListKind>(kind));
    return tools;
}

void CWWWStepContext::AutoBanSite(const std::string& host, const std::string& url) {
    CSites* sites = Engine().access.Sites();
    if (!sites) return;
    // The users the ban is stored with. Site rules choose them for the host; without rules they
    // are copied from the defaults' m_metaDescriptionUsers.
    CUsersAndGroups selection;
    const CFilterSite& defaults = Service().m_filterSites.m_default;
    if (CFilterSiteRules* rules = Engine().access.FilterSiteRules())
        rules->BanSelection(host, defaults, selection);
    else
        selection.CopyFrom(defaults.m_metaDescriptionUsers);
    sites->AutoBanSite(host, m_connection.m_clientAddress, url, selection);
}

void CWWWStepContext::CountFiltered(const FilteredCounts& counts) {
    CTrafficTotals& traffic = Engine().accounting.Traffic();
    // The position in counts is the kind: a 2 at index 1 becomes CountFiltered(1, 2), and kinds
    // with a zero are passed over.
    for (size_t kind = 0; kind < kFilteredKinds; ++kind)
        if (counts[kind]) traffic.CountFiltered(kind, counts[kind]);
}

CHttpCache* CWWWStepContext::Cache() const {
    return m_connection.Service()->Cache();
}

CTrafficTotals& CWWWStepContext::Traffic() {
    return Engine().accounting.Traffic();
}

IHttpOrigin& CWWWStepContext::TcpOrigin() {
    // The server socket must exist by now; unlike LoginFrom and MayReach, this does not allow for
    // its absence.
    return *m_connection.Server();
}

CSharedFetchTable* CWWWStepContext::SharedFetches() const {
    // The address of a reference, so never null, while Cache passes on whatever pointer the
    // services hold.
    return &m_connection.Service()->SharedFetches();
}

// Builds the posts by which a shared fetch reaches this connection. They go through the worker's
// message queue, so the news is handled on the connection's own thread; without a worker the set
// is empty.
SharedFetchPosts CWWWStepContext::PostsForSharedFetch() const {
    CProxyConnectionThread* worker = m_connection.GetThread();
    if (!worker) return {};
    // The identity lets OnThreadMessage drop news for a connection that has ended. Where LPARAM
    // has 32 bits, an identity from 0x80000000 up turns negative here, and the cast back to
    // uint32_t restores it.
    auto id = static_cast<LPARAM>(m_connection.GetId());
    // Filled by position: chunks, complete, hand over, read on. Swapping two would deliver the
    // wrong news without a compile error.
    return {worker->PosterOf(CWWWProxyConnectionThread::WM_SHARED_CHUNKS, id),
            worker->PosterOf(CWWWProxyConnectionThread::WM_SHARED_COMPLETE, id),
            worker->PosterOf(CWWWProxyConnectionThread::WM_SHARED_HAND_OVER, id),
            worker->PosterOf(CWWWProxyConnectionThread::WM_SHARED_READ_ON, id)};
}
