// The service pages of the proxy settings dialog, each made on a copy of a service as the dialog
// makes it: their fields, rules and refusals, and then the copy sent to a real engine and the change
// tried by a real client (curl through SOCKS, socat at the Telnet prompt, curl through the HTTP
// service cascaded to tinyproxy). Pictures in the working folder: BFTrevallo-proxy-<page>.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>

#include "admin/core/ItemTypes.h"
#include "admin/core/ProxyPageRules.h"
#include "admin/core/ServersItem.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/ProxyFormPage.h"
#include "admin/widgets/ProxyServicePages.h"
#include "admin/widgets/ProxyWWWContent.h"
#include "admin/widgets/SelectionPage.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/RtspProxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/shared/RecordImage.h"
#include "ui/PrefsTreeDlg.h"

namespace {

using namespace widgettest;
using namespace proxy_pages;

// The field a label names on the page.
template <class Field = QLineEdit>
Field* Labelled(QWidget& page, const char* label) {
    // The text must match the label whole, mnemonic ampersand included, and the field is then
    // reached as the label's buddy. A missing label is reported as a failure. A buddy of another
    // class gives null without a report, so a caller may still need its own check.
    for (QLabel* title : page.findChildren<QLabel*>())
        if (title->text() == label) return qobject_cast<Field*>(title->buddy());
    ADD_FAILURE() << "no field " << label;
    return nullptr;
}

// Compares the full text with its ampersand, as in "Java Scr&ipt", and returns the first match.
// When there is none the test is marked failed but goes on with null.
QCheckBox* Check(QWidget& page, const char* text) {
    for (QCheckBox* check : page.findChildren<QCheckBox*>())
        if (check->text() == text) return check;
    ADD_FAILURE() << "no check " << text;
    return nullptr;
}

// QLineEdit::setText does not emit textEdited, so the signal is sent by hand; a page that listens
// for typing would otherwise not react.
void Type(QLineEdit* edit, const char* text) {
    edit->setText(text);
    emit edit->textEdited(text);
}

// Services on consecutive free loopback ports, written before the engine starts.
struct Ports {
    // All zero when the services could not be written, which SetUp recognises by the socks port.
    int socks, telnet, http, ftp;
};

Ports WriteServices() {
    // One run of four keeps the ports distinct: a first port of 5000 gives 5000, 5001, 5002 and
    // 5003.
    int first = test::FreePortRun(4);
    Ports ports{first, first + 1, first + 2, first + 3};
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    // The helper program is looked for in the folder named by the BUILD_BIN environment variable,
    // which must be set for the suite to run.
    writer.start(QString(std::getenv("BUILD_BIN")) + "/engine_WriteServices",
                 {"socks", QString::number(ports.socks), "telnet", QString::number(ports.telnet), "http",
                  QString::number(ports.http), "ftp", QString::number(ports.ftp)});
    // A helper that hangs for a minute or exits with an error gives zeroed ports rather than a
    // half-valid set.
    if (!writer.waitForFinished(60000) || writer.exitCode() != 0) return {};
    return ports;
}

// tinyproxy on a free loopback port, logging each request it takes.
class Tinyproxy {
  public:
    explicit Tinyproxy(const std::string& folder) : m_log(folder + "/tinyproxy.log") {
        m_port = test::FreePortRun(1);
        std::string config = folder + "/tinyproxy.conf";
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is complete on disk before the process reads it.
        std::ofstream(config) << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" << m_log
                              << "\"\nLogLevel Info\nMaxClients 10\nAllow 127.0.0.1\n";
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -d tinyproxy stays in the foreground. It remains the process that m_process holds,
        // so the destructor can stop it.
        m_process.start("tinyproxy", {"-d", "-c", QString::fromStdString(config)});
        // Waits for the log to say that connections are taken, since a request sent earlier could
        // be refused. Running out of time is not reported here; it would show later as a failed
        // fetch.
        WaitFor([this] { return Slurp(m_log).find("Accepting connections") != std::string::npos; }, 30000);
    }
    // Asks politely, kills after five seconds, then waits again so that the QProcess is not
    // destroyed while its program still runs.
    ~Tinyproxy() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }
    std::string Log() const { return Slurp(m_log); }

  private:
    std::string m_log;
    QProcess m_process;
    int m_port = 0;
};

