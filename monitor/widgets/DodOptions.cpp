/*
 * Edits the engine's dial-on-demand settings over two routes that share one channel. The entry and
 * its credentials travel as CDodEntry objects, handled by this class, while AutoDial and
 * IdleDisconnect are named values that the form and its binder carry. OnInitPage builds the fields
 * and sends the requests, and the answers come back one message at a time through OnEngineMessage.
 * m_current holds the engine's entry, m_phoneBook the choices, and m_matched tells whether the two
 * have met. ValidatePage saves the named values; OnOK sends the entry.
 */
#include "monitor/widgets/DodOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <climits>

#include "monitor/core/ReadMonitorObject.h"
#include "monitor/widgets/PageHelp.h"
#include "shared/records/MonitorCodes.h"
#include "ui/FormBinder.h"
#include "ui/core/SettingsForm.h"

CDodOptions::CDodOptions(CMonitorApp& app, QWidget* parent)
    : CPropPage(app, pagehelp::kDial, parent),
      m_channel(app),
      m_form(new CSettingsForm(&m_channel, MON_CMD_GET_DOD_VALUE, MON_CMD_SET_DOD_VALUE, MON_REP_DOD_VALUE,
                               {{"AutoDial", true}, {"IdleDisconnect", true, 0, INT_MAX}}, this)) {
    setWindowTitle(QStringLiteral("Dial"));
}

CDodOptions::~CDodOptions() = default;

