// The DHCP pages of the service's settings on a DHCP service record as the dialog edits it: the
// options editor (values by type, 366 once, address lists, "Use Global"), the scope list through
// the scope sheet (351, 354, the lease rule, the offset and remembered page) and the reservations
// (349, 353, 237, 201). Pictures in the working folder: BFTrevallo-dhcp-<page>.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "admin/core/DHCPRules.h"
#include "admin/core/IPMaskList.h"
#include "admin/core/ProxyPageRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/DHCPOptionsEditor.h"
#include "admin/widgets/DHCPReservationDlg.h"
#include "admin/widgets/DHCPScopeSheet.h"
#include "admin/widgets/ProxyDHCPOptions.h"
#include "admin/widgets/ProxyDHCPScope.h"
#include "admin/widgets/ProxyServicePages.h"
#include "shared/records/DHCPProxy.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/shared/RecordImage.h"
#include "ui/DialogList.h"
#include "ui/PrefsTreeDlg.h"
#include "ui/core/DialogListModel.h"

namespace {

using namespace widgettest;

// Records embed the program's range lists, as in the program (before the fixture's record is made).
[[maybe_unused]] const bool kMasksInstalled = (CIPMaskList::InstallAsRecordMaker(), true);

const proxy_pages::ServicePage kScopeSpec{proxy_pages::Page::kDhcpScope, 306, "DHCP Scope", false};
const proxy_pages::ServicePage kOptionsSpec{proxy_pages::Page::kDhcpOptions, 309, "Advanced", true};

class DHCPPages : public ::testing::Test {
  protected:
    std::unique_ptr<CProxyDHCPOptions> OptionsPage() {
        auto page = std::make_unique<CProxyDHCPOptions>(kOptionsSpec, proxy);
        page->resize(520, 460);
        page->Create();
        page->show();
        return page;
    }
    std::unique_ptr<CProxyDHCPScope> ScopePage() {
        auto page = std::make_unique<CProxyDHCPScope>(kScopeSpec, proxy);
        page->resize(520, 360);
        page->Create();
        page->show();
        return page;
    }
    // Types into the scope sheet's general page and says OK.
    static void FillScope(QWidget* modal, const char* name, const char* start, const char* end) {
        auto* sheet = dynamic_cast<CDHCPScopeSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(0));
        auto* general = static_cast<CDHCPScopeDlg*>(sheet->GetPage(0));
        if (name) general->NameEdit()->setText(name);
        general->StartEdit()->setText(start);
        general->EndEdit()->setText(end);
        QTimer::singleShot(0, sheet, [sheet] { sheet->Button(QDialogButtonBox::Ok)->click(); });
    }

    TempRoot root;
    CDHCPProxy proxy;
};

// The service's settings get "DHCP Scope" and, below it, "Advanced".
TEST_F(DHCPPages, ServicePagesInTheTree) {
    CTrevalloDoc document;
    CServerConnection connection{&document, CServerEntry{"127.0.0.1", 1, "", ""}, "", ""};
    proxy.m_scopes.push_back(std::make_unique<CDHCPScope>());
    proxy.m_scopes[0]->m_name = "Office";
    proxy.m_scopes[0]->m_firstAddress = "10.201.0.100";
    proxy.m_scopes[0]->m_lastAddress = "10.201.0.110";
    CPrefsTreeDlg dialog;
    dialog.resize(700, 520);
    AddServicePages(dialog, proxy, connection);
    ASSERT_EQ(dialog.PageCount(), 2);
    dialog.show();
    const char* pictures[] = {"BFTrevallo-dhcp-page-scope.png", "BFTrevallo-dhcp-page-advanced.png"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(dialog.ShowPage(i));
        // Fields made on the first showing appear once the event loop runs.
        QWidget* list = i == 0 ? static_cast<QWidget*>(static_cast<CProxyDHCPScope*>(dialog.Page(0))->List())
                               : static_cast<CProxyDHCPOptions*>(dialog.Page(1))->Editor()->List();
        ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
        QApplication::processEvents();
        dialog.grab().save(pictures[i]);
    }
    EXPECT_NE(dialog.Tree()->currentItem()->parent(), nullptr);  // Advanced below DHCP Scope
    auto* scopes = dynamic_cast<CProxyDHCPScope*>(dialog.Page(0));
    ASSERT_NE(scopes, nullptr);
    EXPECT_EQ(scopes->List()->Model().rowCount(), 1);
    dialog.reject();
}