// One engine for the suite, with a SOCKS, a Telnet, an HTTP and an FTP service on loopback.
class ProxyServicePages : public ::testing::Test {
  protected:
    // The order matters: the temporary root comes first, then the services, then the engine that
    // is to find them. All three last for the suite, so a change one test sends to a service is
    // still there for the next.
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        s_ports = WriteServices();
        s_engine = new EngineProcess;
    }
    static void TearDownTestSuite() {
        // Undone in reverse, so the engine has ended before its temporary root goes.
        delete s_engine;
        delete s_root;
    }
    // Gives each test its own connection and waits for login before asking for the list. The
    // restart test also calls it directly, so it must work a second time on the same object and
    // replace both m_connection and m_servers.
    void SetUp() override {
        ASSERT_NE(s_ports.socks, 0);
        ASSERT_NE(s_engine->Port(), 0) << s_engine->Log();
        m_connection = std::make_unique<CServerConnection>(
            &m_document, CServerEntry{"127.0.0.1", s_engine->Port(), "", ""}, "", trevallo::ProgramVersion());
        m_connection->Open();
        ASSERT_TRUE(WaitFor([&] { return m_connection->GetState() == CServerConnection::State::kLoggedIn; }));
        m_servers = static_cast<CDVServers*>(m_connection->FindItem(item_type::kServers));
        ASSERT_NE(m_servers, nullptr);
        m_servers->Refresh();
        // Four is the number of services that WriteServices asked for; with fewer, Service could
        // return null for a class that is merely not listed yet.
        ASSERT_TRUE(WaitFor([&] { return m_servers->Records().size() >= 4; }));
    }

    // A copy of the engine's service of that class, as the dialog is given one.
    template <class Class>
    std::unique_ptr<Class> Service() const {
        // Takes the first record of the class and copies it, so edits on a page leave the listed
        // record alone until the engine reports the change. Null when no such service is listed.
        for (const auto& record : m_servers->Records())
            if (auto* proxy = dynamic_cast<const Class*>(record.get())) return CopyRecord(*proxy);
        return nullptr;
    }
    // The engine's record of that identity, as last heard.
    template <class Class>
    const Class* Listed(uint32_t identity) const {
        // The identity decides and the class is checked afterwards, so a match of another class
        // gives null. Tests call this anew on each poll instead of keeping the pointer while the
        // list may change.
        for (const auto& record : m_servers->Records())
            if (record->GetId() == identity) return dynamic_cast<const Class*>(record.get());
        return nullptr;
    }
    // The page of that kind on the proxy, made as its host makes it.
    std::unique_ptr<CProxyFormPage> Page(CProxy& proxy, size_t index = 0) const {
        // The index counts within the pages of this proxy's class: for WWW, 0 is the first page, 1
        // the content page and 2 the cascade page. Beyond the end the result is null. The page
        // works on the proxy it is given, so that proxy has to outlive it.
        std::vector<ServicePage> planned = ServicePagesOf(proxy);
        if (index >= planned.size()) return nullptr;
        std::unique_ptr<CProxyFormPage> page(MakeServicePage(planned[index], proxy, *m_connection));
        page->Create();
        page->show();
        return page;
    }

    // What the Telnet service says to a client that connects and sends nothing.
    static QByteArray TelnetGreeting() {
        QProcess socat;
        // The -T 2 option ends socat after two seconds without traffic, which leaves time for the
        // greeting even though the service keeps the connection open.
        socat.start("socat", {"-T", "2", "-", QString("TCP:127.0.0.1:%1").arg(s_ports.telnet)});
        // Closing the input gives socat an end of file at once, so nothing is sent and what comes
        // back is the service's unprompted greeting.
        socat.closeWriteChannel();
        socat.waitForFinished(20000);
        return socat.readAllStandardOutput();
    }

    static TempRoot* s_root;
    static Ports s_ports;
    // Replaced by the restart test, so it must be read afresh rather than copied, and so must its
    // port.
    static EngineProcess* s_engine;
    // Declared before the connection that is given its address, and so destroyed after it.
    CTrevalloDoc m_document;
    std::unique_ptr<CServerConnection> m_connection;
    CDVServers* m_servers = nullptr;
};

TempRoot* ProxyServicePages::s_root = nullptr;
Ports ProxyServicePages::s_ports;
EngineProcess* ProxyServicePages::s_engine = nullptr;

