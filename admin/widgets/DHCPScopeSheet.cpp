/*
 * Puts together the property sheet for one DHCP scope: general values, reservations, excluded
 * addresses and options, all working on the scope passed in. The general page builds its controls
 * in OnInitPage, checks them through a probe in ValidatePage and writes the scope in OnOK. The
 * reservations page changes the scope at once with Add, Edit and Remove, so a caller that wants to
 * undo these on cancel must pass a copy. Its list rows are matched to the scope's reservations by
 * identity.
 */
#include "admin/widgets/DHCPScopeSheet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/core/DHCPRules.h"
#include "admin/core/IPMaskList.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/DHCPReservationDlg.h"
#include "admin/widgets/PageMessage.h"
#include "admin/widgets/ProxyDHCPOptions.h"
#include "admin/widgets/ProxyIPRanges.h"
#include "shared/records/DHCPProxy.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

constexpr int64_t kGeneralTemplate = 308;
constexpr int64_t kReservationsTemplate = 307;
constexpr int32_t kScopeIcon = 225;
constexpr int32_t kReservationIcon = 131;
// Days whose lease still fits the 32-bit lease time.
constexpr int kMostLeaseDays = 49709;
constexpr int kSheetOffset = 30;

// Shared by all scope sheets while the program runs, so the page index outlives the sheet that was
// given its address.
int s_startPage = 0;

const CDHCPReservation& AsReservation(const CDVObject& record) {
    return static_cast<const CDHCPReservation&>(record);
}

// A stored value outside the range is brought to the nearest limit: 75 minutes shows as 59. The
// range is set first, because a new spin box stops at 99 and would cut larger day counts.
QSpinBox* Spin(int max, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, max);
    box->setValue(std::clamp(value, 0, max));
    return box;
}

}  // namespace

CDHCPScopeDlg::CDHCPScopeDlg(CDHCPScope& scope, QWidget* parent)
    : CPropertyPage(kGeneralTemplate, parent), m_scope(scope) {
    setWindowTitle("General");
}

void CDHCPScopeDlg::OnInitPage() {
    m_name = new QLineEdit(QString::fromStdString(m_scope.m_name), this);
    m_description = new QLineEdit(QString::fromStdString(m_scope.m_description), this);
    m_enabled = new QCheckBox("&Enabled", this);
    m_enabled->setChecked(m_scope.m_enabled != 0);
    m_autoDns = new QCheckBox("&Automatic DNS", this);
    m_autoDns->setChecked(m_scope.m_offerDnsServer != 0);
    m_start = new QLineEdit(QString::fromStdString(m_scope.m_firstAddress), this);
    m_end = new QLineEdit(QString::fromStdString(m_scope.m_lastAddress), this);
    m_mask = new QLineEdit(QString::fromStdString(m_scope.m_subnetMask), this);
    m_forever = new QCheckBox("&Forever", this);
    m_forever->setChecked(m_scope.m_unlimitedLease != 0);
    // At the limits of all three boxes, 49709 days, 23 hours and 59 minutes make 4294943940
    // seconds, still below the 32-bit maximum of 4294967295.
    m_days = Spin(kMostLeaseDays, m_scope.m_leaseDays, this);
    m_hours = Spin(23, m_scope.m_leaseHours, this);
    m_minutes = Spin(59, m_scope.m_leaseMinutes, this);
    auto* form = new QFormLayout;
    form->addRow("&Name:", m_name);
    form->addRow("&Description:", m_description);
    form->addRow(m_enabled);
    form->addRow(m_autoDns);
    form->addRow("&Starting Address:", m_start);
    form->addRow("E&nding Address:", m_end);
    form->addRow("Subnet &Mask:", m_mask);
    form->addRow(m_forever);
    form->addRow("&Days:", m_days);
    form->addRow("&Hours:", m_hours);
    form->addRow("M&inutes:", m_minutes);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    connect(m_forever, &QCheckBox::clicked, this, &CDHCPScopeDlg::ApplyLeaseRule);
    ApplyLeaseRule();
}

