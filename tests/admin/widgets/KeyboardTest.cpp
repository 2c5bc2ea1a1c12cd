// The program by keyboard, keys pressed as a person presses them (through the window system's
// shortcut path): Alt and a marked letter reach their field in every view and dialog, before the menu
// bar and the standard buttons; Tab and Shift+Tab go between the tree and the pane, and the window's
// keys act on the pane from the tree.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fstream>
#include <map>

#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/AboutBox.h"
#include "admin/widgets/AssumeUserDlg.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/ExcludeSitesDlg.h"
#include "admin/widgets/FieldMappingDlg.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/FlatToolBar.h"
#include "admin/widgets/FormView.h"
#include "admin/widgets/ImportUsersDlg.h"
#include "admin/widgets/MnemonicKeys.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "admin/widgets/NewProxyDlg.h"
#include "admin/widgets/OptionsDlg.h"
#include "admin/widgets/OptionsToolbarPage.h"
#include "admin/widgets/PrefetchOptionsView.h"
#include "admin/widgets/ProxyLogging.h"
#include "admin/widgets/ProxyServicePages.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "admin/widgets/StatusViews.h"
#include "admin/widgets/UserAudit.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserInfo.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/Site.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/User.h"
#include "shared/records/UsersAndGroups.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "ui/PrefsTreeDlg.h"

namespace {

using namespace widgettest;

void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == &window ? focused : &window, key, held);
}

void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
}

QString Letter(int i) {
    return i < 26 ? QString(QChar('A' + i)) : QString(QChar('0' + i - 26));
}

// Every letter a label's or button's '&' marks in the window, and what each reaches.
std::map<QString, std::vector<QWidget*>> Marks(QWidget& window) {
    std::map<QString, std::vector<QWidget*>> marks;
    for (int i = 0; i < 36; ++i) {
        std::vector<QWidget*> owners = CMnemonicKeys::Owners(window, QKeySequence("Alt+" + Letter(i)));
        if (!owners.empty()) marks[Letter(i)] = owners;
    }
    return marks;
}

// Presses each marked letter: its field takes the focus and a button is pressed; a letter two fields
// share takes the focus to each in turn. Letters in `shared` are the only ones allowed twice.
void CheckMarks(QWidget& window, QWidget& elsewhere, const std::string& shared) {
    // A '&' on a label that leads nowhere is a letter that does nothing.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->window() == &window && label->isVisible() &&
            !QKeySequence::mnemonic(label->text()).isEmpty()) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    }
    std::map<QString, std::vector<QWidget*>> marks = Marks(window);
    EXPECT_FALSE(marks.empty());
    for (const auto& [letter, owners] : marks) {
        SCOPED_TRACE("Alt+" + letter.toStdString());
        bool mayShare = shared.find(letter.toStdString()) != std::string::npos;
        EXPECT_TRUE(owners.size() == 1 || (owners.size() == 2 && mayShare)) << owners.size() << " fields";
        int clicks = 0;
        std::vector<QMetaObject::Connection> watches;
        bool presses = owners.size() == 1 && CMnemonicKeys::Presses(owners.front());
        for (QWidget* owner : owners)
            if (auto* button = qobject_cast<QAbstractButton*>(CMnemonicKeys::FieldOf(owner)))
                watches.push_back(QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; }));
        // A window a letter opened (a file dialog) may leave none active when it closes.
        if (QApplication::activeWindow() != &window) Activate(window);
        elsewhere.setFocus();
        for (QWidget* owner : owners) {
            Press(window, static_cast<Qt::Key>(letter.front().unicode()), Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), CMnemonicKeys::FieldOf(owner));
        }
        EXPECT_TRUE(WaitFor([&] { return clicks == (presses ? 1 : 0); }, 2000)) << clicks;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
        for (const auto& watch : watches)
            QObject::disconnect(watch);
    }
}

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(m_engine.Port(), 0) << m_engine.Log();
        m_program = std::make_unique<Program>(m_engine.Port());
        ASSERT_TRUE(m_program->LoggedIn());
        Activate(m_program->frame);
    }
    // Shows the node's view with every value in place.
    void Show(const char* node) {
        m_program->Select(node);
        auto* form = m_program->Pane<CDVFormView>();
        if (form && form->Form()) {
            ASSERT_TRUE(WaitFor([&] { return form->Form()->Complete(); }));
        }
    }
    QWidget* Tree() const { return m_program->frame.Tree(); }

    TempRoot m_root;
    EngineProcess m_engine;
    std::unique_ptr<Program> m_program;
};

