// A stand-in engine for what the real one never sends: it records the frames a program sends and
// writes whatever bytes a test gives it, framed or not.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <vector>

#include "shared/records/FrameReader.h"
#include "tests/admin/QtWait.h"

class FakeEngine {
  public:
    FakeEngine() {
        TestApplication();
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead, [this] {
                QByteArray bytes = m_peer->readAll();
                m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                              [this](std::string_view payload) {
                                  m_frames.emplace_back(payload);
                                  return true;
                              });
            });
        });
    }

    int Port() const { return m_server.serverPort(); }
    bool WaitForPeer() {
        return WaitUntil([this] { return m_peer != nullptr; });
    }
    // Waits until the program has sent `count` frames.
    bool WaitForFrames(size_t count) {
        return WaitUntil([&] { return m_frames.size() >= count; });
    }
    // Waits until the last frame received has this text.
    bool WaitUntilLast(const std::string& text) {
        return WaitUntil([&] { return !m_frames.empty() && std::string(m_frames.back().c_str()) == text; });
    }
    // The text of each frame received (up to its NUL).
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const std::string& frame : m_frames)
            texts.emplace_back(frame.c_str());
        return texts;
    }
    void SendRaw(const std::string& bytes) {
        m_peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_peer->flush();
    }
    static std::string Framed(const std::string& text) { return CFrameReader::Frame(text + '\0'); }
    void SendText(const std::string& text) { SendRaw(Framed(text)); }
    void Close() { m_peer->close(); }

  private:
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    CFrameReader m_reader;
    std::vector<std::string> m_frames;
};