// Every class's pages in a tree-of-pages host, the WWW pages below "WWW" and open; a picture of each.
TEST_F(ProxyServicePages, EachClassAddsItsPagesToTheTree) {
    // Owns one service and lists its expected pages. The pictures serve both as the page count and
    // as the file names.
    struct Case {
        std::unique_ptr<CProxy> proxy;
        std::vector<const char*> pictures;  // one per page, none for a class without pages
    };
    Case cases[] = {
        {std::make_unique<CSocksProxy>(), {"socks-login"}},
        {std::make_unique<CFTPProxy>(), {"ftp"}},
        {std::make_unique<CWWWProxy>(), {"www", "www-content", "www-cascade"}},
        {std::make_unique<CPOP3Proxy>(), {"pop3"}},
        {std::make_unique<CTelnetProxy>(), {"telnet"}},
        {std::make_unique<CTCPMapProxy>(), {"tcp-mapping"}},
        {std::make_unique<CTCPRangeMapProxy>(), {"tcp-range-mapping"}},
        {std::make_unique<CDNSProxy>(), {"dns"}},
        {std::make_unique<CUDPMapProxy>(), {"udp-mapping"}},
        {std::make_unique<CUDPRangeMapProxy>(), {"udp-range-mapping"}},
        {std::make_unique<CRtspProxy>(), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.proxy->GetRuntimeClass()->m_lpszClassName);
        CPrefsTreeDlg dialog;
        dialog.resize(640, 460);
        AddServicePages(dialog, *c.proxy, *m_connection);
        // Fatal, because the loop below indexes the pages and the plan by the number of pictures.
        ASSERT_EQ(dialog.PageCount(), static_cast<int>(c.pictures.size()));
        dialog.show();
        // A class without pages has nothing to become current, so the wait is passed at once for
        // it.
        ASSERT_TRUE(WaitFor([&] { return c.pictures.empty() || dialog.CurrentPage() == 0; }));
        // The plan is asked for again and compared with what the host built: caption, template and
        // place in the tree for each page.
        std::vector<ServicePage> planned = ServicePagesOf(*c.proxy);
        QTreeWidget* tree = dialog.Tree();
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            ASSERT_TRUE(dialog.ShowPage(static_cast<int>(i)));
            QTreeWidgetItem* item = tree->currentItem();
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(0).toStdString(), planned[i].caption);
            EXPECT_EQ(dialog.Page(static_cast<int>(i))->TemplateId(), planned[i].templateId);
            // Below the first page and shown, or at the top.
            EXPECT_EQ(item->parent() != nullptr, planned[i].belowFirst);
            if (item->parent()) {
                EXPECT_TRUE(item->parent()->isExpanded());
            }
            // Lets the page just shown lay itself out and paint before its picture is taken.
            QApplication::processEvents();
            dialog.grab().save(QString("BFTrevallo-proxy-%1.png").arg(c.pictures[i]));
        }
        dialog.reject();
    }
}

// The class library's range messages, and the pages' own: nothing goes into the service while one refuses.
TEST_F(ProxyServicePages, BadInputIsRefusedWithItsMessage) {
    // One row types one text into one field of a fresh service. The page is an index for Page(),
    // and the label is given exactly as Labelled needs it.
    struct Case {
        std::function<std::unique_ptr<CProxy>()> make;
        size_t page;
        const char* label;
        const char* typed;
        const char* message;  // empty: accepted
    };
    // The cases hold only pointers into these strings, so the strings must stay alive, unchanged,
    // for as long as the table is used.
    const std::string range1 = CForm::RangeText(1, 65535), range0 = CForm::RangeText(0, 65535),
                      cascade = CForm::RangeText(1, 32000);
    auto tcp = [] { return std::make_unique<CTCPMapProxy>(); };
    auto udp = [] { return std::make_unique<CUDPMapProxy>(); };
    auto pop3 = [] { return std::make_unique<CPOP3Proxy>(); };
    auto ftp = [] { return std::make_unique<CFTPProxy>(); };
    auto www = [] {
        auto proxy = std::make_unique<CWWWProxy>();
        // Without this the cascade rows would be greyed, and their limits would not be tried as a
        // user meets them.
        proxy->m_upstreamEnabled = 1;
        return proxy;
    };
    // The rows sit on the edges of each range. TCP ports run from 1 to 65535, so 65535 passes
    // while 0 and 65536 do not; UDP also takes 0. The cascade's HTTP and FTP ports stop at 32000,
    // so 32001 is refused there, while the secure port still takes 65535.
    const Case cases[] = {
        {tcp, 0, "&Port:", "70000", range1.c_str()},
        {tcp, 0, "&Port:", "65536", range1.c_str()},
        {tcp, 0, "&Port:", "0", range1.c_str()},
        {tcp, 0, "&Port:", "65535", ""},
        {tcp, 0, "&Server:", "", kServerEmpty},
        {[] { return std::make_unique<CTCPRangeMapProxy>(); }, 0, "&Port:", "70000", range1.c_str()},
        {udp, 0, "&Port:", "0", ""},
        {udp, 0, "&Port:", "65536", range0.c_str()},
        {[] { return std::make_unique<CUDPRangeMapProxy>(); }, 0, "&Port:", "-1", range0.c_str()},
        {[] { return std::make_unique<CDNSProxy>(); }, 0, "&DNS Server:", "", kServerEmpty},
        {pop3, 0, "&Delimiter character:", "##", "Please enter no more than 1 characters."},
        {pop3, 0, "&Delimiter character:", "", kDelimiterEmpty},
        {pop3, 0, "&Port:", "70000", range1.c_str()},
        {ftp, 0, "&Delimiter character:", "", kDelimiterEmpty},
        {ftp, 0, "&Delimiter character:", "::", ""},  // not limited
        {ftp, 0, "P&ort:", "65536", range1.c_str()},
        {www, 2, "HTTP port:", "32001", cascade.c_str()},
        {www, 2, "FTP port:", "0", cascade.c_str()},
        {www, 2, "Secure port:", "65535", ""},  // once unchecked, now 1 to 65535
        {www, 2, "Secure port:", "65536", range1.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.typed);
        std::unique_ptr<CProxy> proxy = c.make();
        // A mapping needs a server, so one is filled in; otherwise the empty server could be
        // refused in place of the port under test. The row that tests the empty server clears the
        // field again by typing.
        if (auto* map = dynamic_cast<CMapProxy*>(proxy.get())) map->m_remoteHost = "origin.test";
        // Taken before the page exists, so that a write by its creation, by typing or by
        // validation would show in the comparison at the end.
        const std::string before = ImageOf(*proxy);
        std::unique_ptr<CProxyFormPage> page = Page(*proxy, c.page);
        QLineEdit* field = Labelled(*page, c.label);
        ASSERT_NE(field, nullptr);
        Type(field, c.typed);
        // No step is queued, since the only window expected is the refusal. Its text is read from
        // the driver once ValidatePage has returned.
        ModalDriver driver;
        bool accepted = page->ValidatePage();
        EXPECT_EQ(accepted, *c.message == '\0');
        if (*c.message) {
            EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{c.message});
            // A refused field should take the focus, but Qt reports focus only in an active
            // window, and a test run may have none. In that case the check is let through.
            EXPECT_TRUE(field->hasFocus() || !page->isActiveWindow());
        } else {
            EXPECT_TRUE(driver.BoxTexts().empty());
        }
        EXPECT_TRUE(before == ImageOf(*proxy));  // nothing until OnOK
    }
}

