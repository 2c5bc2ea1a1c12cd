// Pages for the sheet tests that write down what their host asks of them, and a channel that keeps
// what was sent on it.
#pragma once

#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "shared/records/DVMessage.h"
#include "ui/core/Channel.h"

namespace sheettest {

using Journal = std::vector<std::string>;

class SentChannel : public CChannel {
  public:
    bool SendText(const std::string& text) override {
        sent.push_back(text);
        return true;
    }
    bool SendObject(const CDVObject&, int32_t) override { return false; }
    bool IsOpen() const override { return true; }

    std::vector<std::string> sent;
};

// `Base` is the page base under test; `id` its help or template id.
template <class Base>
class RecordingPage : public Base {
  public:
    RecordingPage(Journal& journal, std::string name, int id = 0)
        : Base(id), field(new QLineEdit(this)), m_journal(journal), m_name(std::move(name)) {
        Base::setWindowTitle(QString::fromStdString(m_name));
        (new QVBoxLayout(this))->addWidget(field);
    }

    bool refuseCheck = false;
    bool refuseLeave = false;
    bool refuseActivate = false;
    std::function<void()> onOk;  // what the page writes
    QLineEdit* field;

    bool ValidatePage() override { return Log("check", !refuseCheck); }
    bool CanLeavePage() override { return !refuseLeave; }
    bool OnActivatePage() override { return Log("activate", !refuseActivate); }
    void OnOK() override {
        Log("ok");
        if (onOk) onOk();
    }
    void OnCancel() override { Log("cancel"); }
    bool OnApply() override {
        Log("apply");
        return Base::OnApply();
    }
    void OnEngineMessage(const CDVMessage& message) override {
        Log("message " + std::to_string(message.m_code));
    }

  protected:
    void OnInitPage() override { Log("init"); }

  private:
    bool Log(const std::string& what, bool result = true) {
        m_journal.push_back(m_name + ":" + what);
        return result;
    }

    Journal& m_journal;
    std::string m_name;
};

}  // namespace sheettest
