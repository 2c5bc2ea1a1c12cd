// The Server page: the monitor engine's own settings (its listening address and port, and the
// switches that let monitors on other computers in), read and written by name over the engine
// connection. The warning before the engine stops is offered only for an engine on this computer.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include "monitor/widgets/PageChannel.h"
#include "monitor/widgets/PropPage.h"

class CFormBinder;
class CSettingsForm;
class QCheckBox;
class QLineEdit;

class CServerOptions : public CPropPage {
    Q_OBJECT
  public:
    explicit CServerOptions(CMonitorApp& app, QWidget* parent = nullptr);

    // Saves when every value has come; an incomplete page (no engine) sends nothing and holds no one.
    bool ValidatePage() override;
    void OnEngineMessage(const CDVMessage& message) override;
    CSettingsForm& Form() const { return *m_form; }
    // The refusal of a bad address, while it is open.
    QMessageBox* OpenBox() const { return m_box; }

  protected:
    void OnInitPage() override;

  private:
    QCheckBox* AddCheck(const char* name, const char* text);
    // The remote switches count only while remote monitors may look further at all.
    void ApplyEnableRule();

    CPageChannel m_channel;
    CSettingsForm* m_form;
    CFormBinder* m_binder = nullptr;
    QLineEdit* m_address = nullptr;
    QPointer<QMessageBox> m_box;
    QCheckBox* m_advanced = nullptr;
    std::vector<QCheckBox*> m_underAdvanced;
};