// Switching forwarding on over a fixed user and password asks 303: No keeps them and forwarding
// stays off; Yes clears them. The FTP rule greys what the choice excludes.
TEST_F(ProxyServicePages, FtpForwardingOverAFixedLoginAsks) {
    // No comes first, then Yes, each on a new service, so neither answer affects the other.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        CFTPProxy proxy;
        proxy.m_userName = "ann";
        proxy.m_password = "pw";
        std::unique_ptr<CProxyFormPage> page = Page(proxy);
        QCheckBox* forward = Check(*page, "Send &non-proxy requests through:");
        QCheckBox* acceptUsers = Check(*page, "&Accept user authentication");
        QLineEdit* server = Labelled(*page, "&Server:");
        QLineEdit* userId = Labelled(*page, "&User ID:");
        EXPECT_FALSE(server->isEnabled());
        EXPECT_FALSE(acceptUsers->isEnabled());  // a fixed login is set
        EXPECT_TRUE(userId->isEnabled());
        ModalDriver driver;
        driver.Then([yes](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // The question is asked and answered inside this click, so the results can be read
        // straight after it without waiting.
        forward->click();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{kClearCredentials});
        // With No the box goes back to unchecked although the click had set it.
        EXPECT_EQ(forward->isChecked(), yes);
        EXPECT_EQ(userId->text().isEmpty(), yes);
        // The server and the fixed login exclude each other, so after either answer exactly one of
        // the two fields is open.
        EXPECT_EQ(server->isEnabled(), yes);
        EXPECT_EQ(userId->isEnabled(), !yes);
        if (yes) {
            // Forwarding without a server is refused (275); with one the page writes all seven fields.
            EXPECT_FALSE(page->ValidatePage());
            // The last text is compared because the driver has already recorded the question from
            // the click.
            EXPECT_EQ(driver.BoxTexts().back(), kServerEmpty);
            Type(server, "ftp.origin.test");
            Type(Labelled(*page, "P&ort:"), "2121");
            EXPECT_TRUE(page->ValidatePage());
        }
        // Runs for both answers: after No it writes "ann" and "pw" back, after Yes it writes empty
        // strings and the new server.
        page->OnOK();
        EXPECT_EQ(proxy.m_useDefaultServer, yes ? 1 : 0);
        EXPECT_EQ(proxy.m_userName, yes ? "" : "ann");
        EXPECT_EQ(proxy.m_password, yes ? "" : "pw");
        EXPECT_EQ(proxy.m_remoteHost, yes ? "ftp.origin.test" : "");
        // After No the port must equal that of a newly made service, whatever that default is.
        EXPECT_EQ(proxy.m_remotePort, yes ? 2121 : CFTPProxy().m_remotePort);
    }
}