void CDodOptions::OnInitPage() {
    m_binder = new CFormBinder(m_form, this);
    auto* layout = new QVBoxLayout(this);
    auto* fields = m_fields = new QFormLayout;
    layout->addLayout(fields);
    m_entries = new QComboBox(this);
    auto* entriesLabel = new QLabel(QStringLiteral("&Phone Book Entry to Dial:"), this);
    entriesLabel->setBuddy(m_entries);
    fields->addRow(entriesLabel, m_entries);
    m_user = AddEdit("&User Name:");
    m_password = AddEdit("Pa&ssword:");
    m_password->setEchoMode(QLineEdit::Password);
    m_domain = AddEdit("&Domain:");
    m_callback = AddEdit("&Call Back Number:");
    auto* autoDial = new QCheckBox(QStringLiteral("Au&tomatically Dial"), this);
    fields->addRow(autoDial);
    m_binder->BindCheck("AutoDial", autoDial);
    auto* idle = AddEdit("&Hangup after idle for:");
    // Ten digits are enough for the largest value allowed, 2147483647.
    idle->setMaximumWidth(idle->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    idle->setToolTip(QStringLiteral("seconds"));
    m_binder->BindEdit("IdleDisconnect", idle);
    layout->addStretch(1);

    connect(m_entries, &QComboBox::currentIndexChanged, this, &CDodOptions::OnEntryChosen);
    connect(m_binder, &CFormBinder::edited, this, [this] { SetModified(true); });
    connect(m_form, &CForm::arrived, this, &CDodOptions::OnDialValue);
    if (App().State() & kStateEngineUnreachable)
        for (QWidget* child : findChildren<QWidget*>())
            child->setEnabled(false);
    // The engine's entry is asked for ahead of the phone book, so that with answers in the same
    // order OnPhoneBookEntry can recognise its line. The named values come last, because
    // OnDialValue judges m_matched when they arrive.
    m_channel.SendCode(MON_CMD_GET_DOD_ENTRY);
    m_channel.SendCode(MON_CMD_LIST_PHONEBOOK);
    m_form->Request();
}

QLineEdit* CDodOptions::AddEdit(const char* label) {
    auto* edit = new QLineEdit(this);
    auto* title = new QLabel(QString::fromUtf8(label), this);
    title->setBuddy(edit);
    m_fields->addRow(title, edit);
    // textEdited reports typing only, so the setText calls in ShowCredentials do not mark the page
    // as modified.
    connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    return edit;
}

void CDodOptions::OnEngineMessage(const CDVMessage& message) {
    if (!IsCreated()) return;
    m_channel.Deliver(message);
    if (message.m_code == MON_REP_DOD_ENTRY)
        OnEngineEntry(message);
    else if (message.m_code == MON_REP_PHONEBOOK_ENTRY)
        OnPhoneBookEntry(message);
}

void CDodOptions::OnEngineEntry(const CDVMessage& message) {
    std::unique_ptr<CDodEntry> entry = ReadMonitorObject<CDodEntry>(message, RUNTIME_CLASS(CDodEntry));
    if (!entry) return;
    m_current = std::move(entry);
    // Covers an entry that arrives after its phone book line is already on show.
    if (m_entries->count() > 0 && m_entries->currentText().toStdString() == m_current->m_entryName)
        m_matched = true;
}

void CDodOptions::OnPhoneBookEntry(const CDVMessage& message) {
    std::unique_ptr<CDodEntry> entry = ReadMonitorObject<CDodEntry>(message, RUNTIME_CLASS(CDodEntry));
    if (!entry) return;
    // Adding the first item to an empty combo box selects it and fires currentIndexChanged; the
    // flag keeps OnEntryChosen from taking that for the user's choice.
    m_loading = true;
    bool first = m_phoneBook.empty();
    const CDodEntry& listed = *entry;
    m_phoneBook.push_back(std::move(entry));
    // List lines and m_phoneBook grow together, so a combo index is also an index into the vector.
    // The listed reference outlives the move, since only the pointer changed hands.
    int index = static_cast<int>(m_phoneBook.size()) - 1;
    m_entries->addItem(QString::fromStdString(listed.m_entryName));
    if (m_current && listed.m_entryName == m_current->m_entryName) {
        m_entries->setCurrentIndex(index);
        // The credentials come from m_current and not from the phone book's record, as the engine
        // keeps its own set for the entry it dials.
        ShowCredentials(*m_current);
        m_lastChosen = index;
        m_matched = true;
    } else if (first && (!m_current || m_current->m_entryName.empty())) {
        // With no entry named by the engine, the first line of the book stands in, along with its
        // own credentials. m_matched stays false, so OnDialValue can mark the page as modified.
        m_entries->setCurrentIndex(index);
        ShowCredentials(listed);
        m_lastChosen = index;
    }
    m_loading = false;
}

void CDodOptions::OnEntryChosen(int index) {
    // Drops changes made while loading, the line already shown, and the index of -1 that a combo
    // box gives for no selection.
    if (m_loading || index == m_lastChosen || index < 0 || index >= static_cast<int>(m_phoneBook.size()))
        return;
    m_lastChosen = index;
    ShowCredentials(*m_phoneBook[static_cast<size_t>(index)]);
    SetModified(true);
}

void CDodOptions::ShowCredentials(const CDodEntry& entry) {
    m_user->setText(QString::fromStdString(entry.m_userName));
    m_password->setText(QString::fromStdString(entry.m_password));
    m_domain->setText(QString::fromStdString(entry.m_domain));
    m_callback->setText(QString::fromStdString(entry.m_callbackNumber));
}

void CDodOptions::OnDialValue() {
    // The engine dials an entry its phone book does not hold: the one shown instead goes to the
    // engine with the page's next Apply.
    if (!m_matched && m_entries->count() > 0) SetModified(true);
}

bool CDodOptions::ValidatePage() {
    // A page never opened, or one whose values are not complete yet, has nothing to check and must
    // not block the sheet.
    if (!IsCreated() || !m_form->Complete()) return true;
    return m_binder->Save();
}

void CDodOptions::OnOK() {
    // Without the engine's entry the fields may be blank merely because nothing has come, and
    // sending them would overwrite what the engine holds.
    if (!IsCreated() || !m_current) return;
    // With no phone book to choose from, the engine keeps the entry it has.
    std::string name =
        m_entries->count() > 0 ? m_entries->currentText().toStdString() : m_current->m_entryName;
    CDodEntry entry(name, m_user->text().toStdString(), m_password->text().toStdString(),
                    m_domain->text().toStdString(), m_callback->text().toStdString());
    m_channel.SendObject(entry, MON_CMD_SET_DOD_ENTRY);
}
