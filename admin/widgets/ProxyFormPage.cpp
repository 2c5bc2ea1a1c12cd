/*
 * Runs a settings page on a working copy of chosen service fields. The constructor loads them into
 * a CRecordForm, and OnInitPage makes the binder and layout before the subclass's Build adds
 * controls to them. ValidatePage saves the controls into the form and then asks the added rules;
 * OnOK saves again and copies the fields to the service, which is untouched until then.
 */
#include "admin/widgets/ProxyFormPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "shared/records/Proxy.h"
#include "ui/FormBinder.h"
#include "ui/MessageBoxIcon.h"

CProxyFormPage::CProxyFormPage(const proxy_pages::ServicePage& planned, CProxy& proxy,
                               std::vector<RecordField> fields, QWidget* parent)
    : CSAPrefsSubDlg(planned.templateId, parent),
      m_kind(planned.page),
      m_proxy(proxy),
      m_fields(fields),
      m_form(new CRecordForm(nullptr, 0, std::move(fields), this)) {
    setWindowTitle(planned.caption);
    m_form->Load(proxy);
}

CProxyFormPage::~CProxyFormPage() = default;

void CProxyFormPage::OnInitPage() {
    m_binder = new CFormBinder(m_form, this);
    auto* layout = new QVBoxLayout(this);
    m_layout = new QFormLayout;
    layout->addLayout(m_layout);
    Build();
    layout->addStretch(1);
    ApplyEnableRule();
}

QLabel* CProxyFormPage::AddRow(const char* label, QWidget* field) {
    auto* title = new QLabel(label, this);
    title->setBuddy(field);
    m_layout->addRow(title, field);
    return title;
}

QLineEdit* CProxyFormPage::AddEdit(const char* name, const char* label) {
    auto* edit = new QLineEdit(this);
    AddRow(label, edit);
    m_binder->BindEdit(name, edit);
    return edit;
}

QLineEdit* CProxyFormPage::AddPort(const char* name, const char* label) {
    QLineEdit* edit = AddEdit(name, label);
    // Wide enough for ten zeros in the edit's font.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("0000000000"));
    return edit;
}

QCheckBox* CProxyFormPage::AddCheck(const char* name, const char* text) {
    auto* check = new QCheckBox(text, this);
    m_layout->addRow(check);
    m_binder->BindCheck(name, check);
    return check;
}

void CProxyFormPage::Enable(QWidget* field, bool on) const {
    field->setEnabled(on);
    // A check box row has no separate label, so the lookup gives null.
    if (QWidget* label = m_layout->labelForField(field)) label->setEnabled(on);
}

bool CProxyFormPage::ValidatePage() {
    // A page never opened has no binder and nothing to check.
    if (!IsCreated()) return true;
    if (!m_binder->Save()) return false;
    // Only the first refusal is shown, and its field gets the focus.
    std::optional<CFieldChecks::Failure> failure = m_checks.FirstRefusal();
    if (!failure) return true;
    QMessageBox box(MessageBoxIconOf(failure->refusal.style), QApplication::applicationDisplayName(),
                    QString::fromStdString(failure->refusal.text), QMessageBox::Ok, this);
    box.exec();
    if (auto* field = qobject_cast<QWidget*>(failure->field)) field->setFocus();
    return false;
}

void CProxyFormPage::OnOK() {
    if (!IsCreated() || !m_binder->Save()) return;
    // Writes just the fields this page lists, leaving the rest of the service alone.
    for (const RecordField& field : m_fields)
        field.set(m_proxy, field.get(*m_form->Record()));
}
