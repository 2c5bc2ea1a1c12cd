// The scheduler list and the task sheet. Without an engine: the Task page's controls follow the
// kind, address and operation; Advanced keeps 5400 s as 90 minutes; the Schedule page moves the next
// run only for a new start or type. Against a real engine: a maintenance task made in the list is in
// the engine's file after a restart; Run on "Clear HTTP Cache" makes a cached page reach its python3
// origin again; a web task Once a minute ahead makes the origin see the fetch and its row shows the
// result with the success image; bad input is refused with its message and nothing is sent. Pictures:
// BFTrevallo-scheduler.png (the list), -scheduler-task.png, -scheduler-schedule.png,
// -scheduler-months.png and -scheduler-advanced.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

#include "admin/core/AdministrationItems.h"
#include "admin/core/SchedulerListRules.h"
#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/SchedulerAdvancedDlg.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "admin/widgets/SchedulerItemScheduleDlg.h"
#include "admin/widgets/SchedulerItemTaskDlg.h"
#include "admin/widgets/SchedulerListView.h"
#include "admin/widgets/SchedulerMonthsDlg.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/SafeSave.h"
#include "shared/records/SchedulerTasks.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/platform/TempRoot.h"
#include "ui/DateEdit.h"
#include "ui/TimeEdit.h"

