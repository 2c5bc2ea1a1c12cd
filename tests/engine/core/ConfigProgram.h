// A configuration program as the server's tests see it: a plain loopback socket whose frames are
// read while the test's thread (the server's own) runs its messages; its readiness wakes that
// thread's waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageLoop.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/FrameReader.h"
#include "shared/records/PasswordScrambler.h"
#include "tests/shared/ConfigFrames.h"
#include "tests/shared/SocketPeers.h"

class CConfigProgram : public CConfigFrames, private IFdWatcher {
  public:
    static constexpr const char* kLoginKey = "HarborlightPines";

    explicit CConfigProgram(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Loopback connects complete in the kernel, before the server's thread accepts.
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        m_watch = WatchFd(m_fd, EPOLLIN | EPOLLRDHUP | EPOLLET, this);
    }
    ~CConfigProgram() {
        UnwatchFd(m_watch);
        close(m_fd);
    }
    CConfigProgram(const CConfigProgram&) = delete;
    CConfigProgram& operator=(const CConfigProgram&) = delete;

    bool Connected() const { return m_connected; }
    // From now on nothing reads what the server sends: the frames stay in the sockets' buffers.
    void StopReading() {
        UnwatchFd(m_watch);
        m_watch = 0;
    }
    void SendRaw(std::string_view bytes) { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Send(std::string_view payload) { SendRaw(CFrameReader::Frame(payload)); }
    // A text request with its NUL.
    void Text(const std::string& text) { Send(text + '\0'); }

    // The next frame, running the thread's messages while it is awaited.
    std::optional<std::string> Next(DWORD timeoutMs = 3000) {
        PumpUntil([&] { return Read(), !m_frames.empty() || m_closed; }, timeoutMs);
        if (m_frames.empty()) return std::nullopt;
        std::string frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }
    // The next frame whose text starts with `prefix`, passing over the others; none when the time ends.
    std::optional<std::string> NextStarting(const std::string& prefix, DWORD timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<std::string> frame = Next(200);
            if (frame && TextOf(frame).starts_with(prefix)) return frame;
        }
        return std::nullopt;
    }
    // The text part of the next frame.
    std::string NextText(DWORD timeoutMs = 3000) { return TextOf(Next(timeoutMs)); }
    // Every frame that arrives within the time.
    std::vector<std::string> Drain(DWORD ms = 200) {
        PumpFor(ms);
        Read();
        std::vector<std::string> frames(m_frames.begin(), m_frames.end());
        m_frames.clear();
        return frames;
    }
    // Whether the server closed the connection, waiting for it at most the time.
    bool Closed(DWORD timeoutMs = 3000) {
        PumpUntil([&] { return Read(), m_closed; }, timeoutMs);
        return m_closed;
    }

    // The frames that arrive before the answer to a read sent now: all that the requests before it
    // brought, as a program's requests are handled in order, however slow the machine. None when no
    // answer comes.
    std::optional<std::vector<std::string>> UntilServed() {
        Text("34 1Port");
        std::vector<std::string> before;
        for (;;) {
            std::optional<std::string> frame = Next();
            if (!frame) return std::nullopt;
            if (TextOf(frame).starts_with("6 1 + Port ")) return before;
            before.push_back(std::move(*frame));
        }
    }

    // 42 and 43; the login reply's text.
    std::string Login(const std::string& user, const std::string& password) {
        Text("42 " + user);
        Text("43 " + ScramblePassword(kLoginKey, password));
        return NextText();
    }

  private:
    // Readiness alone does not end a wait for messages: a posted one does.
    void OnFdReady(uint32_t) override {
        Read();
        PostThreadMessage(GetCurrentThreadId(), WM_NULL, 0, 0);
    }

    void Read() {
        char buffer[65536];
        for (;;) {
            ssize_t got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) m_closed = true;
            if (got <= 0) return;
            m_reader.Feed(std::string_view(buffer, static_cast<size_t>(got)), [&](std::string_view payload) {
                m_frames.emplace_back(payload);
                return true;
            });
        }
    }

    int m_fd;
    uint64_t m_watch = 0;
    bool m_connected = false;
    bool m_closed = false;
    CFrameReader m_reader;
    std::deque<std::string> m_frames;
};
