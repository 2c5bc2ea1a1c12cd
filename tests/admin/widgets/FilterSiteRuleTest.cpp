// A content-filter rule made in the Filter Sites list, through its dialog, against a real engine:
// with Background Images on for the host 127.0.0.1, curl through the engine's HTTP proxy gets a
// python3 origin's page without its background, while the same page asked for as "localhost" (the
// same server, another site) passes as it is; once the rule is deleted the page passes whole again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>

#include "admin/widgets/CommandIds.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/SiteListViews.h"
#include "shared/records/ConfigCodes.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/platform/TempRoot.h"

namespace {

using namespace widgettest;

const std::string kPage =
    "<html><body background=\"b.gif\" text=red><p>keep me</p><a href=\"/x.html\">link</a></body></html>";
constexpr int kBackgroundImages = 4;  // the dialog's switch, in its order

struct Fetched {
    int status = 0;
    std::string body;
};

// curl through the engine's HTTP proxy.
Fetched Fetch(const std::string& url) {
    QProcess curl;
    curl.start("curl", {"-s", "--max-time", "20", "-x", QString("http://127.0.0.1:%1").arg(ProxyPort()), "-w",
                        "\n%{http_code}", QString::fromStdString(url)});
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000);
    std::string out = curl.readAllStandardOutput().toStdString();
    size_t last = out.rfind('\n');
    if (last == std::string::npos) return {};
    return {std::atoi(out.c_str() + last + 1), out.substr(0, last)};
}

bool Filtered(const Fetched& fetched) {
    return fetched.status == 200 && fetched.body.find("background=") == std::string::npos &&
           fetched.body.find("keep me") != std::string::npos &&
           fetched.body.find("</html>") != std::string::npos;
}

class FilterSiteRule : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(m_engine.Port(), 0) << m_engine.Log();
        ASSERT_NE(m_origin.Port(), 0);
        Spit(m_root.Path() + "/www/page.html", kPage);
        m_program = std::make_unique<Program>(m_engine.Port());
        ASSERT_TRUE(m_program->LoggedIn());
        m_program->frame.Tree()->expandAll();
    }
    std::string Url(const char* host, int query) const {
        return "http://" + std::string(host) + ":" + std::to_string(m_origin.Port()) + "/page.html?" +
               std::to_string(query);
    }

    TempRoot m_root;
    EngineProcess m_engine;
    Origin m_origin{m_root.Path() + "/www", {{"page.html", 1}}};
    std::unique_ptr<Program> m_program;
};

TEST_F(FilterSiteRule, RuleMadeInTheListFiltersItsSiteOnly) {
    // Without a rule both names get the page as it is.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Fetched before = Fetch(Url(host, 0));
        ASSERT_EQ(before.status, 200) << host;
        ASSERT_EQ(before.body, kPage) << host;
    }

    m_program->Select("Site Filter Settings");
    auto* view = m_program->Pane<CFilterSitesListView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->TakesCommand(cmd::kNew); }));
    const int rows = view->Model()->rowCount();
    {
        ModalDriver driver;
        driver.Then([](QWidget* modal) {
            auto* dialog = dynamic_cast<CFilterSiteDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->NameBox()->setText("127.0.0.1");
            dialog->DescriptionBox()->setText("the origin by address");
            dialog->Switch(kBackgroundImages)->setCheckState(Qt::Checked);
            // Its own users (everyone), not those of the rule for all sites.
            if (dialog->UseGlobalBox()->isChecked()) dialog->UseGlobalBox()->click();
            dialog->accept();
        });
        view->OnCommand(cmd::kNew);
        ASSERT_TRUE(driver.Done());
        EXPECT_TRUE(driver.BoxTexts().empty());
    }
    ASSERT_TRUE(WaitFor([&] { return view->Model()->rowCount() == rows + 1; }));
    const QModelIndex row = FindRow(*view->Model(), "127.0.0.1");
    ASSERT_TRUE(row.isValid());

    int query = 1;
    ASSERT_TRUE(WaitFor([&] { return Filtered(Fetch(Url("127.0.0.1", query++))); }))
        << Fetch(Url("127.0.0.1", query)).body;
    Fetched other = Fetch(Url("localhost", query++));
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, kPage);

    // Deleted, the rule filters nothing more.
    view->List()->clearSelection();
    view->List()->selectionModel()->select(FindRow(*view->Model(), "127.0.0.1"),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(view->TakesCommand(cmd::kDelete));
    view->OnCommand(cmd::kDelete);
    ASSERT_TRUE(WaitFor([&] { return view->Model()->rowCount() == rows; }));
    ASSERT_TRUE(WaitFor([&] { return Fetch(Url("127.0.0.1", query++)).body == kPage; }));
}

}  // namespace