namespace {

using namespace widgettest;

// The sheet of `task`, shown and never run modally: each refusal's box is answered by the driver.
struct ShownSheet {
    // The sheet writes its edits back into `task` when accepted, so the task must outlive it. The
    // page a sheet opens on is remembered from one sheet to the next, so it is reset before
    // show(): a sheet opening on Schedule would leave the Task page hidden, and isVisible() would
    // then be false for its controls whatever the page had decided.
    explicit ShownSheet(CSchedulerItem& task) : sheet(task, nullptr) {
        CSchedulerItemDlg::ResetStartPage();
        sheet.show();
    }
    CSchedulerItemTaskDlg& Task() const { return *sheet.TaskPage(); }
    // Brings the page to the front first, since widgets on a page that is not showing count as
    // invisible. EXPECT and not ASSERT, because a fatal assertion needs a function that returns
    // void.
    CSchedulerItemScheduleDlg& Schedule() {
        EXPECT_TRUE(sheet.SetActivePage(1));
        return *sheet.SchedulePage();
    }
    CSchedulerItemDlg sheet;
};

TEST(TaskSheet, TaskPageControlsFollowKindAddressAndOperation) {
    CSchMaintenanceItem maintenance;
    ShownSheet sheet(maintenance);
    CSchedulerItemTaskDlg& page = sheet.Task();
    EXPECT_TRUE(page.OperationCombo()->isVisible());
    EXPECT_FALSE(page.AddressEdit()->isVisible());
    EXPECT_FALSE(page.ApplyToButton()->isVisible());  // "Clear HTTP Cache"
    // The operation constants serve as indices of the combo box, here and in the later tests, so
    // their values and the order of the entries must agree.
    page.OperationCombo()->setCurrentIndex(CSchMaintenanceItem::kDeleteUserLogs);
    EXPECT_TRUE(page.ApplyToButton()->isVisible());
    page.OperationCombo()->setCurrentIndex(CSchMaintenanceItem::kBuildWWWReports);
    EXPECT_FALSE(page.ApplyToButton()->isVisible());

    // A plain CSchedulerItem gives the web controls, where the CSchMaintenanceItem above gave the
    // operation controls.
    CSchedulerItem web;
    ShownSheet webSheet(web);
    CSchedulerItemTaskDlg& webPage = webSheet.Task();
    EXPECT_FALSE(webPage.OperationCombo()->isVisible());
    EXPECT_TRUE(webPage.FavoritesButton()->isVisible());
    EXPECT_TRUE(webPage.DepthEdit()->isVisible());
    // The capitals check that the protocol is recognised whatever its case. Setting the text is
    // enough to hide or show the depth; the field need not lose the focus.
    webPage.AddressEdit()->setText("FTP://files.example/");
    EXPECT_FALSE(webPage.DepthEdit()->isVisible());
    webPage.AddressEdit()->setText("http://files.example/");
    EXPECT_TRUE(webPage.DepthEdit()->isVisible());
}

TEST(TaskSheet, AdvancedKeeps5400SecondsAsNinetyMinutes) {
    // `unit` is the index in the unit box, 0 for minutes and 1 for hours. Hours are chosen when
    // they come out whole: 7200 / 3600 = 2 gives "2" hours, while 5400 / 3600 = 1.5 does not, so
    // it shows as 5400 / 60 = 90 minutes. 600 s is less than an hour and shows as 10 minutes.
    struct Case {
        int64_t seconds;
        const char* shown;
        int unit;
    } cases[] = {{5400, "90", 0}, {7200, "2", 1}, {600, "10", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CSchedulerItem task;
        task.m_repeatEvery = CTimeSpan(c.seconds);
        // The duration is split into two fields instead of a number and a unit: 5400 s is 1 hour
        // and 30 minutes.
        task.m_duration = CTimeSpan(5400);
        CSchedulerAdvancedDlg dialog(task);
        EXPECT_EQ(dialog.IntervalEdit()->text(), c.shown);
        EXPECT_EQ(dialog.UnitCombo()->currentIndex(), c.unit);
        EXPECT_EQ(dialog.HoursEdit()->text(), "1");
        EXPECT_EQ(dialog.MinutesEdit()->text(), "30");
        // Nothing was edited, so accepting has to turn the texts back into the seconds they came
        // from: 90 * 60 = 5400, 2 * 3600 = 7200, 10 * 60 = 600.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(task.m_repeatEvery.GetTotalSeconds(), c.seconds);
        EXPECT_EQ(task.m_duration.GetTotalSeconds(), 5400);
    }
}

TEST(TaskSheet, NextRunMovesOnlyForANewStartOrType) {
    // The next run lies a week after the start, so that a next run moved back to the start can be
    // told from one left alone.
    const CTime start(2030, 3, 4, 2, 0, 0);
    const CTime nextRun(2030, 3, 11, 2, 0, 0);
    struct Case {
        const char* what;
        std::function<void(CSchedulerItemScheduleDlg&)> edit;
        bool moved;
    } cases[] = {
        {"days only", [](CSchedulerItemScheduleDlg& page) { page.DaysEdit()->setText("5"); }, false},
        {"start time",
         [start](CSchedulerItemScheduleDlg& page) {
             // One hour on, 03:00 of the same day: the date field stays right and the time is the
             // one thing edited.
             page.TimeEdit()->SetValue((start + CTimeSpan(3600)).GetTime());
         },
         true},
        {"type", [](CSchedulerItemScheduleDlg& page) { page.TypeCombo()->setCurrentIndex(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSchedulerItem task;
        task.m_schedule = CSchedulerItem::kDaily;
        task.m_start = start;
        task.m_nextRun = nextRun;
        task.m_oncePending = 0;
        // An empty name would be refused with a message box, and this test has no driver to answer
        // one.
        task.m_name = "daily";
        ShownSheet sheet(task);
        c.edit(sheet.Schedule());
        sheet.sheet.accept();
        // Checked before the fields, because a sheet that was refused could leave the next run
        // untouched too, and "days only" would then pass without having tested anything.
        ASSERT_EQ(sheet.sheet.result(), QDialog::Accepted);
        // Compared with the task's own m_start, which the sheet may just have changed, and not
        // with `start`. A moved run also sets m_oncePending, which began at 0; an edit of the days
        // alone leaves both as they were.
        EXPECT_EQ(task.m_nextRun, c.moved ? task.m_start : nextRun);
        EXPECT_EQ(task.m_oncePending, c.moved ? 1 : 0);
    }
}

TEST(TaskSheet, ScheduleTypeShowsItsFields) {
    CSchedulerItem task;
    task.m_name = "x";
    ShownSheet sheet(task);
    CSchedulerItemScheduleDlg& page = sheet.Schedule();
    struct Case {
        int type;
        bool frame, days, weeks, monthly;
    } cases[] = {{0, true, true, false, false},
                 {1, true, false, true, false},
                 {2, true, false, false, true},
                 {3, false, false, false, false}};
    // One page goes through the types in turn, so a row also checks that the fields of the type
    // before it disappear: from type 0 to type 1 the days go and the weeks come, with the weekday
    // boxes, for which box 1 stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        page.TypeCombo()->setCurrentIndex(c.type);
        EXPECT_EQ(page.ScheduleFrame()->isVisible(), c.frame);
        EXPECT_EQ(page.DaysEdit()->isVisible(), c.days);
        EXPECT_EQ(page.WeeksEdit()->isVisible(), c.weeks);
        EXPECT_EQ(page.DayBox(1)->isVisible(), c.weeks);
        EXPECT_EQ(page.MonthsButton()->isVisible(), c.monthly);
    }
    // The loop ended on type 3, so the monthly type is chosen again. Its two radio buttons exclude
    // each other: one enables the day of the month, the other the occurrence and the weekday.
    // setChecked() emits toggled() but not clicked(), so the enabling cannot depend on a mouse
    // click.
    page.TypeCombo()->setCurrentIndex(2);
    page.TheRadio()->setChecked(true);
    EXPECT_FALSE(page.DayOfMonthEdit()->isEnabled());
    EXPECT_TRUE(page.OccurrenceCombo()->isEnabled());
    page.DayRadio()->setChecked(true);
    EXPECT_TRUE(page.DayOfMonthEdit()->isEnabled());
    EXPECT_FALSE(page.WeekdayCombo()->isEnabled());
}

// A python3 origin whose pages may be cached for an hour; it counts the requests for each path.
class CountingOrigin {
  public:
    // Writes the two pages, starts the server and returns once its port is known. If python3 does
    // not start or says nothing in time, Port() stays 0, which the tests check before they use the
    // origin.
    explicit CountingOrigin(const std::string& folder) {
        std::filesystem::create_directories(folder);
        for (const char* name : {"cached.html", "task.html"})
            std::ofstream(folder + "/" + name) << "<html><body>" << name << "</body></html>";
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system pick a free port, which h.test prints in its opening line.
        // Without -u that line could stay in python's buffer, as the output is a pipe, and the
        // wait below would run out. log_message is replaced so that a request prints its path
        // alone on a line that Requests() can count.
        m_process.start("python3", {"-u", "-c",
                                    "import functools, http.server as h, sys\n"
                                    "class Files(h.SimpleHTTPRequestHandler):\n"
                                    "    def end_headers(self):\n"
                                    "        self.send_header('Cache-Control', 'max-age=3600')\n"
                                    "        super().end_headers()\n"
                                    "    def log_message(self, format, *args):\n"
                                    "        print('REQUEST ' + self.path, flush=True)\n"
                                    "h.test(functools.partial(Files, directory=sys.argv[1]),\n"
                                    "       h.ThreadingHTTPServer, port=0, bind='127.0.0.1')",
                                    QString::fromStdString(folder)});
        WaitFor(
            [this] {
                Read();
                int at = m_output.indexOf(" port ");
                if (at < 0) return false;
                // The number follows the six characters of " port ": from " port 40123 (http" the
                // part after them is "40123 (http", and its first word is 40123.
                m_port = m_output.mid(at + 6).split(' ').front().toInt();
                return m_port != 0;
            },
            60000);
    }
    // The server runs until it is killed. The wait lets the process end before its QProcess is
    // destroyed.
    ~CountingOrigin() {
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }
    // Counts from the start of the origin, not since the last call. The line end in the pattern
    // keeps longer paths, or the same path with a query, out of the count. A page that is served
    // logs one line; an error answer would log a second one, so the count is meant for pages that
    // exist.
    int Requests(const char* path) {
        Read();
        return static_cast<int>(m_output.count(QByteArray("REQUEST /") + path + "\n"));
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
    }

  private:
    // Does not block: it takes what the event loop has received so far. The output is kept whole,
    // because the port and the requests are both searched for in it.
    void Read() { m_output += m_process.readAll(); }
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

// curl through the engine's HTTP proxy; whether the page came.
bool FetchThroughProxy(const std::string& url) {
    QProcess curl;
    // With -f an HTTP status of 400 or more makes curl fail, so an error page from the proxy does
    // not count as the page.
    curl.start("curl", {"-sSf", "--max-time", "20", "-o", "/dev/null", "-x",
                        QString("http://127.0.0.1:%1").arg(ProxyPort()), QString::fromStdString(url)});
    // Longer than curl's own limit of 20 s, so that curl gives up by itself before this wait does.
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000);
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

// An engine, a relay that records what the program sends, and the program logged in through it
// with the scheduler list open. The three are held as optionals so that a test can stop and start
// them midway over the same data folder.
class SchedulerList : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    // Also called by the restart test after Stop(). The order is fixed: the relay needs the
    // engine's port and the program needs the relay's. It returns bool so that callers can assert
    // on it, and the engine's log is reported here, where it is at hand.
    bool Start() {
        m_engine.emplace();
        if (m_engine->Port() == 0) {
            ADD_FAILURE() << m_engine->Log();
            return false;
        }
        m_relay.emplace(m_engine->Port());
        m_program.emplace(m_relay->Port());
        if (!m_program->LoggedIn()) return false;
        m_program->frame.Tree()->expandAll();
        m_program->Select("Scheduler");
        return View() != nullptr;
    }
    // The reverse of Start(): the program goes before the relay it talks through, and the relay
    // before the engine. m_root stays, so the next engine finds the files of this one.
    void Stop() {
        m_program.reset();
        m_relay.reset();
        m_engine.reset();
    }
    // Looked up at every call and not kept, since a restart replaces the program and its panes. It
    // must not be called between Stop() and Start().
    CSchedulerListView* View() const { return m_program->Pane<CSchedulerListView>(); }
    CDVScheduler* Scheduler() const { return dynamic_cast<CDVScheduler*>(View()->Item()); }
    // The first task of that name in the program's records, or null. The record belongs to the
    // list, which may replace or drop it when news comes from the engine, so the tests ask again
    // after a wait instead of keeping the pointer.
    const CSchedulerItem* Task(const std::string& name) const {
        for (const auto& record : Scheduler()->Records())
            if (static_cast<const CSchedulerItem&>(*record).m_name == name)
                return static_cast<const CSchedulerItem*>(record.get());
        return nullptr;
    }
    // The list's row of the task, selected and focused; -1 when it has none.
    int SelectRow(const std::string& name) const {
        // Column 0 holds the name. The commands take no row and act on the selection, so tests
        // call this before a command, and also poll it to wait for a row. When there is no such
        // row the selection is left alone.
        QAbstractItemModel* model = View()->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString().toStdString() != name) continue;
            View()->List()->setCurrentIndex(model->index(row, 0));
            View()->List()->setFocus();
            return row;
        }
        return -1;
    }
    size_t Sent(int code) const {
        // The space ends the number, so that code 14 would not match a text beginning "140 ". The
        // texts are those of the present relay: Stop() drops them, so a count belongs before a
        // restart.
        std::string prefix = std::to_string(code) + " ";
        return std::count_if(m_relay->Texts().begin(), m_relay->Texts().end(),
                             [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    }
    // Runs the list's command from the event loop; the driver answers the windows it opens.
    bool Run(ModalDriver& driver, int32_t command) {
        // A command that opens a modal window does not return until the window closes. Called
        // directly it would keep this function from reaching its wait, so it is queued instead.
        // The run is over when the driver has used up its steps and no modal window is left.
        CSchedulerListView* view = View();
        Later(view, [view, command] { view->OnCommand(command); });
        return WaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); });
    }

    // Declared in the order of Start(), so that destruction runs backwards as Stop() does and the
    // folder is removed last, after the engine that writes in it.
    TempRoot m_root;
    std::optional<EngineProcess> m_engine;
    std::optional<Relay> m_relay;
    std::optional<Program> m_program;
};

TEST_F(SchedulerList, MaintenanceTaskMadeInTheListIsStoredAcrossARestart) {
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* sheet = dynamic_cast<CSchedulerItemDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "Scheduled Item Settings");
        CSchedulerItemTaskDlg& task = *sheet->TaskPage();
        EXPECT_EQ(task.NameEdit()->text(), "Maintenance Task");
        EXPECT_EQ(task.OperationCombo()->currentText(), "Clear HTTP Cache");
        EXPECT_EQ(task.StatusEdit()->text(), "This item has never been run.");
        task.DescriptionEdit()->setText("weekly clean");
        sheet->grab().save("BFTrevallo-scheduler-task.png");
        ASSERT_TRUE(sheet->SetActivePage(1));
        CSchedulerItemScheduleDlg& schedule = *sheet->SchedulePage();
        EXPECT_EQ(schedule.TypeCombo()->currentText(), "Weekly");
        EXPECT_TRUE(schedule.DayBox(1)->isChecked());  // Monday
        EXPECT_FALSE(schedule.DayBox(2)->isChecked());
        sheet->grab().save("BFTrevallo-scheduler-schedule.png");
        sheet->accept();
    });
    ASSERT_TRUE(Run(driver, CSchedulerListView::kNewMaintenance));
    ASSERT_TRUE(WaitFor([&] { return SelectRow("Maintenance Task") >= 0; }));
    int row = SelectRow("Maintenance Task");
    EXPECT_EQ(m_program->Cell(row, CSchedulerListRules::kUrlOperation), "Clear HTTP Cache");
    EXPECT_EQ(m_program->Cell(row, CSchedulerListRules::kLastRun), "Never");
    EXPECT_EQ(m_program->Cell(row, CSchedulerListRules::kStatus), "");
    // The sheet's accept sends the task once. Checked before Stop(), which discards the relay's
    // record.
    EXPECT_EQ(Sent(CFG_ADD_SCHEDULER_ITEM), 1u);

    Stop();
    ASSERT_TRUE(Start());
    // Read after the second engine has started, so this is what outlasted both the end of the
    // first and the loading by the second.
    CSchedulerTasks file;
    ASSERT_TRUE(safesave::Load(file, m_root.Path() + "/Brackenfold/Data/Brackenfold.SCH"));
    ASSERT_EQ(file.m_tasks.size(), 1u);
    const CSchedulerItem& stored = *file.m_tasks.front();
    // The kind has to be stored as well as the fields: a task read back as a plain web task would
    // fail here.
    EXPECT_NE(dynamic_cast<const CSchMaintenanceItem*>(&stored), nullptr);
    EXPECT_EQ(stored.m_name, "Maintenance Task");
    EXPECT_EQ(stored.m_description, "weekly clean");
    EXPECT_EQ(stored.m_schedule, CSchedulerItem::kWeekly);
    // The mask has a bit for each weekday box: box 1, Monday, gives 1 << 1 = 2.
    EXPECT_EQ(stored.m_weekdayMask, 2);
    EXPECT_EQ(stored.m_action, CSchMaintenanceItem::kClearHttpCache);
    // CTime counts weekdays from Sunday = 1, so Monday is 2 here as well, though by another
    // numbering than the mask's. The start has to fall on the weekday chosen.
    EXPECT_EQ(stored.m_start.GetDayOfWeek(), 2);
    EXPECT_TRUE(WaitFor([&] { return SelectRow("Maintenance Task") >= 0; }));
}

