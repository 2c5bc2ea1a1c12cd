// Dialling the Internet connection on demand: whether and how often to dial, when to hang up, and
// the dial-up entry with its logon. The entry goes to the engine only when the administrator
// chose another or changed one of its fields.
#pragma once

#include <vector>

#include "admin/core/DialerRules.h"
#include "admin/widgets/FormView.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class CDVDialer;

class CDialerView : public CDVFormView {
  public:
    explicit CDialerView(const ViewContext& context);

    QCheckBox* AutoDial() const { return m_autoDial; }
    QComboBox* Entries() const { return m_entries; }
    QLineEdit* Field(const char* name) const;
    void Leave() override;

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    void OnComplete() override;

  private:
    CDVDialer* Dialer() const;
    void ListEntry(const CDodEntry& record);
    void ShowEntry(const dialer::Entry& entry, int index);
    void OnChosen(int index);
    dialer::Entry OnScreen() const;
    // The settings, then the entry when it changed; false when a value is refused or missing.
    bool SaveAll();
    void EnableByAutoDial();

    QCheckBox* m_autoDial;
    QComboBox* m_entries;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_domain;
    QLineEdit* m_callback;
    std::map<std::string, QLineEdit*> m_numbers;
    std::vector<QWidget*> m_dependent;  // usable only while dialling is on
    std::vector<dialer::Entry> m_listed;
    dialer::Entry m_shown;  // as last shown or sent
    int m_shownIndex = -1;
};
