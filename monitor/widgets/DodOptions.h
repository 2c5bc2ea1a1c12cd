// The Dial page: the entry the monitor engine dials on demand, its credentials, and whether and how
// long it stays up. The engine's phone book fills the list; the engine's own entry is chosen in it
// with the credentials the engine keeps for it.
#pragma once

#include <memory>
#include <vector>

#include "monitor/widgets/PageChannel.h"
#include "monitor/widgets/PropPage.h"
#include "shared/records/DodEntry.h"

class CFormBinder;
class CSettingsForm;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

class CDodOptions : public CPropPage {
    Q_OBJECT
  public:
    explicit CDodOptions(CMonitorApp& app, QWidget* parent = nullptr);
    ~CDodOptions() override;

    bool ValidatePage() override;
    void OnOK() override;
    void OnEngineMessage(const CDVMessage& message) override;

    CSettingsForm& Form() const { return *m_form; }
    QComboBox* Entries() const { return m_entries; }
    // The engine's entry has come, so the page has something to send back.
    bool HasEngineEntry() const { return m_current != nullptr; }

  protected:
    void OnInitPage() override;

  private:
    QLineEdit* AddEdit(const char* label);
    void OnEngineEntry(const CDVMessage& message);
    void OnPhoneBookEntry(const CDVMessage& message);
    void OnEntryChosen(int index);
    void ShowCredentials(const CDodEntry& entry);
    void OnDialValue();

    CPageChannel m_channel;
    CSettingsForm* m_form;
    CFormBinder* m_binder = nullptr;
    QFormLayout* m_fields = nullptr;
    QComboBox* m_entries = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_callback = nullptr;
    std::unique_ptr<CDodEntry> m_current;                 // as the engine dials it
    std::vector<std::unique_ptr<CDodEntry>> m_phoneBook;  // one per line of the list
    int m_lastChosen = -1;
    bool m_loading = false;
    bool m_matched = false;
};
