/*
 * Places the same DHCP options editor in two hosts: a page of the service's settings and a tab of
 * a property sheet. Both make the editor on initialisation, so it is null until then and
 * validation passes. The editor works on the options object it was given, and the tab also has it
 * write its use-global choice on OK.
 */
#include "admin/widgets/ProxyDHCPOptions.h"

#include <QBoxLayout>
#include <QVBoxLayout>

#include "admin/widgets/DHCPOptionsEditor.h"
#include "shared/records/DHCPProxy.h"

namespace {

constexpr int64_t kOptionsTemplate = 309;

}  // namespace

CProxyDHCPOptions::CProxyDHCPOptions(const proxy_pages::ServicePage& planned, CDHCPProxy& proxy)
    : CProxyFormPage(planned, proxy, {}), m_service(proxy) {}

void CProxyDHCPOptions::Build() {
    m_editor = new CDHCPOptionsEditor(m_service.m_globalOptions, CDHCPOptionsEditor::kService, this);
    // The whole page, above the form's closing stretch.
    static_cast<QBoxLayout*>(layout())->insertWidget(0, m_editor, 1);
}

bool CProxyDHCPOptions::ValidatePage() {
    // No field of the form: the editor changes the options in place.
    return !m_editor || m_editor->Validate();
}

CProxyDHCPOptionsTab::CProxyDHCPOptionsTab(CDHCPOptions& options, QWidget* parent)
    : CPropertyPage(kOptionsTemplate, parent), m_options(options) {
    setWindowTitle("Options");
}

void CProxyDHCPOptionsTab::OnInitPage() {
    m_editor = new CDHCPOptionsEditor(m_options, CDHCPOptionsEditor::kScopeOrReservation, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editor);
}

bool CProxyDHCPOptionsTab::ValidatePage() {
    return !m_editor || m_editor->Validate();
}

void CProxyDHCPOptionsTab::OnOK() {
    if (m_editor) m_editor->WriteUseGlobal();
}
