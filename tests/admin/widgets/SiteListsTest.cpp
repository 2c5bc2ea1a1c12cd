// The site lists and the ad database view against a real engine, each change checked with curl
// through the engine's HTTP proxy to a python3 origin that counts the requests it answers: a ban
// made in the list blocks until it is deleted, an approved exception passes a banned host's page, a
// don't-cache entry sends every request to the origin; an ".AdSites" file the engine wrote imports
// with its sites and date, an unreadable list is named and changes nothing, and an imported string
// takes an ad image out of a page. Pictures: BFTrevallo-banned-sites.png, BFTrevallo-approved-sites.png,
// BFTrevallo-dont-cache-sites.png, BFTrevallo-dont-prefetch-sites.png, BFTrevallo-filter-sites.png,
// BFTrevallo-ad-sites.png, BFTrevallo-ad-site-dialog.png and BFTrevallo-ad-database.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <filesystem>

#include "admin/core/FilteringItems.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/AdDatabaseView.h"
#include "admin/widgets/AdSiteDlg.h"
#include "admin/widgets/AdSiteStrings.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "admin/widgets/SiteListViews.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/RelayedProgram.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/platform/TempRoot.h"

namespace {

using namespace widgettest;

// Serves fixed pages that may be cached for an hour and writes each path it answers to a log.
class CountingOrigin {
  public:
    // Writes the pages into the folder, starts the server on port 0 so that the system picks a
    // free one, and returns once the port has been read from its output or the wait has run out.
    CountingOrigin(const std::string& folder, const std::map<std::string, std::string>& pages)
        : m_log(folder + "/requests.log") {
        // The folder must exist before the pages are written into it and before the server opens
        // its log there.
        std::filesystem::create_directories(folder);
        for (const auto& [name, body] : pages)
            Spit(folder + "/" + name, body);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // After -c the script's own arguments start at sys.argv[1]. The query is dropped to find
        // the file but kept in the log, so "/page.html?1" serves page.html and is logged in full.
        // The log is written before the reply, so a request whose answer has arrived is already
        // counted.
        m_process.start("python3",
                        {"-u", "-c",
                         "import http.server as h, os, sys\n"
                         "folder, log = sys.argv[1], sys.argv[2]\n"
                         "class Pages(h.BaseHTTPRequestHandler):\n"
                         "    def do_GET(self):\n"
                         "        with open(log, 'a') as f: f.write(self.path + '\\n')\n"
                         "        path = os.path.join(folder, os.path.basename(self.path.split('?')[0]))\n"
                         "        if not os.path.isfile(path): self.send_error(404); return\n"
                         "        body = open(path, 'rb').read()\n"
                         "        self.send_response(200)\n"
                         "        self.send_header('Content-Type', 'text/html')\n"
                         "        self.send_header('Cache-Control', 'max-age=3600')\n"
                         "        self.send_header('Content-Length', str(len(body)))\n"
                         "        self.end_headers()\n"
                         "        self.wfile.write(body)\n"
                         "    def log_message(self, *args): pass\n"
                         "s = h.ThreadingHTTPServer(('127.0.0.1', 0), Pages)\n"
                         "print('port', s.server_address[1], flush=True)\n"
                         "s.serve_forever()\n",
                         QString::fromStdString(folder), QString::fromStdString(m_log)});
        // The output can arrive in pieces. Waiting for the line's end keeps a cut number, such as
        // 81 out of 8123, from being taken for the port.
        WaitFor([this] {
            m_output += m_process.readAll();
            int at = m_output.indexOf("port ");
            if (at < 0 || !m_output.endsWith('\n')) return false;
            // The 5 skips "port "; trimmed() removes the line end before the conversion.
            m_port = m_output.mid(at + 5).trimmed().toInt();
            return m_port != 0;
        });
    }
    // The script serves forever, so it has to be killed; waiting for its end keeps QProcess from
    // being destroyed while the process still runs.
    ~CountingOrigin() {
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }
    // Counts the places where the path ends a line of the log, so "/page.html" does not count a
    // request for "/page.html?1".
    int Requests(const std::string& path) const {
        // The server creates the log with its first request, so a missing file means none so far.
        std::string log = std::filesystem::exists(m_log) ? Slurp(m_log) : "";
        int count = 0;
        // Stepping by the path's length lands on the line end just matched, so the search always
        // moves on.
        for (size_t at = 0; (at = log.find(path + "\n", at)) != std::string::npos; at += path.size())
            ++count;
        return count;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

  private:
    std::string m_log;
    QProcess m_process;
    // Gathers what the server prints across the passes of the constructor's wait.
    QByteArray m_output;
    // Stays 0 until the server has reported its port.
    int m_port = 0;
};

// Status 0 with an empty body is what a fetch gives when curl printed nothing.
struct Fetched {
    int status = 0;
    std::string body;
};

// curl through the engine's HTTP proxy.
Fetched Fetch(const std::string& url) {
    QProcess curl;
    // The -w text puts a line end and the status after the body, and Fetch() relies on this to
    // split the two.
    curl.start("curl", {"-s", "--max-time", "20", "-x", QString("http://127.0.0.1:%1").arg(ProxyPort()), "-w",
                        "\n%{http_code}", QString::fromStdString(url)});
    // Longer than curl's own limit of 20 seconds, so curl normally gives up first and can still
    // print its status.
    curl.waitForFinished(30000);
    std::string out = curl.readAllStandardOutput().toStdString();
    // The last line end is the one added by -w, whatever the body holds: "<p>hello</p>" followed
    // by "\n200" gives status 200 and the body unchanged.
    size_t last = out.rfind('\n');
    if (last == std::string::npos) return {};
    return {std::atoi(out.c_str() + last + 1), out.substr(0, last)};
}

// Works the lists as a user would: Show() selects a node and returns its view, NewInList() and
// DeleteRow() give the view a command and wait until its model has followed. A failed ASSERT
// inside a helper leaves only that helper, and the test itself goes on.
class SiteListsTest : public RelayedProgram {
  protected:
    CServerConnection& Connection() const { return *program.frame.Connections().Connections().front(); }
    // Whether the engine's ad database is dated so, as it answers 67.
    bool EngineDateIs(int64_t date) const {
        // The date is asked for anew on each pass, because the answer comes some time after the
        // request and the engine may not have taken a new date yet. It is false only after the
        // whole wait has run out.
        return WaitFor([&] {
            Connection().SendCode(CFG_GET_AD_DATABASE_DATE);
            // Gives the answer a moment to arrive before the date kept by the connection is read.
            WaitFor([] { return false; }, 50);
            return Connection().AdDatabaseDate() == date;
        });
    }
    // Counts the texts that set the ad database's header, by the code and the space after it at
    // the very start.
    size_t HeadersSent() const {
        return std::count_if(relay.Texts().begin(), relay.Texts().end(), [](const std::string& text) {
            return text.rfind(std::to_string(CFG_SET_AD_DATABASE_HEADER) + " ", 0) == 0;
        });
    }
    // Uses EXPECT because ASSERT needs a function returning void. A pane of another type is
    // therefore reported here but still returned as null, and callers must check it.
    template <class View>
    View* Show(const char* node) const {
        // The node comes first, as the pane asked for next is the one this selection brings up.
        program.Select(node);
        auto* view = program.Pane<View>();
        EXPECT_NE(view, nullptr) << node;
        return view;
    }
    // New in the list, its dialog filled by `fill` and accepted; waits for the row.
    template <class Dialog>
    void NewInList(CSiteListView& view, const std::function<void(Dialog&)>& fill) const {
        // Taken before the command, so the helper also works in a list that already has rows.
        const int rows = view.Model()->rowCount();
        ModalDriver driver;
        // The step is queued before the command is given, because OnCommand() returns only after
        // the dialog has closed; Done() can therefore be checked right after it without waiting.
        driver.Then([&](QWidget* modal) {
            // A dialog of another type gives null, and the ASSERT then leaves this step before
            // anything is filled in or accepted.
            auto* dialog = dynamic_cast<Dialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            fill(*dialog);
            dialog->accept();
        });
        ASSERT_TRUE(view.TakesCommand(cmd::kNew));
        view.OnCommand(cmd::kNew);
        ASSERT_TRUE(driver.Done());
        // The row may appear after the dialog has closed, so the new count is waited for.
        ASSERT_TRUE(WaitFor([&] { return view.Model()->rowCount() == rows + 1; }));
    }
    void DeleteRow(CSiteListView& view, int row) const {
        const int rows = view.Model()->rowCount();
        // The selection below is added to what is already selected, so an older selection would be
        // deleted along with the row.
        view.List()->clearSelection();
        view.List()->selectionModel()->select(view.Model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_TRUE(view.TakesCommand(cmd::kDelete));
        view.OnCommand(cmd::kDelete);
        ASSERT_TRUE(WaitFor([&] { return view.Model()->rowCount() == rows - 1; }));
    }
};

TEST_F(SiteListsTest, BanMadeInTheListBlocksUntilDeleted) {
    CountingOrigin origin(root.Path() + "/www", {{"page.html", "<p>hello</p>"}});
    // Shows that the page passes before the ban, so the 403 further down can only come from the
    // ban.
    ASSERT_EQ(Fetch(origin.Url("/page.html")).status, 200);
    auto* view = Show<CBannedSitesListView>("Banned Sites");
    ASSERT_NE(view, nullptr);
    NewInList<CSiteDlg>(*view, [](CSiteDlg& dialog) {
        dialog.NameBox()->setText("The origin");
        dialog.AddressBox()->setText("127.0.0.1");
        dialog.DescriptionBox()->setText("two\nlines");
    });
    EXPECT_EQ(program.Cell(0, 0), "The origin");
    EXPECT_EQ(program.Cell(0, 1), "127.0.0.1");
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-banned-sites.png"));
    // Each fetch in this test uses a new query, so a copy the proxy kept of an earlier URL cannot
    // be the answer. The ban names the host without a port and still covers the origin's port.
    Fetched banned = Fetch(origin.Url("/page.html?1"));
    EXPECT_EQ(banned.status, 403);
    EXPECT_NE(banned.body.find("banned"), std::string::npos) << banned.body;

    // Editing with the row selected changes the engine's record.
    view->List()->selectionModel()->select(view->Model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        ModalDriver driver;
        driver.Then([](QWidget* modal) {
            auto* dialog = dynamic_cast<CSiteDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            // Proves that the edit dialog was opened on the selected record and not on an empty
            // one.
            EXPECT_EQ(dialog->AddressBox()->text(), "127.0.0.1");
            dialog->NameBox()->setText("Renamed");
            dialog->accept();
        });
        view->OnCommand(cmd::kEdit);
        ASSERT_TRUE(driver.Done());
    }
    // An edit leaves the number of rows as it was, so the cell's text is what shows that the
    // change has arrived.
    ASSERT_TRUE(WaitFor([&] { return program.Cell(0, 0) == "Renamed"; }));

    DeleteRow(*view, 0);
    EXPECT_EQ(Fetch(origin.Url("/page.html?2")).status, 200);

    // A shortcut dropped on the list goes through the site dialog and bans the same host.
    {
        ModalDriver dropped;
        // The dialog is accepted untouched, so the row's address comes from the drop alone.
        dropped.Then([](QWidget* modal) {
            auto* dialog = dynamic_cast<CSiteDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->accept();
        });
        emit view->sitesDropped({"Dropped origin"}, {"http://127.0.0.1/page.html"});
        // Unlike the commands above, the drop is not taken to be finished when the emit returns,
        // so both the dialog and the row are waited for.
        ASSERT_TRUE(WaitFor([&] { return dropped.Done() && view->Model()->rowCount() == 1; }));
        EXPECT_EQ(program.Cell(0, 1), "127.0.0.1");
    }
    EXPECT_EQ(Fetch(origin.Url("/page.html?3")).status, 403);
    // With two rows selected there is nothing to edit.
    NewInList<CSiteDlg>(*view, [](CSiteDlg& dialog) {
        dialog.NameBox()->setText("other");
        dialog.AddressBox()->setText("other.example");
    });
    view->List()->selectAll();
    EXPECT_FALSE(view->TakesCommand(cmd::kEdit));
    // Delete takes any number of rows: the one command below empties the list of both.
    EXPECT_TRUE(view->TakesCommand(cmd::kDelete));
    view->OnCommand(cmd::kDelete);
    ASSERT_TRUE(WaitFor([&] { return view->Model()->rowCount() == 0; }));
    EXPECT_EQ(Fetch(origin.Url("/page.html?4")).status, 200);
}

// The ad-site dialog refuses a blank name before anything is sent.
TEST_F(SiteListsTest, AdSiteWithoutANameSendsNothing) {
    auto* ads = Show<CAdSitesListView>("Ad Sites");
    ASSERT_NE(ads, nullptr);
    // All three count as blank: nothing, spaces only, and an address whose host between the
    // slashes is empty.
    for (const char* typed : {"", "   ", "http:///banners/"}) {
        SCOPED_TRACE(typed);
        CAdSiteDlg dialog(Connection(), CAdSite(), true);
        dialog.show();
        dialog.NameBox()->setText(typed);
        ModalDriver driver;
        // Set up before accept(), so that the box it brings up gets closed.
        driver.Then(ModalDriver::CloseBox);
        dialog.accept();
        ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{CAdSiteDlg::kNoName});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), dialog.NameBox());
    }
    // Lets the time run out, so a text sent late would still be in the relay's list when it is
    // counted.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(std::count_if(relay.Texts().begin(), relay.Texts().end(),
                            [](const std::string& text) {
                                return text.rfind(std::to_string(CFG_ADD_AD_SITE) + " ", 0) == 0;
                            }),
              0);
}