// The labels follow their fields, so they grey out together. The numbers are kept, and come back
// into use when Forever is unticked.
void CDHCPScopeDlg::ApplyLeaseRule() {
    auto* form = findChild<QFormLayout*>();
    for (QWidget* field : std::initializer_list<QWidget*>{m_days, m_hours, m_minutes}) {
        field->setEnabled(!m_forever->isChecked());
        if (QWidget* label = form ? form->labelForField(field) : nullptr)
            label->setEnabled(field->isEnabled());
    }
}

// Fills either the real scope or the probe in ValidatePage. It leaves reservations, exclusions and
// options alone, which the other pages handle.
void CDHCPScopeDlg::Store(CDHCPScope& scope) const {
    scope.m_name = m_name->text().toStdString();
    scope.m_description = m_description->text().toStdString();
    scope.m_enabled = m_enabled->isChecked() ? 1 : 0;
    scope.m_offerDnsServer = m_autoDns->isChecked() ? 1 : 0;
    scope.m_firstAddress = m_start->text().toStdString();
    scope.m_lastAddress = m_end->text().toStdString();
    scope.m_subnetMask = m_mask->text().toStdString();
    scope.m_unlimitedLease = m_forever->isChecked() ? 1 : 0;
    scope.m_leaseDays = m_days->value();
    scope.m_leaseHours = m_hours->value();
    scope.m_leaseMinutes = m_minutes->value();
}

bool CDHCPScopeDlg::ValidatePage() {
    // A page that was not created has no controls to read, and its part of the scope is unchanged.
    if (!IsCreated()) return true;
    CDHCPScope probe;
    Store(probe);
    std::optional<dhcp::ScopeRefusal> refusal = dhcp::CheckScope(probe);
    // The addresses are shown as the check left them, whether it passed or not. OnOK reads the
    // fields again, so this is also the form that gets stored.
    m_start->setText(QString::fromStdString(probe.m_firstAddress));
    m_end->setText(QString::fromStdString(probe.m_lastAddress));
    m_mask->setText(QString::fromStdString(probe.m_subnetMask));
    if (!refusal) return true;
    SayOnPage(this, QString::fromStdString(refusal->refusal.text));
    // The refusal's field value is used as the index, so this order must stay the same as that of
    // its enumeration.
    QLineEdit* fields[] = {m_name, m_start, m_end, m_mask};
    QLineEdit* field = fields[static_cast<int>(refusal->field)];
    field->setFocus();
    field->selectAll();
    return false;
}

// Without the test, a page that was not created would read controls that do not exist yet.
void CDHCPScopeDlg::OnOK() {
    if (IsCreated()) Store(m_scope);
}

