/*
 * Ties page widgets to form values through small read and show functions, one binding for each
 * bound name. Values flow into the widgets when the form reports them, and back into the form when
 * a save or a finished edit collects every field. Two flags guard against re-entry: one marks
 * values being shown by the binder, so they do not count as edits, the other marks an open message
 * box, so that losing focus to it does not start another save. Fields stay disabled until the form
 * is complete.
 */
#include "ui/FormBinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>

#include "ui/ColorButton.h"
#include "ui/DateTimeEdit.h"
#include "ui/core/Form.h"

namespace {

// Text that does not start with a number gives 0, so callers need no error path.
int ToInt(const std::string& text) {
    return std::atoi(text.c_str());
}

// Returns the raw text of a line edit, which may not be a number; callers have to parse it. A
// widget of another kind counts as 0.
std::string PartText(QWidget* part) {
    if (auto* spin = qobject_cast<QSpinBox*>(part)) return std::to_string(spin->value());
    if (auto* edit = qobject_cast<QLineEdit*>(part)) return edit->text().toStdString();
    return "0";
}

void ShowPart(QWidget* part, int value) {
    if (auto* spin = qobject_cast<QSpinBox*>(part)) spin->setValue(value);
    if (auto* edit = qobject_cast<QLineEdit*>(part)) edit->setText(QString::number(value));
}

// The cast to the base spin box class also covers date and time fields, not just number fields.
void SelectAll(QWidget* field) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
}

}  // namespace

CFormBinder::CFormBinder(CForm* form, QWidget* page, Saving saving)
    : QObject(page), m_form(form), m_page(page), m_saving(saving) {
    connect(form, &CForm::arrived, this, &CFormBinder::OnArrived);
    connect(form, &CForm::completed, this, &CFormBinder::OnCompleted);
    connect(form, &CForm::notStored, this, &CFormBinder::OnNotStored);
    // Half-filled fields are never seen.
    if (!form->Complete()) page->setUpdatesEnabled(false);
}

void CFormBinder::Add(const char* name, std::vector<QWidget*> widgets, std::function<std::string()> read,
                      std::function<void(const std::string&)> show, std::function<QWidget*()> refused) {
    // The name is resolved to its index once; later lookups compare indexes only.
    Binding binding{m_form->Find(name), std::move(read), std::move(show), std::move(refused), {}};
    Q_ASSERT_X(binding.index >= 0, "CFormBinder", name);
    for (QWidget* widget : widgets)
        widget->setEnabled(m_form->Complete());
    binding.widgets = std::move(widgets);
    // With a complete form the value is shown at once, otherwise OnArrived shows it later. The
    // Bind methods connect their signals after this call, so this first value is not taken for an
    // edit.
    if (m_form->Complete()) binding.show(m_form->Shown(binding.index));
    m_bindings.push_back(std::move(binding));
}

// Pass true when the field was left or a choice was made, false while the user is still typing.
// Both report an edit, but only the former can save.
void CFormBinder::Changed(bool left) {
    if (m_showing || !m_form->Complete()) return;
    emit edited();
    if (m_saving != Saving::kAtOnce || !left) return;
    // The form can only tell what was edited after it has the current field contents. If no bound
    // value counts as edited, leaving a field saves nothing.
    TakeFields();
    for (const Binding& binding : m_bindings)
        if (m_form->Edited(binding.index)) {
            Save();
            return;
        }
}

