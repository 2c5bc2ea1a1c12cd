/*
 * Runs engine sockets against each other and against socat peers over loopback. Most socket events
 * reach the test's own thread as posted notices, so data moves, queues drain and closes are seen
 * while PumpUntil or PumpFor runs. A typical test sends with SendData or Send, looks at the queue
 * before pumping, then pumps until the peer's record of received bytes is complete. Pair gives
 * both ends on one thread, SendToSlowReader sends to a throttled external program, and CEchoThread
 * puts a listener and its accepted sockets on a second thread.
 */
#include "shared/socketcore/DalvantoSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Thread.h"
#include "shared/socketcore/SocketHooks.h"
#include "tests/shared/SocketPeers.h"

namespace {

// An engine socket as the services write them: flushes on FD_WRITE, hands received blocks to a
// callback and records the passes and the close.
class CTestSocket : public CDalvantoSocket {
  public:
    // Blocks that SendData had to queue leave from here, once the owning thread's pump delivers
    // the write notice.
    void OnSend(int error) override { FlushSendQueue(); }
    void OnReceiveData(char* data, int length) override {
        // Reads one byte past the block, so the receive buffer must have room for a NUL after the
        // data.
        EXPECT_EQ(data[length], '\0');
        blocks.push_back(length);
        // The count goes up in OnReceiveDone, after the blocks of a pass, so blocks with equal
        // numbers came in the same pass.
        passBlocks.push_back(passes);
        received.append(data, static_cast<size_t>(length));
        // Runs after the bytes are appended, so a callback can judge by received.size() whether
        // its message is complete.
        if (onData) onData(*this, data, length);
    }
    void OnReceiveDone() override { ++passes; }
    void OnClose(int error) override {
        closeError = error;
        closed = true;
        CDalvantoSocket::OnClose(error);
    }
    // With reading off, the bytes stay in the system's buffer: FIONREAD can still count them, and
    // a large sender ends up with a queue.
    BOOL WantsMoreData() override { return reading; }

    // Returns SendData's result, which is the full length even when part or all of the data was
    // only queued. Tests that need the split or the gone flag call SendData themselves.
    int Send(const std::string& data) {
        int sentNow;
        bool gone;
        return SendData(&sentNow, &gone, data.data(), static_cast<int>(data.size()));
    }

    std::string received;
    std::vector<int> blocks;
    std::vector<int> passBlocks;  // the pass each block came in
    int passes = 0;
    bool closed = false;
    // Starts at -1 so that a clean close, reported as 0, differs from no close at all.
    int closeError = -1;
    bool reading = true;
    std::function<void(CTestSocket&, char*, int)> onData;
};

// Accepts into sockets made by `make` on the listener's thread.
class CTestListener : public CASocket {
  public:
    explicit CTestListener(std::function<CASocket*()> make) : m_make(std::move(make)) {}
    // Accepted sockets get the listener's events, as on Windows.
    bool Open() { return Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1") && Listen(); }
    // Open binds to port 0, which lets the system pick a free port; this asks which one it chose.
    int Port() {
        std::string address;
        UINT port = 0;
        GetSockName(address, port);
        return static_cast<int>(port);
    }
    // The new socket must exist before Accept can attach the connection to it. On success nothing
    // here keeps the pointer, so it belongs to whoever supplied the maker or to the socket itself.
    void OnAccept(int error) override {
        CASocket* socket = m_make();
        if (!Accept(*socket)) delete socket;
    }

  private:
    std::function<CASocket*()> m_make;
};

// A connect that doesn't block usually fails with WSAEWOULDBLOCK while the handshake goes on, so
// that counts as success. True therefore doesn't mean connected yet: the caller still has to pump.
bool ConnectTo(CASocket& socket, int port) {
    return socket.Create() && (socket.Connect("127.0.0.1", port) || WSAGetLastError() == WSAEWOULDBLOCK);
}

// A connected client and its accepted server side, both on the calling thread.
struct Pair {
    // Waits for the accept and for the client's first drained event. Consuming that event here
    // matters: a later TryConsume then reports only a drain that happened after the test's own
    // sends.
    Pair() : listener([this] { return server = new CTestSocket; }) {
        EXPECT_TRUE(listener.Open());
        client = std::make_unique<CTestSocket>();
        EXPECT_TRUE(ConnectTo(*client, listener.Port()));
        EXPECT_TRUE(PumpUntil([&] { return server != nullptr && client->DrainedEvent().TryConsume(); }));
    }
    // The body runs before the members are destroyed, so the server side goes first, then the
    // client, then the listener.
    ~Pair() { delete server; }