// A 16-bit value that does not fit stays and says 366 once; "ff" is 255; three addresses of an
// address-pair list cannot be left; the controls follow the type.
TEST_F(DHCPPages, OptionsEditorReadsValuesByType) {
    auto page = OptionsPage();
    CDHCPOptionsEditor* editor = page->Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->UseGlobalBox()->isVisible());  // the service's own list

    ModalDriver driver;
    editor->SelectOption(13);  // Boot Size, "S"
    editor->EnabledBox()->click();
    EXPECT_EQ(editor->DataLabel()->text(), "&16 Bit Unsigned Integer:");
    EXPECT_EQ(editor->DataEdit()->text(), "0000");
    editor->DataEdit()->setText("1ffff");
    editor->SelectOption(15);
    ASSERT_TRUE(WaitFor([&] { return driver.BoxTexts().size() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{dhcp::kInvalidValue});
    EXPECT_EQ(editor->DataEdit()->text(), "0000");  // the old value back, the option chosen again
    EXPECT_EQ(proxy.m_globalOptions.Find(13)->m_unsigned16, 0);
    editor->DataEdit()->setText("ff");
    editor->SelectOption(15);  // Domain Name, "t"
    QApplication::processEvents();
    EXPECT_EQ(proxy.m_globalOptions.Find(13)->m_unsigned16, 255);
    EXPECT_EQ(proxy.m_globalOptions.Find(13)->m_hasValue, 1);
    EXPECT_EQ(editor->DataLabel()->text(), "&String:");
    EXPECT_FALSE(editor->DataEdit()->isEnabled());  // not enabled yet
    EXPECT_FALSE(editor->AddressList()->isVisible());

    editor->SelectOption(19);  // IP Forwarding, "f"
    EXPECT_TRUE(editor->FlagBox()->isVisible());
    EXPECT_FALSE(editor->DataEdit()->isVisible());

    editor->SelectOption(21);  // Policy Filter, "IIA"
    EXPECT_TRUE(editor->AddressList()->isVisible());
    editor->EnabledBox()->click();
    EXPECT_FALSE(editor->AddButton()->isEnabled());
    for (const char* address : {"10.0.0.1", "255.255.255.0", "10.0.1.0"}) {
        editor->AddressEdit()->setText(address);
        ASSERT_TRUE(editor->AddButton()->isEnabled()) << address;
        editor->AddButton()->click();
    }
    EXPECT_EQ(editor->AddressList()->count(), 3);
    EXPECT_EQ(driver.BoxTexts().size(), 1u);
    EXPECT_FALSE(page->ValidatePage());
    EXPECT_EQ(driver.BoxTexts().size(), 2u);
    editor->AddressEdit()->setText("255.255.255.255");  // the broadcast address is an address
    editor->AddButton()->click();
    EXPECT_TRUE(page->ValidatePage());
    const std::vector<uint32_t> filter = proxy.m_globalOptions.Find(21)->m_addresses;
    ASSERT_EQ(filter.size(), 4u);
    EXPECT_EQ(dhcp::AddressText(filter[3]), "255.255.255.255");

    // Up, Down and Remove move the option's own list with the lines.
    editor->AddressList()->setCurrentRow(1);
    EXPECT_TRUE(editor->UpButton()->isEnabled());
    editor->UpButton()->click();
    EXPECT_EQ(dhcp::AddressText(proxy.m_globalOptions.Find(21)->m_addresses[0]), "255.255.255.0");
    editor->DownButton()->click();
    EXPECT_EQ(dhcp::AddressText(proxy.m_globalOptions.Find(21)->m_addresses[1]), "255.255.255.0");
    editor->RemoveButton()->click();
    EXPECT_EQ(editor->AddressEdit()->text(), "255.255.255.0");
    EXPECT_EQ(proxy.m_globalOptions.Find(21)->m_addresses.size(), 3u);
    // Resolve takes a dotted address as it is.
    editor->DataEdit()->setText("10.9.8.7");
    editor->ResolveButton()->click();
    EXPECT_EQ(editor->AddressEdit()->text(), "10.9.8.7");
    EXPECT_TRUE(editor->DataEdit()->text().isEmpty());
}

// In a scope's tab "Use Global DHCP Options" greys the list; unchecked, the scope's own values are
// kept, and checked again on OK, they go.
TEST_F(DHCPPages, UseGlobalGreysTheScopeList) {
    CDHCPOptions options;
    CProxyDHCPOptionsTab tab(options);
    tab.Create();
    tab.show();
    CDHCPOptionsEditor* editor = tab.Editor();
    EXPECT_TRUE(editor->UseGlobalBox()->isVisible());
    EXPECT_TRUE(editor->UseGlobalBox()->isChecked());
    EXPECT_FALSE(editor->List()->isEnabled());
    editor->UseGlobalBox()->click();
    EXPECT_TRUE(editor->List()->isEnabled());
    editor->SelectOption(15);
    editor->EnabledBox()->click();
    editor->DataEdit()->setText("scope.test");
    ASSERT_TRUE(tab.ValidatePage());
    tab.OnOK();
    EXPECT_EQ(options.Find(15)->m_text, "scope.test");
    EXPECT_EQ(options.Find(15)->m_hasValue, 1);

    // A list with values of its own opens unchecked, though its image cannot say so.
    CDHCPOptions copy(options);
    CProxyDHCPOptionsTab again(copy);
    again.Create();
    EXPECT_FALSE(again.Editor()->UseGlobalBox()->isChecked());
    again.Editor()->UseGlobalBox()->click();
    ASSERT_TRUE(again.ValidatePage());
    again.OnOK();
    EXPECT_EQ(copy.Find(15)->m_hasValue, 0);
}

// Add names "Scope 1", a taken name says 351 and opens the sheet again, a start after the end says
// 354; the list shows and sorts ranges by address.
TEST_F(DHCPPages, ScopesAddedThroughTheSheet) {
    auto page = ScopePage();
    auto driver = std::make_unique<ModalDriver>();
    driver->Then([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CDHCPScopeSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "DHCP Scope");
        EXPECT_EQ(static_cast<CDHCPScopeDlg*>(sheet->GetPage(0))->NameEdit()->text(), "Scope 1");
        FillScope(modal, nullptr, "10.0.0.10", "10.0.0.9");
    });
    driver->Then(ModalDriver::CloseBox);  // 354: the sheet stays, and is in front again
    driver->Then([](QWidget* modal) { FillScope(modal, nullptr, "10.0.0.9", "10.0.0.10"); });
    page->AddButton()->click();
    EXPECT_TRUE(driver->Done());
    ASSERT_EQ(proxy.m_scopes.size(), 1u);
    EXPECT_EQ(driver->BoxTexts(), std::vector<std::string>{dhcp::kStartAfterEnd});
    driver.reset();
    EXPECT_EQ(proxy.m_scopes[0]->m_name, "Scope 1");
    EXPECT_EQ(proxy.m_scopes[0]->m_lastAddress, "10.0.0.10");
    EXPECT_EQ(page->List()->Model().data(page->List()->Model().index(0, 1), Qt::DisplayRole).toString(),
              "10.0.0.9 - 10.0.0.10");

    // A second scope named like the first: 351, the sheet again, then Cancel adds nothing.
    auto duplicate = std::make_unique<ModalDriver>();
    duplicate->Then([](QWidget* modal) { FillScope(modal, "Scope 1", "10.0.1.1", "10.0.1.9"); });
    duplicate->Then(ModalDriver::CloseBox);
    duplicate->Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    page->AddButton()->click();
    EXPECT_TRUE(duplicate->Done());
    EXPECT_EQ(duplicate->BoxTexts(), std::vector<std::string>{dhcp::kDuplicateScope});
    duplicate.reset();
    EXPECT_EQ(proxy.m_scopes.size(), 1u);

    // "office" beside "Office" is another name; the range column orders by octets.
    ModalDriver second;
    second.Then([](QWidget* modal) { FillScope(modal, "scope 1", "10.0.0.100", "10.0.0.110"); });
    page->AddButton()->click();
    ASSERT_EQ(proxy.m_scopes.size(), 2u);
    page->List()->Model().SortOnClick(1);
    EXPECT_EQ(page->List()->Model().RecordAs<CDHCPScope>(0).m_name, "Scope 1");
    page->List()->Model().SortOnClick(1);
    EXPECT_EQ(page->List()->Model().RecordAs<CDHCPScope>(0).m_name, "scope 1");
    page->grab().save("BFTrevallo-dhcp-scope.png");

    // Remove takes every selected scope.
    page->List()->selectAll();
    page->RemoveButton()->click();
    EXPECT_TRUE(proxy.m_scopes.empty());
}