void CFormBinder::BindEdit(const char* name, QLineEdit* edit) {
    Add(
        name, {edit}, [edit] { return edit->text().toStdString(); },
        [edit](const std::string& value) { edit->setText(QString::fromStdString(value)); },
        [edit] { return edit; });
    // textEdited fires for typing but not for setText, so values shown by the binder do not arrive
    // here.
    connect(edit, &QLineEdit::textEdited, this, [this] { Changed(false); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { Changed(true); });
}

void CFormBinder::BindCheck(const char* name, QCheckBox* check) {
    int index = m_form->Find(name);
    Add(
        name, {check},
        [this, check, index] {
            // A switch left as it was goes back as it came, a 2 included.
            std::string shown = m_form->Shown(index);
            // With "2" in the form and the box still checked, "2" is returned rather than "1", so
            // an untouched switch does not look edited.
            if (check->isChecked() == (ToInt(shown) != 0)) return shown;
            return std::string(check->isChecked() ? "1" : "0");
        },
        [check](const std::string& value) { check->setChecked(ToInt(value) != 0); },
        [check] { return check; });
    // Toggled, not clicked: a screen reader's toggle action turns a switch without a click. Values
    // shown by the binder itself are not edits (Changed knows).
    connect(check, &QCheckBox::toggled, this, [this] { Changed(true); });
}

void CFormBinder::BindRadios(const char* name, std::vector<QAbstractButton*> buttons) {
    std::vector<QWidget*> widgets(buttons.begin(), buttons.end());
    int index = m_form->Find(name);
    Add(
        name, widgets,

        [this, buttons, index] {
            // With no button checked, the form's own value goes back unchanged instead of a
            // made-up index.
            for (size_t k = 0; k < buttons.size(); ++k)
                if (buttons[k]->isChecked()) return std::to_string(k);
            return m_form->Shown(index);
        },
        [buttons](const std::string& value) {
            int k = ToInt(value);
            // An index outside the list leaves the buttons as they are.
            if (k >= 0 && static_cast<size_t>(k) < buttons.size()) buttons[k]->setChecked(true);
        },
        [buttons] { return buttons.front(); });
    for (QAbstractButton* button : buttons)
        connect(button, &QAbstractButton::toggled, this, [this](bool on) {
            // Choosing another button toggles two of them, one off and one on. Only the one going
            // on is reported, so one choice makes one edit.
            if (on) Changed(true);
        });
}

void CFormBinder::BindCombo(const char* name, QComboBox* combo) {
    Add(
        name, {combo}, [combo] { return std::to_string(combo->currentIndex()); },
        [combo](const std::string& value) { combo->setCurrentIndex(ToInt(value)); },
        [combo] { return combo; });
    // activated fires for the user's choice only, not for setCurrentIndex, so showing a value does
    // not report an edit.
    connect(combo, &QComboBox::activated, this, [this] { Changed(true); });
}

void CFormBinder::BindSpin(const char* name, QSpinBox* spin) {
    const FormSetting& rule = m_form->Field(static_cast<size_t>(m_form->Find(name)));
    // The range has to be set before Add, which may show the value at once: setValue clamps to the
    // range in force at that moment.
    spin->setRange(rule.min, rule.max);
    Add(
        name, {spin}, [spin] { return spin->cleanText().toStdString(); },
        [spin](const std::string& value) { spin->setValue(ToInt(value)); }, [spin] { return spin; });
    // valueChanged also fires when the binder sets the value; the showing flag in Changed filters
    // that out.
    connect(spin, &QSpinBox::valueChanged, this, [this] { Changed(false); });
    connect(spin, &QSpinBox::editingFinished, this, [this] { Changed(true); });
}

void CFormBinder::BindMoment(const char* name, CDateTimeEdit* field) {
    // The moment travels as decimal text and is parsed as 64 bits, so it does not stop at the
    // 32-bit limit.
    Add(
        name, {field}, [field] { return std::to_string(field->Value()); },
        [field](const std::string& value) { field->SetValue(std::strtoll(value.c_str(), nullptr, 10)); },
        [field] { return field; });
    connect(field, &QDateTimeEdit::dateTimeChanged, this, [this] { Changed(false); });
    connect(field, &QDateTimeEdit::editingFinished, this, [this] { Changed(true); });
}

void CFormBinder::BindColor(const char* name, CColorButton* button) {
    Add(
        name, {button},

        [button] { return std::to_string(button->ColorValue()); },
        [button](const std::string& value) { button->SetColorValue(static_cast<uint32_t>(ToInt(value))); },
        [button] { return button; });
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // A click alone is no edit: nothing is reported when ChooseColor returns false.
        if (button->ChooseColor()) Changed(true);
    });
}

