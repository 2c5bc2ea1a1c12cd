// The site entry dialog against a real engine: a site made in it reaches the engine's list as the
// host typed, the program's own information host is refused before anything is sent, and each kind
// has its caption and switches; a filter rule keeps its three-state switches. Pictures:
// BFTrevallo-site-dialog.png and BFTrevallo-filter-site.png.
#include "admin/widgets/SiteDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "admin/core/FilteringItems.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FavoritesButton.h"
#include "admin/widgets/FilterSiteDlg.h"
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

// Drives the site dialog and the filter rule dialog inside the running program, with the engine's
// traffic passing through a relay that keeps each text. Some tests let a dialog send its record
// and wait for it in the list that the right pane holds; others build the site dialog with
// Sending::kByCaller and read the record back from Edit(). Refusals need a ModalDriver set up
// before accept(), so that the message box is closed and its text kept. SitesSent() then tells
// from the relay whether an add-site text went out at all.
class SiteDlgTest : public RelayedProgram {
  protected:
    // The program must already hold a connection, since front() is undefined on an empty
    // container.
    CServerConnection& Connection() const { return *program.frame.Connections().Connections().front(); }
    // The node is selected first because the item is read from the right pane. The cast gives null
    // when the pane shows another kind of item, so callers assert before they use the result.
    CDVSiteList* List(const char* name) const {
        program.Select(name);
        return dynamic_cast<CDVSiteList*>(program.frame.RightPane()->Item());
    }
    // Counts the relayed texts that start with the add-site code and a space. The space matters:
    // without it a code such as 12 would also match a text starting with 120.
    size_t SitesSent() const {
        return std::count_if(relay.Texts().begin(), relay.Texts().end(), [](const std::string& text) {
            // With position 0, rfind can match at the very start only, so the same digits inside a
            // record's body are not counted.
            return text.rfind(std::to_string(CFG_ADD_SITE) + " ", 0) == 0;
        });
    }
};

// The dialog is told its kind through the record alone, so exactly one of the four flags is set
// here: kBanned gives m_banned true and the other three false.
CSite NewSite(CDVSiteList::Kind kind) {
    CSite site;
    site.m_banned = kind == CDVSiteList::Kind::kBanned;
    site.m_approved = kind == CDVSiteList::Kind::kApproved;
    site.m_notCached = kind == CDVSiteList::Kind::kDontCache;
    site.m_notPrefetched = kind == CDVSiteList::Kind::kDontPrefetch;
    return site;
}

TEST_F(SiteDlgTest, SiteMadeInTheDialogReachesTheEnginesList) {
    CDVSiteList* banned = List("Banned Sites");
    ASSERT_NE(banned, nullptr);
    // The wait further down expects exactly one record, so this test relies on the banned list
    // being empty at the start.
    banned->Refresh();
    CSiteDlg dialog(Connection(), NewSite(CDVSiteList::Kind::kBanned), true);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Banned Site");
    // A dotted name left with no address becomes the address, as a host.
    dialog.NameBox()->setText("https://Games.example/play/now");
    // QLineEdit::setText does not emit editingFinished, so the test emits it to set off what
    // leaving the field would do.
    emit dialog.NameBox()->editingFinished();
    EXPECT_EQ(dialog.AddressBox()->text(), "Games.example");
    dialog.DescriptionBox()->setText("no games at work");
    // The ignore-case switch becomes usable only with the match switch ticked, and that one starts
    // unticked.
    EXPECT_FALSE(dialog.IgnoreCaseBox()->isEnabled());
    ASSERT_TRUE(dialog.grab().save("BFTrevallo-site-dialog.png"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The streamed lambda runs only if the wait fails; it then lists the first 40 characters of
    // each relayed text to show what did go out.
    ASSERT_TRUE(WaitFor([&] { return banned->Records().size() == 1u; })) << [&] {
        std::string sent;
        for (const std::string& text : relay.Texts())
            sent += text.substr(0, 40) + "\n";
        return sent;
    }();
    const auto& site = static_cast<const CSite&>(*banned->Records().front());
    // Only the address is cut down to the host; the name keeps the whole text as typed.
    EXPECT_EQ(site.m_name, "https://Games.example/play/now");
    EXPECT_EQ(site.m_address, "Games.example");
    EXPECT_EQ(site.m_description, "no games at work");
    EXPECT_EQ(site.m_banned, 1);
}

// With a kind's match switch ticked the text stays whole; without it the address is the host alone.
TEST_F(SiteDlgTest, AddressIsTheHostUnlessTheEntryMatchesText) {
    struct Case {
        CDVSiteList::Kind kind;
        bool match;
        const char* typed;
        const char* stored;
    } cases[] = {
        {CDVSiteList::Kind::kBanned, false, "HTTP://ads.example:8080/x/y", "ads.example:8080"},
        {CDVSiteList::Kind::kBanned, true, "http://ads.example/x", "http://ads.example/x"},
        {CDVSiteList::Kind::kApproved, true, "http://ok.example/page", "http://ok.example/page"},
        {CDVSiteList::Kind::kApproved, false, "ok.example/page", "ok.example"},
        {CDVSiteList::Kind::kDontCache, false, "ftp://files.example/a", "files.example"},
    };
    // Each case builds a dialog of its own, so a ticked match switch does not carry over to the
    // next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // With kByCaller, accept() leaves the finished record in the dialog and sends nothing,
        // which the count after the loop confirms.
        CSiteDlg dialog(Connection(), NewSite(c.kind), true, CSiteDlg::Sending::kByCaller);
        // MatchBox() is null for the kinds without a match switch, so it has to be tested before
        // use.
        EXPECT_EQ(dialog.MatchBox() != nullptr,
                  c.kind == CDVSiteList::Kind::kBanned || c.kind == CDVSiteList::Kind::kApproved);
        if (dialog.MatchBox() && c.match) {
            dialog.MatchBox()->click();
            EXPECT_TRUE(dialog.IgnoreCaseBox()->isEnabled());
        }
        // The name only has to be filled in, as a blank one would be refused before the address is
        // looked at.
        dialog.NameBox()->setText("entry");
        dialog.AddressBox()->setText(c.typed);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Edit().RecordAs<CSite>().m_address, c.stored);
    }
    EXPECT_EQ(SitesSent(), 0u);
}