// The sheet opens 30 pixels right and down, on the page the last one closed on; "Forever" greys the
// duration and keeps its values.
TEST_F(DHCPPages, ScopeSheetOffsetRememberedPageAndLeaseRule) {
    CDHCPScope scope;
    scope.m_leaseDays = 3;
    QWidget host;
    host.setGeometry(100, 100, 600, 500);
    host.show();
    {
        CPropertySheet plain("Plain", CPropertySheet::kHelpButton, &host);
        plain.setGeometry(200, 200, 500, 420);
        plain.show();
        CDHCPScopeSheet sheet("DHCP Scope", proxy, scope, &host);
        sheet.setGeometry(200, 200, 500, 420);
        sheet.show();
        EXPECT_EQ(sheet.pos(), plain.pos() + QPoint(30, 30));
        EXPECT_EQ(sheet.size(), plain.size());
        auto* general = static_cast<CDHCPScopeDlg*>(sheet.GetActivePage());
        ASSERT_NE(general, nullptr);
        EXPECT_FALSE(general->DaysBox()->isEnabled());
        general->ForeverBox()->click();
        EXPECT_TRUE(general->DaysBox()->isEnabled());
        EXPECT_EQ(general->DaysBox()->value(), 3);
        general->ForeverBox()->click();
        sheet.grab().save("BFTrevallo-dhcp-scope-general.png");
        for (int index : {1, 2, 3}) {
            ASSERT_TRUE(sheet.SetActivePage(index));
            QApplication::processEvents();
            const char* names[] = {"", "reservations", "exclusions", "scope-options"};
            sheet.grab().save(QString("BFTrevallo-dhcp-%1.png").arg(names[index]));
        }
        ASSERT_TRUE(sheet.SetActivePage(1));
        sheet.reject();
    }
    CDHCPScopeSheet next("DHCP Scope", proxy, scope, &host);
    next.show();
    EXPECT_EQ(next.GetActiveIndex(), 1);
    next.reject();
}