    // Set by the listener's maker during the accept, so it is null until the constructor has
    // pumped. It is declared before the listener so that it is initialized first.
    CTestSocket* server = nullptr;
    CTestListener listener;
    std::unique_ptr<CTestSocket> client;
};

// A fixed seed gives the same bytes on every run, NULs and high bytes included, so a failure can
// be repeated.
std::string Pattern(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

// F_GETFD changes nothing and fails on a number that is not an open descriptor.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Hashes with the same sha256sum tool as the slow reader, so the two texts compare directly. The
// temporary stream closes at the end of its statement, so the file is complete before the command
// reads it. Only the 64 hex digits are taken, and the 65th byte stays NUL. If the command can't be
// started, the result is empty.
std::string Sha256Of(const std::string& data) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / ("sha-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << data;
    std::string command = "sha256sum < '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    char hash[65] = {};
    if (pipe) {
        fread(hash, 1, 64, pipe);
        pclose(pipe);
    }
    std::filesystem::remove(file);
    return hash;
}

}  // namespace

// Pair would already have consumed the first write notice, so this test connects by hand and sends
// before pumping. The three bytes are accepted (the result is 3) but sit in the queue as one block
// until the notice comes.
TEST(DalvantoSocketTest, FirstSendWaitsForTheWriteNotice) {
    CTestSocket* server = nullptr;
    CTestListener listener([&] { return server = new CTestSocket; });
    ASSERT_TRUE(listener.Open());
    CTestSocket client;
    ASSERT_TRUE(ConnectTo(client, listener.Port()));
    EXPECT_EQ(client.Send("abc"), 3);
    EXPECT_EQ(client.GetQueuedBufferCount(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return server && server->received == "abc"; }));
    EXPECT_EQ(client.GetQueuedBufferCount(), 0u);
    EXPECT_EQ(client.GetPeerAddress(), "127.0.0.1");
    EXPECT_EQ(client.GetLocalAddress(), "127.0.0.1");
    delete server;
}

TEST(DalvantoSocketTest, SendCutShortQueuesExactlyTheRest) {
    Pair pair;
    std::string data = Pattern(16 << 20, 1);  // more than the socket buffers take at once
    int sentNow = -1;
    bool gone = true;
    // The result covers all 16777216 bytes, while sentNow tells how many of them went out during
    // the call. The rest must be one queued block.
    EXPECT_EQ(pair.client->SendData(&sentNow, &gone, data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    EXPECT_FALSE(gone);
    EXPECT_GT(sentNow, 0);
    EXPECT_LT(sentNow, static_cast<int>(data.size()));
    EXPECT_EQ(pair.client->GetQueuedBufferCount(), 1u);
    // The event must stay unset while that remainder waits, since senders use it to learn that the
    // queue is empty.
    EXPECT_FALSE(pair.client->DrainedEvent().TryConsume());
    EXPECT_TRUE(PumpUntil([&] { return pair.server->received.size() == data.size(); }));
    EXPECT_TRUE(pair.server->received == data);
}

TEST(DalvantoSocketTest, ReceivePassesHandOnLargeBlocks) {
    Pair pair;
    std::string data = Pattern(100000, 2);
    EXPECT_EQ(pair.server->Send(data), 100000);
    EXPECT_TRUE(PumpUntil([&] { return pair.client->received.size() == data.size(); }));
    EXPECT_TRUE(pair.client->received == data);
    // Within a pass every block but the last is larger than 0x4fff.
    for (size_t i = 0; i + 1 < pair.client->blocks.size(); ++i) {
        // The last block of a pass may be of any size, so only neighbours within one pass are
        // checked. As 0x4FFF is 20479, a single pass over all 100000 bytes could hand on at most
        // five blocks: four of at least 20480 and a remainder.
        if (pair.client->passBlocks[i] == pair.client->passBlocks[i + 1]) {
            EXPECT_GT(pair.client->blocks[i], 0x4FFF);
        }
    }
}

TEST(DalvantoSocketTest, ReadNoticeDuringAPassIsPostedAgain) {
    Pair pair;
    // Keeps the pumped pass from reading, so the four bytes are still unread when the test starts
    // a pass by hand.
    pair.client->reading = false;
    pair.server->Send("data");
    ASSERT_TRUE(PumpUntil([&] {
        DWORD count = 0;
        return pair.client->IOCtl(FIONREAD, &count) && count == 4;
    }));
    // A notice handled inside the pass (through pumped messages) only marks the read as pending.
    pair.client->reading = true;
    // The nested call must not read or hand on data again; it may only leave a notice in the
    // queue. The received text below would show a repeated block.
    pair.client->onData = [](CTestSocket& socket, char*, int) { socket.CDalvantoSocket::OnReceive(0); };
    pair.client->CDalvantoSocket::OnReceive(0);
    EXPECT_EQ(pair.client->received, "data");
    MSG msg{};
    // Takes the posted notice straight from the message queue instead of dispatching it, so its
    // key and event can be checked.
    EXPECT_TRUE(
        PeekMessage(&msg, CASocket::GetNotificationWindow(), WM_SOCKET_NOTIFY, WM_SOCKET_NOTIFY, PM_REMOVE));
    EXPECT_EQ(msg.wParam, pair.client->GetNoticeKey());
    EXPECT_EQ(WSAGETSELECTEVENT(msg.lParam), FD_READ);
}

// Sends `data` in chunks to a reader slower than the sender, waiting (as a service's flow control
// does) for the queue to drain before each chunk when `paced`; returns what the reader hashed.
std::string SendToSlowReader(const std::string& data, bool paced, int* waited, bool closeAndDelete) {
    std::filesystem::path result =
        std::filesystem::temp_directory_path() / ("received-" + std::to_string(getpid()));
    // pv passes on 4 MiB a second, and the small receive buffer here, with the small send buffer
    // below, keeps the system from soaking up the data. The backlog then shows in the socket's own
    // queue.
    CSocatPeer sink("STDOUT", ",rcvbuf=65536", "pv -q -L 4m | sha256sum > '" + result.string() + "'");
    EXPECT_TRUE(sink.Listening());
    auto* client = new CTestSocket;
    // Turns false once the socket is deleted, which is how the closeAndDelete branch learns of it
    // without touching the pointer.
    CSocketRef<CTestSocket> ref(client);
    EXPECT_TRUE(client->Create());
    int small = 65536;
    client->SetSockOpt(SO_SNDBUF, &small, sizeof small);
    EXPECT_TRUE(client->Connect("127.0.0.1", sink.Port()) || client->GetLastError() == WSAEWOULDBLOCK);
    const size_t chunk = 64 << 10;
    for (size_t offset = 0; offset < data.size(); offset += chunk) {
        // Without pacing, the loop never pumps, so blocks that can't go out pile up behind each
        // other.
        if (paced && client->GetQueuedBufferCount() > 0) {
            ++*waited;
            EXPECT_TRUE(PumpUntil([&] { return client->GetQueuedBufferCount() == 0; }, 30000));
        }
        // Expects full chunks, so the data must be a multiple of 64 KiB: 10 MiB makes 160 chunks
        // and 4 MiB makes 64.
        EXPECT_EQ(client->Send(data.substr(offset, chunk)), static_cast<int>(chunk));
    }
    if (closeAndDelete) {
        // Returns at once; the queue goes out first, then the socket is deleted.
        client->CloseAndDelete();
        // Nothing has been pumped since the call, so the socket must still exist with its queue.
        EXPECT_TRUE(ref);
        EXPECT_TRUE(PumpUntil([&] { return !ref; }, 30000));
    } else {
        // The queue has to be empty before ShutDown, which gives up the handle at once, as the
        // next check shows.
        EXPECT_TRUE(PumpUntil([&] { return client->GetQueuedBufferCount() == 0; }, 30000));
        client->ShutDown();
        EXPECT_EQ(client->m_hSocket, INVALID_SOCKET);
        delete client;
    }
    // sha256sum writes its line only after its input has ended, so the result file can't be read
    // before the peer has exited.
    EXPECT_TRUE(sink.WaitExit(30000));
    std::ifstream in(result);
    std::string hash;
    in >> hash;
    std::filesystem::remove(result);
    return hash;
}

// Of the 160 chunks, more than ten must find a block still queued; otherwise the run would not
// have tested waiting at all.
TEST(DalvantoSocketTest, SlowReaderGetsEverythingWhileTheQueueWaits) {
    std::string data = Pattern(10 << 20, 3);
    int waited = 0;
    EXPECT_EQ(SendToSlowReader(data, true, &waited, false), Sha256Of(data));
    EXPECT_GT(waited, 10);  // the reader was slower than the sender
}

// Sends 64 chunks without pacing, so the close comes while data is still queued. Equal hashes show
// that none of it was lost or reordered.
TEST(DalvantoSocketTest, CloseAndDeleteLetsTheQueueGoFirst) {
    std::string data = Pattern(4 << 20, 5);
    int waited = 0;
    EXPECT_EQ(SendToSlowReader(data, false, &waited, true), Sha256Of(data));
}

TEST(DalvantoSocketTest, SendsNeverWaitForThePeer) {
    Pair pair;
    pair.server->reading = false;
    int small = 4096;
    pair.client->SetSockOpt(SO_SNDBUF, &small, sizeof small);
    std::string data = Pattern(8 << 20, 4);
    // The peer reads nothing: each send returns at once, queuing behind the one before.
    EXPECT_EQ(pair.client->Send(data), static_cast<int>(data.size()));
    // The short send may not overtake the rest of the large one. It becomes a second queued block
    // even though it is only four bytes.
    EXPECT_EQ(pair.client->Send("tail"), 4);
    EXPECT_EQ(pair.client->GetQueuedBufferCount(), 2u);
    EXPECT_TRUE(pair.server->received.empty());

    // While stopping, sends report the socket gone; Close drops the queue and the handle at once.
    SetSocketsStopping(true);
    int sentNow = -1;
    bool gone = false;
    // The byte still counts as taken, with a result of 1; only the gone flag tells the caller that
    // the socket is of no more use.
    EXPECT_EQ(pair.client->SendData(&sentNow, &gone, "x", 1), 1);
    EXPECT_TRUE(gone);
    // The flag is not tied to one socket, so it has to be reset before later tests send.
    SetSocketsStopping(false);
    // Close overwrites m_hSocket, so the number is saved to ask the system about it afterwards.
    int fd = pair.client->m_hSocket;
    pair.client->Close();
    EXPECT_EQ(pair.client->m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(pair.client->GetQueuedBufferCount(), 0u);
    EXPECT_FALSE(IsOpen(fd));
}

// Two threads send through one socket. Their lines may interleave in any way, but each line must
// arrive whole and each thread's numbers must rise without a gap.
TEST(DalvantoSocketTest, SendsFromAnotherThreadKeepTheirOrder) {
    Pair pair;
    const int count = 300;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            char line[16];
            snprintf(line, sizeof line, "W%04d\n", i);
            pair.client->Send(line);
        }
        done = true;
    });
    for (int i = 0; i < count; ++i) {
        char line[16];
        snprintf(line, sizeof line, "M%04d\n", i);
        pair.client->Send(line);
        // Handles waiting notices between sends, so queue flushes on this thread mix with the
        // worker's sends.
        PumpFor(0);
    }
    // Every line is six bytes with its newline, so 2 * 300 * 6 = 3600 bytes are due.
    EXPECT_TRUE(PumpUntil([&] { return done && pair.server->received.size() == 2u * count * 6; }));
    worker.join();
    std::istringstream lines(pair.server->received);
    std::string line;
    int next[2] = {0, 0};
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), 5u) << line;
        // Slot 0 counts the worker's lines and slot 1 this thread's; each holds the number
        // expected next.
        int& expected = next[line[0] == 'W' ? 0 : 1];
        EXPECT_EQ(std::stoi(line.substr(1)), expected) << line;
        ++expected;
    }
    EXPECT_EQ(next[0], count);
    EXPECT_EQ(next[1], count);
}

