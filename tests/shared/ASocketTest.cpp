/*
 * Runs CASocket over real loopback connections and checks which notices reach the object, in what
 * order and how often. CRecordingSocket keeps its callbacks as a list of Notice values; the other
 * end is a socat process or a bare descriptor that the test drives by hand. Callbacks run while
 * the test pumps its thread's messages, so a typical test waits with PumpUntil for the expected
 * notice and then pumps a little longer with PumpFor to catch a surplus one. The last test leaves
 * the pumping to a thread with its own loop.
 */
#include "shared/socketcore/ASocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/Thread.h"
#include "platform/Window.h"
#include "tests/shared/SocketPeers.h"

namespace {

struct Notice {
    int event;
    int error;
    bool operator==(const Notice&) const = default;
};

// Lets gtest print a failed comparison of notice lists as readable pairs instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Notice& notice) {
    return out << "{" << notice.event << "," << notice.error << "}";
}

// Records every notice; reads on FD_READ unless told not to.
class CRecordingSocket : public CASocket {
  public:
    void OnReceive(int error) override {
        notices.push_back({FD_READ, error});
        // With reading switched off the data stays in the kernel, and the test chooses the moment
        // to take it.
        if (readOnNotice) Drain();
    }
    void OnSend(int error) override {
        notices.push_back({FD_WRITE, error});
        // The text goes out on the first write notice only. It is cleared afterwards, so a later
        // FD_WRITE neither sends it again nor shuts down twice; with an empty text nothing is shut
        // down.
        if (!toSend.empty()) {
            Send(toSend.data(), static_cast<int>(toSend.size()));
            toSend.clear();
            if (shutDownAfterSend) ShutDown(SHUT_WR);
        }
    }
    void OnAccept(int error) override { notices.push_back({FD_ACCEPT, error}); }
    void OnConnect(int error) override { notices.push_back({FD_CONNECT, error}); }
    void OnClose(int error) override { notices.push_back({FD_CLOSE, error}); }