// Refusals: the dialog stays open with the field focused, and nothing is sent.
TEST_F(SiteDlgTest, RefusalsSendNothing) {
    struct Case {
        CDVSiteList::Kind kind;
        const char* name;
        const char* address;
        const char* message;  // null: accepted
    } cases[] = {
        {CDVSiteList::Kind::kBanned, "", "a.example", "Name cannot be blank.\nPlease enter a name"},
        {CDVSiteList::Kind::kBanned, "name", "", "The address cannot be blank.\nPlease enter an address."},
        {CDVSiteList::Kind::kBanned, "maker", "brackenfold.invalid", "You cannot ban this site."},
        {CDVSiteList::Kind::kBanned, "maker", "http://WWW.Brackenfold.Invalid/news",
         "You cannot ban this site."},
        {CDVSiteList::Kind::kDontPrefetch, "maker", "brackenfold.invalid", "You cannot ban this site."},
        {CDVSiteList::Kind::kDontCache, "maker", "brackenfold.invalid", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.address);
        CSiteDlg dialog(Connection(), NewSite(c.kind), true, CSiteDlg::Sending::kByCaller);
        // The dialog must be shown, because the refusal is later recognised by its still being
        // visible.
        dialog.show();
        dialog.NameBox()->setText(c.name);
        dialog.AddressBox()->setText(c.address);
        // Set up before accept(), which brings up the message box. In the accepted case no box
        // comes and the step simply stays unused.
        ModalDriver driver;
        driver.Then(ModalDriver::CloseBox);
        dialog.accept();
        // A don't-cache entry may name the information host. No box appears then, so waiting for
        // the driver below would fail.
        if (!c.message) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
        // Comparing the whole list also proves that a refusal shows one box and not several.
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog.isVisible());
        // An empty name sends the focus to the name box; with a name given, the address is at
        // fault, whether blank or refused.
        QLineEdit* refused = *c.name ? dialog.AddressBox() : dialog.NameBox();
        // QWidget::focusWidget() tells which child has or would get the focus, so the check holds
        // even if the window is not the active one.
        EXPECT_EQ(dialog.focusWidget(), refused);
    }
    // And sent through the engine's connection, the refused ban never leaves.
    CSiteDlg dialog(Connection(), NewSite(CDVSiteList::Kind::kBanned), true);
    dialog.show();
    dialog.NameBox()->setText("maker");
    dialog.AddressBox()->setText("brackenfold.invalid");
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    dialog.accept();
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    // The condition is never true, so this just lets the time run out and gives a late text the
    // chance to reach the relay before the count.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(SitesSent(), 0u);
}