// The reservation dialog's checks, in order, and the duplicate rule of the reservations page.
TEST_F(DHCPPages, ReservationChecksAndDuplicates) {
    struct Case {
        const char* address;
        const char* key;
        bool byName;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"10.0.0.5", "00-A0-C9-12-34-56", false, ""},
        {"10.0.0.5", "00a0.c912.3456", false, ""},
        {"10.0.0.5", "00-A0-C9-12-34-5G", false, dhcp::kInvalidMac},
        {"10.0.0.5", "00-A0-C9-12-34-5", false, dhcp::kInvalidMac},
        {"10.0.0", "printer", true, dhcp::kInvalidAddress},
        {"10.0.0.5", "", true, dhcp::kNameBlank},
        {"10.0.0.5", "printer", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.key);
        CDHCPReservation reservation;
        CDHCPReservationDlg dialog(reservation);
        dialog.AddressEdit()->setText(c.address);
        dialog.NameEdit()->setText(c.key);
        dialog.ComputerNameBox()->setChecked(c.byName);
        ModalDriver driver;
        dialog.show();
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        if (*c.message) {
            EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{c.message});
            EXPECT_TRUE(reservation.m_address.empty());
        } else {
            EXPECT_TRUE(driver.BoxTexts().empty());
            EXPECT_EQ(reservation.m_address, c.address);
            EXPECT_EQ(reservation.m_clientKey, c.key);
        }
    }

    CDHCPScope scope;
    auto held = std::make_unique<CDHCPReservation>();
    held->m_address = "10.0.0.5";
    held->m_clientKey = "printer";
    held->m_matchByName = 1;
    scope.m_reservations.push_back(std::move(held));
    CDHCPReservationsDlg page(scope);
    page.Create();
    page.show();
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* dialog = dynamic_cast<CDHCPReservationDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->AddressEdit()->setText("10.0.0.6");
        dialog->NameEdit()->setText("printer");
        dialog->ComputerNameBox()->setChecked(true);
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    driver.Then(ModalDriver::CloseBox);  // 349
    driver.Then([](QWidget* modal) {
        auto* dialog = dynamic_cast<CDHCPReservationDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->NameEdit()->text(), "printer");  // the values entered
        dialog->ComputerNameBox()->setChecked(false);
        dialog->NameEdit()->setText("02-aa-bb-cc-dd-06");
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    page.AddButton()->click();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{dhcp::kDuplicateReservation});
    ASSERT_EQ(scope.m_reservations.size(), 2u);
    EXPECT_EQ(scope.m_reservations[1]->m_clientKey, "02-aa-bb-cc-dd-06");
    EXPECT_EQ(page.List()->Model().rowCount(), 2);
    page.grab().save("BFTrevallo-dhcp-reservations-list.png");
    page.List()->selectAll();
    page.RemoveButton()->click();
    EXPECT_TRUE(scope.m_reservations.empty());
}

// The reservation's options sheet: OK keeps its options even when the reservation is cancelled.
TEST_F(DHCPPages, ReservationOptionsKeptOnTheirOwnOk) {
    CDHCPReservation reservation;
    CDHCPReservationDlg dialog(reservation);
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* sheet = dynamic_cast<CDHCPReservationOptionsDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "DHCP Options");
        auto* tab = static_cast<CProxyDHCPOptionsTab*>(sheet->GetPage(0));
        tab->Create();
        CDHCPOptionsEditor* editor = tab->Editor();
        editor->UseGlobalBox()->click();
        editor->SelectOption(3);
        editor->EnabledBox()->click();
        editor->AddressEdit()->setText("10.0.0.1");
        editor->AddButton()->click();
        sheet->grab().save("BFTrevallo-dhcp-reservation-options.png");
        sheet->Button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(dialog.EditOptions());
    dialog.reject();
    ASSERT_EQ(reservation.m_options.Find(3)->m_addresses.size(), 1u);
    EXPECT_EQ(reservation.m_options.Find(3)->m_hasValue, 1);
}

}  // namespace