TEST_F(SiteListsTest, ApprovedExceptionPassesABannedHostsPage) {
    // Both pages lie on the same host, so the ban covers both and only the exception can tell them
    // apart.
    CountingOrigin origin(root.Path() + "/www", {{"ok.html", "fine"}, {"no.html", "not fine"}});
    auto* banned = Show<CBannedSitesListView>("Banned Sites");
    ASSERT_NE(banned, nullptr);
    NewInList<CSiteDlg>(*banned, [](CSiteDlg& dialog) {
        dialog.NameBox()->setText("origin");
        dialog.AddressBox()->setText("127.0.0.1");
    });
    auto* approved = Show<CApprovedSitesListView>("Approved Sites");
    ASSERT_NE(approved, nullptr);
    const std::string exception = origin.Url("/ok.html");
    NewInList<CSiteDlg>(*approved, [&](CSiteDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Approved Site");
        dialog.NameBox()->setText("the one page");
        // Ticked before the address is given, so that the whole URL is kept. Reduced to host and
        // port, the entry would no longer name this one page.
        dialog.MatchBox()->click();
        dialog.AddressBox()->setText(QString::fromStdString(exception));
    });
    EXPECT_EQ(program.Cell(0, 1), exception);
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-approved-sites.png"));
    EXPECT_EQ(Fetch(exception).status, 200);
    // The second page is still refused, so the exception did not lift the ban for the whole host.
    EXPECT_EQ(Fetch(origin.Url("/no.html")).status, 403);
}