    void Drain() {
        char buffer[4096];
        int n;
        // Ends on an error, such as would-block, and also on 0. Zero is the end of a stream but
        // also an empty datagram, so on a datagram socket more may be waiting when the loop stops.
        while ((n = Receive(buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(n));
    }
    // Counts by event alone; tests that care about the error code compare the notices themselves.
    size_t Count(int event) const {
        return std::count_if(notices.begin(), notices.end(),
                             [&](const Notice& n) { return n.event == event; });
    }

    std::vector<Notice> notices;
    std::string received;
    bool readOnNotice = true;
    std::string toSend;
    // Only the sending half is closed, so an echoing peer sees the end of input while its answer
    // can still be received.
    bool shutDownAfterSend = true;
};

// The socket does not block, so would-block means the connection is under way and counts as
// success. Its real outcome arrives later as FD_CONNECT, which is why a refused connection also
// gives true here.
bool ConnectTo(CASocket& socket, int port) {
    return socket.Create() && (socket.Connect("127.0.0.1", port) || WSAGetLastError() == WSAEWOULDBLOCK);
}

// A plain listener on a free loopback port, for peers the test drives by hand; -1 on failure.
int RawListen(int& port) {
    // A failed socket call needs no test of its own: bind then fails on descriptor -1 and the
    // common failure path is taken.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address still has port 0, so the kernel picks a free one at bind, and getsockname is the
    // only way to learn it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

constexpr Notice kConnected{FD_CONNECT, 0};
constexpr Notice kWritable{FD_WRITE, 0};
constexpr Notice kReadable{FD_READ, 0};
constexpr Notice kClosed{FD_CLOSE, 0};

}  // namespace

// In the echo case the first write notice sends "ping" and ends the sending side; socat returns
// the four bytes and closes, which gives one read notice and then the close.
TEST(ASocketTest, NoticeSequencesAgainstRealPeers) {
    struct Case {
        const char* name;
        const char* peer;  // socat address; null: nothing listens
        const char* send;  // sent on the first FD_WRITE, then writing is shut down
        bool read;         // read on FD_READ
        std::vector<Notice> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"echo", "PIPE", "ping", true, {kConnected, kWritable, kReadable, kClosed}},
        {"peer writes and closes", "SYSTEM:printf ping", "", true, {kConnected, kWritable, kReadable, kClosed}},
        // The close waits until the data is read, and then comes once.
        {"unread data holds the close back", "SYSTEM:printf ping", "", false, {kConnected, kWritable, kReadable}},
        {"refused", nullptr, "", true, {{FD_CONNECT, WSAECONNREFUSED}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSocatPeer> peer;
        if (c.peer) {
            peer = std::make_unique<CSocatPeer>(c.peer);
            ASSERT_TRUE(peer->Listening());
        }
        CRecordingSocket socket;
        socket.readOnNotice = c.read;
        socket.toSend = c.send;
        socket.shutDownAfterSend = *c.send != 0;
        // Without a peer the port is a free one, so the connection is refused and FD_CONNECT with
        // its error must stay the only notice.
        ASSERT_TRUE(ConnectTo(socket, peer ? peer->Port() : FreePort()));
        // Waiting for the count alone would miss extra notices, hence the further pumping before
        // the whole list is compared.
        EXPECT_TRUE(PumpUntil([&] { return socket.notices.size() >= c.expected.size(); }));
        PumpFor(300);  // and nothing more
        EXPECT_EQ(socket.notices, c.expected);
        if (!c.read) {
            EXPECT_EQ(socket.received, "");
            // The peer has long closed by now; emptying the socket is what releases the held
            // close.
            socket.Drain();
            EXPECT_TRUE(PumpUntil([&] { return socket.Count(FD_CLOSE) > 0; }));
            PumpFor(100);
            EXPECT_EQ(socket.notices.back(), kClosed);
            EXPECT_EQ(socket.Count(FD_CLOSE), 1u);
        }
        EXPECT_EQ(socket.received, c.peer ? "ping" : "");
    }
}

TEST(ASocketTest, PeerResetClosesWithItsError) {
    // A peer that closes with unread data resets the connection.
    int port = 0;
    int listener = RawListen(port);
    ASSERT_GE(listener, 0);

    CRecordingSocket client;
    client.toSend = "unread";
    client.shutDownAfterSend = false;
    ASSERT_TRUE(ConnectTo(client, port));
    // The kernel completes the connection in the listener's queue by itself, so this blocking
    // accept returns although the client has not been pumped yet.
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 1; }));
    // The bytes have to be in the peer's buffer before it closes. Closing earlier would send an
    // ordinary end first, not a reset straight away.
    pollfd readable{peer, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 2000), 1);
    close(peer);
    EXPECT_TRUE(PumpUntil([&] { return client.Count(FD_CLOSE) == 1; }));
    PumpFor(150);
    EXPECT_EQ(client.notices, (std::vector<Notice>{kConnected, kWritable, {FD_CLOSE, WSAECONNRESET}}));
    close(listener);
}

TEST(ASocketTest, ReadNoticeWaitsForTheNextRead) {
    // "b" follows 200 ms after "a", and the long sleep keeps the connection open so that no close
    // mixes with the read notices.
    CSocatPeer peer("SYSTEM:printf a; sleep 0.2; printf b; sleep 5");
    CRecordingSocket socket;
    socket.readOnNotice = false;
    ASSERT_TRUE(ConnectTo(socket, peer.Port()));
    ASSERT_TRUE(PumpUntil([&] { return socket.Count(FD_READ) == 1; }));
    PumpFor(400);  // "b" arrived meanwhile
    EXPECT_EQ(socket.Count(FD_READ), 1u);

    char c;
    struct Step {
        int flags;
        size_t reads;  // FD_READ notices seen afterwards
    };
    // A read that leaves data, a peek (which counts as a read), the read that empties the socket.
    const Step steps[] = {{0, 2}, {MSG_PEEK, 3}, {0, 3}, {0, 3}};
    for (const Step& step : steps) {
        socket.Receive(&c, 1, step.flags);
        // The result is not checked: for steps that expect no new notice it is true at once, and
        // the pumping and comparison below decide.
        PumpUntil([&] { return socket.Count(FD_READ) == step.reads; }, 1000);
        PumpFor(150);
        EXPECT_EQ(socket.Count(FD_READ), step.reads) << step.flags;
    }
    EXPECT_EQ(socket.Count(FD_CLOSE), 0u);
}