CDHCPReservationsDlg::CDHCPReservationsDlg(CDHCPScope& scope, QWidget* parent)
    : CPropertyPage(kReservationsTemplate, parent),
      m_scope(scope),
      m_model(new CDialogListModel(
          {{"IP Address", 105}, {"Computer", 215}},
          [](const CDVObject& record, int column) {
              const CDHCPReservation& reservation = AsReservation(record);
              return QString::fromStdString(column == 0 ? reservation.m_address : reservation.m_clientKey);
          },
          [](const CDVObject& a, const CDVObject& b, int column) {
              return dhcp::CompareReservations(AsReservation(a), AsReservation(b), column);
          },
          this)),
      m_list(new CDialogList(*m_model, trevallo::Section(kListName), trevallo::ListStyle(),
                             artwork::TreeIcon(kReservationIcon), this)),
      m_buttons(
          new CListButtons(*m_list, *this, {[this] { Add(); }, [this] { Edit(); }, [this] { Remove(); }})) {
    setWindowTitle("Reservations");
    m_list->setAccessibleName(kListName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(m_buttons);
}

CDHCPReservationsDlg::~CDHCPReservationsDlg() {
    m_list->SaveWidths();
}

void CDHCPReservationsDlg::OnInitPage() {
    for (const auto& reservation : m_scope.m_reservations)
        m_model->Add(*reservation);
}

// A row number is no index into m_reservations, since the list has its own order. The pointer
// still belongs to the scope and is valid until that reservation is removed; null means no match.
CDHCPReservation* CDHCPReservationsDlg::ReservationOf(int row) const {
    uint32_t identity = m_model->Record(row).GetId();
    for (const auto& reservation : m_scope.m_reservations)
        if (reservation->GetId() == identity) return reservation.get();
    return nullptr;
}

// Repeats the dialog until the entry is unique or the user cancels. Each round starts from the
// edited record, so what was typed is still there after the message. That record may hold refused
// values after a cancel, so callers pass one that is not in the scope. The reservation being
// edited is passed as self, so that it does not count as its own duplicate; a new one has none.
bool CDHCPReservationsDlg::RunUnique(CDHCPReservation& edited, const CDHCPReservation* self) {
    for (;;) {
        CDHCPReservationDlg dialog(edited, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        if (!dhcp::IsDuplicateReservation(m_scope, edited, self)) return true;
        SayOnPage(this, dhcp::kDuplicateReservation);
    }
}

void CDHCPReservationsDlg::Add() {
    auto reservation = std::make_unique<CDHCPReservation>();
    if (!RunUnique(*reservation, nullptr)) return;
    // The model has to read the record before the move below, which leaves the pointer empty.
    int row = m_model->Add(*reservation);
    m_scope.m_reservations.push_back(std::move(reservation));
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CDHCPReservationsDlg::Edit() {
    std::vector<int> rows = m_list->SelectedRows();
    if (rows.size() != 1) return;
    CDHCPReservation* own = ReservationOf(rows.front());
    if (!own) return;
    // Work goes on in a copy, so a cancel or a duplicate leaves the scope's reservation as it was.
    // CopyOptions follows to bring over the use-global flag.
    CDHCPReservation copy(*own);
    CopyOptions(copy.m_options, own->m_options);
    if (!RunUnique(copy, own)) return;
    // The existing object is overwritten rather than replaced, so it keeps its place in the scope.
    // The use-global flag is again copied separately.
    own->CopyFrom(copy);
    own->m_options.m_useNextLevel = copy.m_options.m_useNextLevel;
    // Taking the row out and adding it again shows the new values; the choice then goes to the row
    // number Add returns, which can differ from the old one.
    m_model->Remove(rows.front());
    int row = m_model->Add(*own);
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CDHCPReservationsDlg::Remove() {
    std::vector<int> rows = m_list->SelectedRows();
    // From the last row up, so the rows still to go keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // The reservation must be found before its row goes, because the row's record supplies the
        // identity. After the erase the pointer is no longer valid and is not followed again.
        CDHCPReservation* own = ReservationOf(*row);
        std::erase_if(m_scope.m_reservations, [own](const auto& held) { return held.get() == own; });
        m_model->Remove(*row);
    }
    m_buttons->Update();
}

CDHCPScopeSheet::CDHCPScopeSheet(const QString& caption, CDHCPProxy&, CDHCPScope& scope, QWidget* parent)
    : CPropertySheet(caption, kHelpButton, parent) {
    setWindowIcon(artwork::TreeIcon(kScopeIcon));
    AddPage(new CDHCPScopeDlg(scope, this));
    AddPage(new CDHCPReservationsDlg(scope, this));
    // The scope must have an exclusion list, and it must be a CIPMaskList: the reference cast
    // throws std::bad_cast for another type.
    AddPage(new CProxyIPRangesTab(dynamic_cast<CIPMaskList&>(*scope.m_exclusions), this));
    AddPage(new CProxyDHCPOptionsTab(scope.m_options, this));
    RememberActivePageIn(&s_startPage);
}

void CDHCPScopeSheet::showEvent(QShowEvent* event) {
    CPropertySheet::showEvent(event);
    // It opens over the service's dialog: offset so that both captions show.
    if (m_moved) return;
    // A window can be shown more than once; without this mark it would shift by another 30 pixels
    // each time.
    m_moved = true;
    move(pos() + QPoint(kSheetOffset, kSheetOffset));
}