TEST_F(SchedulerList, RunClearHttpCacheSendsACachedPageToItsOriginAgain) {
    CountingOrigin origin(m_root.Path() + "/www");
    ASSERT_NE(origin.Port(), 0);
    ASSERT_TRUE(FetchThroughProxy(origin.Url("cached.html")));
    ASSERT_TRUE(FetchThroughProxy(origin.Url("cached.html")));
    ASSERT_EQ(origin.Requests("cached.html"), 1);  // the second came from the cache

    auto task = scheduler::NewTask(scheduler::NewKind::kMaintenance);
    task->m_name = "clean now";
    // A day ahead, so that the schedule cannot run the task during the test and a run can come
    // from the Run command alone. The next run is set by hand because SendTask is called without
    // the sheet, which would otherwise set it.
    task->m_start = CTime::GetCurrentTime() + CTimeSpan(86400);
    task->m_nextRun = task->m_start;
    ASSERT_TRUE(Scheduler()->SendTask(*task, CFG_ADD_SCHEDULER_ITEM));
    ASSERT_TRUE(WaitFor([&] { return SelectRow("clean now") >= 0; }));
    // The wait above has also selected the row, which is the one the command will run.
    ASSERT_TRUE(View()->TakesCommand(CSchedulerListView::kRun));
    View()->OnCommand(CSchedulerListView::kRun);
    // The fetch must come after the engine has reported the run; sooner, the page might still be
    // answered from the cache.
    EXPECT_TRUE(WaitFor([&] { return Task("clean now") && Task("clean now")->m_hasRun; }));
    ASSERT_TRUE(FetchThroughProxy(origin.Url("cached.html")));
    EXPECT_EQ(origin.Requests("cached.html"), 2);

    // Edit keeps what the sheet does not show: the kind and the operation travel with the copy.
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* sheet = dynamic_cast<CSchedulerItemDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        // Edit opens where the last sheet was left.
        ASSERT_TRUE(sheet->SetActivePage(0));
        sheet->TaskPage()->DescriptionEdit()->setText("edited");
        sheet->accept();
    });
    ASSERT_EQ(SelectRow("clean now") >= 0, true);
    ASSERT_TRUE(Run(driver, cmd::kEdit));
    EXPECT_TRUE(WaitFor([&] { return Task("clean now")->m_description == "edited"; }));
    EXPECT_EQ(Task("clean now")->m_maintenance, 1);
    EXPECT_EQ(Task("clean now")->m_action, CSchMaintenanceItem::kClearHttpCache);

    // Delete takes it out of the engine without a question.
    SelectRow("clean now");
    // The key is sent to the list itself, so that its link to the delete command is tested too.
    // Both the record and the row must go.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(View()->List(), &del);
    EXPECT_TRUE(WaitFor([&] { return Task("clean now") == nullptr && SelectRow("clean now") < 0; }));
}

