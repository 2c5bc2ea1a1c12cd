// The common pages of the proxy settings dialog without an engine: what General shows and greys by
// the service's class, the span question asked once, the time-out written back as it came, Binding's
// address kept as typed, Logging's hidden switch kept, and the IP Ranges tab twin editing a scope's
// excluded ranges. The dialog opens on the page the last one closed on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "admin/core/IPMaskList.h"
#include "admin/core/ProxyGeneralRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/IPRangeFields.h"
#include "admin/widgets/ProxyBinding.h"
#include "admin/widgets/ProxyGeneral.h"
#include "admin/widgets/ProxyIPRanges.h"
#include "admin/widgets/ProxyLogging.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

class ProxyPages : public ::testing::Test {
  protected:
    // Runs the dialog on `proxy`, `act` working its pages, then OK (when `ok`) or Cancel.
    bool Run(CProxy& proxy, const std::function<void(CProxySettingsDlg&)>& act, bool ok = true) {
        driver.Then([&, ok](QWidget* modal) {
            auto* dialog = dynamic_cast<CProxySettingsDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
            Later(dialog,
                  [dialog, ok] { ok ? dialog->Button(QDialogButtonBox::Ok)->click() : dialog->reject(); });
        });
        return RunProxySettings(proxy, connection, nullptr);
    }
    template <class Page>
    static Page* Show(CProxySettingsDlg& dialog) {
        for (int i = 0; i < dialog.PageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(dialog.Page(i))) {
                dialog.ShowPage(i);
                return page;
            }
        return nullptr;
    }

    TempRoot root;
    CTrevalloDoc document;
    CServerConnection connection{&document, CServerEntry{"127.0.0.1", 1, "", ""}, "", ""};
    ModalDriver driver;
};

// Any service, WWW and DHCP have caption pictures of their own.
TEST_F(ProxyPages, CaptionIconByClass) {
    std::vector<QImage> shown = {artwork::TreeIcon(-1).pixmap(16).toImage()};
    for (auto make : std::vector<std::function<std::unique_ptr<CProxy>()>>{
             [] { return std::make_unique<CSocksProxy>(); }, [] { return std::make_unique<CWWWProxy>(); },
             [] { return std::make_unique<CDHCPProxy>(); }}) {
        std::unique_ptr<CProxy> proxy = make();
        CProxySettingsDlg dialog(*proxy, connection);
        QImage icon = dialog.windowIcon().pixmap(16).toImage();
        for (const QImage& before : shown)
            EXPECT_NE(icon, before) << proxy->GetRuntimeClass()->m_lpszClassName;
        shown.push_back(icon);
    }
}

TEST_F(ProxyPages, GeneralShowsAndGreysByClass) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CProxy>()> make;
        bool portEnabled, lastPortShown, dialerShown;
    } cases[] = {
        {"DNS", [] { return std::make_unique<CDNSProxy>(); }, false, false, true},
        {"DHCP", [] { return std::make_unique<CDHCPProxy>(); }, false, false, false},
        {"TCP range", [] { return std::make_unique<CTCPRangeMapProxy>(); }, true, true, true},
        {"TCP mapping", [] { return std::make_unique<CTCPMapProxy>(); }, true, false, true},
        {"WWW", [] { return std::make_unique<CWWWProxy>(); }, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CProxy> proxy = c.make();
        CProxySettingsDlg dialog(*proxy, connection);
        dialog.show();
        auto* general = Show<CProxyGeneral>(dialog);
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->PortBox()->isEnabled(), c.portEnabled);
        EXPECT_EQ(general->LastPortBox()->isVisible(), c.lastPortShown);
        EXPECT_EQ(general->DialerBox()->isVisible(), c.dialerShown);
        EXPECT_EQ(dialog.windowTitle().toStdString(), proxy->GetDefaultName());
    }
}

// 4000-4010 widened to 4000-4100 asks once; No keeps the dialog open, Yes takes it. The time-out
// of 5.5 s is shown as 5 and goes back as 5,500 ms when untouched.
TEST_F(ProxyPages, WideSpanAskedOnceAndTimeOutKeptUntouched) {
    CTCPRangeMapProxy proxy;
    proxy.m_port = 4000;
    proxy.m_lastPort = 4010;
    proxy.m_idleTimeOut = 5500;
    CProxyGeneral* general = nullptr;
    CProxySettingsDlg* shown = nullptr;
    driver.Then([&](QWidget* modal) {
        shown = dynamic_cast<CProxySettingsDlg*>(modal);
        general = Show<CProxyGeneral>(*shown);
        EXPECT_EQ(general->TimeOutBox()->text(), "5");
        general->LastPortBox()->setText("4100");
        Later(shown, [&] { shown->Button(QDialogButtonBox::Ok)->click(); });
    });
    driver.Then([&](QWidget* box) {
        static_cast<QMessageBox*>(box)->done(QMessageBox::No);
        Later(shown, [&] { shown->Button(QDialogButtonBox::Ok)->click(); });
    });
    driver.Then([&](QWidget* box) { static_cast<QMessageBox*>(box)->done(QMessageBox::Yes); });
    ForgetProxySettingsPage();
    ASSERT_TRUE(RunProxySettings(proxy, connection, nullptr));
    EXPECT_EQ(driver.BoxTexts(),
              (std::vector<std::string>{CProxyGeneralRules::kWideSpan, CProxyGeneralRules::kWideSpan}));
    EXPECT_EQ(proxy.m_lastPort, 4100);
    EXPECT_EQ(proxy.m_idleTimeOut, 5500);

    // Already wide: not asked again; a typed time-out is stored in ms.
    ASSERT_TRUE(Run(proxy, [](CProxySettingsDlg& dialog) {
        auto* page = Show<CProxyGeneral>(dialog);
        page->LastPortBox()->setText("4200");
        page->TimeOutBox()->setText("60000");
    }));
    EXPECT_EQ(driver.BoxTexts().size(), 2u);
    EXPECT_EQ(proxy.m_lastPort, 4200);
    EXPECT_EQ(proxy.m_idleTimeOut, 60'000'000);
}