// A tree-of-pages host refuses OK on an FTP page without a delimiter, and on one that forwards to
// no server; the service copy keeps its values, so its caller has nothing to send.
TEST_F(ProxyServicePages, RefusedFtpPageKeepsTheHostOpen) {
    // The first row leaves forwarding off, so only the delimiter can be refused. The second gives
    // a valid "@", so that validation gets as far as the missing server.
    struct Case {
        bool forward;
        const char* delimiter;
        const char* message;
    } cases[] = {{false, "", kDelimiterEmpty}, {true, "@", kServerEmpty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<CFTPProxy> proxy = Service<CFTPProxy>();
        ASSERT_NE(proxy, nullptr);
        const std::string before = ImageOf(*proxy);
        CPrefsTreeDlg dialog;
        AddServicePages(dialog, *proxy, *m_connection);
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return dialog.CurrentPage() == 0; }));
        QWidget& page = *dialog.Page(0);
        Type(Labelled(page, "&Delimiter character:"), c.delimiter);
        // Clicked before a driver exists, so it must raise no question. This relies on the
        // engine's FTP service having no fixed user and password; with one, the click would ask
        // about clearing them.
        if (c.forward) Check(page, "Send &non-proxy requests through:")->click();
        ModalDriver driver;
        dialog.accept();
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog.isVisible());
        // Zero is the value a QDialog has before it finishes; a successful accept would have set
        // it to 1.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_TRUE(before == ImageOf(*proxy));
        dialog.reject();
        EXPECT_TRUE(before == ImageOf(*proxy));
    }
}

// The seventeen switches land in the service's rule for all sites; each button edits its own
// selection in the sheet, captioned "Apply Filter To", and only its OK keeps the change.
TEST_F(ProxyServicePages, ContentFilteringSwitchesAndSelections) {
    CWWWProxy proxy;
    // A copy, not a reference, because OnOK writes into the very rule it was taken from.
    const CFilterSite before(proxy.m_filterSites.m_default);
    std::unique_ptr<CProxyFormPage> page = Page(proxy, 1);
    auto checks = page->findChildren<QCheckBox*>();
    ASSERT_EQ(checks.size(), 17);
    // Each click flips its box, so the test need not know the defaults: a switch that was 0 must
    // end as 1, and a set one as 0.
    for (QCheckBox* check : checks)
        check->click();
    ASSERT_TRUE(page->ValidatePage());
    page->OnOK();
    const CFilterSite& rule = proxy.m_filterSites.m_default;
    // Lists the seventeen switches of the rule, as many as there are boxes. A box that wrote to no
    // switch, or two boxes sharing one, would leave at least one value unflipped.
    for (int32_t CFilterSite::*value :
         {&CFilterSite::m_advertisements, &CFilterSite::m_animations, &CFilterSite::m_autoRefresh,
          &CFilterSite::m_popupWindows, &CFilterSite::m_backgroundImages, &CFilterSite::m_backgroundSound,
          &CFilterSite::m_javaApplets, &CFilterSite::m_javaScript, &CFilterSite::m_vbScript,
          &CFilterSite::m_sex, &CFilterSite::m_drugs, &CFilterSite::m_hateSpeech, &CFilterSite::m_crime,
          &CFilterSite::m_extreme, &CFilterSite::m_sports, &CFilterSite::m_automaticBan,
          &CFilterSite::m_furtherFlag})
        EXPECT_EQ(rule.*value, before.*value ? 0 : 1);

    // The cast is unchecked and holds because page 1 of a WWW service is the content page.
    auto& content = static_cast<CProxyWWWContent&>(*page);
    struct Case {
        CProxyWWWContent::Filters filters;
        CUsersAndGroups CFilterSite::*selection;
    } cases[] = {{CProxyWWWContent::kDiversions, &CFilterSite::m_diversionUsers},
                 {CProxyWWWContent::kActiveContent, &CFilterSite::m_activeContentUsers},
                 {CProxyWWWContent::kMetaFiltering, &CFilterSite::m_metaDescriptionUsers}};
    for (const Case& c : cases) {
        // Cancel has to come first. It leaves Everyone at 1, so the same click under OK then turns
        // it to 0; after an OK the selection would already start at 0.
        for (bool ok : {false, true}) {
            SCOPED_TRACE(ok ? "OK" : "Cancel");
            ModalDriver driver;
            driver.Then([ok](QWidget* modal) {
                auto* sheet = dynamic_cast<CUsersAndGroupsDlg*>(modal);
                ASSERT_NE(sheet, nullptr);
                EXPECT_EQ(sheet->windowTitle().toStdString(), kApplyFilterTo);
                // The tab is created explicitly before its Everyone control is used.
                sheet->UsersTab()->Create();
                sheet->UsersTab()->Body().Everyone()->click();
                ok ? sheet->accept() : sheet->reject();
            });
            // Each button must carry a picture of its own, different from the one TreeIcon gives
            // for -1.
            EXPECT_NE(content.ApplyToButton(c.filters)->icon().pixmap(16).toImage(),
                      artwork::TreeIcon(-1).pixmap(16).toImage());
            content.ApplyToButton(c.filters)->click();
            EXPECT_TRUE(driver.Done());
            // Read without another OnOK on the page: the sheet's own OK has already changed the
            // proxy's rule.
            EXPECT_EQ((proxy.m_filterSites.m_default.*c.selection).m_everyone, ok ? 0 : 1);
        }
    }
}

