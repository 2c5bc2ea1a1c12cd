// "DHCP Reservation": the address a scope keeps for one computer, known by its name or its MAC
// address, with the computer's own DHCP options; and the one-tab "DHCP Options" sheet for them.
#pragma once

#include "ui/CheckedDialog.h"
#include "ui/PropertySheet.h"

class CDHCPOptions;
class CDHCPReservation;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CDHCPReservationDlg : public CCheckedDialog {
    Q_OBJECT
  public:
    // The address, name and flag are written on OK; the options as soon as their sheet says OK.
    explicit CDHCPReservationDlg(CDHCPReservation& reservation, QWidget* parent = nullptr);

    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* NameEdit() const { return m_name; }
    QCheckBox* ComputerNameBox() const { return m_byName; }
    QPushButton* OptionsButton() const { return m_options; }
    // Runs the options sheet; true on its OK.
    bool EditOptions();

  protected:
    void Commit() override;

  private:
    CDHCPReservation& m_reservation;
    QLineEdit* m_address;
    QLineEdit* m_name;
    QCheckBox* m_byName;
    QPushButton* m_options;
};

class CDHCPReservationOptionsDlg : public CPropertySheet {
    Q_OBJECT
  public:
    CDHCPReservationOptionsDlg(CDHCPOptions& options, QWidget* parent = nullptr);
};

// A copy of options that keeps the use-global flag, which is not in the image.
void CopyOptions(CDHCPOptions& target, const CDHCPOptions& source);
