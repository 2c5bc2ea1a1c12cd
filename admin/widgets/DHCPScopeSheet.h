// The DHCP scope sheet: the scope's general settings, its reservations, its excluded ranges and its
// options. Reservations, ranges and options change the scope at once, the general settings on OK;
// the caller gives a scope it may drop (a new one or a copy).
#pragma once

#include "ui/ListButtons.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"

class CDHCPProxy;
class CDHCPReservation;
class CDHCPScope;
class CDialogList;
class CDialogListModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CDHCPScopeDlg : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CDHCPScopeDlg(CDHCPScope& scope, QWidget* parent = nullptr);

    bool ValidatePage() override;
    void OnOK() override;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* StartEdit() const { return m_start; }
    QLineEdit* EndEdit() const { return m_end; }
    QLineEdit* MaskEdit() const { return m_mask; }
    QCheckBox* ForeverBox() const { return m_forever; }
    QSpinBox* DaysBox() const { return m_days; }

  protected:
    void OnInitPage() override;

  private:
    void ApplyLeaseRule();
    // The scope as the fields give it.
    void Store(CDHCPScope& scope) const;

    CDHCPScope& m_scope;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_autoDns = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QLineEdit* m_mask = nullptr;
    QCheckBox* m_forever = nullptr;
    QSpinBox* m_days = nullptr;
    QSpinBox* m_hours = nullptr;
    QSpinBox* m_minutes = nullptr;
};

class CDHCPReservationsDlg : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr const char* kListName = "DHCP Reservations List";

    explicit CDHCPReservationsDlg(CDHCPScope& scope, QWidget* parent = nullptr);
    ~CDHCPReservationsDlg() override;

    CDialogList* List() const { return m_list; }
    QPushButton* AddButton() const { return m_buttons->AddButton(); }
    QPushButton* EditButton() const { return m_buttons->EditButton(); }
    QPushButton* RemoveButton() const { return m_buttons->RemoveButton(); }

    void Add();
    void Edit();
    void Remove();

  protected:
    void OnInitPage() override;

  private:
    CDHCPReservation* ReservationOf(int row) const;
    // Runs the dialog until OK gives a reservation no other (than `self`) duplicates.
    bool RunUnique(CDHCPReservation& edited, const CDHCPReservation* self);

    CDHCPScope& m_scope;
    CDialogListModel* m_model;
    CDialogList* m_list;
    CListButtons* m_buttons;
};

class CDHCPScopeSheet : public CPropertySheet {
    Q_OBJECT
  public:
    CDHCPScopeSheet(const QString& caption, CDHCPProxy& proxy, CDHCPScope& scope, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool m_moved = false;
};