TEST_F(SiteDlgTest, EachKindHasItsCaptionAndSwitches) {
    std::vector<QImage> shown;
    struct Case {
        CDVSiteList::Kind kind;
        const char* caption;
        const char* match;  // null: none
        bool applyTo;
    } cases[] = {
        {CDVSiteList::Kind::kBanned, "Banned Site", "&Ban site containing string below", true},
        {CDVSiteList::Kind::kApproved, "Approved Site", "&Exception URL (enter URL below)", true},
        {CDVSiteList::Kind::kDontCache, "Don't Cache Site", nullptr, false},
        {CDVSiteList::Kind::kDontPrefetch, "Dont Prefetch Site", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CSiteDlg dialog(Connection(), NewSite(c.kind), true);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        // For a kind without the switch both sides are an empty QString, so one comparison covers
        // both cases.
        EXPECT_EQ(dialog.MatchBox() ? dialog.MatchBox()->text() : QString(), c.match ? c.match : QString());
        // isVisible() is true only while the window itself is shown, hence the show() before it.
        EXPECT_EQ(dialog.ApplyToButton()->isVisible(), c.applyTo);
        EXPECT_EQ(dialog.ApplyToButton()->isEnabled(), c.applyTo);
        // Each kind has a picture of its own on its caption.
        QImage icon = dialog.windowIcon().pixmap(16).toImage();
        // The picture for index -1 is the yardstick here: a kind whose icon equals it fails.
        EXPECT_NE(icon, artwork::TreeIcon(-1).pixmap(16).toImage());
        shown.push_back(icon);
    }
    // Starts at 1 because each picture is compared with the one before it.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i], shown[i - 1]);
}

// A filter rule made in its dialog reaches the engine with its three-state switches; an empty name
// is refused before anything is sent; the rule for all sites' users greys the Apply To buttons.
TEST_F(SiteDlgTest, FilterSiteReachesTheEngineWithItsSwitches) {
    program.Select("Site Filter Settings");
    auto* filters = dynamic_cast<CDVSiteFilters*>(program.frame.RightPane()->Item());
    ASSERT_NE(filters, nullptr);
    filters->Refresh();
    CFilterSite site;
    site.m_site = "http://Videos.example/watch";
    CFilterSiteDlg dialog(Connection(), site, true);
    dialog.show();
    const QImage box = artwork::TreeIcon(-1).pixmap(16).toImage();
    EXPECT_NE(dialog.windowIcon().pixmap(16).toImage(), box);
    EXPECT_NE(dialog.ApplyToButton(CFilterSiteDlg::kActiveContent)->icon().pixmap(16).toImage(), box);
    EXPECT_EQ(dialog.NameBox()->text(), "Videos.example");
    // The partly checked state is the third one, meaning the rule leaves the matter to the
    // default; a new rule starts with it.
    EXPECT_EQ(dialog.Switch(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(dialog.UseGlobalBox()->isChecked());
    EXPECT_FALSE(dialog.ApplyToButton(CFilterSiteDlg::kDiversions)->isEnabled());
    // The box starts ticked, so this click unticks it and frees the Apply To buttons.
    dialog.UseGlobalBox()->click();
    EXPECT_TRUE(dialog.ApplyToButton(CFilterSiteDlg::kMetaDescription)->isEnabled());

    // Other rules may already be in the list, so the wait below looks for one more than this
    // count.
    const size_t before = filters->Records().size();
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    dialog.NameBox()->clear();
    dialog.accept();
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{CFilterSiteDlg::kNoAddress});
    EXPECT_EQ(dialog.focusWidget(), dialog.NameBox());

    // No editingFinished is emitted this time, so it is accept() itself that must reduce the text
    // to "videos.example".
    dialog.NameBox()->setText("https://videos.example/x");
    dialog.Switch(0)->setCheckState(Qt::Checked);    // Advertisements
    dialog.Switch(7)->setCheckState(Qt::Unchecked);  // Java Script
    // The indexes 0, 7 and 14 end up in m_advertisements, m_javaScript and m_sports. Switches left
    // alone are stored as kAsDefault, checked below with m_animations.
    dialog.Switch(14)->setCheckState(Qt::Checked);   // Sports
    ASSERT_TRUE(dialog.grab().save("BFTrevallo-filter-site.png"));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(WaitFor([&] { return filters->Records().size() == before + 1; }));
    // Points into a record the list owns, so it is read at once, with no further waiting in
    // between.
    const CFilterSite* made = nullptr;
    for (const auto& record : filters->Records())
        if (static_cast<const CFilterSite&>(*record).m_site == "videos.example")
            made = static_cast<const CFilterSite*>(record.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_advertisements, 1);
    EXPECT_EQ(made->m_javaScript, 0);
    EXPECT_EQ(made->m_sports, 1);
    EXPECT_EQ(made->m_animations, CFilterSite::kAsDefault);
    // The single click on the use-global box cleared this field for both groups of users.
    EXPECT_EQ(made->m_diversionUsers.m_useDefaultSelection, 0);
    EXPECT_EQ(made->m_furtherUsers.m_useDefaultSelection, 0);
}

// A shortcut imported from the Favorites (the file dialog stood in for by the file it would pick)
// fills each dialog as its kind says, and reaches the engine as shown; a shortcut without an address
// changes nothing.
TEST_F(SiteDlgTest, ImportFromFavoritesFillsTheDialog) {
    Spit(root.Path() + "/News Site.url", "[InternetShortcut]\r\nURL=HTTP://News.example:81/today?x=1\r\n");
    // This shortcut has a byte order mark, quotes in its file name, and a backslash followed by t
    // in its address, which the reader must turn into a real tab.
    Spit(root.Path() + "/Say \"hi\" now.desktop",
         "\xEF\xBB\xBF[Desktop Entry]\nType=Link\nURL=https://q.example/\"a b\"\\t\n");
    Spit(root.Path() + "/Empty.url", "[InternetShortcut]\nIconIndex=1\n");
    // The path is captured by value, so the picker stays usable after this lambda has returned;
    // the parent widget it is given is ignored.
    auto pick = [&](const char* file) {
        return [path = QString::fromStdString(root.Path() + "/" + file)](QWidget*) {
            return ReadFavorite(path);
        };
    };
    CDVSiteList* banned = List("Banned Sites");
    ASSERT_NE(banned, nullptr);
    banned->Refresh();

    struct Case {
        const char* file;
        bool match;
        const char* name;
        const char* address;
    } cases[] = {
        {"News Site.url", false, "News Site", "News.example:81"},
        {"News Site.url", true, "News Site", "HTTP://News.example:81/today?x=1"},
        {"Say \"hi\" now.desktop", true, "Say \"hi\" now", "https://q.example/\"a b\"\t"},
    };
    // The bans of earlier cases stay in the list, so each case expects one record more than the
    // number made so far.
    size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.match ? " matched" : ""));
        CSiteDlg dialog(Connection(), NewSite(CDVSiteList::Kind::kBanned), true);
        dialog.show();
        // Ticked before the import, because the switch decides whether the address becomes
        // "News.example:81" or the whole URL.
        if (c.match) dialog.MatchBox()->click();
        dialog.NameBox()->setText("typed");
        // The shortcut without an address goes first, while the name is still "typed", so that any
        // change to it would show.
        dialog.FavoritesButton()->SetPicker(pick("Empty.url"));
        dialog.FavoritesButton()->click();
        EXPECT_EQ(dialog.NameBox()->text(), "typed");
        dialog.FavoritesButton()->SetPicker(pick(c.file));
        dialog.FavoritesButton()->click();
        EXPECT_EQ(dialog.NameBox()->text(), c.name);
        EXPECT_EQ(dialog.AddressBox()->text(), c.address);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(WaitFor([&] { return banned->Records().size() == made + 1; }));
        ++made;
        bool found = false;
        // The list is searched because the new record's place in it is not assumed. Two cases
        // share the name "News Site" and differ only in the address.
        for (const auto& record : banned->Records()) {
            const auto& site = static_cast<const CSite&>(*record);
            found = found || (site.m_name == c.name && site.m_address == c.address);
        }
        EXPECT_TRUE(found);
    }

    program.Select("Site Filter Settings");
    auto* filters = dynamic_cast<CDVSiteFilters*>(program.frame.RightPane()->Item());
    ASSERT_NE(filters, nullptr);
    filters->Refresh();
    const size_t before = filters->Records().size();
    CFilterSiteDlg filter(Connection(), CFilterSite(), true);
    filter.show();
    filter.FavoritesButton()->SetPicker(pick("News Site.url"));
    filter.FavoritesButton()->click();
    EXPECT_EQ(filter.NameBox()->text(), "News.example:81");
    // A filter rule is known by its host, so the shortcut's file name goes into the description
    // here instead of the name.
    EXPECT_EQ(filter.DescriptionBox()->text(), "News Site");
    filter.accept();
    ASSERT_EQ(filter.result(), QDialog::Accepted);
    ASSERT_TRUE(WaitFor([&] { return filters->Records().size() == before + 1; }));
    bool found = false;
    for (const auto& record : filters->Records()) {
        const auto& site = static_cast<const CFilterSite&>(*record);
        found = found || (site.m_site == "News.example:81" && site.m_description == "News Site");
    }
    EXPECT_TRUE(found);
}

}  // namespace
