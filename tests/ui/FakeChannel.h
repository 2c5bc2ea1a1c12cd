// A channel with no engine behind it: what went out is kept, and a test hands messages in as if an
// engine had sent them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shared/records/DVMessage.h"
#include "shared/records/DVObject.h"
#include "ui/core/Channel.h"

namespace qttest {

class FakeChannel : public CChannel {
  public:
    struct Sent {
        int32_t code;
        std::shared_ptr<CDVObject> record;  // null for a text
        std::string text;
    };

    bool SendText(const std::string& text) override {
        if (!m_open) return false;
        m_sent.push_back({0, nullptr, text});
        return true;
    }
    bool SendObject(const CDVObject& record, int32_t code) override {
        if (!m_open) return false;
        m_sent.push_back({code, CopyRecord(record), {}});
        return true;
    }
    bool IsOpen() const override { return m_open; }

    void SetOpen(bool open) { m_open = open; }
    const std::vector<Sent>& SentMessages() const { return m_sent; }
    // A notice of `code` about the record of `identity`, as the engine sends one.
    void Receive(int32_t code, uint32_t identity) {
        CDVMessage message(std::to_string(code) + " " + std::to_string(identity) + " -");
        emit received(message);
    }

  private:
    bool m_open = true;
    std::vector<Sent> m_sent;
};

}  // namespace qttest