TEST(DalvantoSocketTest, AddressTextMatchesTheSystemsForEveryWidthOfPart) {
    // Every part width (1, 2 and 3 digits, zeros inside) at every place, and random addresses.
    std::vector<uint32_t> values = {0, 0xFFFFFFFF, 0x7F000001, 0x0A006409, 0x01140328, 0x64000A00};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i)
        values.push_back(random());
    for (uint32_t value : values) {
        in_addr address{htonl(value)};
        char expected[INET_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET, &address, expected, sizeof expected), nullptr);
        EXPECT_EQ(IPv4Text(address), expected) << value;
    }
}

// The resolver set here knows a single name. A refused localhost, which the system could normally
// resolve, shows that names go through the resolver alone.
TEST(DalvantoSocketTest, ConnectResolvesThroughTheEngine) {
    CSocatPeer peer("SYSTEM:printf hi");
    SetSocketResolver(
        [](const std::string& host) { return host == "peer.test" ? std::string("127.0.0.1") : ""; });
    CTestSocket unknown;
    ASSERT_TRUE(unknown.Create());
    EXPECT_FALSE(unknown.Connect("localhost", peer.Port()));
    EXPECT_EQ(unknown.GetLastError(), WSAHOST_NOT_FOUND);
    CTestSocket known;
    ASSERT_TRUE(known.Create());
    EXPECT_TRUE(known.Connect("peer.test", peer.Port()) || known.GetLastError() == WSAEWOULDBLOCK);
    // Cleared before pumping, so the name must have been resolved within Connect. It also keeps
    // the resolver from reaching other tests.
    SetSocketResolver(nullptr);
    // Data and close may arrive in separate notices, so the wait needs both.
    EXPECT_TRUE(PumpUntil([&] { return known.received == "hi" && known.closed; }));
    EXPECT_EQ(known.closeError, 0);
}