// A cascaded proxy that uses the same server for all keeps its secure and FTP rows as they were.
TEST_F(ProxyServicePages, CascadeRuleGreysTheRowsItDoesNotUse) {
    CWWWProxy proxy;
    // Given distinct values so that clearing or overwriting the greyed row would be noticed after
    // OnOK.
    proxy.m_secureUpstreamHost = "secure.test";
    proxy.m_secureUpstreamPort = 8443;
    std::unique_ptr<CProxyFormPage> page = Page(proxy, 2);
    QCheckBox* cascade = Check(*page, "&Connect through proxy server");
    QCheckBox* same = Check(*page, "&Use the same proxy server for all connections");
    QLineEdit* http = Labelled(*page, "&HTTP:");
    QLineEdit* secure = Labelled(*page, "&Secure:");
    // With cascading off even the "same server" choice is greyed, so it has to be switched on
    // before the second click can count.
    EXPECT_FALSE(http->isEnabled());
    EXPECT_FALSE(same->isEnabled());
    EXPECT_FALSE(secure->isEnabled());
    cascade->click();
    EXPECT_TRUE(http->isEnabled());
    EXPECT_TRUE(secure->isEnabled());
    // Only the HTTP row stays open now, as its server stands for the other connections as well.
    same->click();
    EXPECT_TRUE(http->isEnabled());
    EXPECT_FALSE(secure->isEnabled());
    EXPECT_FALSE(Labelled(*page, "FTP port:")->isEnabled());
    Type(http, "upstream.test");
    ASSERT_TRUE(page->ValidatePage());
    page->OnOK();
    EXPECT_EQ(proxy.m_upstreamEnabled, 1);
    EXPECT_EQ(proxy.m_sameUpstreamForAll, 1);
    EXPECT_EQ(proxy.m_httpUpstreamHost, "upstream.test");
    EXPECT_EQ(proxy.m_secureUpstreamHost, "secure.test");
    EXPECT_EQ(proxy.m_secureUpstreamPort, 8443);
}

// A user and password set on "SOCKS Login" and sent with the change code are demanded by the engine.
TEST_F(ProxyServicePages, SocksLoginIsDemandedOfCurl) {
    Origin origin(s_root->Path() + "/www", {{"page", 4}});
    // Fetches the page through the SOCKS service, with a login when one is given. It asks for both
    // a zero exit code and the four-byte body, so neither a refused connection nor a wrong answer
    // passes as success.
    auto socks = [&](const char* user) {
        QStringList arguments{"-sS",
                              "--max-time",
                              "20",
                              "--socks5-hostname",
                              QString("127.0.0.1:%1").arg(s_ports.socks),
                              QString("http://127.0.0.1:%1/page").arg(origin.Port())};
        if (user) arguments << "--proxy-user" << user;
        QProcess curl;
        curl.start("curl", arguments);
        curl.waitForFinished(60000);
        return curl.exitCode() == 0 && curl.readAllStandardOutput() == "xxxx";
    };
    // Shows first that the service works without a login; otherwise the refusal further down might
    // have another cause. It is polled because the service may not be listening yet.
    ASSERT_TRUE(WaitFor([&] { return socks(nullptr); })) << s_engine->Log();

    std::unique_ptr<CSocksProxy> proxy = Service<CSocksProxy>();
    ASSERT_NE(proxy, nullptr);
    std::unique_ptr<CProxyFormPage> page = Page(*proxy);
    QLineEdit* userId = Labelled(*page, "&User ID:");
    QLineEdit* password = Labelled(*page, "&Password:");
    EXPECT_FALSE(userId->isEnabled());
    EXPECT_FALSE(password->isEnabled());
    Check(*page, "User ID and Password authentication for SOCKS&5")->click();
    EXPECT_TRUE(userId->isEnabled());
    EXPECT_TRUE(password->isEnabled());
    Type(userId, "sock-user");
    Type(password, "sock-pass");
    ASSERT_TRUE(page->ValidatePage());
    // Moves the typed login into the copy, and only the copy is sent. The listed record changes
    // when the engine reports it back, which is what the next wait looks for.
    page->OnOK();
    EXPECT_EQ(proxy->m_authMethod, CSocksProxy::kUserPassword);
    // The engine is shared, so the SOCKS service goes on demanding this login from tests that run
    // later.
    ASSERT_TRUE(m_servers->SendProxy(*proxy, CFG_MODIFY_SOCKS_PROXY));
    ASSERT_TRUE(WaitFor([&] {
        const CSocksProxy* listed = Listed<CSocksProxy>(proxy->GetId());
        return listed && listed->m_userName == "sock-user";
    }));
    // Being listed need not mean being in force, so the refusal is polled for. It must come before
    // the wrong password is tried, since a service that does not demand a login yet would let that
    // request through.
    ASSERT_TRUE(WaitFor([&] { return !socks(nullptr); })) << s_engine->Log();
    EXPECT_FALSE(socks("sock-user:wrong"));
    EXPECT_TRUE(socks("sock-user:sock-pass"));
}