TEST_F(SchedulerList, WebTaskOnceAMinuteAheadFetchesAndShowsItsResult) {
    CountingOrigin origin(m_root.Path() + "/www");
    ASSERT_NE(origin.Port(), 0);
    // Date and time are both taken from this one moment, since a minute ahead can be tomorrow: at
    // 23:59:30 it is 00:00:30 of the next day.
    const CTime when = CTime::GetCurrentTime() + CTimeSpan(60);
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CSchedulerItemDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        CSchedulerItemTaskDlg& task = *sheet->TaskPage();
        EXPECT_EQ(task.AddressEdit()->text(), "http://");
        task.NameEdit()->setText("early news");
        task.AddressEdit()->setText(QString::fromStdString(origin.Url("task.html")));
        task.DepthEdit()->setText("0");
        ASSERT_TRUE(sheet->SetActivePage(1));
        CSchedulerItemScheduleDlg& schedule = *sheet->SchedulePage();
        schedule.TypeCombo()->setCurrentIndex(CSchedulerItem::kOnce);
        schedule.DateEdit()->SetValue(when.GetTime());
        schedule.TimeEdit()->SetValue(when.GetTime());
        sheet->accept();
    });
    ASSERT_TRUE(Run(driver, CSchedulerListView::kNewHttp));
    ASSERT_TRUE(WaitFor([&] { return Task("early news") != nullptr; }));
    EXPECT_EQ(Task("early news")->m_nextRun, Task("early news")->m_start);
    // Making the task must not fetch the page by itself, or the wait below would end at once and
    // prove nothing about the schedule.
    EXPECT_EQ(origin.Requests("task.html"), 0);
    // Not before its minute: the engine runs it then.
    EXPECT_TRUE(WaitFor([&] { return origin.Requests("task.html") > 0; }, 150000));
    // `when` is 60 s after the test took the time, so with one second of slack the fetch may not
    // be seen earlier than 59 s after that.
    EXPECT_GE(CTime::GetCurrentTime(), when - CTimeSpan(1));
    CSchedulerListRules rules;
    // The origin sees the request before the program hears how the run ended, so the result needs
    // a wait of its own. Image -1 means that the status has no picture yet.
    EXPECT_TRUE(WaitFor([&] {
        const CSchedulerItem* task = Task("early news");
        return task && task->m_hasRun && rules.Image(*task, CSchedulerListRules::kStatus) != -1;
    }));
    int row = SelectRow("early news");
    ASSERT_GE(row, 0);
    EXPECT_EQ(rules.Image(*Task("early news"), CSchedulerListRules::kStatus),
              CSchedulerListRules::kSuccessImage)
        << Task("early news")->m_lastResultCode << " " << Task("early news")->m_lastResultText;
    EXPECT_NE(m_program->Cell(row, CSchedulerListRules::kStatus).find(" - "), std::string::npos);
    EXPECT_FALSE(View()->Model()->index(row, CSchedulerListRules::kStatus).data(Qt::DecorationRole).isNull());
    // Wide enough for the status column.
    m_program->frame.resize(1300, 400);
    // The condition is never true, so this just runs the event loop for 100 ms, in which the
    // resized window is laid out and painted.
    WaitFor([] { return false; }, 100);
    View()->grab().save("BFTrevallo-scheduler.png");
}

