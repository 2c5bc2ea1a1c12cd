// The channel a page's forms talk through: what they send goes out on the program's engine
// connection of the moment (it is made anew after a failure), and the engine's messages come in only
// as the sheet hands them to the page, so each answer is taken once, in the sheet's order.
#pragma once

#include "monitor/core/MonitorApp.h"
#include "ui/core/Channel.h"

class CPageChannel : public CChannel {
    Q_OBJECT
  public:
    explicit CPageChannel(CMonitorApp& app, QObject* parent = nullptr) : CChannel(parent), m_app(app) {}

    bool SendText(const std::string& text) override;
    bool SendObject(const CDVObject& record, int32_t code) override;
    bool IsOpen() const override;
    // A message the sheet handed to the page.
    void Deliver(const CDVMessage& message) { emit received(message); }

  private:
    CMonitorApp& m_app;
};