TEST(DalvantoSocketTest, SocketOfAnEndedThreadIsClosedWhenDeleted) {
    CTestSocket* socket = nullptr;
    std::thread([&] {
        socket = new CTestSocket;
        // A failed ASSERT leaves only this lambda, so the checks after the join look at the socket
        // again.
        ASSERT_TRUE(socket->Create());
    }).join();
    ASSERT_NE(socket, nullptr);
    int fd = socket->m_hSocket;
    ASSERT_TRUE(IsOpen(fd));
    delete socket;
    EXPECT_FALSE(IsOpen(fd));
}

namespace {

// Echoes every block back and closes when the peer has closed.
class CEchoSocket : public CTestSocket {
  public:
    // The block is copied with its length because it may contain NULs.
    explicit CEchoSocket(std::function<void()> closed) : m_closed(std::move(closed)) {
        onData = [](CTestSocket& self, char* data, int length) { self.Send(std::string(data, length)); };
    }
    // Only a close without error counts toward the total. CloseAndDelete comes last because the
    // object may be gone after it; these sockets have no other owner.
    void OnClose(int error) override {
        CTestSocket::OnClose(error);
        if (error == 0) m_closed();
        CloseAndDelete();
    }

  private:
    std::function<void()> m_closed;
};

class CEchoThread : public CWinThread {
  public:
    // The thread object lives on the test's stack, so it must not delete itself when the thread
    // ends.
    CEchoThread() { m_bAutoDelete = FALSE; }
    BOOL InitInstance() override {
        // Created here rather than in the constructor so that the listener and the sockets it
        // accepts belong to the server thread.
        listener = std::make_unique<CTestListener>([this] {
            return new CEchoSocket([this] {
                if (++closedCount == expected) allClosed.SetEvent();
            });
        });
        BOOL opened = listener->Open();
        port = listener->Port();
        // Set after the port is stored, and also when opening failed, so the test doesn't sit out
        // its timeout.
        ready.SetEvent();
        return opened;
    }
    int ExitInstance() override {
        // Destroys the listener on the thread that created it, before that thread ends.
        listener.reset();
        return CWinThread::ExitInstance();
    }