TEST(ASocketTest, ReadNoticeThatFindsNothingLeavesTheCloseToCome) {
    // The kernel counts a peer's FIN as readable for a moment before it shows the hang-up; the read
    // notice then finds nothing. Taking the byte behind the core's back sets up the same moment.
    int port = 0;
    int listener = RawListen(port);
    ASSERT_GE(listener, 0);

    CRecordingSocket client;
    ASSERT_TRUE(ConnectTo(client, port));
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 1; }));
    ASSERT_EQ(send(peer, "x", 1, 0), 1);
    MSG msg;
    DWORD start = GetTickCount();
    // Waits until the read notice is queued but leaves it there, so that the byte can be taken
    // before the notice is handled.
    while (!PeekMessage(&msg, 0, WM_SOCKET_NOTIFY, WM_SOCKET_NOTIFY, PM_NOREMOVE) && TicksSince(start) < 5000)
        MsgWaitForEvents(nullptr, 0, 100);
    char c;
    // Reads from the handle directly instead of through Receive, so the socket core does not learn
    // that the data is gone.
    ASSERT_EQ(recv(client.m_hSocket, &c, 1, 0), 1);
    PumpFor(100);
    // The read notice may still be handed on (the kernel did report data); its read finds nothing.
    EXPECT_LE(client.Count(FD_READ), 1u);

    // Only now is there an end to report. If the fruitless read notice had left the socket waiting
    // for a read, this close would never be heard.
    shutdown(peer, SHUT_WR);
    EXPECT_TRUE(PumpUntil([&] { return client.Count(FD_CLOSE) == 1; }));
    EXPECT_EQ(client.notices.back(), kClosed);
    PumpFor(100);
    EXPECT_EQ(client.Count(FD_CLOSE), 1u);
    close(peer);
    close(listener);
}

TEST(ASocketTest, StreamThatReadsToTheEndStillHearsTheCloseOnce) {
    // Its read notices come unchecked and may find only the end; the close must come once all the
    // same, after the data, also while the socket does not read.
    class CReaderToTheEnd : public CRecordingSocket {
      public:
        // Chosen in the constructor, so it is in force before the socket has a handle.
        CReaderToTheEnd() { FindEndByReading(); }
    };
    struct Case {
        const char* name;
        const char* data;  // sent by the peer before it closes
        bool read;
    };
    // Data or none, read or not: in the last case no read of the test's own ever happens, and the
    // close must still come.
    const Case cases[] = {
        {"data and end, read", "ping", true},
        {"data and end, not read", "ping", false},
        {"end alone, read", "", true},
        {"end alone, not read", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int port = 0;
        int listener = RawListen(port);
        ASSERT_GE(listener, 0);
        CReaderToTheEnd client;
        client.readOnNotice = c.read;
        ASSERT_TRUE(ConnectTo(client, port));
        int peer = accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 1; }));
        size_t length = strlen(c.data);
        // With an empty text this sends nothing and returns 0, so the same line serves the cases
        // with the end alone.
        ASSERT_EQ(send(peer, c.data, length, 0), static_cast<ssize_t>(length));
        // The client has sent nothing, so no unread data lies here and the close is an ordinary
        // end, not a reset.
        close(peer);
        if (length > 0 && !c.read) {
            // Unread data holds the close back until it is read.
            ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) == 1; }));
            PumpFor(200);
            EXPECT_EQ(client.Count(FD_CLOSE), 0u);
            client.Drain();
        }
        EXPECT_TRUE(PumpUntil([&] { return client.Count(FD_CLOSE) == 1; }));
        PumpFor(150);
        EXPECT_EQ(client.notices.back(), kClosed);
        EXPECT_EQ(client.Count(FD_CLOSE), 1u);
        EXPECT_EQ(client.received, c.data);
        close(listener);
    }
}