TEST_F(KeyboardTest, MarkedLettersReachTheirFieldsInEveryViewAndDialog) {
    CMainFrame& frame = m_program->frame;
    for (const char* node :
         {"Activity", "Current Users", "Performance", "Prefetch", "Login", "Users and Groups", "Monitor",
          "Storage", "Users", "Groups", "Servers", "IP Ranges", "WWW Site Reports", "WWW User Reports",
          "Administration", "Dialer", "Filtering"}) {
        SCOPED_TRACE(node);
        Show(node);
        // Import...'s letter is counted as pressed; the file picker it opens is the import's tests' business,
        // and so is the cache's folder picker.
        for (auto* button : frame.RightPane()->findChildren<QPushButton*>())
            if (button->text() == "&Import..." || button->text() == "Choo&se Folder")
                QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        // A report's buttons open its sheets or start its build: their letters are counted as pressed.
        for (auto* button : frame.RightPane()->findChildren<QPushButton*>())
            if (button->text() == "&Users..." || button->text() == "E&xclude Sites..." ||
                button->text() == "&Build Report")
                QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        std::map<QString, std::vector<QWidget*>> marks = Marks(frame);
        // The menu bar keeps the letters the view does not take: their keys go on to its shortcuts.
        for (char menu : std::string("FEVH")) {
            SCOPED_TRACE(std::string("menu ") + menu);
            Tree()->setFocus();
            QKeyEvent key(QEvent::ShortcutOverride, menu, Qt::AltModifier, QString(QChar(menu).toLower()));
            key.ignore();
            QCoreApplication::sendEvent(Tree(), &key);
            EXPECT_EQ(key.isAccepted(), marks.count(QString(menu)) == 1);
        }
        if (!marks.empty()) CheckMarks(frame, *Tree(), "");
    }

    CTrevalloApp& app = m_program->app;
    CUserAssume rule;
    CSite site;
    CFilterSite filterSite;
    std::vector<std::string> excluded{"ads.example"};
    // With "Everyone" ticked the list and Add take no keys: its letter is the one left.
    CUsersAndGroups selection(1);
    CServerConnection& connection = *frame.Connections().Connections().front();
    const std::string importFile = m_root.Path() + "/users.csv";
    std::ofstream(importFile) << "User ID,Password\n";
    struct Dialog {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::string shared;  // letters the dialog's own texts give two fields
    } dialogs[] = {
        {"login", [&] { return std::make_unique<CEngineLoginDlg>(app, &frame); }, ""},
        {"password verification", [&] { return std::make_unique<CVerifyPasswordDlg>("a", "b", &frame); }, ""},
        {"new ad database date", [&] { return std::make_unique<CNewAdDateDlg>(0, &frame); }, "D"},
        {"about", [&] { return std::make_unique<CAboutBox>("", &frame); }, ""},
        {"assume user", [&] { return std::make_unique<CAssumeUserDlg>(rule, &frame); }, ""},
        {"users and groups",
         [&] {
             return std::make_unique<CUsersAndGroupsDlg>(selection, connection, 5028, "Apply Filter To",
                                                         "Filter", &frame);
         },
         ""},
        // A row selected, so that Mapping... opens (its Field Mapping dialog is answered below).
        {"import users",
         [&] {
             auto dialog = std::make_unique<CImportUsersDlg>(importFile, connection, &frame);
             dialog->MappingList()->setCurrentItem(dialog->MappingList()->topLevelItem(0));
             return dialog;
         },
         ""},
        {"field mapping", [&] { return std::make_unique<CFieldMappingDlg>(0, &frame); }, ""},
        {"exclude sites", [&] { return std::make_unique<CExcludeSitesDlg>(excluded, &frame); }, ""},
        {"filter site",
         [&] {
             return std::make_unique<CFilterSiteDlg>(*frame.Connections().Connections().front(), filterSite,
                                                     true);
         },
         "D"},
        {"site entry",
         [&] { return std::make_unique<CSiteDlg>(*frame.Connections().Connections().front(), site, true); },
         ""},
        {"new proxy server",
         [&] {
             std::vector<CPopupMenuItem> entries;
             connection.FindItem(73)->FillContextMenu(entries);
             return std::make_unique<CNewProxyDlg>(entries, &frame);
         },
         ""},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        // The sheets the dialog's buttons open are closed.
        ModalDriver closer;
        std::unique_ptr<QWidget> dialog = d.make();
        dialog->setWindowModality(Qt::NonModal);
        Activate(*dialog);
        if (d.name == std::string("about")) {
            EXPECT_TRUE(Marks(*dialog).empty());
            continue;
        }
        CheckMarks(*dialog, *dialog->findChild<QDialogButtonBox*>(), d.shared);
    }
    // The user sheet, page by page. A switch that greys other fields stays set while its letter is
    // tried, so the letters after it still have their fields; the dialogs the pages' buttons open are
    // closed.
    {
        SCOPED_TRACE("user properties");
        CUser user;
        user.m_userId = "kay";
        user.m_audit = 1;
        CUserDlg sheet(nullptr, user, {}, &frame);
        sheet.setWindowModality(Qt::NonModal);
        Activate(sheet);
        for (QCheckBox* greying : {sheet.InfoPage()->MayChangeBox(), sheet.AuditPage()->AuditBox()})
            QObject::connect(greying, &QCheckBox::toggled, greying, [greying](bool on) {
                if (!on) greying->setChecked(true);
            });
        ModalDriver closer;
        for (int page = 0; page < sheet.GetPageCount(); ++page) {
            SCOPED_TRACE(page);
            ASSERT_TRUE(sheet.SetActivePage(page));
            // A dialog a button opened and closed leaves no window active.
            Activate(sheet);
            // Without a connection there are no groups to add.
            if (sheet.GetPage(page) == sheet.GroupsPage()) {
                EXPECT_TRUE(Marks(sheet).empty());
                continue;
            }
            CheckMarks(sheet, *sheet.findChild<QDialogButtonBox*>(), "");
        }
    }
    // The proxy settings dialog, page by page: a range mapping shows every field of General, a WWW
    // service every event switch. Logging stays on while its letter is tried.
    for (bool www : {false, true}) {
        SCOPED_TRACE(www ? "WWW proxy settings" : "range mapping settings");
        std::unique_ptr<CProxy> proxy;
        if (www)
            proxy = std::make_unique<CWWWProxy>();
        else
            proxy = std::make_unique<CTCPRangeMapProxy>();
        proxy->m_logEvents = 1;
        CProxySettingsDlg settings(*proxy, connection, &frame);
        settings.setWindowModality(Qt::NonModal);
        Activate(settings);
        ModalDriver closer;
        for (int page = 0; page < settings.PageCount(); ++page) {
            SCOPED_TRACE(settings.Page(page)->windowTitle().toStdString());
            ASSERT_TRUE(settings.ShowPage(page));
            if (auto* logging = dynamic_cast<CProxyLogging*>(settings.Page(page)))
                QObject::connect(logging->LogBox(), &QCheckBox::toggled, logging->LogBox(),
                                 [box = logging->LogBox()](bool on) {
                                     if (!on) box->setChecked(true);
                                 });
            Activate(settings);
            // The selection pages' letters are tried on the users and groups sheet above, the service
            // pages' on their own below.
            QString caption = settings.Page(page)->windowTitle();
            if (!QStringList{"General", "Binding", "IP Ranges", "Logging"}.contains(caption)) continue;
            CheckMarks(settings, *settings.findChild<QDialogButtonBox*>(), "");
        }
    }
    // The toolbar's customise dialog, while it is open.
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        SCOPED_TRACE("customize toolbar");
        Activate(*modal);
        CheckMarks(*modal, *modal->findChild<QDialogButtonBox*>(), "");
        static_cast<QDialog*>(modal)->reject();
    });
    frame.ToolBar()->Customize();
    EXPECT_TRUE(driver.Done());
}