TEST_F(SiteListsTest, DontCacheEntrySendsEveryRequestToTheOrigin) {
    CountingOrigin origin(root.Path() + "/www", {{"a.html", "cached"}, {"b.html", "not cached"}});
    // Without the entry the second fetch is the cache's.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Fetch(origin.Url("/a.html")).status, 200);
    ASSERT_TRUE(WaitFor([&] { return origin.Requests("/a.html") >= 1; }));
    // Taken before the entry is made; two fetches with one request show that the proxy kept the
    // page.
    const int cachedRequests = origin.Requests("/a.html");

    program.Select("Storage");
    auto* view = Show<CDontCacheSitesListView>("Don't Cache Sites");
    ASSERT_NE(view, nullptr);
    NewInList<CSiteDlg>(*view, [](CSiteDlg& dialog) {
        dialog.NameBox()->setText("origin");
        dialog.AddressBox()->setText("127.0.0.1");
    });
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-dont-cache-sites.png"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Fetch(origin.Url("/b.html")).status, 200);
    // This page is fetched only after the entry was made, so no older copy exists. Its header
    // allows an hour in a cache, so three requests for three fetches must be the entry's doing.
    EXPECT_EQ(origin.Requests("/b.html"), 3);
    EXPECT_EQ(cachedRequests, 1)
        << "the cache did not keep a page it may keep: the entry's test shows nothing";

    auto* prefetch = Show<CDontPrefetchSitesListView>("Don't Prefetch Sites");
    ASSERT_NE(prefetch, nullptr);
    NewInList<CSiteDlg>(*prefetch, [](CSiteDlg& dialog) {
        // The caption has no apostrophe, although the node's name has one.
        EXPECT_EQ(dialog.windowTitle(), "Dont Prefetch Site");
        dialog.NameBox()->setText("news");
        dialog.AddressBox()->setText("news.example");
    });
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-dont-prefetch-sites.png"));
}

