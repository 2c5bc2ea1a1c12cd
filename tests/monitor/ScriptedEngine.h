// The engine end of the monitor program's connection, on loopback: takes one connection, keeps the
// payloads it receives, and sends what a test scripts. The program finds it through its profile.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <string>
#include <vector>

#include "monitor/core/VantorixProfile.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/FrameReader.h"

class ScriptedEngine {
  public:
    ScriptedEngine() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead, [this] {
                QByteArray bytes = m_peer->readAll();
                m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                              [this](std::string_view payload) {
                                  m_received.emplace_back(payload);
                                  return true;
                              });
            });
        });
        vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
        vantorix::SetInt("Setup", "Port", m_server.serverPort());
    }

    // A text message framed as the engine sends it, with its closing NUL.
    static std::string Frame(const std::string& text) {
        return CFrameReader::Frame(std::string_view(text.c_str(), text.size() + 1));
    }
    static std::string Object(int32_t code, const CDVObject& record) {
        std::string message;
        CConfigMessage::Fault fault;
        CConfigMessage::BuildObject(code, '+', record, message, fault);
        return message;
    }
    // Bytes as they stand, framed or not.
    void SendBytes(const std::string& bytes) {
        m_peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_peer->flush();
    }
    void Send(const std::string& payload) { SendBytes(CFrameReader::Frame(payload)); }
    void Text(const std::string& text) { SendBytes(Frame(text)); }

    // The texts received, each up to its NUL.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const std::string& payload : m_received)
            texts.push_back(payload.substr(0, payload.find('\0')));
        return texts;
    }
    int Count(const std::string& text) const {
        std::vector<std::string> texts = Texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
    bool Heard(const std::string& start) const {
        return std::any_of(m_received.begin(), m_received.end(),
                           [&](const std::string& payload) { return payload.rfind(start, 0) == 0; });
    }

    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    std::vector<std::string> m_received;

  private:
    CFrameReader m_reader;
};