// Each service page in a tree-of-pages host. A switch keeps its state while its letter is tried, so
// the fields it greys or frees stay as they were; letters of greyed fields are not offered.
TEST_F(KeyboardTest, MarkedLettersReachTheirFieldsOnServicePages) {
    CServerConnection& connection = *m_program->frame.Connections().Connections().front();
    auto socks = std::make_unique<CSocksProxy>();
    socks->m_authMethod = CSocksProxy::kUserPassword;
    auto www = std::make_unique<CWWWProxy>();
    www->m_upstreamEnabled = 1;
    struct Case {
        std::unique_ptr<CProxy> proxy;
        std::string shared;  // letters the page's own texts give two fields
    } cases[] = {
        {std::move(socks), ""},
        {std::make_unique<CFTPProxy>(), ""},
        {std::move(www), "DU"},
        {std::make_unique<CPOP3Proxy>(), ""},
        {std::make_unique<CTelnetProxy>(), ""},
        {std::make_unique<CTCPMapProxy>(), ""},
        {std::make_unique<CUDPMapProxy>(), ""},
        {std::make_unique<CDNSProxy>(), ""},
        {std::make_unique<CDHCPProxy>(), ""},
    };
    for (Case& c : cases) {
        CPrefsTreeDlg dialog(0, &m_program->frame);
        AddServicePages(dialog, *c.proxy, connection);
        dialog.setWindowModality(Qt::NonModal);
        Activate(dialog);
        ModalDriver closer;
        for (int page = 0; page < dialog.PageCount(); ++page) {
            SCOPED_TRACE(dialog.Page(page)->windowTitle().toStdString());
            ASSERT_TRUE(dialog.ShowPage(page));
            for (QCheckBox* check : dialog.Page(page)->findChildren<QCheckBox*>())
                QObject::connect(check, &QCheckBox::toggled, check,
                                 [check, kept = check->isChecked()](bool on) {
                                     if (on != kept) check->setChecked(kept);
                                 });
            Activate(dialog);
            CheckMarks(dialog, *dialog.Tree(), c.shared);
        }
    }
}

