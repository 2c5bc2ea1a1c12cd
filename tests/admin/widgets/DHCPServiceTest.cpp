// The DHCP pages against a real engine, each change tried by busybox udhcpc on a LAN card of a
// namespace of its own: dhcp-service.sh makes the namespaces, starts the engine in the server's and
// runs this there with DHCP_ENGINE_PORT, DHCP_CLIENT_NETNS and DHCP_WORK set (skipped without them).
// The pages edit a copy of the engine's service as the settings dialog does; the copy is sent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "admin/core/DHCPRules.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/DHCPOptionsEditor.h"
#include "admin/widgets/DHCPReservationDlg.h"
#include "admin/widgets/DHCPScopeSheet.h"
#include "admin/widgets/IPRangeFields.h"
#include "admin/widgets/ProxyDHCPOptions.h"
#include "admin/widgets/ProxyDHCPScope.h"
#include "admin/widgets/ProxyIPRanges.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DHCPProxy.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/shared/RecordImage.h"
#include "ui/DialogList.h"

namespace {

using namespace widgettest;

const proxy_pages::ServicePage kScopeSpec{proxy_pages::Page::kDhcpScope, 306, "DHCP Scope", false};
const proxy_pages::ServicePage kOptionsSpec{proxy_pages::Page::kDhcpOptions, 309, "Advanced", true};

const CDHCPOption& Option(const CDHCPOptions& options, uint8_t number) {
    for (const auto& option : options.m_options)
        if (option->m_number == number) return *option;
    static const CDHCPOption none;
    return none;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What udhcpc was given on the card ("ip=... router=... domain=..."), empty when nothing.
std::string Lease(const std::string& card) {
    std::string out = Env("DHCP_WORK") + "/" + card + ".got";
    std::remove(out.c_str());
    QProcess udhcpc;
    udhcpc.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OUT", QString::fromStdString(out));
    udhcpc.setProcessEnvironment(environment);
    udhcpc.start("ip", {"netns", "exec", QString::fromStdString(Env("DHCP_CLIENT_NETNS")), "busybox",
                        "udhcpc", "-i", QString::fromStdString(card), "-f", "-q", "-n", "-t", "4", "-T", "3",
                        "-O", "domain", "-s", QString::fromStdString(Env("DHCP_WORK") + "/udhcpc.sh")});
    // Answered on the event loop: the echo the engine sends first takes its time.
    WaitFor([&] { return udhcpc.state() == QProcess::NotRunning; }, 60000);
    std::ifstream file(out);
    std::string line;
    std::getline(file, line);
    return line;
}

// Types into the scope sheet's pages and says OK: the range, one excluded range, the router and
// domain of its own, and a reservation by MAC.
void FillScope(QWidget* modal) {
    auto* sheet = dynamic_cast<CDHCPScopeSheet*>(modal);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->SetActivePage(0));
    auto* general = static_cast<CDHCPScopeDlg*>(sheet->GetPage(0));
    general->StartEdit()->setText("10.201.0.100");
    general->EndEdit()->setText("10.201.0.110");
    general->ForeverBox()->setChecked(true);

    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* excluded = static_cast<CProxyIPRangesTab*>(sheet->GetPage(2));
    CIPRangeFields* fields = excluded->Body().Fields();
    ASSERT_NE(fields, nullptr);
    fields->LowerBox()->setText("10.201.0.100");
    fields->UpperBox()->setText("10.201.0.101");
    fields->AddButton()->click();
    ASSERT_EQ(fields->LineCount(), 1);

    ASSERT_TRUE(sheet->SetActivePage(3));
    CDHCPOptionsEditor* editor = static_cast<CProxyDHCPOptionsTab*>(sheet->GetPage(3))->Editor();
    editor->UseGlobalBox()->click();
    editor->SelectOption(3);
    editor->EnabledBox()->click();
    editor->AddressEdit()->setText("10.201.0.1");
    editor->AddButton()->click();
    editor->SelectOption(15);
    editor->EnabledBox()->click();
    editor->DataEdit()->setText("pages.test");

    ASSERT_TRUE(sheet->SetActivePage(1));
    auto* reservations = static_cast<CDHCPReservationsDlg*>(sheet->GetPage(1));
    QTimer::singleShot(0, [reservations, sheet] {
        // The reservation dialog opens on Add; then the sheet's OK.
        QTimer::singleShot(0, [] {
            auto* dialog = dynamic_cast<CDHCPReservationDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->AddressEdit()->setText("10.201.0.105");
            dialog->NameEdit()->setText("02-AA-BB-CC-DD-02");
            dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
        });
        reservations->AddButton()->click();
        sheet->Button(QDialogButtonBox::Ok)->click();
    });
}

class DHCPService : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Env("DHCP_ENGINE_PORT").empty())
            GTEST_SKIP() << "run by dhcp-service.sh in namespaces of its own";
        m_connection = std::make_unique<CServerConnection>(
            &m_document, CServerEntry{"127.0.0.1", std::atoi(Env("DHCP_ENGINE_PORT").c_str()), "", ""}, "",
            trevallo::ProgramVersion());
        m_connection->Open();
        ASSERT_TRUE(WaitFor([&] { return m_connection->GetState() == CServerConnection::State::kLoggedIn; }));
        m_servers = static_cast<CDVServers*>(m_connection->FindItem(item_type::kServers));
        ASSERT_NE(m_servers, nullptr);
        m_servers->Refresh();
        ASSERT_TRUE(WaitFor([&] { return Listed() != nullptr; }));
    }

    const CDHCPProxy* Listed() const {
        for (const auto& record : m_servers->Records())
            if (auto* dhcp = dynamic_cast<const CDHCPProxy*>(record.get())) return dhcp;
        return nullptr;
    }
    // Sends the edited copy and waits for the engine's notice that it holds it.
    void Send(CDHCPProxy& copy) {
        ASSERT_TRUE(m_servers->SendProxy(copy, CFG_MODIFY_DHCP_PROXY));
        ASSERT_TRUE(WaitFor([&] {
            const CDHCPProxy* now = Listed();
            return now && now->m_scopes.size() == copy.m_scopes.size() &&
                   Option(now->m_globalOptions, 15).m_text == Option(copy.m_globalOptions, 15).m_text &&
                   now->m_scopes[0]->m_reservations.size() == copy.m_scopes[0]->m_reservations.size() &&
                   Option(now->m_scopes[0]->m_options, 15).m_hasValue ==
                       Option(copy.m_scopes[0]->m_options, 15).m_hasValue;
        }));
    }

    // In the service's settings: 354, 351, 353 and 349 in the scope sheet and its reservation
    // dialog, which are then cancelled, and 366 on OK, which keeps the dialog open. Nothing is sent.
    void RefusalsKeepTheDialogOpen();

    CTrevalloDoc m_document;
    std::unique_ptr<CServerConnection> m_connection;
    CDVServers* m_servers = nullptr;
};

