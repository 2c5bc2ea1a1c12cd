// A monitor program as the tests see it: a blocking socket that speaks the monitor protocol's
// frames, with a time limit on every wait.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "shared/records/ConfigMessage.h"
#include "shared/records/FrameReader.h"
#include "tests/shared/ConfigFrames.h"

class CMonitorClient : public CConfigFrames {
  public:
    CMonitorClient(const std::string& address, int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    ~CMonitorClient() { close(m_fd); }
    CMonitorClient(const CMonitorClient&) = delete;
    CMonitorClient& operator=(const CMonitorClient&) = delete;

    bool Connected() const { return m_connected; }
    void SendRaw(std::string_view bytes) { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Send(std::string_view payload) { SendRaw(CFrameReader::Frame(payload)); }
    // A command with its NUL.
    void Text(const std::string& text) { Send(text + '\0'); }

    // The next frame, or nothing when none comes within the time or the engine closed.
    std::optional<std::string> Next(int timeoutMs = 3000) {
        while (m_frames.empty() && !m_closed && Wait(timeoutMs))
            Read();
        if (m_frames.empty()) return std::nullopt;
        std::string frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }
    std::string NextText(int timeoutMs = 3000) { return TextOf(Next(timeoutMs)); }
    // Whether the engine closed the connection within the time; frames before the close are dropped.
    bool Closed(int timeoutMs = 3000) {
        while (!m_closed && Wait(timeoutMs))
            Read();
        return m_closed;
    }
    // Whether a frame arrives within the time (it stays to be read).
    bool Quiet(int ms = 300) {
        while (m_frames.empty() && !m_closed && Wait(ms))
            Read();
        return m_frames.empty();
    }

  private:
    bool Wait(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }
    void Read() {
        char buffer[65536];
        ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            m_closed = true;
            return;
        }
        m_reader.Feed(std::string_view(buffer, static_cast<size_t>(got)), [&](std::string_view payload) {
            m_frames.emplace_back(payload);
            return true;
        });
    }

    int m_fd;
    bool m_connected = false;
    bool m_closed = false;
    CFrameReader m_reader;
    std::deque<std::string> m_frames;
};
