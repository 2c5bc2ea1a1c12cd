/*
 * Edits the HTTP service's error text and its prefetch check. The constructor lists the fields by
 * name, and Build binds a control to each of those names.
 */
#include "admin/widgets/ProxyWWW.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "shared/records/WWWProxy.h"
#include "ui/FormBinder.h"

CProxyWWW::CProxyWWW(const proxy_pages::ServicePage& planned, CWWWProxy& proxy, QWidget* parent)
    : CProxyFormPage(
          planned, proxy,
          {TextField("errorText", &CWWWProxy::m_sysAdminText), IntField("prefetch", &CWWWProxy::m_filtering)},
          parent) {}

void CProxyWWW::Build() {
    // The label is too long to stand beside its field.
    auto* text = new QLineEdit(this);
    auto* label = new QLabel("&HTML Error message (usually administrator name, phone):", this);
    // With label and edit in separate rows, the buddy is what lets the label's mnemonic focus the
    // edit.
    label->setBuddy(text);
    Form()->addRow(label);
    Form()->addRow(text);
    Binder().BindEdit("errorText", text);
    // The value of this check is held in the record's m_filtering.
    AddCheck("prefetch", "&Enable Prefetch");
}
