/*
 * Shows the dial-on-demand settings and the dial-up entry, which are saved together but travel
 * apart. The plain settings pass through the form's binder, while the entry is compared with
 * m_shown, the state last shown or sent, and goes to the dialer item itself. Entries known at
 * construction and those arriving later by hint both go through ListEntry, which decides whether
 * to show them. Edits of the logon fields, the Apply button, leaving the view and a close request
 * all end in SaveAll.
 */
#include "admin/widgets/DialerView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/AdministrationItems.h"
#include "admin/core/DialerRules.h"
#include "admin/core/HelpIds.h"
#include "shared/records/ConfigCodes.h"

CDialerView::CDialerView(const ViewContext& context) : CDVFormView(context, help_id::kDialer) {
    auto* layout = new QVBoxLayout(this);
    m_autoDial = new QCheckBox("&Automatically Dial", this);
    layout->addWidget(m_autoDial);
    auto* form = new QFormLayout;
    auto addRow = [&](const char* label, QWidget* field) {
        auto* caption = new QLabel(label, this);
        caption->setBuddy(field);
        form->addRow(caption, field);
        m_dependent.push_back(caption);
        m_dependent.push_back(field);
    };
    m_entries = new QComboBox(this);
    addRow("&Phone Book Entry to Dial:", m_entries);
    m_user = new QLineEdit(this);
    addRow("&User Name:", m_user);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    addRow("Pass&word:", m_password);
    m_domain = new QLineEdit(this);
    addRow("&Domain:", m_domain);
    m_callback = new QLineEdit(this);
    addRow("&Call Back Number:", m_callback);
    auto addNumber = [&](const char* name, const char* before, const char* after) {
        auto* edit = new QLineEdit(this);
        edit->setMaximumWidth(80);
        auto* row = new QHBoxLayout;
        auto* behind = new QLabel(after, this);
        row->addWidget(edit);
        row->addWidget(behind);
        row->addStretch();
        auto* caption = new QLabel(before, this);
        caption->setBuddy(edit);
        form->addRow(caption, row);
        // The key doubles as the setting name passed to BindEdit below, so both number fields must
        // be added before that loop runs.
        m_numbers[name] = edit;
        m_dependent.insert(m_dependent.end(), {caption, edit, behind});
    };
    addNumber("DialTries", "&Try to connect:", "times");
    addNumber("IdleDisconnect", "Disc&onnect after:", "seconds of idle time (0 for never)");
    layout->addLayout(form);
    auto* schedulerOnly = new QCheckBox("&Scheduled Requests Only", this);
    layout->addWidget(schedulerOnly);
    m_dependent.push_back(schedulerOnly);
    auto* apply = new QPushButton("Appl&y", this);
    apply->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(apply, 0, Qt::AlignRight);
    layout->addStretch();

    UseSettings(CFG_GET_DIAL_SETTING, CFG_SET_DIAL_SETTING, CFG_DIAL_SETTING_VALUE, dialer::Settings());
    Binder()->BindCheck(dialer::kAutoDial, m_autoDial);
    Binder()->BindCheck("DialSchedulerOnly", schedulerOnly);
    for (const auto& [name, edit] : m_numbers)
        Binder()->BindEdit(name.c_str(), edit);
    // The engine's value is shown without saving; a click saves through the binder.
    connect(m_autoDial, &QCheckBox::toggled, this, [this] { EnableByAutoDial(); });
    // activated comes only from a user's choice, so the setCurrentIndex calls in ListEntry and
    // ShowEntry do not start a save.
    connect(m_entries, &QComboBox::activated, this, [this](int index) { OnChosen(index); });
    for (QLineEdit* edit : {m_user, m_password, m_domain, m_callback})
        connect(edit, &QLineEdit::editingFinished, this, [this] { SaveAll(); });
    connect(schedulerOnly, &QCheckBox::clicked, this, [this] { SaveAll(); });
    connect(apply, &QPushButton::clicked, this, [this] { SaveAll(); });

    // Takes the entries the item already holds; later ones arrive through OnUpdate.
    if (CDVDialer* dialer = Dialer())
        for (const auto& record : dialer->Records())
            ListEntry(static_cast<const CDodEntry&>(*record));
}

CDVDialer* CDialerView::Dialer() const {
    return dynamic_cast<CDVDialer*>(Item());
}