// A scope made in the pages serves its range less the excluded addresses with its own router and
// domain, and a reservation by MAC its address; under "Use Global DHCP Options" the service's own
// options go out instead. Bad input on the way changes nothing that is sent.
TEST_F(DHCPService, ScopeMadeInThePagesServesClients) {
    std::unique_ptr<CDHCPProxy> copy = CopyRecord(*Listed());
    copy->m_enabled = 1;
    {
        CProxyDHCPScope page(kScopeSpec, *copy);
        page.Create();
        page.show();
        page.List()->selectAll();
        page.RemoveButton()->click();  // the scope the engine was started with
        ASSERT_TRUE(copy->m_scopes.empty());
        ModalDriver driver;
        driver.Then(FillScope);
        page.AddButton()->click();
        ASSERT_TRUE(driver.Done());
        EXPECT_TRUE(driver.BoxTexts().empty());
    }
    ASSERT_EQ(copy->m_scopes.size(), 1u);
    EXPECT_EQ(copy->m_scopes[0]->m_name, "Scope 1");
    Send(*copy);

    EXPECT_EQ(Lease("pc1"), "ip=10.201.0.102 router=10.201.0.1 domain=pages.test");
    EXPECT_EQ(Lease("pc2"), "ip=10.201.0.105 router=10.201.0.1 domain=pages.test");

    RefusalsKeepTheDialogOpen();

    std::unique_ptr<CDHCPProxy> edited = CopyRecord(*Listed());

    // "Use Global DHCP Options" on the scope, and the service's router and domain.
    {
        CProxyDHCPScope page(kScopeSpec, *edited);
        page.Create();
        page.show();
        page.List()->setCurrentIndex(page.List()->model()->index(0, 0));
        ModalDriver driver;
        driver.Then([](QWidget* modal) {
            auto* sheet = dynamic_cast<CDHCPScopeSheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            ASSERT_TRUE(sheet->SetActivePage(3));
            CDHCPOptionsEditor* editor = static_cast<CProxyDHCPOptionsTab*>(sheet->GetPage(3))->Editor();
            EXPECT_FALSE(editor->UseGlobalBox()->isChecked());  // it has options of its own
            editor->UseGlobalBox()->click();
            QTimer::singleShot(0, sheet, [sheet] { sheet->Button(QDialogButtonBox::Ok)->click(); });
        });
        page.EditButton()->click();
        ASSERT_TRUE(driver.Done());
    }
    {
        CProxyDHCPOptions options(kOptionsSpec, *edited);
        options.Create();
        CDHCPOptionsEditor* editor = options.Editor();
        editor->SelectOption(3);
        editor->EnabledBox()->click();
        editor->AddressEdit()->setText("10.201.0.254");
        editor->AddButton()->click();
        editor->SelectOption(15);
        editor->DataEdit()->setText("global.test");
        ASSERT_TRUE(options.ValidatePage());
    }
    Send(*edited);
    EXPECT_EQ(Lease("pc3"), "ip=10.201.0.103 router=10.201.0.254 domain=global.test");
}

