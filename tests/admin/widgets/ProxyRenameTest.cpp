// Renaming a service in the Proxies list against a real engine: another service's name, in any
// case, is refused with its message and the settings dialog opens again with what was typed;
// Cancel then leaves the service as the engine had it and sends no change. The service's own name
// in another case is no clash: OK sends the change and the row follows.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <strings.h>

#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ProxiesListView.h"
#include "admin/widgets/ProxyGeneral.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/TCPMapProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/platform/LoopbackPorts.h"

namespace {

using namespace widgettest;

// The cast is unchecked, so the item numbered 73 on the link's connection has to be a CDVServers.
// The tests refresh it and read its records through this reference.
CDVServers& Servers(Link& link) {
    return *static_cast<CDVServers*>(link.connection.FindItem(73));
}

// Matches the name exactly, case included, and only among TCP mappings. It returns null until such
// a record is listed, so callers poll it with WaitFor before they dereference. The pointer is to
// the listed record itself, not to a copy.
const CTCPMapProxy* Named(Link& link, const std::string& name) {
    for (const auto& record : Servers(link).Records())
        if (auto* proxy = dynamic_cast<const CTCPMapProxy*>(record.get()); proxy && proxy->m_name == name)
            return proxy;
    return nullptr;
}

// Finds the page by its type, so its position in the tree does not matter, and brings it to the
// front before handing it out. Null means the dialog has no such page, which the callers assert
// against.
CProxyGeneral* GeneralPage(CProxySettingsDlg& dialog) {
    for (int i = 0; i < dialog.PageCount(); ++i) {
        if (auto* page = dynamic_cast<CProxyGeneral*>(dialog.Page(i))) {
            dialog.ShowPage(i);
            return page;
        }
    }
    return nullptr;
}

// Works over two routes to one engine: a direct Link adds and re-reads services, while the program
// under test connects through the relay. ChangesSent therefore sees what the program sent and
// never the fixture's own additions.
class ProxyRename : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(m_engine.Port(), 0) << m_engine.Log();
        Link link(m_engine.Port());
        Servers(link).Refresh();
        // Each name is awaited before the loop goes on, so the look-ups of "Beta map" below cannot
        // meet a null record.
        for (const char* name : {"Alpha map", "Beta map"}) {
            CTCPMapProxy mapping;
            mapping.m_name = name;
            mapping.m_port = test::FreePortRun(1);
            mapping.m_remoteHost = "127.0.0.1";
            mapping.m_remotePort = 9;
            ASSERT_TRUE(link.connection.SendObject(mapping, CFG_ADD_TCP_MAP_PROXY));
            ASSERT_TRUE(WaitFor([&] { return Named(link, name) != nullptr; }));
        }
        // Kept for the cancel test, which compares the engine's record with them at the end.
        m_betaId = Named(link, "Beta map")->GetId();
        m_betaPort = Named(link, "Beta map")->m_port;