// "Apply To" edits the selection of an operation on users; the engine keeps it with the task.
TEST_F(SchedulerList, ApplyToChoosesTheUsersOfAnOperation) {
    ModalDriver driver;
    QString caption;
    driver.Then([](QWidget* modal) {
        auto* sheet = dynamic_cast<CSchedulerItemDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        // An earlier sheet may have been left on the Schedule page, where the button would not be
        // visible.
        ASSERT_TRUE(sheet->SetActivePage(0));
        CSchedulerItemTaskDlg& task = *sheet->TaskPage();
        task.NameEdit()->setText("logs");
        task.OperationCombo()->setCurrentIndex(CSchMaintenanceItem::kDeleteUserLogs);
        ASSERT_TRUE(task.ApplyToButton()->isVisible());
        QPushButton* applyTo = task.ApplyToButton();
        // The click opens a second modal window and returns when that one closes. Queued, it lets
        // this step finish first, so that the driver can go on to its next step, which answers the
        // selection. The sheet is then accepted with the selection made.
        Later(sheet, [sheet, applyTo] {
            applyTo->click();
            sheet->accept();
        });
    });
    driver.Then([&](QWidget* modal) {
        auto* selection = dynamic_cast<CUsersAndGroupsDlg*>(modal);
        ASSERT_NE(selection, nullptr);
        caption = selection->windowTitle();
        QCheckBox* everyone = selection->UsersTab()->Body().Everyone();
        ASSERT_NE(everyone, nullptr);
        // A new task applies to everyone. The click clears the box, and that is the 0 expected in
        // m_everyone at the end.
        ASSERT_TRUE(everyone->isChecked());
        everyone->click();
        selection->accept();
    });
    ASSERT_TRUE(Run(driver, CSchedulerListView::kNewMaintenance));
    EXPECT_EQ(caption, "Apply Task To");
    ASSERT_TRUE(WaitFor([&] { return Task("logs") != nullptr; }));
    EXPECT_EQ(Task("logs")->m_action, CSchMaintenanceItem::kDeleteUserLogs);
    EXPECT_EQ(Task("logs")->m_selection.m_everyone, 0);
}

