// The step context of one browser connection of the HTTP proxy, built from what its service has:
// the service's record, cache and engine context, and the connection's client and origin socket.
#pragma once

#include <optional>

#include "engine/http/HttpStepContext.h"

class CWWWProxyConnection;
struct ServiceContext;

class CWWWStepContext final : public IHttpStepContext {
  public:
    explicit CWWWStepContext(CWWWProxyConnection& connection) : m_connection(connection) {}

    const CWWWProxy& Service() const override;
    HttpServiceSettings Settings() const override;
    std::string ClientAddress() const override;
    uint32_t ConnectionId() const override;
    std::string UserName() const override;
    bool LoginRequired() const override;
    LoginOutcome Login(const std::string& user, const std::string& password) override;
    void Logout() override;
    PasswordChange ChangePassword(const std::string& user, const std::string& oldPassword,
                                  const std::string& newPassword) override;
    bool IsAdministrator(const std::string& user, const std::string& password) const override;
    void GrantBannedBypass() override;
    std::string OwnFolder(www::OwnHost host) const override;
    bool HasBannedBypass() const override;
    CSites* Sites() const override;
    CFilters* AlwaysCheckFilters() const override;
    void AuditEvent(uint32_t event, const std::string& text) override;
    void ResolveHost(const std::string& host, std::string& address, bool& banned) override;
    void RememberHostAddress(const std::string& host, const std::string& address) override;
    UpstreamProxy Upstream(TargetKind kind) const override;
    bool IsOwnProxy(const std::string& address, UINT port) const override;
    bool MayReach(const std::string& address, UINT port) override;
    ContentRule ContentRuleFor(const std::string& host) const override;
    ContentScanTools ScanTools() const override;
    void AutoBanSite(const std::string& host, const std::string& url) override;
    void CountFiltered(const FilteredCounts& counts) override;
    CHttpCache* Cache() const override;
    CTrafficTotals& Traffic() override;
    CSharedFetchTable* SharedFetches() const override;
    SharedFetchPosts PostsForSharedFetch() const override;
    IHttpOrigin& TcpOrigin() override;

  private:
    const ServiceContext& Engine() const;
    // What a login needs of the connection; none once its client side is gone.
    std::optional<LoginConnection> LoginFrom() const;

    CWWWProxyConnection& m_connection;
};