        // The program is given the relay's port, not the engine's; on the engine's port
        // ChangesSent would stay at zero whatever the program did.
        m_program = std::make_unique<Program>(m_relay.Port());
        ASSERT_TRUE(m_program->LoggedIn());
        m_program->Select("Servers");
        m_view = m_program->Pane<CProxiesListView>();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(WaitFor([&] { return FindRow(*m_view->Model(), "Beta map").isValid(); }));
    }
    // Edit on the row of that name.
    void EditRow(const char* name) {
        const QModelIndex row = FindRow(*m_view->Model(), name);
        ASSERT_TRUE(row.isValid()) << name;
        // Any earlier selection is dropped first, so that Edit applies to this one row.
        m_view->List()->selectionModel()->clear();
        m_view->List()->setCurrentIndex(row);
        m_view->List()->selectionModel()->select(row,
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_TRUE(m_view->TakesCommand(cmd::kEdit));
        m_view->OnCommand(cmd::kEdit);
    }
    // Counts relayed texts that begin with the change code and a space. The space keeps a longer
    // code with the same leading digits out: "12 " does not match "123 ...".
    size_t ChangesSent() const {
        const std::string prefix = std::to_string(CFG_MODIFY_TCP_MAP_PROXY) + " ";
        return std::count_if(m_relay.Texts().begin(), m_relay.Texts().end(),
                             [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    }

    TempRoot m_root;
    EngineProcess m_engine;
    // Reads the port of m_engine, so it must stay declared after it. Members are destroyed in
    // reverse order, which ends the program before the relay and the relay before the engine.
    Relay m_relay{m_engine.Port()};
    std::unique_ptr<Program> m_program;
    CProxiesListView* m_view = nullptr;
    uint32_t m_betaId = 0;
    int32_t m_betaPort = 0;
};

TEST_F(ProxyRename, AnotherServicesNameIsRefusedAndCancelChangesNothing) {
    // The first spelling equals the stored name; the other two clash only when case is ignored.
    for (const char* typed : {"Alpha map", "ALPHA MAP", "alpha Map"}) {
        SCOPED_TRACE(typed);
        ModalDriver driver;
        QString reopenedWith;
        driver.Then([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CProxySettingsDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            CProxyGeneral* general = GeneralPage(*dialog);
            ASSERT_NE(general, nullptr);
            // Holds in the second and third rounds only because the Cancel before them left the
            // name alone.
            EXPECT_EQ(general->NameBox()->text(), "Beta map");
            general->NameBox()->setText(typed);
            Later(dialog, [dialog] { dialog->Button(QDialogButtonBox::Ok)->click(); });
        });
        // The steps are taken in the order the windows appear: dialog, refusal message, dialog
        // again.
        driver.Then(ModalDriver::CloseBox);
        driver.Then([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CProxySettingsDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            CProxyGeneral* general = GeneralPage(*dialog);
            ASSERT_NE(general, nullptr);
            reopenedWith = general->NameBox()->text();
            Later(dialog, [dialog] { dialog->reject(); });
        });
        EditRow("Beta map");
        ASSERT_TRUE(WaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{trevallo::kProxyNameTaken});
        EXPECT_EQ(reopenedWith, typed);
    }
    // The predicate is never true, so the whole 300 is waited out. A change sent late would be
    // relayed by then and spoil the zero count below.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(ChangesSent(), 0u);
    EXPECT_TRUE(FindRow(*m_view->Model(), "Beta map").isValid());

    // The engine lists the service as it was.
    Link link(m_engine.Port());
    // A fresh connection asks the engine itself, so the program's own list cannot hide a change.
    Servers(link).Refresh();
    ASSERT_TRUE(WaitFor([&] { return Named(link, "Beta map") != nullptr; }));
    const CTCPMapProxy& kept = *Named(link, "Beta map");
    EXPECT_EQ(kept.GetId(), m_betaId);
    EXPECT_EQ(kept.m_port, m_betaPort);
    EXPECT_EQ(kept.m_remotePort, 9);
    EXPECT_NE(Named(link, "Alpha map"), nullptr);
    size_t alphas = 0;
    // Adds one for each name equal to "alpha map" in any case; had the rename gone through, the
    // sum would be 2.
    for (const auto& record : Servers(link).Records())
        alphas += strcasecmp(static_cast<const CProxy&>(*record).m_name.c_str(), "alpha map") == 0;
    EXPECT_EQ(alphas, 1u);
}

// A single step is queued because no refusal is expected. The empty box list and the count of one
// together show that the change went out once, without a question.
TEST_F(ProxyRename, OwnNameInAnotherCaseIsSent) {
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CProxySettingsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        CProxyGeneral* general = GeneralPage(*dialog);
        ASSERT_NE(general, nullptr);
        general->NameBox()->setText("BETA MAP");
        Later(dialog, [dialog] { dialog->Button(QDialogButtonBox::Ok)->click(); });
    });
    EditRow("Beta map");
    ASSERT_TRUE(WaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(driver.BoxTexts().empty());
    ASSERT_TRUE(WaitFor([&] { return FindRow(*m_view->Model(), "BETA MAP").isValid(); }));
    EXPECT_EQ(ChangesSent(), 1u);
}

}  // namespace