// Splits one number over several fields and adds it up again on reading. With units 24 and 1 a
// value of 50 shows as 2 and 2, and reads back as 2 * 24 + 2 = 50. The list must not be empty,
// since the first part is the fallback for focus.
void CFormBinder::BindParts(const char* name, std::vector<std::pair<QWidget*, int32_t>> parts) {
    std::vector<QWidget*> widgets;
    for (const auto& part : parts)
        widgets.push_back(part.first);
    // Finds the first part that does not parse as an integer. When all parse, the total itself was
    // refused, and the first part gets the focus.
    auto firstRefused = [parts]() -> QWidget* {
        for (const auto& [widget, unit] : parts)
            if (!ParseDialogInt(PartText(widget))) return widget;
        return parts.front().first;
    };
    Add(
        name, widgets,

        [parts] {
            // The sum is kept in 64 bits because a count times its unit can exceed 32 bits.
            int64_t total = 0;
            for (const auto& [widget, unit] : parts) {
                std::optional<int32_t> count = ParseDialogInt(PartText(widget));
                if (!count) return PartText(widget);  // refused as not an integer
                total += int64_t{*count} * unit;
            }
            return std::to_string(total);
        },
        [parts](const std::string& value) {
            int64_t rest = std::strtoll(value.c_str(), nullptr, 10);
            for (size_t k = 0; k < parts.size(); ++k) {
                // Each part takes the whole units that fit and passes the remainder on. The last
                // part is not divided, so nothing is lost there.
                int64_t count = k + 1 < parts.size() ? rest / parts[k].second : rest;
                rest -= count * parts[k].second;
                ShowPart(parts[k].first, static_cast<int>(count));
            }
        },
        firstRefused);
    for (QWidget* widget : widgets) {
        // Only these two kinds of widget report edits, the same two that PartText can read.
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            connect(spin, &QSpinBox::valueChanged, this, [this] { Changed(false); });
            connect(spin, &QSpinBox::editingFinished, this, [this] { Changed(true); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            connect(edit, &QLineEdit::textEdited, this, [this] { Changed(false); });
            connect(edit, &QLineEdit::editingFinished, this, [this] { Changed(true); });
        }
    }
}

// Copies every bound field into the form, edited or not. An incomplete form is left alone, as its
// fields do not show real values yet.
void CFormBinder::TakeFields() {
    if (!m_form->Complete()) return;
    for (const Binding& binding : m_bindings)
        m_form->SetField(binding.index, binding.read());
}

bool CFormBinder::Save() {
    // The message box runs its own event loop and takes the focus, which can make a field report
    // that editing finished and lead back here. The flag stops a second box from opening on top of
    // the first.
    if (m_saying || !m_form->Complete()) return false;
    TakeFields();
    std::string refusal;
    int refused = -1;
    if (m_form->Save(&refusal, &refused)) return true;
    m_saying = true;
    QMessageBox::warning(m_page, QApplication::applicationDisplayName(), QString::fromStdString(refusal));
    // If the refused value belongs to no binding, the focus stays where it is.
    for (const Binding& binding : m_bindings)
        if (binding.index == refused) {
            QWidget* field = binding.refused();
            field->setFocus();
            SelectAll(field);
            break;
        }
    // Cleared only after the focus has moved, because moving it can make another field report that
    // it was left.
    m_saying = false;
    return false;
}

// Setting a widget can emit the same signals as a user's change, so the flag stays set while the
// value is shown.
void CFormBinder::OnArrived(int index) {
    m_showing = true;
    for (const Binding& binding : m_bindings)
        if (binding.index == index) binding.show(m_form->Shown(index));
    m_showing = false;
}

// The widgets are enabled before painting is switched back on, so the page first appears in its
// usable state.
void CFormBinder::OnCompleted() {
    for (const Binding& binding : m_bindings)
        for (QWidget* widget : binding.widgets)
            widget->setEnabled(true);
    m_page->setUpdatesEnabled(true);
    m_page->update();
    emit shown();
}

void CFormBinder::OnNotStored(const std::vector<NotStored>& values) {
    QString text = kNotStoredText;
    for (const NotStored& value : values) {
        int i = m_form->Find(value.name);
        const FormSetting& rule = m_form->Field(static_cast<size_t>(i));
        // Integers are divided by the field's scale for the message: at a scale of 60 a held 3600
        // reads as 60. The division drops any remainder.
        auto shown = [&](const std::string& engine) {
            return rule.integer && rule.scale != 1 ? std::to_string(ToInt(engine) / rule.scale) : engine;
        };
        text += "\n" + QString::fromStdString(value.name);
        // A value no field shows (a scrambled password) is only named.
        bool bound = std::any_of(m_bindings.begin(), m_bindings.end(),
                                 [i](const Binding& binding) { return binding.index == i; });
        if (!bound) continue;
        text +=
            QString(": %1 (not %2)")
                .arg(QString::fromStdString(shown(value.held)), QString::fromStdString(shown(value.written)));
    }
    // Keeps a field that loses the focus to this box from starting a save meanwhile.
    m_saying = true;
    QMessageBox::warning(m_page, QApplication::applicationDisplayName(), text);
    m_saying = false;
}
