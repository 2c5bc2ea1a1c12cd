// The one way a window talks to an engine, whichever program and protocol: a code with a text or a
// record goes out; every message that comes back is handed on in order, and a page takes the replies
// it waits for by their code. The configuration connection and the monitor's client both are one.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>

#include "shared/records/DVMessage.h"

class CDVObject;

class CChannel : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // False when nothing went out (no connection).
    virtual bool SendText(const std::string& text) = 0;
    // The record's object message ("%d %u + %s ", its NUL, the image); false when its image could
    // not be written or nothing went out.
    virtual bool SendObject(const CDVObject& record, int32_t code) = 0;
    // Messages may be sent and replies may still come.
    virtual bool IsOpen() const = 0;

    bool SendCode(int32_t code);
    // Settings by name, alike in both protocols: a read sends the type digit (1 integer, 0 text)
    // and the name; a write the name, the digit and the value. The reply is "name value".
    bool RequestSetting(int32_t code, bool integer, const std::string& name);
    bool SetSettingInt(int32_t code, const std::string& name, int32_t value);
    bool SetSettingText(int32_t code, const std::string& name, const std::string& value);

  signals:
    // Every message that came in and is not the channel's own business. The channel may be
    // deleted (deleteLater) from a handler.
    void received(const CDVMessage& message);
    // The connection ended: nothing more comes on it, nothing more goes.
    void ended();
};