void Later(QObject* context, std::function<void()> action) {
    QTimer::singleShot(0, context, std::move(action));
}

CDHCPReservationDlg* Reservation(QWidget* modal, const char* address, const char* mac) {
    auto* dialog = dynamic_cast<CDHCPReservationDlg*>(modal);
    if (!dialog) return nullptr;
    dialog->AddressEdit()->setText(address);
    dialog->NameEdit()->setText(mac);
    dialog->ComputerNameBox()->setChecked(false);
    Later(dialog, [dialog] { dialog->Buttons()->button(QDialogButtonBox::Ok)->click(); });
    return dialog;
}

void DHCPService::RefusalsKeepTheDialogOpen() {
    std::unique_ptr<CDHCPProxy> copy = CopyRecord(*Listed());
    CProxySettingsDlg dialog(*copy, *m_connection);
    dialog.show();
    CProxyDHCPScope* scopes = nullptr;
    for (int i = 0; i < dialog.PageCount() && !scopes; ++i) {
        scopes = dynamic_cast<CProxyDHCPScope*>(dialog.Page(i));
        if (scopes) {
            ASSERT_TRUE(dialog.ShowPage(i));
        }
    }
    ASSERT_NE(scopes, nullptr);
    CDHCPScopeSheet* sheet = nullptr;
    CDHCPReservationsDlg* reservations = nullptr;
    auto clickOk = [&] { Later(sheet, [&] { sheet->Button(QDialogButtonBox::Ok)->click(); }); };
    auto owned = std::make_unique<ModalDriver>();
    ModalDriver& driver = *owned;
    driver.Then([&](QWidget* modal) {
        sheet = dynamic_cast<CDHCPScopeSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        auto* general = static_cast<CDHCPScopeDlg*>(sheet->GetPage(0));
        ASSERT_TRUE(sheet->SetActivePage(0));
        general->StartEdit()->setText("10.201.0.120");
        general->EndEdit()->setText("10.201.0.119");
        clickOk();
    });
    driver.Then(ModalDriver::CloseBox);  // 354
    driver.Then([&](QWidget*) {
        auto* general = static_cast<CDHCPScopeDlg*>(sheet->GetPage(0));
        general->EndEdit()->setText("10.201.0.130");
        general->NameEdit()->setText("Scope 1");
        clickOk();
    });
    driver.Then(ModalDriver::CloseBox);  // 351
    driver.Then([&](QWidget* modal) {
        sheet = dynamic_cast<CDHCPScopeSheet*>(modal);  // again, with the values entered
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(1));
        reservations = static_cast<CDHCPReservationsDlg*>(sheet->GetPage(1));
        Later(sheet, [&] { reservations->AddButton()->click(); });
    });
    driver.Then(
        [](QWidget* modal) { ASSERT_NE(Reservation(modal, "10.201.0.121", "02-AA-BB-CC-DD-0G"), nullptr); });
    driver.Then(ModalDriver::CloseBox);  // 353
    driver.Then(
        [](QWidget* modal) { ASSERT_NE(Reservation(modal, "10.201.0.121", "02-AA-BB-CC-DD-07"), nullptr); });
    driver.Then([&](QWidget* modal) {
        // The sheet is in front again: a second reservation of the same card.
        Later(sheet, [&] { reservations->AddButton()->click(); });
        (void)modal;
    });
    driver.Then(
        [](QWidget* modal) { ASSERT_NE(Reservation(modal, "10.201.0.122", "02-AA-BB-CC-DD-07"), nullptr); });
    driver.Then(ModalDriver::CloseBox);  // 349
    driver.Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    driver.Then([&](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });  // the sheet
    scopes->AddButton()->click();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{dhcp::kStartAfterEnd, dhcp::kDuplicateScope,
                                                           dhcp::kInvalidMac, dhcp::kDuplicateReservation}));
    EXPECT_EQ(copy->m_scopes.size(), 1u);
    owned.reset();

    // 366 on OK: the dialog stays open.
    CProxyDHCPOptions* options = nullptr;
    for (int i = 0; i < dialog.PageCount() && !options; ++i) {
        options = dynamic_cast<CProxyDHCPOptions*>(dialog.Page(i));
        if (options) {
            ASSERT_TRUE(dialog.ShowPage(i));
        }
    }
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(WaitFor([&] { return options->Editor() != nullptr; }));
    options->Editor()->SelectOption(16);  // Swap Server, "I"
    options->Editor()->EnabledBox()->click();
    options->Editor()->DataEdit()->setText("10.201.0");
    ModalDriver refused;
    dialog.Button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return !refused.BoxTexts().empty(); }));
    EXPECT_EQ(refused.BoxTexts(), std::vector<std::string>{dhcp::kInvalidValue});
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

}  // namespace