// Looks among the four logon fields first, then among the number fields by setting name; an
// unknown name gives null.
QLineEdit* CDialerView::Field(const char* name) const {
    const std::map<std::string, QLineEdit*> fields = {
        {"UserName", m_user}, {"Password", m_password}, {"Domain", m_domain}, {"CallBack", m_callback}};
    if (auto found = fields.find(name); found != fields.end()) return found->second;
    auto found = m_numbers.find(name);
    return found == m_numbers.end() ? nullptr : found->second;
}

void CDialerView::ListEntry(const CDodEntry& record) {
    // Taken before the item is added, so it is the new row and also the entry's place in m_listed:
    // with two entries listed, the third gets 2 in both. OnChosen relies on the two staying in
    // step.
    int index = m_entries->count();
    dialer::Entry entry = dialer::FromRecord(record);
    m_entries->addItem(QString::fromStdString(entry.name));
    // The box would show its first entry: only the rule below chooses one.
    m_entries->setCurrentIndex(m_shownIndex);
    m_listed.push_back(entry);
    const auto* inUse = Dialer() ? static_cast<const CDodEntry*>(Dialer()->EntryInUse()) : nullptr;
    switch (dialer::OnListed(index, entry.name, inUse)) {
        case dialer::Listed::kShown:
            ShowEntry(entry, index);
            break;
        case dialer::Listed::kShownInUse:
            // The logon shown comes from the record in use, not from the one just listed.
            ShowEntry(dialer::FromRecord(*inUse), index);
            break;
        case dialer::Listed::kAdded:
            break;
    }
}

void CDialerView::ShowEntry(const dialer::Entry& entry, int index) {
    m_entries->setCurrentIndex(index);
    m_user->setText(QString::fromStdString(entry.user));
    m_password->setText(QString::fromStdString(entry.password));
    m_domain->setText(QString::fromStdString(entry.domain));
    m_callback->setText(QString::fromStdString(entry.callback));
    // Read back only after the box and all fields are set, so that m_shown matches what OnScreen
    // returns while nothing is edited.
    m_shown = OnScreen();
    m_shownIndex = index;
}

void CDialerView::OnChosen(int index) {
    // Choosing the entry already shown must not overwrite what was typed into its fields.
    if (index == m_shownIndex || index < 0 || static_cast<size_t>(index) >= m_listed.size()) return;
    // The entry shown before stays the one to compare with: choosing another is a change.
    dialer::Entry before = m_shown;
    ShowEntry(m_listed[static_cast<size_t>(index)], index);
    // ShowEntry has just made the new entry the baseline. Going from A to B, m_shown is put back
    // to A, so SaveAll compares A with B. If the settings are refused, A stays the baseline and a
    // later SaveAll still sees the change.
    m_shown = before;
    SaveAll();
}

dialer::Entry CDialerView::OnScreen() const {
    // With no entry chosen the logon fields are ignored, and the result equals the empty m_shown
    // the view starts with.
    if (m_entries->currentIndex() < 0) return {};
    return {m_entries->currentText().toStdString(), m_user->text().toStdString(),
            m_password->text().toStdString(), m_domain->text().toStdString(),
            m_callback->text().toStdString()};
}

bool CDialerView::SaveAll() {
    // The settings go first: when one is refused the entry is not sent, and m_shown keeps the
    // difference for the next try.
    if (!Save()) return false;
    dialer::Entry now = OnScreen();
    if (Dialer() && dialer::EntryToSend(m_shown, now)) {
        Dialer()->SetEntry(dialer::ToRecord(now));
        // Moves the baseline to what was sent, so that leaving the view right after Apply finds no
        // further change.
        m_shown = now;
    }
    return true;
}

void CDialerView::Leave() {
    SaveAll();
}

void CDialerView::OnComplete() {
    EnableByAutoDial();
}

void CDialerView::EnableByAutoDial() {
    // A toggle that comes before the form is complete changes nothing here; OnComplete calls again
    // and sets the widgets from the box as it then stands.
    if (!Form() || !Form()->Complete()) return;
    for (QWidget* widget : m_dependent)
        widget->setEnabled(m_autoDial->isChecked());
}

void CDialerView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    if (hint == HINT_MAY_CLOSE && Form()) {
        // Closing saves first, and a refused value keeps the view open. With a form present, this
        // hint is not passed on to the base class.
        if (!SaveAll()) RefuseClose();
        return;
    }
    CDVFormView::OnUpdate(hint, data);
    // A hint may concern another item, so only an entry of this view's own item is listed.
    if (hint == HINT_DIAL_ENTRY_LISTED && data.item == Item() && data.record)
        ListEntry(static_cast<const CDodEntry&>(*data.record));
}
