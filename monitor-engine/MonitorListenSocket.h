// The monitor server: listens on one address and port, admits monitor programs by the IP-range
// list, runs their commands on the engine's thread and sends them answers and notices. The engine
// keeps two: one on the configured address and one on loopback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "monitor-engine/TrafficCounters.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DunPerf.h"
#include "shared/socketcore/ASocket.h"

class CMonitorConnection;
class CMonitorEngineApp;

class CMonitorListenSocket : public CASocket {
  public:
    // Listens at once; with `reportFailure` a failure is told to the administrator.
    CMonitorListenSocket(CMonitorEngineApp& app, std::string address, int32_t port, bool reportFailure);
    // Closes the listening socket and every connection.
    ~CMonitorListenSocket() override;

    bool IsListening() const { return m_listening; }
    int32_t GetPort() const { return m_port; }
    size_t GetConnectionCount() const { return m_connections.size(); }

    void OnAccept(int error) override;
    // Out of the list; the caller then owns it (null when it was not listed).
    std::unique_ptr<CMonitorConnection> TakeConnection(CMonitorConnection* connection);
    CMonitorEngineApp& App() { return m_app; }

    // Runs a command of an admitted connection, when the peer may give it.
    void Handle(CMonitorConnection& connection, const CConfigMessage::Request& request,
                std::string_view payload);
    // The switches a new monitor is told, in their order.
    void SendFirstBatch(CMonitorConnection& connection);

    // To one connection, or to every connection of this listener when null.
    void SendTo(CMonitorConnection* connection, const std::string& payload);
    void SendObject(CMonitorConnection* connection, const CDVObject& record, int32_t code);
    void SendState(CMonitorConnection* connection, int32_t state);
    void SendConnectionName(CMonitorConnection* connection, const std::string& name);
    void SendSwitch(CMonitorConnection* connection, int32_t code, bool on);

    // The traffic baseline: counters read now when the link is not up; the connect time from the
    // default route's age.
    void TakeBaseline();
    void SetBaselineConnectTime();

  private:
    void HandleSetupValue(CMonitorConnection& connection, std::string_view argument);
    // Code 18; the dial commands run as the engine's user and are never written from here.
    void HandleDialValue(std::string_view argument);
    void HandleIpRange(CMonitorConnection& connection, int32_t code, std::string_view payload);
    void SendPhoneBook(CMonitorConnection& connection);
    void SendPerformance(CMonitorConnection& connection);
    void SetIcsConfig(std::string_view payload);

    CMonitorEngineApp& m_app;
    const std::string m_address;
    const int32_t m_port;
    bool m_listening = false;
    CDunPerf m_baseline;
    // The counters the baseline was read from, and the interface they are of.
    ITrafficCounters::Counters m_baselineCounters;
    // Every accepted connection, in order of acceptance; all on the engine's thread.
    std::vector<std::unique_ptr<CMonitorConnection>> m_connections;
};
