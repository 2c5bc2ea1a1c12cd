/*
 * Assembles the settings dialog of a proxy from pages that work on the same record, and remembers
 * between dialogs which page was open. The constructor adds the pages in order, the first show
 * picks the starting page by caption, and closing stores the current caption. That memory lies in
 * CProxyPageMemory, outside the dialog, so it outlives the instance.
 */
#include "admin/widgets/ProxySettingsDlg.h"

#include "admin/core/ProxyPagePlan.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/ProxyBinding.h"
#include "admin/widgets/ProxyGeneral.h"
#include "admin/widgets/ProxyIPRanges.h"
#include "admin/widgets/ProxyLogging.h"
#include "admin/widgets/ProxyServicePages.h"
#include "admin/widgets/SelectionPage.h"
#include "shared/records/Proxy.h"
#include "shared/records/WWWProxy.h"

namespace {

constexpr int32_t kHotTrackBit = 0x80;

int32_t IconIdOf(const CProxy& proxy) {
    if (ProxyTraits::Of(proxy).dhcpLike) return 5029;
    return dynamic_cast<const CWWWProxy*>(&proxy) ? 136 : 5025;
}

}  // namespace

bool RunProxySettings(CProxy& proxy, const CServerConnection& connection, QWidget* parent) {
    CProxySettingsDlg dialog(proxy, connection, parent);
    // A rejected dialog may already have changed proxy, since the IP ranges are edited at once, so
    // on false the caller has to discard its copy.
    return dialog.exec() == QDialog::Accepted;
}

void ForgetProxySettingsPage() {
    CProxyPageMemory::Forget();
}

CProxySettingsDlg::CProxySettingsDlg(CProxy& proxy, const CServerConnection& connection, QWidget* parent)
    : CPrefsTreeDlg(0, parent), m_proxy(proxy) {
    ProxyTraits traits = ProxyTraits::Of(proxy);
    QString typeName = QString::fromStdString(proxy.GetDefaultName());
    SetHotTracking((trevallo::ListStyle() & kHotTrackBit) != 0);
    SetTitle(typeName);
    setWindowTitle(typeName);
    setWindowIcon(artwork::TreeIcon(IconIdOf(proxy)));
    AddPage(new CProxyGeneral(proxy), nullptr, true);
    if (traits.bindingPage) AddPage(new CProxyBinding(proxy), nullptr, true);
    AddServicePages(*this, proxy, connection);
    AddPage(new CUsersPage(proxy.m_users, connection, trevallo::kProxyServer), nullptr, true);
    AddPage(new CGroupsPage(proxy.m_users, connection, trevallo::kProxyServer), nullptr, true);
    if (traits.ipRangesPage) AddPage(new CProxyIPRanges(proxy), nullptr, true);
    AddPage(new CProxyLogging(proxy), nullptr, true);
}

void CProxySettingsDlg::showEvent(QShowEvent* event) {
    CPrefsTreeDlg::showEvent(event);
    // Qt can send further show events, for example when the window is restored, and these must not
    // move the user off the current page.
    if (m_started) return;
    m_started = true;
    std::vector<std::string> captions;
    // A caption's position here equals its page index, so the result of StartPage can go straight
    // to ShowPage.
    for (int i = 0; i < PageCount(); ++i)
        captions.push_back(Page(i)->windowTitle().toStdString());
    ShowPage(CProxyPageMemory::StartPage(captions, ProxyTraits::Of(m_proxy).bindingPage));
}

void CProxySettingsDlg::done(int result) {
    CSAPrefsSubDlg* current = Page(CurrentPage());
    // QDialog's accept and reject both end in done, so the page is remembered on Cancel too. An
    // empty caption stands for no current page.
    CProxyPageMemory::Remember(current ? current->windowTitle().toStdString() : std::string());
    CPrefsTreeDlg::done(result);
}