TEST_F(ProxyPages, BindingAndLoggingKeepWhatTheyDoNotShow) {
    CWWWProxy proxy;
    proxy.m_hostAddresses = {"127.0.0.1", "198.51.100.2"};
    proxy.m_bindMode = CProxy::kBindOwnAddress;
    proxy.m_bindAddress = "10.9.9.9";
    proxy.m_eventSwitches[3] = 0;
    proxy.m_logEvents = 1;
    proxy.m_description = "kept";
    ForgetProxySettingsPage();
    ASSERT_TRUE(Run(proxy, [](CProxySettingsDlg& dialog) {
        auto* binding = Show<CProxyBinding>(dialog);
        // An address that is not the computer's still shows.
        EXPECT_EQ(binding->AddressBox()->currentText(), "10.9.9.9");
        EXPECT_EQ(binding->AddressBox()->count(), 2);
        EXPECT_TRUE(binding->AddressBox()->isEnabled());
        binding->ModeButton(0)->click();
        EXPECT_FALSE(binding->AddressBox()->isEnabled());
        auto* logging = Show<CProxyLogging>(dialog);
        for (size_t i = 0; i < CProxyLogging::kShown; ++i)
            logging->EventBox(i)->setChecked(true);
        logging->LogBox()->click();
        EXPECT_FALSE(logging->EventBox(0)->isEnabled());
    }));
    EXPECT_EQ(proxy.m_bindMode, 0);
    EXPECT_EQ(proxy.m_bindAddress, "10.9.9.9");
    EXPECT_EQ(proxy.m_logEvents, 0);
    EXPECT_EQ(proxy.m_eventSwitches[3], 0);
    EXPECT_EQ(proxy.m_description, "kept");

    // Only this address: it must be one (message 284), and the dialog stays on Binding.
    CProxyBinding* binding = nullptr;
    CProxySettingsDlg* shown = nullptr;
    driver.Then([&](QWidget* modal) {
        shown = dynamic_cast<CProxySettingsDlg*>(modal);
        // Reopened on the page the last one closed on.
        EXPECT_EQ(shown->ShownPage()->windowTitle(), "Logging");
        binding = Show<CProxyBinding>(*shown);
        binding->ModeButton(1)->click();
        binding->AddressBox()->setEditText("10.0.0");
        Later(shown, [&] { shown->Button(QDialogButtonBox::Ok)->click(); });
    });
    driver.Then([&](QWidget* box) {
        ModalDriver::CloseBox(box);
        binding->AddressBox()->setEditText("255.255.255.255");
        Later(shown, [&] { shown->Button(QDialogButtonBox::Ok)->click(); });
    });
    ASSERT_TRUE(RunProxySettings(proxy, connection, nullptr));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{ip_ranges::kInvalidAddress});
    EXPECT_EQ(proxy.m_bindMode, CProxy::kBindOwnAddress);
    EXPECT_EQ(proxy.m_bindAddress, "255.255.255.255");
}

// A SOCKS dialog after a WWW one closed on "Content Filtering" opens on the first page after General
// and Binding; Cancel leaves the proxy as it was.
TEST_F(ProxyPages, StartPageAfterAnotherClassAndCancelChangesNothing) {
    CProxyPageMemory::Remember("Content Filtering");
    CSocksProxy socks;
    socks.m_name = "before";
    EXPECT_FALSE(Run(
        socks,
        [](CProxySettingsDlg& dialog) {
            ASSERT_TRUE(WaitFor([&] { return dialog.CurrentPage() == 2; }));
            EXPECT_EQ(dialog.Tree()->currentItem()->text(0), dialog.Page(2)->windowTitle());
            dialog.ShowPage(0);
            static_cast<CProxyGeneral*>(dialog.Page(0))->NameBox()->setText("after");
        },
        false));
    EXPECT_EQ(socks.m_name, "before");
}

TEST_F(ProxyPages, ExclusionsTabEditsTheScopesList) {
    CIPMaskList excluded;
    excluded.Add(std::make_unique<CIPMask>("192.168.0.10", "192.168.0.19"));
    CProxyIPRangesTab tab(excluded);
    tab.Create();
    tab.show();
    EXPECT_EQ(tab.windowTitle(), "Exclusions");
    EXPECT_FALSE(tab.Body().UseOwnBox()->isVisible());
    CIPRangeFields& fields = *tab.Body().Fields();
    EXPECT_TRUE(fields.LowerBox()->isEnabled());
    ASSERT_EQ(fields.LineCount(), 1);
    fields.List()->setCurrentRow(0);
    fields.RemoveButton()->click();
    fields.LowerBox()->setFocus();
    QTest::keyClicks(fields.LowerBox(), "192.168.0.50");
    QTest::keyClick(fields.LowerBox(), Qt::Key_Return);
    std::vector<std::string> kept;
    excluded.SendAll(
        [&](const CIPMask& mask) { kept.push_back(mask.m_firstAddress + "-" + mask.m_secondAddress); });
    EXPECT_EQ(kept, std::vector<std::string>{"192.168.0.50-192.168.0.50"});
    EXPECT_EQ(fields.LineCount(), 1);
}

}  // namespace