// The prompt set on the Telnet page is what a client sees on connecting.
TEST_F(ProxyServicePages, TelnetPromptShowsInSocat) {
    std::unique_ptr<CTelnetProxy> proxy = Service<CTelnetProxy>();
    ASSERT_NE(proxy, nullptr);
    std::unique_ptr<CProxyFormPage> page = Page(*proxy);
    // The trailing space belongs to the prompt, and the comparisons below include it.
    Type(Labelled(*page, "&Prompt:"), "Which host, friend? ");
    ASSERT_TRUE(page->ValidatePage());
    page->OnOK();
    ASSERT_TRUE(m_servers->SendProxy(*proxy, CFG_MODIFY_TELNET_PROXY));
    ASSERT_TRUE(WaitFor([&] {
        const CTelnetProxy* listed = Listed<CTelnetProxy>(proxy->GetId());
        return listed && listed->m_prompt == "Which host, friend? ";
    }));
    QByteArray seen;
    // The greeting is stored on each try, so a failure prints the last one received. Polling gives
    // the running service time to take up the new prompt.
    EXPECT_TRUE(WaitFor([&] { return (seen = TelnetGreeting()).contains("Which host, friend? "); }))
        << seen.toStdString();
}

// A page's change is kept in the engine's services file: a restarted engine lists it and serves it.
TEST_F(ProxyServicePages, ChangeOutlivesAnEngineRestart) {
    std::unique_ptr<CTelnetProxy> proxy = Service<CTelnetProxy>();
    ASSERT_NE(proxy, nullptr);
    std::unique_ptr<CProxyFormPage> page = Page(*proxy);
    Type(Labelled(*page, "&Prompt:"), "Kept across restarts> ");
    ASSERT_TRUE(page->ValidatePage());
    page->OnOK();
    ASSERT_TRUE(m_servers->SendProxy(*proxy, CFG_MODIFY_TELNET_PROXY));
    // The old engine must have taken the change before it is stopped, or the restart would prove
    // nothing.
    ASSERT_TRUE(WaitFor([&] {
        const CTelnetProxy* listed = Listed<CTelnetProxy>(proxy->GetId());
        return listed && listed->m_prompt == "Kept across restarts> ";
    }));
    // The connection is dropped before the engine it talks to. From here m_servers must not be
    // used until SetUp has found it again.
    m_connection.reset();
    // The old process is gone before the new one starts, so the two never compete for the same
    // service ports.
    delete s_engine;
    s_engine = new EngineProcess;
    SetUp();
    // An ASSERT inside SetUp returns from SetUp only, so its failure has to be checked here before
    // the test goes on.
    ASSERT_FALSE(HasFatalFailure());
    // Comes through the new connection, so the prompt is the one the restarted engine loaded, not
    // one remembered here.
    std::unique_ptr<CTelnetProxy> restarted = Service<CTelnetProxy>();
    ASSERT_NE(restarted, nullptr);
    EXPECT_EQ(restarted->m_prompt, "Kept across restarts> ");
    QByteArray seen;
    // The port in s_ports is still right, because the restarted engine serves from the services it
    // was given at the start.
    EXPECT_TRUE(WaitFor([&] { return (seen = TelnetGreeting()).contains("Kept across restarts> "); }))
        << seen.toStdString();
}