TEST(ASocketTest, WriteNoticeOnlyAfterWouldBlock) {
    CRecordingSocket listener;
    std::unique_ptr<CRecordingSocket> server;
    // Port 0 lets the system choose; GetSockName below asks for the number. The full event mask
    // matters as well, because the accepted socket takes it over.
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen());
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));

    CRecordingSocket client;
    ASSERT_TRUE(ConnectTo(client, static_cast<int>(port)));
    ASSERT_TRUE(PumpUntil([&] { return listener.Count(FD_ACCEPT) == 1 && client.Count(FD_WRITE) == 1; }));
    server = std::make_unique<CRecordingSocket>();
    // A peer that does not read lets the buffers on both sides fill up, which is what makes Send
    // fail below.
    server->readOnNotice = false;
    ASSERT_TRUE(listener.Accept(*server));

    std::string chunk(65536, 'x');
    int sent = 0;
    while (client.Send(chunk.data(), static_cast<int>(chunk.size())) > 0)
        sent += static_cast<int>(chunk.size());
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    PumpFor(200);
    EXPECT_EQ(client.Count(FD_WRITE), 1u);  // a successful send does not bring another

    // The draining sits in the condition so that it is repeated on each check. Room appears only
    // as the server reads, and the blocked send then earns exactly one new write notice.
    EXPECT_TRUE(PumpUntil([&] {
        server->Drain();
        return client.Count(FD_WRITE) == 2;
    }));
    PumpFor(150);
    EXPECT_EQ(client.Count(FD_WRITE), 2u);
    EXPECT_EQ(server->Count(FD_WRITE), 1u);  // the accepted socket got the listener's events
}

TEST(ASocketTest, AcceptNoticeRearmedByAccept) {
    CRecordingSocket listener;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen());
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));
    // Both connections wait in the queue before the first pump, so one notice has to stand for two
    // clients until Accept is called.
    int first = test::ConnectLoopback(static_cast<int>(port));
    int second = test::ConnectLoopback(static_cast<int>(port));

    ASSERT_TRUE(PumpUntil([&] { return listener.Count(FD_ACCEPT) == 1; }));
    PumpFor(150);
    EXPECT_EQ(listener.Count(FD_ACCEPT), 1u);
    CRecordingSocket a, b;
    ASSERT_TRUE(listener.Accept(a));
    // Accept took one client while another was waiting, so the notice comes again. The second
    // Accept empties the queue and therefore brings none.
    EXPECT_TRUE(PumpUntil([&] { return listener.Count(FD_ACCEPT) == 2; }));
    ASSERT_TRUE(listener.Accept(b));
    PumpFor(150);
    EXPECT_EQ(listener.Count(FD_ACCEPT), 2u);
    EXPECT_FALSE(listener.Accept(a));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    close(first);
    close(second);
}