// The engine's own ad database file, copied while it held a site, a global string and a date, is
// imported after they were taken out: the site comes back through the list, the string into the
// view, the date to the engine.
TEST_F(SiteListsTest, AdSitesFileTheEngineWroteImportsWithItsSitesAndDate) {
    auto* database = Show<CAdDatabaseView>("Ad Database");
    ASSERT_NE(database, nullptr);
    // The view is not ready for an import at once, so the button is waited for before anything is
    // changed.
    ASSERT_TRUE(WaitFor([&] { return database->ImportButton()->isEnabled(); }));
    EXPECT_FALSE(database->SetDateButton()->isVisible());  // no master mode
    database->Strings()->Entry()->setText("/old-ads/");
    database->Strings()->AddButton()->click();

    auto* ads = Show<CAdSitesListView>("Ad Sites");
    ASSERT_NE(ads, nullptr);
    NewInList<CAdSiteDlg>(*ads, [&](CAdSiteDlg& dialog) {
        dialog.NameBox()->setText("http://ads.example/banners/top.gif");
        // Leaving the field splits the URL: the host stays as the name, and the path
        // "/banners/top.gif" moves to the string entry, where the Add button then takes it up.
        emit dialog.NameBox()->editingFinished();
        EXPECT_EQ(dialog.NameBox()->text(), "ads.example");
        EXPECT_EQ(dialog.Strings()->Entry()->text(), "/banners/top.gif");
        dialog.Strings()->AddButton()->click();
        // Comes back as m_exclusive 1 when the imported site is checked.
        dialog.SkipGlobalsBox()->click();
        dialog.DescriptionBox()->setText("banners");
        // The picture is taken here because the helper accepts the dialog as soon as this function
        // returns.
        ASSERT_TRUE(dialog.grab().save("BFTrevallo-ad-site-dialog.png"));
    });
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-ad-sites.png"));
    const int64_t fileDate = 1800000000;
    // Code 68 followed by a number sets the database's date; the helper then asks until the engine
    // answers with that date.
    ASSERT_TRUE(Connection().SendText("68 " + std::to_string(fileDate)));
    ASSERT_TRUE(EngineDateIs(fileDate));

    // The environment variable must be set, since building a std::string from a null pointer is
    // undefined.
    const std::string engineFile =
        std::string(std::getenv("QUOBREL_ROOT")) + "/Brackenfold/Data/Brackenfold.AdSites";
    // The engine writes its file in its own time, so the copy waits until the site's string can be
    // found in it.
    ASSERT_TRUE(WaitFor([&] { return Slurp(engineFile).find("/banners/top.gif") != std::string::npos; }));
    const std::string copy = root.Path() + "/Saved.AdSites";
    // A copy is kept because the engine goes on using its own file while the entries are taken out
    // below.
    std::filesystem::copy_file(engineFile, copy);

    // Taken out: the site, the string, and an older date.
    DeleteRow(*ads, 0);
    // The view is asked for again after each change of node, and the pointer from the earlier
    // visit is not used any more.
    database = Show<CAdDatabaseView>("Ad Database");
    ASSERT_TRUE(WaitFor([&] { return database->ImportButton()->isEnabled(); }));
    ASSERT_EQ(database->Strings()->List()->count(), 1);
    // Remove works on the current row, so the row has to be made current first.
    database->Strings()->List()->setCurrentRow(0);
    database->Strings()->RemoveButton()->click();
    // Differs from the file's date, so finding 1800000000 later can only be the work of the
    // import.
    ASSERT_TRUE(Connection().SendText("68 1700000000"));
    ASSERT_TRUE(EngineDateIs(1700000000));

    // An unreadable file is named; nothing leaves.
    const size_t sentBefore = HeadersSent();
    {
        ModalDriver driver;
        driver.Then(ModalDriver::CloseBox);
        // The message box is modal, so it has been closed by the time Import() returns and its
        // text can be read without waiting.
        EXPECT_FALSE(database->Import(QString::fromStdString(root.Path() + "/Missing.AdSites")));
        ASSERT_EQ(driver.BoxTexts().size(), 1u);
        EXPECT_NE(driver.BoxTexts()[0].find("Missing.AdSites"), std::string::npos);
    }
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(HeadersSent(), sentBefore);
    EXPECT_TRUE(EngineDateIs(1700000000));

    // Returns the copy in place of a choice made in a file dialog, and checks that the path
    // offered to the user ends in the engine's own file name.
    database->SetFilePicker([&](QWidget*, const QString& offered) {
        EXPECT_TRUE(offered.endsWith("/Brackenfold.AdSites")) << offered.toStdString();
        return QString::fromStdString(copy);
    });
    database->ImportButton()->click();
    EXPECT_EQ(database->Strings()->Strings(), std::vector<std::string>{"/old-ads/"});
    // Read without waiting: the connection's own date is already the new one after the click. The
    // next check asks the engine itself.
    EXPECT_EQ(Connection().AdDatabaseDate(), fileDate);
    ASSERT_TRUE(EngineDateIs(fileDate));
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-ad-database.png"));
    ads = Show<CAdSitesListView>("Ad Sites");
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 1; }));
    const auto& site = static_cast<const CAdSite&>(*ads->Item()->Records().front());
    EXPECT_EQ(site.m_site, "ads.example");
    EXPECT_EQ(site.m_fragments, std::vector<std::string>{"/banners/top.gif"});
    EXPECT_EQ(site.m_exclusive, 1);
    // The engine has the string again: a new view shows it.
    database = Show<CAdDatabaseView>("Ad Database");
    ASSERT_TRUE(WaitFor([&] { return database->Strings()->List()->count() == 1; }));

    // A section list names the known site (another case): its new string goes as the site's change.
    const std::string sections = root.Path() + "/AdFilter.lst";
    // A name and a colon open a section, and a backslash at the end carries it on to the next
    // line. "/banners/top.gif" is already known for this site, so only "/more/" is added.
    Spit(sections, "# more\r\nADS.example: /banners/top.gif \\\r\n  /more/\r\n");
    ASSERT_TRUE(database->Import(QString::fromStdString(sections)));
    ads = Show<CAdSitesListView>("Ad Sites");
    // The record is fetched from the list on each pass, because a change from the engine may put
    // another object in its place.
    ASSERT_TRUE(WaitFor([&] {
        const auto& changed = static_cast<const CAdSite&>(*ads->Item()->Records().front());
        return changed.m_fragments == std::vector<std::string>{"/banners/top.gif", "/more/"};
    }));
    // Still one row, so "ADS.example" was matched to "ads.example" without regard to case and made
    // no second site.
    EXPECT_EQ(program.Rows(), 1);

    // Hostile files: a cut ".AdSites" is named and sends nothing; bytes of no format, and a section
    // without a name, send nothing.
    database = Show<CAdDatabaseView>("Ad Database");
    ASSERT_TRUE(WaitFor([&] { return database->ImportButton()->isEnabled(); }));
    const std::string whole = Slurp(copy);
    // The file loses its last five bytes, so it starts like a proper one but ends too early.
    Spit(root.Path() + "/Cut.AdSites", whole.substr(0, whole.size() - 5));
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The 5000 backslashes then follow without any line end.
    Spit(root.Path() + "/noise", std::string("\0\xff\\\n\\\n#:\n: a b\n", 13) + std::string(5000, '\\'));
    const size_t headers = HeadersSent();
    // Counts texts of every code, so a change sent for a site would show as well as a header.
    const size_t texts = relay.Texts().size();
    {
        ModalDriver driver;
        driver.Then(ModalDriver::CloseBox);
        EXPECT_FALSE(database->Import(QString::fromStdString(root.Path() + "/Cut.AdSites")));
        ASSERT_EQ(driver.BoxTexts().size(), 1u);
        EXPECT_NE(driver.BoxTexts()[0].find("Cut.AdSites"), std::string::npos);
    }
    // Import() succeeds here: finding nothing to take from a readable file is not treated as a
    // failure.
    EXPECT_TRUE(database->Import(QString::fromStdString(root.Path() + "/noise")));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(HeadersSent(), headers);
    EXPECT_EQ(relay.Texts().size(), texts);
    // Must come after the counts, since asking for the date sends a text of its own.
    EXPECT_TRUE(EngineDateIs(fileDate));
}