// A content switch set on "Content Filtering" and sent is what the HTTP service filters by.
TEST_F(ProxyServicePages, ContentSwitchFiltersTheServicesPages) {
    const std::string folder = s_root->Path() + "/content";
    // Made with an empty list, since its one page is written by hand below.
    Origin origin(folder, {});
    // The script filter empties a script's handler attributes.
    std::ofstream(folder + "/page.html") << "<html><body onload=\"alert('gone')\"><p>kept</p></body></html>";
    int fetches = 0;
    // Asks for page.html?1, then page.html?2 and so on through the HTTP service, and returns the
    // body alone. A failed fetch gives an empty or different body, which is why the checks also
    // look for "kept".
    auto fetch = [&] {
        // Each URL once: no cached answer stands in for the service's own.
        QProcess curl;
        curl.start("curl", {"-sS", "--max-time", "20", "-x", QString("http://127.0.0.1:%1").arg(s_ports.http),
                            QString("http://127.0.0.1:%1/page.html?%2").arg(origin.Port()).arg(++fetches)});
        curl.waitForFinished(60000);
        return curl.readAllStandardOutput();
    };
    QByteArray page = fetch();
    ASSERT_TRUE(page.contains("kept")) << page.toStdString() << s_engine->Log();
    // The handler must come through before the switch is set, or its absence later would say
    // nothing about the filter.
    ASSERT_TRUE(page.contains("alert('gone')")) << page.toStdString();

    std::unique_ptr<CWWWProxy> proxy = Service<CWWWProxy>();
    ASSERT_NE(proxy, nullptr);
    // The click below toggles, so it switches the filter on only when it starts at 0.
    ASSERT_EQ(proxy->m_filterSites.m_default.m_javaScript, 0);
    std::unique_ptr<CProxyFormPage> content = Page(*proxy, 1);
    Check(*content, "Java Scr&ipt")->click();
    ASSERT_TRUE(content->ValidatePage());
    content->OnOK();
    ASSERT_TRUE(m_servers->SendProxy(*proxy, CFG_MODIFY_WWW_PROXY));
    ASSERT_TRUE(WaitFor([&] {
        const CWWWProxy* listed = Listed<CWWWProxy>(proxy->GetId());
        return listed && listed->m_filterSites.m_default.m_javaScript == 1;
    }));
    EXPECT_TRUE(WaitFor([&] {
        page = fetch();
        // Both halves are needed: without "kept" an empty answer or an error page would pass as
        // filtered.
        return page.contains("kept") && !page.contains("alert('gone')");
    })) << page.toStdString();
}

// A cascaded HTTP service sends curl's requests through tinyproxy, whose log shows them.
TEST_F(ProxyServicePages, CascadedWwwGoesThroughTinyproxy) {
    Origin origin(s_root->Path() + "/cascade", {{"through", 7}});
    // Started before the page is filled in, because its port is what gets typed into the HTTP row.
    Tinyproxy upstream(s_root->Path());
    ASSERT_NE(upstream.Port(), 0);
    std::unique_ptr<CWWWProxy> proxy = Service<CWWWProxy>();
    ASSERT_NE(proxy, nullptr);
    std::unique_ptr<CProxyFormPage> page = Page(*proxy, 2);
    Check(*page, "&Connect through proxy server")->click();
    // One server for all connections leaves the HTTP row as the only one to fill in.
    Check(*page, "&Use the same proxy server for all connections")->click();
    Type(Labelled(*page, "&HTTP:"), "127.0.0.1");
    Type(Labelled(*page, "HTTP port:"), std::to_string(upstream.Port()).c_str());
    ASSERT_TRUE(page->ValidatePage());
    page->OnOK();
    // The shared HTTP service keeps this cascade after the test, while its tinyproxy ends with it.
    // A test that fetches through that service has to run earlier or set the cascade anew.
    ASSERT_TRUE(m_servers->SendProxy(*proxy, CFG_MODIFY_WWW_PROXY));
    ASSERT_TRUE(WaitFor([&] {
        const CWWWProxy* listed = Listed<CWWWProxy>(proxy->GetId());
        // Both values are awaited, so curl is not started while the list still shows the old
        // settings.
        return listed && listed->m_upstreamEnabled && listed->m_httpUpstreamPort == upstream.Port();
    }));
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.Port()) + "/through";
    QProcess curl;
    curl.start("curl", {"-sS", "--max-time", "20", "-x", QString("http://127.0.0.1:%1").arg(s_ports.http),
                        QString::fromStdString(url)});
    curl.waitForFinished(60000);
    // The seven-byte body would arrive just the same without a cascade, so it proves only that the
    // fetch worked.
    EXPECT_EQ(curl.readAllStandardOutput(), "xxxxxxx") << s_engine->Log();
    EXPECT_NE(upstream.Log().find("GET " + url), std::string::npos) << upstream.Log();
}

}  // namespace
