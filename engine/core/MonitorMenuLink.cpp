/*
 * Holds a socket to the monitor program and serves it the engine's menu. The constructor reads the
 * port and calls Open, whose outcome reaches OnConnect at once or later as a socket event. Once
 * connected and past the owner check, the link sends a greeting; received bytes then go through
 * m_protocol to Handle, which answers through Send or runs a command. Nothing sets m_closed back
 * to false, so a closed object stays closed.
 */
#include "engine/core/MonitorMenuLink.h"

#include <pwd.h>
#include <unistd.h>

#include <sstream>

#include "engine/core/StatusDlg.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/SocketOwner.h"
#include "platform/StringTable.h"

namespace {

constexpr const char* kMonitorSetup = "Software\\Quobrel Software\\ZRNMonitor\\Setup";
constexpr uint32_t kProductName = 113;
constexpr uint32_t kSeparatorFlags = 0x0800;
constexpr uint32_t kDefaultItemFlags = 0x1000;

struct MenuItem {
    int32_t command;  // -1: a separator
    uint32_t text;
};
// The tray menu's items in order.
constexpr MenuItem kMenu[] = {{ID_START_CONFIGURATION, 128}, {-1, 0}, {ID_CANCEL_PREFETCH, 144},
                              {ID_CANCEL_SCHEDULED, 145},    {-1, 0}, {ID_SHUT_DOWN, 129}};

}  // namespace

UINT CMonitorMenuLink::ReadPort() {
    std::optional<RegValue> value = registry::GetValue(Hive::CurrentUser, kMonitorSetup, "AppPort");
    // Read without writing a default back: the monitor program deletes the value when it has no port.
    if (!value || value->type != RegType::Dword || value->data.size() != 4) return kDefaultPort;
    // The bytes are joined lowest first, whatever the host's byte order: C8 02 00 00 gives 0xC8 +
    // (0x02 << 8) = 712. The cast to unsigned char keeps C8 from being sign-extended into the
    // upper bits.
    uint32_t port = 0;
    for (size_t i = 0; i < 4; ++i)
        port |= static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
    return static_cast<UINT>(port);
}

CMonitorMenuLink::CMonitorMenuLink(Engine engine, std::string menuUsers)
    : m_engine(std::move(engine)), m_menuUsers(std::move(menuUsers)), m_port(ReadPort()) {
    Open();
}

void CMonitorMenuLink::Open() {
    if (!Socket(SOCK_STREAM, FD_ALL_EVENTS)) {
        m_closed = true;
        return;
    }
    // The connect may succeed here, fail here or stay pending; only WSAEWOULDBLOCK leaves
    // OnConnect to a later socket event.
    if (CDalvantoSocket::Connect("127.0.0.1", m_port)) {
        OnConnect(0);
    } else if (int error = WSAGetLastError(); error != WSAEWOULDBLOCK) {
        OnConnect(error);
    }
}

bool CMonitorMenuLink::OwnerAllowed(uint32_t uid, const std::string& menuUsers) {
    if (uid == 0 || uid == geteuid()) return true;
    std::istringstream names(menuUsers);
    std::string name;
    while (names >> name) {
        // getpwnam gives null for an unknown name, which is then skipped. Its result lives in
        // storage the next call may overwrite, so the uid is compared at once.
        const passwd* account = getpwnam(name.c_str());
        if (account && account->pw_uid == uid) return true;
    }
    return false;
}

bool CMonitorMenuLink::FarEndAllowed() {
    // Below 1024 only root or a granted right could listen.
    if (m_port < kPrivilegedLimit) return true;
    // An owner that cannot be found out is refused, just like one that is not allowed.
    std::optional<uint32_t> owner = socketowner::PeerOwner(static_cast<int>(m_hSocket.load()));
    if (owner && OwnerAllowed(*owner, m_menuUsers)) return true;
    m_engine.report(
        owner ? Format("Closed the menu link on port %u: its listener belongs to uid %u, "
                       "not named in SpindrelMenuUsers.",
                       m_port, *owner)
              : Format("Closed the menu link on port %u: its listener's owner is unknown.", m_port));
    return false;
}

CMonitorMenuLink::~CMonitorMenuLink() {
    CloseLink();
}

void CMonitorMenuLink::OnConnect(int error) {
    // m_movedUp is set before Open, which may call OnConnect again directly, so the move happens
    // once: 712 is refused, 10712 is tried, and a second error closes the link.
    if (error != 0 && m_port < kPrivilegedLimit && !m_movedUp) {
        // A monitor program without the right to low ports listens 10000 higher.
        m_movedUp = true;
        Close();
        m_port += kUnprivilegedShift;
        Open();
        return;
    }
    if (error != 0 || !FarEndAllowed()) {
        CloseLink();
        return;
    }
    Send(CMenuLinkProtocol::Greeting(LoadString(kProductName)));
    m_connected = true;
}

void CMonitorMenuLink::OnClose(int) {
    CloseLink();
}

void CMonitorMenuLink::OnReceiveData(char* data, int length) {
    if (m_closed) return;
    if (!m_protocol.Feed(std::string_view(data, static_cast<size_t>(length)),
                         [this](const MenuLinkRequest& request) { return Handle(request); }))
        CloseLink();
}

bool CMonitorMenuLink::Handle(const MenuLinkRequest& request) {
    switch (request.code) {
        case CMenuLinkProtocol::kGreeting:
            Send(CMenuLinkProtocol::Greeting(LoadString(kProductName)));
            break;
        case CMenuLinkProtocol::kItems:
            SendItems();
            break;
        case CMenuLinkProtocol::kRunCommand:
            if (request.hasNumber) m_engine.runCommand(static_cast<UINT>(request.number + 1334));
            break;
        default:
            break;
    }
    // A failed Send has closed the link by now, and false tells Feed so.
    return !m_closed;
}

// The end mark is sent even when no items are, so the far end still gets a finished, empty list.
// If a Send fails midway, the remaining ones return at once because m_closed is set.
void CMonitorMenuLink::SendItems() {
    // Nothing to offer while the splash is still up.
    if (m_engine.menuReady()) {
        for (const MenuItem& item : kMenu) {
            bool separator = item.command < 0;
            uint32_t flags = separator ? kSeparatorFlags
                                       : (item.command == ID_START_CONFIGURATION ? kDefaultItemFlags : 0);
            Send(CMenuLinkProtocol::Item(item.command, flags, separator ? "" : LoadString(item.text)));
        }
    }
    Send(CMenuLinkProtocol::EndOfItems());
}

void CMonitorMenuLink::Send(const std::string& frame) {
    if (m_closed) return;
    int sentNow = 0;
    bool gone = false;
    if (SendData(&sentNow, &gone, frame.data(), static_cast<int>(frame.size())) < 0 || gone) CloseLink();
}

void CMonitorMenuLink::CloseLink() {
    if (m_closed && !m_connected) return;
    m_closed = true;
    m_connected = false;
    if (IsSocketAlive(this)) Close();
}