// In master mode Set Date dates the engine's database now and shows the date to copy.
TEST_F(SiteListsTest, SetDateInMasterMode) {
    // Set before the view is shown; in the test above, which does not set it, the Set Date button
    // stays hidden.
    trevallo::Section("Settings").SetInt("Master", 1);
    auto* database = Show<CAdDatabaseView>("Ad Database");
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->SetDateButton()->isVisible());
    // Taken before the click, so that the date shown must lie between this moment and the one
    // after the dialog has closed.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    QString shown;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CNewAdDateDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Read inside the step, while the dialog still exists; click() returns only after it has
        // closed.
        shown = dialog->ValueBox()->text();
        // Rejecting the dialog does not take the date back, as the last check finds it in the
        // engine.
        dialog->reject();
    });
    database->SetDateButton()->click();
    ASSERT_TRUE(driver.Done());
    // A text that is not a number gives 0 and so fails the lower bound.
    const int64_t set = shown.toLongLong();
    EXPECT_GE(set, before);
    EXPECT_LE(set, static_cast<int64_t>(std::time(nullptr)));
    EXPECT_TRUE(EngineDateIs(set));
}

// A string imported from a plain list (CR LF) takes the ad image out of a page whose site's rule
// strips advertisements; the same list again sends nothing new.
TEST_F(SiteListsTest, ImportedStringTakesAnAdImageOutOfAPage) {
    // The image is to go and the paragraph is to stay, so the test can tell a filtered page from a
    // lost one.
    const std::string page = "<html><body><img src=\"/promo-zz/x.gif\"><p>keep me</p></body></html>";
    CountingOrigin origin(root.Path() + "/www", {{"page.html", page}});
    auto* filters = Show<CFilterSitesListView>("Site Filter Settings");
    ASSERT_NE(filters, nullptr);
    CFilterSite rule;
    rule.m_site = "127.0.0.1";
    rule.m_advertisements = 1;
    rule.m_diversionUsers.m_useDefaultSelection = 0;  // everyone, not the rule for all sites' choice
    // The rule is sent over the connection directly, as its dialog has a test of its own.
    ASSERT_TRUE(Connection().SendObject(rule, CFG_ADD_FILTER_SITE));
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 1; }));
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-filter-sites.png"));
    Fetched before = Fetch(origin.Url("/page.html"));
    // With the rule in force but no matching string, the page arrives byte for byte, so a later
    // change must come from the import.
    ASSERT_EQ(before.body, page);

    auto* database = Show<CAdDatabaseView>("Ad Database");
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(WaitFor([&] { return database->ImportButton()->isEnabled(); }));
    const std::string list = root.Path() + "/ads.txt";
    // Spaces around an entry are trimmed and the blank line is skipped, which leaves exactly two
    // strings.
    Spit(list, "  /promo-zz/ \r\n\r\n/other-ads/\r\n");
    ASSERT_TRUE(database->Import(QString::fromStdString(list)));
    EXPECT_EQ(database->Strings()->Strings(), (std::vector<std::string>{"/promo-zz/", "/other-ads/"}));
    // Both strings go out in a single header.
    ASSERT_TRUE(WaitFor([&] { return HeadersSent() == 1u; }));
    const size_t sent = HeadersSent();
    // Importing known strings still succeeds, but the count below must not move.
    ASSERT_TRUE(database->Import(QString::fromStdString(list)));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(HeadersSent(), sent);

    ASSERT_TRUE(WaitFor([&] {
        Fetched after = Fetch(origin.Url("/page.html?" + std::to_string(origin.Requests("/page.html"))));
        // The status and the paragraph are checked too, since an error page or an empty body would
        // also lack the ad's text.
        return after.status == 200 && after.body.find("promo-zz") == std::string::npos &&
               after.body.find("keep me") != std::string::npos;
    }));
}

}  // namespace
