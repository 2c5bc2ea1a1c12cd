// A page of a proxy service's settings dialog over some fields of the edited service: it copies
// them when made, takes them in on OK (the class library's range messages), asks its own checks,
// and writes them back into the service. A field never edited goes back as it came.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "admin/core/ProxyPageRules.h"
#include "ui/SAPrefsSubDlg.h"
#include "ui/core/FieldChecks.h"
#include "ui/core/RecordForm.h"

class CFormBinder;
class CProxy;
class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;

class CProxyFormPage : public CSAPrefsSubDlg {
    Q_OBJECT
  public:
    CProxyFormPage(const proxy_pages::ServicePage& planned, CProxy& proxy, std::vector<RecordField> fields,
                   QWidget* parent = nullptr);
    ~CProxyFormPage() override;

    proxy_pages::Page Kind() const { return m_kind; }
    bool ValidatePage() override;
    void OnOK() override;

  protected:
    // Makes and binds the page's controls (on its first showing).
    virtual void Build() = 0;
    // Enables the controls the others allow; run after Build and on every change that counts.
    virtual void ApplyEnableRule() {}
    void OnInitPage() override;

    CProxy& Proxy() const { return m_proxy; }
    CFormBinder& Binder() const { return *m_binder; }
    QFormLayout* Form() const { return m_layout; }
    // Asked on OK after every field was taken in, in the order added.
    void AddRule(QWidget* field, CFieldChecks::Check check) { m_checks.Add(field, std::move(check)); }
    // A row "label  field" of the form, the label naming the field to a screen reader.
    QLabel* AddRow(const char* label, QWidget* field);
    QLineEdit* AddEdit(const char* name, const char* label);
    QLineEdit* AddPort(const char* name, const char* label);
    QCheckBox* AddCheck(const char* name, const char* text);
    // The field and its label.
    void Enable(QWidget* field, bool on) const;

  private:
    proxy_pages::Page m_kind;
    CProxy& m_proxy;
    std::vector<RecordField> m_fields;
    CRecordForm* m_form;
    CFormBinder* m_binder = nullptr;
    QFormLayout* m_layout = nullptr;
    CFieldChecks m_checks;
};

// A field of the service, for the form of a page. `Class` is the service class the page edits.
template <class Class>
RecordField TextField(const char* name, std::string Class::*member) {
    return {{name, false},
            [member](const CDVObject& record) { return static_cast<const Class&>(record).*member; },
            [member](CDVObject& record, const std::string& value) {
                static_cast<Class&>(record).*member = value;
            }};
}

template <class Class>
RecordField IntField(const char* name, int32_t Class::*member, int32_t min = INT_MIN, int32_t max = INT_MAX) {
    return {{name, true, min, max},
            [member](const CDVObject& record) {
                return std::to_string(static_cast<const Class&>(record).*member);
            },
            [member](CDVObject& record, const std::string& value) {
                static_cast<Class&>(record).*member = std::atoi(value.c_str());
            }};
}
