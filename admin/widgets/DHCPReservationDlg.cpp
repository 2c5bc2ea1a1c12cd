/*
 * Edits one reservation, with its options on a separate sheet. Commit gathers the fields in a
 * probe, has it checked, and touches the reservation only when the check passes. EditOptions works
 * on a copy and writes it back on the sheet's OK, so accepted options stay in the reservation even
 * if this dialog is then cancelled. A caller that must be able to drop everything passes a copy.
 */
#include "admin/widgets/DHCPReservationDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/DHCPRules.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/ProxyDHCPOptions.h"
#include "shared/records/DHCPReservation.h"

namespace {

constexpr int64_t kReservationTemplate = 226;
constexpr int32_t kReservationIcon = 131;

}  // namespace

void CopyOptions(CDHCPOptions& target, const CDHCPOptions& source) {
    target.CopyFrom(source);
    target.m_useNextLevel = source.m_useNextLevel;
}

CDHCPReservationDlg::CDHCPReservationDlg(CDHCPReservation& reservation, QWidget* parent)
    : CCheckedDialog("DHCP Reservation", kReservationTemplate,
                     QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, parent),
      m_reservation(reservation),
      m_address(new QLineEdit(QString::fromStdString(reservation.m_address), this)),
      m_name(new QLineEdit(QString::fromStdString(reservation.m_clientKey), this)),
      m_byName(new QCheckBox("&Name shown above is the computer name", this)),
      m_options(new QPushButton("DHCP &Options...", this)) {
    setWindowIcon(artwork::TreeIcon(kReservationIcon));
    m_byName->setChecked(reservation.m_matchByName != 0);
    m_options->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow("&IP Address:", m_address);
    form->addRow("&Computer Name or MAC Address:", m_name);
    form->addRow(m_byName);
    form->addRow(m_options);
    Body()->addLayout(form);
    connect(m_options, &QPushButton::clicked, this, &CDHCPReservationDlg::EditOptions);
}

// The sheet gets a copy, so cancelling it leaves the reservation's options untouched. CopyOptions
// is needed in both directions to carry the use-global flag.
bool CDHCPReservationDlg::EditOptions() {
    CDHCPOptions copy;
    CopyOptions(copy, m_reservation.m_options);
    CDHCPReservationOptionsDlg sheet(copy, this);
    if (sheet.exec() != QDialog::Accepted) return false;
    CopyOptions(m_reservation.m_options, copy);
    return true;
}

void CDHCPReservationDlg::Commit() {
    CDHCPReservation probe;
    probe.m_address = m_address->text().toStdString();
    probe.m_clientKey = m_name->text().toStdString();
    probe.m_matchByName = m_byName->isChecked() ? 1 : 0;
    if (std::optional<dhcp::ReservationRefusal> refusal = dhcp::CheckReservation(probe)) {
        // The address is shown as the check left it, before the faulty field is focused and
        // selected for retyping.
        m_address->setText(QString::fromStdString(probe.m_address));
        Refuse(refusal->refusal);
        QLineEdit* field = refusal->field == dhcp::ReservationField::kAddress ? m_address : m_name;
        field->setFocus();
        field->selectAll();
        return;
    }
    // The fields are copied singly because the probe's options are empty: assigning it whole would
    // lose those EditOptions may have written.
    m_reservation.m_address = probe.m_address;
    m_reservation.m_clientKey = probe.m_clientKey;
    m_reservation.m_matchByName = probe.m_matchByName;
    QDialog::accept();
}

CDHCPReservationOptionsDlg::CDHCPReservationOptionsDlg(CDHCPOptions& options, QWidget* parent)
    : CPropertySheet("DHCP Options", kHelpButton, parent) {
    AddPage(new CProxyDHCPOptionsTab(options, this));
}
