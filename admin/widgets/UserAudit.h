// The user sheet's "Auditing" page: whether the user's events are audited and which. The event
// boxes follow the master switch; the record's one switch no event uses is left as it is.
#pragma once

#include <vector>

#include "ui/PropertyPage.h"

class CUser;
class QCheckBox;
class QGroupBox;

class CUserAudit : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CUserAudit(CUser& user, QWidget* parent = nullptr);

    QCheckBox* AuditBox() const { return m_audit; }
    // The event box of a record switch; null for the unshown one.
    QCheckBox* EventBox(int auditSwitch) const;

    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    struct Event {
        int auditSwitch;
        QCheckBox* box;
    };
    void ApplyAuditRule();

    CUser& m_user;
    QCheckBox* m_audit;
    std::vector<QGroupBox*> m_frames;
    std::vector<Event> m_events;
};
