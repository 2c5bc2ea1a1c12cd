// The menu link's listener on 127.0.0.1: the proxy engine on this computer connects to it to put
// its items in the tray menu. Ports below 1024 need a right a desktop program lacks: a refused bind
// there moves the whole window of ports up by 10000.
#pragma once

#include <QObject>
#include <QTcpServer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "monitor/core/MenuLinkConnection.h"

class CMenuLinkListener : public QObject {
    Q_OBJECT
  public:
    static constexpr int32_t kFirstPort = 712;
    static constexpr int32_t kPortCount = 20;
    static constexpr int32_t kUnprivilegedShift = 10000;
    static constexpr int32_t kPrivilegedLimit = 1024;
    // Tray commands 1124 to 1723: 30 per client.
    static constexpr size_t kMaxClients = 20;

    enum class BindResult { kListening, kInUse, kRefused };
    using TryBind = std::function<BindResult(int32_t port)>;
    // The port a listener ended up on, trying from `start` upward with the window's wrap; 0 when
    // none of the tries worked.
    static int32_t WalkPorts(int32_t start, const TryBind& tryBind);

    explicit CMenuLinkListener(QObject* parent = nullptr);
    ~CMenuLinkListener() override;

    // Listens from `startPort` on and stores the port in use (or deletes it when none worked).
    bool Open(int32_t startPort);
    int32_t Port() const { return m_port; }

    const std::vector<CMenuLinkConnection*>& Connections() const { return m_connections; }
    // "3" to every client.
    void RequestAllItems();
    // Keeps the state word and sends it to every client.
    void SetState(int32_t state);
    int32_t State() const { return m_state; }
    // The user chose item `id` of the client at `index`.
    void ItemChosen(size_t index, int32_t id);

  signals:
    void connectAsked();
    void disconnectAsked();
    void clientsChanged();

  private:
    void Accept();
    void Remove(CMenuLinkConnection* connection);

    QTcpServer m_server;
    int32_t m_port = 0;
    int32_t m_state = 4;
    std::vector<CMenuLinkConnection*> m_connections;
};