// The Options sheet, page by page. Buttons...'s letter is counted as pressed; the customise dialog it
// opens is the Options tests' business. The pages' own texts give two fields W (General) and T (List).
TEST(KeyboardOptionsTest, MarkedLettersReachTheirFieldsOnEveryOptionsPage) {
    TempRoot root;
    trevallo::Section("Setup").SetInt("When Starting", 2);
    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    CTrevalloDoc document;
    CMainFrame frame(app, document);
    COptionsDlg sheet(frame.ToolBar(), document, &frame);
    sheet.setWindowModality(Qt::NonModal);
    QObject::disconnect(sheet.Toolbar()->Buttons(), &QAbstractButton::clicked, nullptr, nullptr);
    Activate(sheet);
    const char* shared[] = {"W", "", "T", ""};
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(sheet.SetActivePage(page));
        Activate(sheet);
        CheckMarks(sheet, *sheet.findChild<QDialogButtonBox*>(), shared[page]);
    }
}

// A letter a standard button also has ("&No") goes to the window's own field.
TEST(KeyboardFixtureTest, OwnLetterWinsOverStandardButton) {
    CMnemonicKeys keys;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel("&Name:", &dialog);
    auto* name = new QLineEdit(&dialog);
    label->setBuddy(name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::No | QDialogButtonBox::Yes, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    for (QWidget* w :
         {static_cast<QWidget*>(label), static_cast<QWidget*>(name), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    ASSERT_EQ(QKeySequence::mnemonic(buttons->button(QDialogButtonBox::No)->text()), QKeySequence("Alt+N"));
    Activate(dialog);
    buttons->button(QDialogButtonBox::Yes)->setFocus();
    Press(dialog, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), name);
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(KeyboardTest, TabGoesBetweenTreeAndPane) {
    CMainFrame& frame = m_program->frame;
    // A list: Tab and Shift+Tab each way.
    Show("Activity");
    auto* list = m_program->Pane<CItemListView>()->List();
    for (Qt::KeyboardModifiers held : {Qt::NoModifier, Qt::ShiftModifier}) {
        Tree()->setFocus();
        Press(frame, Qt::Key_Tab, held);
        EXPECT_EQ(QApplication::focusWidget(), list);
        Press(frame, Qt::Key_Tab, held);
        EXPECT_EQ(QApplication::focusWidget(), Tree());
    }
    // Select All and Invert pressed in the tree act on the list, which takes the focus.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_I}) {
        Tree()->setFocus();
        Press(frame, key, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), list);
    }
    // A form: Tab from the tree to its first field, through its fields, and from its last into the tree;
    // Shift+Tab the other way round.
    Show("Login");
    auto* login = m_program->Pane<CLoginView>();
    ASSERT_NE(login, nullptr);
    const std::vector<QWidget*> fields = {login->UserBox(), login->PasswordBox(),
                                          login->findChild<QAbstractButton*>()};
    Tree()->setFocus();
    for (QWidget* field : fields) {
        Press(frame, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    Press(frame, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        Press(frame, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), *field);
    }
    Press(frame, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    // Ctrl+F6 and Alt+F6 switch panes from anywhere in a form.
    login->PasswordBox()->setFocus();
    Press(frame, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    Press(frame, Qt::Key_F6, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), login->UserBox());
}

}  // namespace
