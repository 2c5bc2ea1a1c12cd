#include "engine/http/WWWStepContext.h"

#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWServerSocket.h"
#include "shared/records/WWWProxy.h"

IHttpServiceContext& CWWWStepContext::Http() const {
    return m_connection.Service()->HttpContext();
}

const CWWWProxy& CWWWStepContext::Service() const {
    return *m_connection.Record();
}

HttpServiceSettings CWWWStepContext::Settings() const {
    return Http().GetHttpSettings();
}

std::string CWWWStepContext::ClientAddress() const {
    return m_connection.m_clientAddress;
}

uint32_t CWWWStepContext::ConnectionId() const {
    return m_connection.GetId();
}

std::string CWWWStepContext::UserName() const {
    return m_connection.GetUserName();
}

bool CWWWStepContext::LoginRequired() const {
    return m_connection.IsLoginRequired();
}

bool CWWWStepContext::HasBannedBypass() const {
    return Http().HasBannedBypass(m_connection.Client());
}

CSites* CWWWStepContext::Sites() const {
    return Http().Sites();
}

CFilters* CWWWStepContext::AlwaysCheckFilters() const {
    return Http().AlwaysCheckFilters();
}

void CWWWStepContext::AuditEvent(uint32_t event, const std::string& text) {
    if (CWWWClientSocket* client = m_connection.Client()) Http().AuditConnectionEvent(*client, event, text);
}

void CWWWStepContext::ResolveHost(const std::string& host, std::string& address, bool& banned) {
    Http().ResolveHost(host, m_connection.GetUserName(), address, banned);
}

void CWWWStepContext::RememberHostAddress(const std::string& host, const std::string& address) {
    Http().RememberHostAddress(host, address);
}

UpstreamProxy CWWWStepContext::Upstream(TargetKind kind) const {
    UpstreamProxy proxy;
    const CWWWProxy& record = Service();
    IHttpServiceContext& app = Http();
    proxy.configured = app.GetUpstreamProxyConfigured(record, static_cast<int>(kind));
    if (!proxy.configured) return proxy;
    proxy.name = app.GetUpstreamProxyName(record, static_cast<int>(kind));
    proxy.port = static_cast<UINT>(app.GetUpstreamProxyPort(record, static_cast<int>(kind)));
    return proxy;
}

bool CWWWStepContext::IsOwnProxy(const std::string& address, UINT port) const {
    IHttpServiceContext& app = Http();
    bool own = address.rfind("127.", 0) == 0 || address == "0.0.0.0" || app.IsLocalAddress(address);
    return own && app.IsHttpProxyPort(port);
}

bool CWWWStepContext::MayReach(const std::string& address, UINT port) {
    CWWWServerSocket* server = m_connection.Server();
    return !server || server->MayReach(address, port);
}

CHttpCache* CWWWStepContext::Cache() const {
    return m_connection.Service()->Cache();
}

CTrafficTotals& CWWWStepContext::Traffic() {
    return Http().Traffic();
}

IHttpOrigin& CWWWStepContext::TcpOrigin() {
    return *m_connection.Server();
}
