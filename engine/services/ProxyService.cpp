/*
 * Opens and closes one service record's listener and keeps the record's running flags in step with
 * it. A failed start or a stop leaves m_listenSocket null, and the scheduler, disconnect and
 * announce calls then do nothing. The Create methods supply the default parts, which a protocol's
 * service can override. Service events pass through LogEvent, which filters them by code and fills
 * in a missing client address.
 */
#include "engine/services/ProxyService.h"

#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyListenSocket.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/SslContext.h"
#include "platform/Format.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"

CProxyService::~CProxyService() {
    // The listener was made with a reference to this service, so it goes while the members here
    // still exist. No stop event is logged on this path.
    m_listenSocket.reset();
}

// Also serves as a restart: a running listener is replaced without a stop event, and a record that
// has been disabled is stopped instead.
BOOL CProxyService::Start() {
    if (!m_proxy.m_enabled) {
        Stop();
        return FALSE;
    }
    if (m_proxy.m_sslToServers || m_proxy.m_sslToClients) MakeTlsFilesIfMissing();
    // The old socket first: the new one wants its port.
    m_listenSocket.reset();
    // The engine's log, not the service: the loops' accepting may report after the service is gone.
    m_descriptors->SetReport([&log = m_context.log, port = m_proxy.m_port](const std::string& text) {
        // Uses the port copied at this start, so the callback reads nothing from the service or
        // its record.
        log.ReportError(0, 0, Format("Port %d: %s", port, text.c_str()));
    });
    m_listenSocket = CreateListenSocket(GetListenAddress(), static_cast<UINT>(m_proxy.m_port));
    BOOL running = m_listenSocket && m_listenSocket->IsListening();
    if (!running) m_listenSocket.reset();
    // A failed start clears both flags, so a later Stop logs no stop event for it.
    m_proxy.m_running = m_proxy.m_wasRunning = running;
    LogStartResult(running);
    return running;
}

// Returns FALSE as the resulting running state, not as a sign of failure.
BOOL CProxyService::Stop() {
    m_listenSocket.reset();
    MarkStopped();
    return FALSE;
}

// Tests m_wasRunning before clearing it, so a second stop in a row logs nothing.
void CProxyService::MarkStopped() {
    if (m_proxy.m_wasRunning) LogEvent(std::string(), 0, kLogServiceStop, std::string());
    m_proxy.m_running = m_proxy.m_wasRunning = 0;
}

void CProxyService::MakeTlsFilesIfMissing() const {
    SslFiles files = SslFiles::InFolder(m_context.settings.HostFolder());
    std::string error;
    // False with an empty error means there was nothing to make. A failure is only reported, and
    // Start goes on to listen.
    if (CSslContext::MakeFilesIfMissing(files, error))
        m_context.log.ReportError(0, 0,
                                  "Made the TLS certificate \"" + files.certificate + "\" and its key \"" +
                                      files.key + "\" for this machine.");
    else if (!error.empty())
        m_context.log.ReportError(3, 0, "Unable to make the TLS certificate and key: " + error);
}

void CProxyService::LogStartResult(BOOL running) const {
    if (running)
        LogEvent(GetListenAddress(), 0, kLogServiceStart, std::string());
    else
        LogEventResource(GetListenAddress(), 0, kLogServiceError, IDS_UNABLE_TO_START_PROXY);
}

void CProxyService::OnSchedulerRestart() {
    if (m_listenSocket) m_listenSocket->OnSchedulerRestart();
}

void CProxyService::OnSchedulerStop() {
    if (m_listenSocket) m_listenSocket->OnSchedulerStop();
}

void CProxyService::DisconnectConnection(uint32_t connectionId) {
    if (m_listenSocket) m_listenSocket->CloseConnectionOf(connectionId);
}

void CProxyService::AnnounceConnections() {
    if (m_listenSocket) m_listenSocket->PostToEveryWorker(CProxyConnectionThread::WM_ANNOUNCE_CONNECTION, 0);
}

std::unique_ptr<CProxyListenSocket> CProxyService::CreateListenSocket(const std::string& address, UINT port) {
    return std::make_unique<CProxyListenSocket>(*this, address, port, false, false);
}

std::unique_ptr<CProxyClientSocket> CProxyService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CProxyClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CProxyService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CProxyServerSocket>(this, &connection);
}

CProxyConnectionThread* CProxyService::CreateConnectionThread(CProxyListenSocket& listener) {
    return new CProxyConnectionThread(listener);
}

std::string CProxyService::GetListenAddress() const {
    return m_proxy.GetListenAddress(m_context.settings.GetServiceSettings().acceptIp);
}

void CProxyService::LogEvent(std::string client, uint32_t number, int32_t code,
                             const std::string& text) const {
    if (!m_proxy.IsEventLogged(code)) return;
    // With no client given and a service bound to all addresses, the listen address is empty too,
    // so the next line puts in the "not available" text.
    if (client.empty()) client = GetListenAddress();
    if (client.empty()) client = LoadProxyString(IDS_NOT_AVAILABLE);
    m_context.log.WriteServiceLog(m_proxy.m_name, client, number, static_cast<uint32_t>(code), text);
}

void CProxyService::LogEventResource(const std::string& client, uint32_t number, int32_t code,
                                     uint32_t stringId) const {
    LogEvent(client, number, code, LoadProxyString(stringId));
}