// Each refusal says its message, keeps the window open, and the sheet cancelled sends nothing.
TEST_F(SchedulerList, BadInputIsRefusedAndNothingIsSent) {
    using Sheet = CSchedulerItemDlg;
    // Fills in a name and an address that pass, so that the one bad value of the case is what gets
    // refused.
    auto valid = [](Sheet& sheet) {
        sheet.TaskPage()->NameEdit()->setText("x");
        sheet.TaskPage()->AddressEdit()->setText("http://x.example/");
    };
    // A case without `opens` is refused by the sheet itself when it is accepted; one with `opens`
    // is refused by the dialog behind that button, after fillDialog has spoilt its input.
    struct Case {
        const char* what;
        std::function<void(Sheet&)> fill;
        // The Schedule page's button that opens a dialog, and what is typed there.
        std::function<QPushButton*(Sheet&)> opens;
        std::function<void(QDialog&)> fillDialog;
        std::string message;
    } cases[] = {
        {"no name", [](Sheet& s) { s.TaskPage()->NameEdit()->clear(); }, {}, {}, scheduler::kNameMissing},
        {"no address",
         [](Sheet& s) {
             s.TaskPage()->NameEdit()->setText("x");
             s.TaskPage()->AddressEdit()->clear();
         },
         {},
         {},
         scheduler::kAddressMissing},
        {"no protocol",
         [](Sheet& s) {
             s.TaskPage()->NameEdit()->setText("x");
             s.TaskPage()->AddressEdit()->setText("www.example.org");
         },
         {},
         {},
         scheduler::kNoProtocol},
        {"depth too deep",
         [&](Sheet& s) {
             valid(s);
             // One above the upper limit of 32000.
             s.TaskPage()->DepthEdit()->setText("32001");
         },
         {},
         {},
         "Please enter an integer between 0 and 32000."},
        {"every 0 days",
         [&](Sheet& s) {
             valid(s);
             s.SetActivePage(1);
             s.SchedulePage()->TypeCombo()->setCurrentIndex(CSchedulerItem::kDaily);
             s.SchedulePage()->DaysEdit()->setText("0");
         },
         {},
         {},
         "Please enter an integer between 1 and 32000."},
        {"no month",
         [&](Sheet& s) {
             valid(s);
             s.SetActivePage(1);
             s.SchedulePage()->TypeCombo()->setCurrentIndex(CSchedulerItem::kMonthly);
         },
         [](Sheet& s) { return s.SchedulePage()->MonthsButton(); },
         [](QDialog& dialog) {
             // A cast to a reference throws when another dialog has opened, so the case cannot go
             // on with the wrong one.
             auto& months = dynamic_cast<CSchedulerMonthsDlg&>(dialog);
             months.grab().save("BFTrevallo-scheduler-months.png");
             for (int month = 0; month < 12; ++month)
                 months.MonthBox(month)->setChecked(false);
         },
         scheduler::kNoMonth},
        {"repeat every 0",
         [&](Sheet& s) {
             valid(s);
             s.SetActivePage(1);
         },
         [](Sheet& s) { return s.SchedulePage()->AdvancedButton(); },
         [](QDialog& dialog) {
             auto& advanced = dynamic_cast<CSchedulerAdvancedDlg&>(dialog);
             advanced.RepeatBox()->setChecked(true);
             advanced.grab().save("BFTrevallo-scheduler-advanced.png");
             advanced.IntervalEdit()->setText("0");
         },
         "Please enter an integer between 1 and 32000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalDriver driver;
        bool left = false;  // the window that refused was still open after the box
        driver.Then([&](QWidget* modal) {
            auto* sheet = dynamic_cast<Sheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            c.fill(*sheet);
            if (!c.opens) {
                // accept() returns after its message box has been closed by the driver's last
                // step. The sheet must still be visible then; reject() closes it, as the run would
                // otherwise not end.
                Later(sheet, [sheet, &left] {
                    sheet->accept();
                    left = sheet->isVisible();
                    sheet->reject();
                });
                return;
            }
            QPushButton* button = c.opens(*sheet);
            // click() comes back when the dialog has been closed by the step below, and the sheet
            // is then cancelled as well.
            Later(sheet, [sheet, button] {
                button->click();
                sheet->reject();
            });
        });
        // Steps are used in the order they are added: the sheet, the dialog if the case opens one,
        // then the message box.
        if (c.opens) {
            driver.Then([&](QWidget* modal) {
                auto* dialog = dynamic_cast<QDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                c.fillDialog(*dialog);
                Later(dialog, [dialog, &left] {
                    dialog->accept();
                    left = dialog->isVisible();
                    dialog->reject();
                });
            });
        }
        driver.Then(ModalDriver::CloseBox);
        ASSERT_TRUE(Run(driver, CSchedulerListView::kNewHttp));
        // One refusal, one box: a second message for the same input fails here.
        ASSERT_EQ(driver.BoxTexts().size(), 1u);
        EXPECT_EQ(driver.BoxTexts()[0], c.message);
        EXPECT_TRUE(left);
    }
    // Gives a message sent by mistake 300 ms to reach the relay before the count. The cases share
    // one relay, so the zero below covers the whole table.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Sent(CFG_ADD_SCHEDULER_ITEM), 0u);
    EXPECT_EQ(Scheduler()->Records().size(), 0u);
}

}  // namespace
