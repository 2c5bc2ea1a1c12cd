// The fields of a page bound to the values of a form (settings by name or one record's fields),
// for both window programs. The page is neither painted nor usable until every value has come. A
// save takes every field into the form; a refused value is said in a message box and its field is
// focused and selected. Values the engine did not keep after a save are said in one box, and their
// fields show what the engine holds.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;
class CColorButton;
class CDateTimeEdit;
class CForm;
struct NotStored;

class CFormBinder : public QObject {
    Q_OBJECT
  public:
    // kAtOnce: leaving an edited field or clicking a choice saves the form (the right pane's pages);
    // kOnApply: the page's Apply or OK button saves.
    enum class Saving { kOnApply, kAtOnce };
    static constexpr const char* kNotStoredText =
        "The engine could not store these settings. They now show "
        "the values it kept:";

    CFormBinder(CForm* form, QWidget* page, Saving saving = Saving::kOnApply);

    void BindEdit(const char* name, QLineEdit* edit);
    // "1" checked, "0" not.
    void BindCheck(const char* name, QCheckBox* check);
    // The value is the index of the checked button.
    void BindRadios(const char* name, std::vector<QAbstractButton*> buttons);
    // The value is the index of the chosen entry.
    void BindCombo(const char* name, QComboBox* combo);
    // The spin box takes the setting's range.
    void BindSpin(const char* name, QSpinBox* spin);
    // A date or a time field: the value is the moment, seconds since 1970.
    void BindMoment(const char* name, CDateTimeEdit* field);
    // The value is the colour as the engine keeps it: red, green and blue in the low three bytes.
    void BindColor(const char* name, CColorButton* button);
    // One value shown in several line edits or spin boxes, each a count of its unit (days of 24
    // hours and hours: {{days, 24}, {hours, 1}}); the last part takes what the others leave.
    void BindParts(const char* name, std::vector<std::pair<QWidget*, int32_t>> parts);

    // Takes every field into the form and saves it; false when a value has not come or one was
    // refused (said, its field focused).
    bool Save();
    CForm* Form() const { return m_form; }

  signals:
    // Every value has come and the page is painted and usable.
    void shown();
    // The administrator changed a field.
    void edited();

  private:
    struct Binding {
        int index;
        std::function<std::string()> read;             // the field's value as the form takes it
        std::function<void(const std::string&)> show;  // the form's value into the field
        std::function<QWidget*()> refused;             // the field to focus when the value is refused
        std::vector<QWidget*> widgets;                 // usable once every value has come
    };
    void Add(const char* name, std::vector<QWidget*> widgets, std::function<std::string()> read,
             std::function<void(const std::string&)> show, std::function<QWidget*()> refused);
    void Changed(bool left);
    void TakeFields();
    void OnArrived(int index);
    void OnCompleted();
    void OnNotStored(const std::vector<NotStored>& values);

    CForm* m_form;
    QWidget* m_page;
    Saving m_saving;
    std::vector<Binding> m_bindings;
    bool m_showing = false;
    bool m_saying = false;
};