TEST(ASocketTest, ReusedDescriptorNeverSeesTheOldNotices) {
    CSocatPeer echo("PIPE");
    auto old = std::make_unique<CRecordingSocket>();
    old->readOnNotice = false;
    ASSERT_TRUE(ConnectTo(*old, echo.Port()));
    ASSERT_TRUE(PumpUntil([&] { return old->Count(FD_WRITE) == 1; }));
    // Sent only now: an echo during the pump above would be handled there, not left queued.
    ASSERT_EQ(old->Send("x", 1), 1);

    // Let the echo's read notice reach the queue without handling it.
    HWND sink = CASocket::GetNotificationWindow();
    WPARAM oldKey = old->GetNoticeKey();
    // The echo comes when socat is scheduled: wait for the bytes first, then for the notice.
    pollfd echoed{static_cast<int>(old->m_hSocket), POLLIN, 0};
    ASSERT_EQ(poll(&echoed, 1, 5000), 1);
    MSG msg{};
    bool queued = false;
    for (int i = 0; i < 1000 && !queued; ++i) {
        // Peeks without removing, since the message has to be still in the queue when its socket
        // is destroyed. The key is compared because only a notice of this socket will do.
        queued =
            PeekMessage(&msg, sink, WM_SOCKET_NOTIFY, WM_SOCKET_NOTIFY, PM_NOREMOVE) && msg.wParam == oldKey;
        if (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(queued);
    SOCKET number = old->m_hSocket;
    old.reset();

    CRecordingSocket fresh;
    ASSERT_TRUE(fresh.Create());
    // A new descriptor gets the lowest free number, normally the one just closed. Without that
    // reuse the rest would prove nothing, so it is asserted.
    ASSERT_EQ(fresh.m_hSocket, number);
    // The two keys name the same descriptor and still differ, so an old notice can be told from
    // one for the new socket.
    EXPECT_NE(fresh.GetNoticeKey(), oldKey);
    EXPECT_EQ(SocketOfNotice(fresh.GetNoticeKey()), SocketOfNotice(oldKey));
    // The old FD_READ is dispatched now and must reach nobody.
    PumpFor(300);
    EXPECT_TRUE(fresh.notices.empty());
    EXPECT_FALSE(CASocket::IsKnownNotice(oldKey));
}

TEST(ASocketTest, LivenessIsNotFooledByANewObjectAtTheSameAddress) {
    // Raw storage puts two objects at the same address one after the other for certain, which the
    // heap would not promise. The destructors have to be called by hand.
    alignas(CRecordingSocket) unsigned char storage[sizeof(CRecordingSocket)];
    auto* first = new (storage) CRecordingSocket;
    uint64_t firstSerial = first->GetSerial();
    CSocketRef<CRecordingSocket> ref(first);
    EXPECT_TRUE(CASocket::IsSocketAlive(first, firstSerial));
    EXPECT_EQ(ref.Get(), first);
    first->~CRecordingSocket();
    EXPECT_FALSE(CASocket::IsSocketAlive(first));

    auto* second = new (storage) CRecordingSocket;
    EXPECT_TRUE(CASocket::IsSocketAlive(first));  // the address alone cannot tell
    // The serial is what separates the two objects. The reference turns null for the same reason,
    // although a live socket sits at the address it was made from.
    EXPECT_FALSE(CASocket::IsSocketAlive(first, firstSerial));
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_TRUE(CASocket::IsSocketAlive(second, second->GetSerial()));
    second->~CRecordingSocket();
}

TEST(ASocketTest, EmptyDatagramDoesNotDeafenTheSocket) {
    CRecordingSocket receiver;
    ASSERT_TRUE(receiver.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(receiver.GetSockName(address, port));
    CRecordingSocket sender;
    ASSERT_TRUE(sender.Create(0, SOCK_DGRAM, 0));
    EXPECT_EQ(sender.SendTo("", 0, port, "127.0.0.1"), 0);
    // The empty datagram is handled on its own first. Its Receive returns 0, which on a stream
    // would be the end; here the socket must go on to report "data".
    PumpFor(100);
    EXPECT_EQ(sender.SendTo("data", 4, port, "127.0.0.1"), 4);
    EXPECT_TRUE(PumpUntil([&] { return receiver.received == "data"; }, 2000));
}

TEST(ASocketTest, NotificationWindowLivesWhileTheThreadHasSockets) {
    // The window belongs to a thread, so a new thread gives a known start with no window, whatever
    // sockets the test's main thread has had.
    std::thread([] {
        EXPECT_EQ(CASocket::GetNotificationWindow(), 0u);
        auto first = std::make_unique<CRecordingSocket>();
        ASSERT_TRUE(first->Create());
        HWND window = CASocket::GetNotificationWindow();
        EXPECT_NE(window, 0u);
        EXPECT_EQ(CASocket::LookupSocketHandle(first->m_hSocket), first.get());
        first.reset();
        EXPECT_EQ(CASocket::GetNotificationWindow(), 0u);
        EXPECT_FALSE(IsWindow(window));
        CRecordingSocket second;
        ASSERT_TRUE(second.Create());
        EXPECT_NE(CASocket::GetNotificationWindow(), 0u);
        // The first window went with the last socket, and its handle must not come back, or
        // messages meant for the old window could reach the new one.
        EXPECT_NE(CASocket::GetNotificationWindow(), window);
    }).join();
}

TEST(ASocketTest, AttachTellsEachKindOfHandle) {
    // Blocking handles made elsewhere: the socket core makes them non-blocking and reports what
    // each kind can do; a connected one knows its peer until it is closed.
    int port = 0;
    int listener = RawListen(port);
    ASSERT_GE(listener, 0);
    int outside = test::ConnectLoopback(port);
    int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    sockaddr_in outsideName{};
    socklen_t length = sizeof outsideName;
    // The local port of the outside end is the port the accepted end must name as its peer.
    ASSERT_EQ(getsockname(outside, reinterpret_cast<sockaddr*>(&outsideName), &length), 0);

    CRecordingSocket connected;
    ASSERT_TRUE(connected.Attach(accepted));
    EXPECT_NE(fcntl(accepted, F_GETFL) & O_NONBLOCK, 0);
    std::string address;
    UINT peerPort = 0;
    ASSERT_TRUE(connected.GetPeerName(address, peerPort));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(peerPort, ntohs(outsideName.sin_port));
    ASSERT_EQ(write(outside, "ping", 4), 4);
    EXPECT_TRUE(PumpUntil([&] { return connected.received == "ping"; }));

    CRecordingSocket listening;
    // The first connection has already been accepted, so the one made next is the only reason for
    // an accept notice.
    ASSERT_TRUE(listening.Attach(listener));
    int second = test::ConnectLoopback(port);
    EXPECT_TRUE(PumpUntil([&] { return listening.Count(FD_ACCEPT) == 1; }));

    CRecordingSocket datagram;
    ASSERT_TRUE(datagram.Attach(socket(AF_INET, SOCK_DGRAM, 0)));
    CRecordingSocket unconnected;
    // Linux polls a stream socket that was never connected as hung up; that must not come through
    // as a close.
    ASSERT_TRUE(unconnected.Attach(socket(AF_INET, SOCK_STREAM, 0)));
    EXPECT_FALSE(unconnected.GetPeerName(address, peerPort));
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    PumpFor(100);
    EXPECT_EQ(connected.Count(FD_CLOSE), 0u);
    EXPECT_EQ(listening.notices, (std::vector<Notice>{{FD_ACCEPT, 0}}));
    EXPECT_EQ(datagram.Count(FD_READ) + datagram.Count(FD_ACCEPT), 0u);
    EXPECT_EQ(unconnected.notices, std::vector<Notice>{});

    connected.Close();
    EXPECT_FALSE(connected.GetPeerName(address, peerPort));
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
    // Only the two outside ends are closed by hand; the attached descriptors belong to their
    // socket objects.
    close(outside);
    close(second);
}

TEST(ASocketTest, AddressesAndFailures) {
    CRecordingSocket socket;
    EXPECT_FALSE(socket.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "not an address"));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // The failed Create leaves no handle behind, so the same object can be created again on the
    // next line.
    EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
    ASSERT_TRUE(socket.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    // Names under .invalid are reserved and never resolve. The failed Connect leaves the socket
    // bound, as the address and port below show.
    EXPECT_FALSE(socket.Connect("no-such-host.invalid", 80));
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    std::string address;
    UINT port = 0;
    EXPECT_FALSE(socket.GetPeerName(address, port));
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    ASSERT_TRUE(socket.GetSockName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_NE(port, 0u);
}

TEST(ASocketTest, NoDescriptorBeyondTheSocketItself) {
    auto openDescriptors = [] {
        // The directory iterator's own descriptor is counted too, but in each count alike, so it
        // drops out of the difference.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    CRecordingSocket first;  // the thread's loop and window exist from here on
    ASSERT_TRUE(first.Create());
    auto before = openDescriptors();
    std::vector<std::unique_ptr<CRecordingSocket>> sockets;
    for (int i = 0; i < 100; ++i) {
        sockets.push_back(std::make_unique<CRecordingSocket>());
        ASSERT_TRUE(sockets.back()->Create());
    }
    // One descriptor for each socket and no more; a helper descriptor per socket would show as
    // 200.
    EXPECT_EQ(openDescriptors() - before, 100);
    sockets.clear();
    EXPECT_EQ(openDescriptors(), before);
}

// Sockets of a thread that runs its own loop, where notices may be handled as soon as the kernel
// reports them: the rules hold there as in any other loop.
TEST(ASocketTest, NoticeRulesHoldInAThreadsOwnLoop) {
    // The socket thread writes the lines while the test polls for them, hence the lock around
    // both.
    struct Log {
        std::mutex lock;
        std::vector<std::string> lines;
        void Add(std::string line) {
            std::lock_guard guard(lock);
            lines.push_back(std::move(line));
        }
        bool Has(const std::string& line) {
            std::lock_guard guard(lock);
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        }
    };
    class CLoggingSocket : public CASocket {
      public:
        explicit CLoggingSocket(Log& log) : m_log(log) {}
        void OnReceive(int) override {
            char buffer[64];
            // One read for each notice, without a loop. A notice that finds nothing would leave a
            // bare "read " line and fail the final comparison.
            int n = Receive(buffer, sizeof buffer);
            m_log.Add("read " + std::string(buffer, n > 0 ? n : 0));
        }
        void OnSend(int) override { m_log.Add("write"); }
        void OnClose(int) override { m_log.Add("close"); }

      private:
        Log& m_log;
    };
    class CSocketsThread : public CWinThread {
      public:
        // The thread object lives on the test's stack, so it must not delete itself when the
        // thread ends.
        CSocketsThread(Log& log, int handle) : m_log(log), m_handle(handle) { m_bAutoDelete = FALSE; }
        // Runs on the new thread, so the socket is created and attached there and its notices go
        // to that thread's loop.
        BOOL InitInstance() override {
            socket = std::make_unique<CLoggingSocket>(m_log);
            return socket->Attach(m_handle);
        }
        int ExitInstance() override {
            // The socket is destroyed on the thread that made it, while that thread still runs.
            socket.reset();
            return CWinThread::ExitInstance();
        }
        std::unique_ptr<CLoggingSocket> socket;

      private:
        Log& m_log;
        int m_handle;
    };

    int port = 0;
    int listener = RawListen(port);
    ASSERT_GE(listener, 0);
    int peer = test::ConnectLoopback(port);
    int accepted = accept(listener, nullptr, nullptr);
    close(listener);
    Log log;
    CSocketsThread thread(log, accepted);
    ASSERT_TRUE(thread.CreateThread());
    // Gives up after 500 rounds of 10 ms, about 5 s.
    auto waitFor = [&](const std::string& line) {
        for (int i = 0; i < 500 && !log.Has(line); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return log.Has(line);
    };
    ASSERT_TRUE(waitFor("write"));
    ASSERT_EQ(write(peer, "1", 1), 1);
    // Waiting here keeps the two bytes apart; sent back to back, a single read could return "12".
    ASSERT_TRUE(waitFor("read 1"));
    // The last bytes and the end together: the bytes are read first, then the close comes.
    ASSERT_EQ(write(peer, "2", 1), 1);
    shutdown(peer, SHUT_WR);
    EXPECT_TRUE(waitFor("close"));
    // The event is taken before the thread is told to quit, so that its end can be waited for
    // afterwards.
    auto ended = thread.GetExitEvent();
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ended->Lock();
    // The thread has ended, so the lines can be read without the lock. The exact list also rules
    // out a second close or an empty read.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"write", "read 1", "read 2", "close"}));
    close(peer);
}
