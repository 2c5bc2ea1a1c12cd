// One accepted menu link: the proxy engine on this computer, a client of the tray menu. It holds the
// client's name and its last complete item list; the list being gathered replaces it only at the
// client's "5", so the menu never waits for a client.
#pragma once

#include <QObject>
#include <QTcpSocket>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PopupMenuItem.h"
#include "shared/records/MenuLinkProtocol.h"

class CMenuLinkConnection : public QObject {
    Q_OBJECT
  public:
    // Item ids the tray's command range holds per client (30 commands each).
    static constexpr int32_t kMaxItemId = 29;
    // Enough for every id and a separator between each two.
    static constexpr size_t kMaxItems = 64;
    // The flags a client may set: grey, check, default, radio. A submenu flag would turn the id
    // into a handle.
    static constexpr uint32_t kAllowedFlags = 0x0001 | 0x0008 | 0x0200 | 0x1000 | 0x80000000u;

    // Takes the socket over; null: no socket (the dispatch alone, for tests).
    explicit CMenuLinkConnection(QTcpSocket* socket, QObject* parent = nullptr);
    ~CMenuLinkConnection() override;

    const std::string& Name() const { return m_name; }
    // The last complete list; an item's command is its id, -1 for a separator.
    const std::vector<CPopupMenuItem>& Items() const { return m_items; }
    bool HasItems() const { return m_itemsComplete; }

    // Forget what is being gathered and ask for the list again ("3").
    void RequestItems();
    void SendItemChosen(int32_t id);
    void SendState(int32_t state);
    void SendCode(int32_t code);

    // One read's bytes, as the socket hands them; public for the tests and the fuzz target.
    void Receive(std::string_view bytes);

  signals:
    void stateAsked();
    void connectAsked();
    void disconnectAsked();
    // The first bytes this program sent have left.
    void firstFlush();
    void closed();

  private:
    void Dispatch(std::string_view payload);
    void AddItem(std::string_view payload);
    void Send(const std::string& frame);
    void Close();

    QTcpSocket* m_socket;
    CMenuLinkProtocol m_protocol;
    std::string m_name;
    std::vector<CPopupMenuItem> m_items;
    std::vector<CPopupMenuItem> m_gathering;
    bool m_itemsComplete = false;
    bool m_flushed = false;
    bool m_closed = false;
};
