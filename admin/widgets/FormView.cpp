#include "admin/widgets/FormView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>

#include "admin/core/DVMachineItem.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/CommandIds.h"
#include "shared/records/DVMessage.h"

CDVFormView::CDVFormView(const ViewContext& context, int32_t helpId)
    : CDVTrevalloView(context), m_helpId(helpId) {
    if (Item()) Item()->Refresh();
}

bool CDVFormView::TakesCommand(int32_t command) const {
    return command == cmd::kHelpSelected;
}

void CDVFormView::UseSettings(int32_t replyHint, int32_t readCode, int32_t writeCode,
                              std::vector<FormSetting> settings) {
    m_replyHint = replyHint;
    m_form.emplace(readCode, writeCode, std::move(settings));
    m_fields.assign(m_form->Count(), nullptr);
    // Half-filled fields are never seen.
    setUpdatesEnabled(false);
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(false);
    m_form->Request(Connection());
}

void CDVFormView::BindEdit(const char* name, QLineEdit* edit) {
    int i = m_form->Find(name);
    m_fields[i] = edit;
    connect(edit, &QLineEdit::editingFinished, this, [this, i, edit] {
        if (m_refusing || !m_form->Complete()) return;
        m_form->SetField(i, edit->text().toStdString());
        if (m_form->Edited(i)) Save();
    });
}

void CDVFormView::BindCheck(const char* name, QCheckBox* check) {
    int i = m_form->Find(name);
    m_fields[i] = check;
    connect(check, &QCheckBox::clicked, this, [this, i](bool on) {
        m_form->SetField(i, on ? "1" : "0");
        Save();
    });
}

QWidget* CDVFormView::FieldOf(size_t i) const {
    return i < m_fields.size() ? m_fields[i] : nullptr;
}

void CDVFormView::ShowValue(size_t i) {
    QString shown = QString::fromStdString(m_form->Shown(i));
    if (auto* edit = qobject_cast<QLineEdit*>(FieldOf(i))) edit->setText(shown);
    if (auto* check = qobject_cast<QCheckBox*>(FieldOf(i))) check->setChecked(shown.toInt() != 0);
}

bool CDVFormView::Save() {
    if (!m_form) return true;
    // Fields not yet left count as typed.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (auto* edit = qobject_cast<QLineEdit*>(FieldOf(i)); edit && m_form->Complete())
            m_form->SetField(i, edit->text().toStdString());
    std::string refusal;
    if (m_form->Save(Connection(), &refusal)) return true;
    if (refusal.empty()) return false;  // still waiting for values
    m_refusing = true;
    QMessageBox::warning(this, QApplication::applicationDisplayName(), QString::fromStdString(refusal));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        auto* edit = qobject_cast<QLineEdit*>(FieldOf(i));
        if (edit && m_form->Check(i, edit->text().toStdString())) {
            edit->setFocus();
            edit->selectAll();
            break;
        }
    }
    m_refusing = false;
    return false;
}

void CDVFormView::RefuseClose() {
    if (Document()) Document()->SetMayClose(false);
}

void CDVFormView::Leave() {
    Save();
}

void CDVFormView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    if (hint == HINT_MAY_CLOSE) {
        if (m_form && !Save()) RefuseClose();
        return;
    }
    if (!m_form || hint != m_replyHint || data.item != Item() || !data.message) return;
    bool wasComplete = m_form->Complete();
    int i = m_form->Take(*data.message);
    if (i < 0) return;
    ShowValue(static_cast<size_t>(i));
    if (m_form->Complete() && !wasComplete) {
        for (QWidget* child : findChildren<QWidget*>())
            child->setEnabled(true);
        setUpdatesEnabled(true);
        update();
        OnComplete();
    }
}
