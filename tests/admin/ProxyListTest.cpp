// The Proxies list without a display: its row texts, images and order; the Servers item's New
// entries and notices by the class table; the add and change loops with a stand-in dialog, checked
// by what reaches a stand-in engine.
#include <gtest/gtest.h>

#include "admin/core/ProxyListRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/VersionText.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/ProxyClasses.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"

namespace {

using Rules = CProxyListRules;

TEST(ProxyRows, PortsDescriptionsAndTypes) {
    Rules rules;
    CTCPRangeMapProxy range;
    range.m_port = 6000;
    range.m_lastPort = 6010;
    CUDPRangeMapProxy equal;
    // Both ends are 7000, so the row must show the one number "7000" and not "7000-7000".
    equal.m_port = equal.m_lastPort = 7000;
    CTCPMapProxy single;  // not a range: its last port is never shown
    single.m_port = 23;
    single.m_lastPort = 99;
    // The text holds a CR LF pair and a lone LF. Each break must come out as a single space,
    // giving "one two three" on one row.
    single.m_description = "one\r\ntwo\nthree";
    struct Case {
        const CProxy& proxy;
        const char* port;
    } cases[] = {{range, "6000-6010"}, {equal, "7000"}, {single, "23"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(rules.Text(c.proxy, Rules::kPort), c.port);
        EXPECT_EQ(rules.Text(c.proxy, Rules::kType), c.proxy.GetDefaultName());
    }
    EXPECT_EQ(rules.Text(single, Rules::kDescription), "one two three");
    EXPECT_EQ(rules.Text(CWWWProxy(), Rules::kType), "WWW Proxy Server");
    // This assertion stops the test on a wrong count, because the next two lines index the vector
    // by column and would read past its end if it were too short.
    ASSERT_EQ(rules.Columns().size(), 4u);
    EXPECT_TRUE(rules.Columns()[Rules::kPort].alignRight);
    EXPECT_FALSE(rules.Columns()[Rules::kName].alignRight);
}

TEST(ProxyRows, ImagesByRunningClassAndSsl) {
    Rules rules;
    struct Case {
        const char* what;
        std::unique_ptr<CProxy> proxy;
        int32_t sslTo, sslFrom;
        int32_t running, stopped;
    };
    // The cases fix which image wins. DHCP has its own pair and ignores both SSL flags; for the
    // others a set SSL flag beats the class image, so a WWW service with SSL to the servers shows
    // the SSL image and not the WWW one. When stopped, every class here but DHCP shares kStopped,
    // whatever its flags.
    Case cases[] = {
        {"mapping", std::make_unique<CTCPMapProxy>(), 0, 0, Rules::kRunning, Rules::kStopped},
        {"dhcp", std::make_unique<CDHCPProxy>(), 1, 1, Rules::kDhcpRunning, Rules::kDhcpStopped},
        {"both ssl", std::make_unique<CTCPMapProxy>(), 1, 1, Rules::kSslBothRunning, Rules::kStopped},
        {"to server", std::make_unique<CTCPMapProxy>(), 1, 0, Rules::kSslToServerRunning, Rules::kStopped},
        {"from client", std::make_unique<CTCPMapProxy>(), 0, 1, Rules::kSslFromClientRunning,
         Rules::kStopped},
        {"www", std::make_unique<CWWWProxy>(), 0, 0, Rules::kWwwRunning, Rules::kStopped},
        {"www with ssl", std::make_unique<CWWWProxy>(), 1, 0, Rules::kSslToServerRunning, Rules::kStopped},
        {"socks", std::make_unique<CSocksProxy>(), 0, 0, Rules::kRunning, Rules::kStopped},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.proxy->m_sslToServers = c.sslTo;
        c.proxy->m_sslToClients = c.sslFrom;
        c.proxy->m_running = 1;
        EXPECT_EQ(rules.Image(*c.proxy, Rules::kName), c.running);
        // The same object is only switched off, so a different image can come from m_running
        // alone.
        c.proxy->m_running = 0;
        EXPECT_EQ(rules.Image(*c.proxy, Rules::kName), c.stopped);
        // Only the name column is expected to carry an image; -1 on the port column means none.
        EXPECT_EQ(rules.Image(*c.proxy, Rules::kPort), -1);
    }
}

TEST(ProxyRows, ColumnsCompareWithoutCaseAndTieOnTheName) {
    Rules rules;
    CTCPMapProxy a, b;
    a.m_name = "alpha";
    b.m_name = "Beta";
    a.m_port = 900;
    b.m_port = 80;  // numerically smaller, textually larger
    // Equal descriptions leave the order to the names, and "alpha" comes before "Beta" only if
    // case is ignored, since a capital B has a lower character code than a small a.
    a.m_description = b.m_description = "SAME";
    EXPECT_LT(rules.Compare(a, b, Rules::kName), 0);
    EXPECT_GT(rules.Compare(a, b, Rules::kPort), 0);
    EXPECT_LT(rules.Compare(a, b, Rules::kDescription), 0);  // tie: by name
    EXPECT_LT(rules.Compare(a, b, Rules::kType), 0);
    // "SAME" and "same" must still count as equal, so the names decide again.
    b.m_description = "same";
    EXPECT_LT(rules.Compare(a, b, Rules::kDescription), 0);
    // By name "aaa" would come before "alpha", so a negative result for the type column can only
    // come from the type texts and not from the tie on the name.
    CWWWProxy www;
    www.m_name = "aaa";
    EXPECT_LT(rules.Compare(a, www, Rules::kType), 0);  // "TCP Mapping..." before "WWW..."
    // With both ports at 900 the port column ties as well and falls back to the names.
    b.m_port = 900;
    EXPECT_LT(rules.Compare(a, b, Rules::kPort), 0);
}

// A connection logged in to a stand-in engine, with services the engine announced.
class ServersLoop : public ::testing::Test {
  protected:
    ServersLoop()
        : m_connection(&m_document, {"127.0.0.1", m_fake.Port(), "", ""}, "", trevallo::ProgramVersion()) {}
    void SetUp() override {
        m_connection.Open();
        ASSERT_TRUE(m_fake.WaitForFrames(3));
        m_fake.SendText("36 1 + 1 " + trevallo::ProgramVersion());
        ASSERT_TRUE(
            WaitUntil([&] { return m_connection.GetState() == CServerConnection::State::kLoggedIn; }));
        // The cast is not checked at run time, so id 73 has to be the Servers item; the assertion
        // below catches only a null result.
        m_servers = static_cast<CDVServers*>(m_connection.FindItem(73));
        ASSERT_NE(m_servers, nullptr);
    }
    // Makes a service known as if the engine had announced it: a fresh object of the same class
    // takes over the fields and the id, is written as that class's "added" message and goes
    // straight into DispatchReply, without passing through the socket. A failed assertion leaves
    // only this helper, not the calling test.
    void Announce(const CProxy& proxy, uint32_t id) {
        CProxy& copy = *m_servers->NewProxy(*ProxyClassOf(proxy)).release();
        // Takes over the pointer released above, so the object is freed on every way out, a failed
        // assertion included.
        std::unique_ptr<CProxy> owned(&copy);
        copy.Assign(proxy);
        // Set after Assign, so the id given here holds whatever Assign copies.
        copy.SetId(id);
        std::string message;
        CConfigMessage::Fault fault;
        ASSERT_TRUE(CConfigMessage::BuildObject(ProxyClassOf(copy)->added, '+', copy, message, fault));
        m_connection.DispatchReply(message);
    }
    // "Web" (1) and "Mail" (2) announced; `mail` made a copy of Mail, as a dialog is given one.
    void AnnounceWebAndMail(CTCPMapProxy& mail) {
        CTCPMapProxy web;
        web.m_name = "Web";
        mail.m_name = "Mail";
        Announce(web, 1);
        Announce(mail, 2);
        // Announce put the id on its own copy only, so the caller's object needs it too; the
        // change test expects this 2 in the text sent.
        mail.SetId(2);
    }
    // The texts the program sent after the login.
    std::vector<std::string> SentAfterLogin(size_t login) const {
        // A login count beyond the number of texts is cut down to it, which gives an empty list
        // instead of an iterator past the end.
        std::vector<std::string> texts = m_fake.Texts();
        return {texts.begin() + static_cast<long>(std::min(login, texts.size())), texts.end()};
    }

    // The order of these members matters: m_connection is built from the address of m_document and
    // from m_fake's port, so both must stand above it. On destruction the connection then goes
    // first.
    TempRoot m_root;
    FakeEngine m_fake;
    CTrevalloDoc m_document;
    CServerConnection m_connection;
    CDVServers* m_servers = nullptr;
};

// A stand-in dialog: each run gives the copy the next name, or cancels when there is none.
struct ScriptedDialog {
    explicit ScriptedDialog(std::vector<std::string> given = {}) : names(std::move(given)) {}
    std::vector<std::string> names;
    size_t runs = 0, refusals = 0, forgotten = 0;
    std::vector<std::string> shownNames;
    // The three callbacks capture this object by pointer, so the dialog must outlive the run it
    // hands out.
    ProxyDialogRun Run() {
        return {[this](CProxy& proxy) {
                    // Recorded before the check for a cancel, so a cancelled run adds a name here
                    // but does not raise the run count.
                    shownNames.push_back(proxy.m_name);
                    if (runs >= names.size()) return false;
                    proxy.m_name = names[runs++];
                    return true;
                },
                [this] { ++refusals; }, [this] { ++forgotten; }};
    }
};

TEST_F(ServersLoop, ChangeCollidingOnceThenUniqueSendsOneChange) {
    CTCPMapProxy copy;
    AnnounceWebAndMail(copy);
    size_t login = m_fake.Texts().size();
    // "WEB" differs from the announced "Web" only in case and must be refused; the second run
    // gives "Post", which is free.
    ScriptedDialog dialog({"WEB", "Post"});
    EXPECT_TRUE(m_servers->EditProxy(copy, ProxyClassOf(copy)->change, dialog.Run()));
    EXPECT_EQ(dialog.runs, 2u);
    EXPECT_EQ(dialog.refusals, 1u);
    EXPECT_EQ(dialog.forgotten, 1u);
    // The second run edits the refused copy, not the original.
    EXPECT_EQ(dialog.shownNames, (std::vector<std::string>{"Mail", "WEB"}));
    // The change travels over a connection, so the test waits for its frame before it reads the
    // texts.
    ASSERT_TRUE(m_fake.WaitForFrames(login + 1));
    std::vector<std::string> sent = SentAfterLogin(login);
    ASSERT_EQ(sent.size(), 1u);
    // Searching from position 0 backwards can only match at the start, so this checks how the text
    // begins.
    EXPECT_EQ(sent[0].rfind("82 2 + CTCPMapProxy", 0), 0u) << sent[0];
}

TEST_F(ServersLoop, ChangeCollidingThenCancelSendsNothing) {
    CTCPMapProxy copy;
    AnnounceWebAndMail(copy);
    size_t login = m_fake.Texts().size();
    // The first run gives a taken name and is refused; the second finds no name left and cancels,
    // which ends the edit with false.
    ScriptedDialog dialog({"web"});
    EXPECT_FALSE(m_servers->EditProxy(copy, ProxyClassOf(copy)->change, dialog.Run()));
    EXPECT_EQ(dialog.refusals, 1u);
    // Keeping its own name is no collision.
    ScriptedDialog own({"Mail"});
    // Puts the announced name back, whatever the cancelled edit left in the copy.
    copy.m_name = "Mail";
    EXPECT_TRUE(m_servers->EditProxy(copy, ProxyClassOf(copy)->change, own.Run()));
    EXPECT_EQ(own.refusals, 0u);
    ASSERT_TRUE(m_fake.WaitForFrames(login + 1));
    // The count was taken before both edits, so a single text proves that the cancelled one sent
    // nothing.
    EXPECT_EQ(SentAfterLogin(login).size(), 1u);
}

TEST_F(ServersLoop, NewServicesAreNumberedAndSentWithTheAddCode) {
    m_connection.DispatchReply(std::string("78 1 + 10.0.0.1") + '\0');
    m_connection.DispatchReply(std::string("97 1 + 10.0.0.53") + '\0');
    const ProxyClass& socks = *ProxyClassNamed("CSocksProxy");
    std::unique_ptr<CProxy> first = m_servers->NewProxy(socks);
    ASSERT_NE(first, nullptr);
    // With this service announced under the name NewProxy gave it, the loop expects number 1 for
    // the next and 2 for the one after.
    Announce(*first, 5);
    for (const char* expected : {"SOCKS Proxy Server 1", "SOCKS Proxy Server 2"}) {
        SCOPED_TRACE(expected);
        size_t before = m_fake.Texts().size();
        std::unique_ptr<CProxy> fresh = m_servers->NewProxy(socks);
        ScriptedDialog dialog;
        ProxyDialogRun run = dialog.Run();
        // Replaces the scripted edit, which has no names and would cancel, by one that accepts the
        // proposed name unchanged.
        run.edit = [&](CProxy& proxy) {
            dialog.shownNames.push_back(proxy.m_name);
            return true;
        };
        EXPECT_TRUE(m_servers->AddProxy(*fresh, run));
        EXPECT_EQ(dialog.shownNames, std::vector<std::string>{expected});
        EXPECT_EQ(dialog.forgotten, 1u);  // a new service opens on the first page
        EXPECT_EQ(fresh->m_hostAddresses, std::vector<std::string>{"10.0.0.1"});
        ASSERT_TRUE(m_fake.WaitForFrames(before + 1));
        std::string sent = m_fake.Texts().back();
        EXPECT_EQ(sent.rfind("77 ", 0), 0u) << sent;
        EXPECT_NE(sent.find(" + CSocksProxy "), std::string::npos) << sent;
        // The next round gets number 2 only because this one is now among the records. The text
        // just sent raises the count, so the ids differ between rounds, and from 10 upwards they
        // cannot meet the 5 used above.
        Announce(*fresh, static_cast<uint32_t>(before + 10));
    }
    std::unique_ptr<CProxy> dns = m_servers->NewProxy(*ProxyClassNamed("CDNSProxy"));
    EXPECT_EQ(static_cast<CDNSProxy&>(*dns).m_remoteHost, "10.0.0.53");
}

TEST_F(ServersLoop, EveryClassIsHeardAndOfferedByTheTable) {
    std::vector<CPopupMenuItem> menu;
    m_servers->FillContextMenu(menu);
    ASSERT_EQ(menu.size(), ProxyClasses().size());
    // Starts at 100 so that id - 100 is also the row's index in the menu, which must follow the
    // table's order.
    uint32_t id = 100;
    for (const ProxyClass& row : ProxyClasses()) {
        SCOPED_TRACE(row.className);
        EXPECT_EQ(menu[id - 100].command, row.newCommand);
        EXPECT_EQ(menu[id - 100].text, row.newText);
        std::unique_ptr<CProxy> proxy = m_servers->NewProxy(row);
        ASSERT_NE(proxy, nullptr);
        Announce(*proxy, id);
        // Rows are compared by address, so ProxyClassOf must return the entry of the table itself
        // and not a copy.
        bool found = false;
        for (const auto& record : m_servers->Records())
            if (record->GetId() == id) found = ProxyClassOf(*record) == &row;
        EXPECT_TRUE(found);
        // The removal uses the row's own "deleted" code, and the record must be gone before the
        // next class is announced.
        m_connection.DispatchReply(CConfigMessage::Removal(row.deleted, id, row.className) + '\0');
        for (const auto& record : m_servers->Records())
            EXPECT_NE(record->GetId(), id);
        ++id;
    }
}

}  // namespace