    std::unique_ptr<CTestListener> listener;
    // Must be set before CreateThread, since the server thread reads it without a lock.
    int expected = 0;
    int closedCount = 0;  // the server thread's
    std::atomic<int> port{0};
    CEvent ready{FALSE, TRUE};
    CEvent allClosed{FALSE, TRUE};
};

}  // namespace

TEST(DalvantoSocketTest, ThousandConnectionsOnOneThread) {
    const int count = 1000;
    // Both ends of each connection live in this process: 2 * 1000 descriptors plus 100 for
    // everything else makes 2100.
    if (RaiseDescriptorLimit() < static_cast<rlim_t>(2 * count + 100))
        GTEST_SKIP() << "descriptor limit too low";
    size_t socketsBefore = CASocket::GetSocketCount();
    CEchoThread server;
    server.expected = count;
    ASSERT_TRUE(server.CreateThread());
    ASSERT_TRUE(server.ready.Lock(5000));

    std::vector<std::unique_ptr<CTestSocket>> clients;
    std::vector<std::string> payloads;
    int echoed = 0;
    for (int i = 0; i < count; ++i) {
        // Each client gets its own seed, so an echo delivered to the wrong connection would show
        // up as a difference.
        payloads.push_back(Pattern(1024, 100 + i));
        auto client = std::make_unique<CTestSocket>();
        // Takes i by value and looks the payload up on each call, because payloads is still
        // growing and may move its elements.
        client->onData = [&, i](CTestSocket& self, char*, int) {
            // An echo may come in several blocks; the client counts it and shuts down only when
            // all 1024 bytes are back.
            if (self.received.size() == payloads[i].size()) {
                ++echoed;
                self.ShutDown();
            }
        };
        ASSERT_TRUE(ConnectTo(*client, server.port));
        EXPECT_EQ(client->Send(payloads[i]), 1024);
        clients.push_back(std::move(client));
    }
    EXPECT_TRUE(PumpUntil([&] { return echoed == count; }, 30000));
    EXPECT_TRUE(server.allClosed.Lock(30000));  // every server side saw a clean close
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(clients[i]->received == payloads[i]) << i;
    clients.clear();

    // Fetched before the quit message is posted, so the wait doesn't depend on how quickly the
    // thread ends.
    auto ended = server.GetExitEvent();
    server.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_TRUE(ended->Lock(10000));
    // The clients are cleared and the server thread has ended by now, so any surplus is a socket
    // that was never deleted.
    EXPECT_EQ(CASocket::GetSocketCount(), socketsBefore);
}
