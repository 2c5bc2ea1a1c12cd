// The rules of the cache, options and dialer views without a display: the cache folder, the
// compare period kept in minutes while edited in days and hours, the accepted address, and which
// dial-up entry is shown and when it goes to the engine.
#include <gtest/gtest.h>

#include "admin/core/CacheSettings.h"
#include "admin/core/ConfigOptions.h"
#include "admin/core/DialerRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DVMessage.h"
#include "tests/admin/FakeEngine.h"
#include "tests/platform/TempRoot.h"
#include "ui/core/SettingsForm.h"

namespace {

// Checks the rules first as plain function calls on tables of input, then through a settings form
// joined to a fake engine. In the second half a CServerConnection sends to the fake, the tests
// hand reply texts straight to the form, and what Save() sent is read from the fake. The fake
// keeps the texts of the whole test, so frame counts add up from case to case.
TEST(CacheFolder, TypedAndChosen) {
    struct Case {
        const char* typed;
        const char* refusal;  // null: taken
        const char* kept;
    } typed[] = {
        {"", cache_settings::kEmptyFolder, ""},
        {"/", cache_settings::kInvalidFolder, "/"},
        {"//", cache_settings::kInvalidFolder, "//"},
        {"cache", cache_settings::kInvalidFolder, "cache"},
        {"var/cache/", cache_settings::kInvalidFolder, "var/cache/"},
        {"/var/cache", nullptr, "/var/cache/"},
        {"/var/cache/", nullptr, "/var/cache/"},
        {"/srv/web cache", nullptr, "/srv/web cache/"},
    };
    for (const Case& c : typed) {
        SCOPED_TRACE(c.typed);
        // The check edits its argument in place, so each case works on a copy. An accepted
        // "/var/cache" comes back as "/var/cache/", while a refused folder keeps its text.
        std::string folder = c.typed;
        std::optional<std::string> refusal = cache_settings::CheckTypedFolder(folder);
        // No refusal and a null in the table both become an empty text, which keeps a null pointer
        // out of the string comparison.
        EXPECT_EQ(refusal.value_or(""), c.refusal ? c.refusal : "");
        EXPECT_EQ(folder, c.kept);
    }
    // A chosen folder has one message for every refusal here, where a typed one tells an empty
    // folder from an invalid one.
    Case chosen[] = {
        {"", cache_settings::kInvalidChoice, ""},
        {"/", cache_settings::kInvalidChoice, "/"},
        {"/tmp", nullptr, "/tmp/"},
        {"/tmp/a/", nullptr, "/tmp/a/"},
    };
    for (const Case& c : chosen) {
        SCOPED_TRACE(c.typed);
        std::string folder = c.typed;
        std::optional<std::string> refusal = cache_settings::CheckChosenFolder(folder);
        EXPECT_EQ(refusal.value_or(""), c.refusal ? c.refusal : "");
        EXPECT_EQ(folder, c.kept);
    }
}

TEST(AcceptIp, DottedOrEmpty) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"", true},           {"10.0.0.1", true},    {"255.255.255.255", true}, {"0.0.0.0", true},
        {"10.0.0", false},    {"10.0.0.1.5", false}, {"10.0.0.256", false},     {"proxy.lan", false},
        {" 10.0.0.1", false}, {"10..0.1", false},    {"010.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config_options::AcceptIpTaken(c.text), c.taken) << c.text;
}

// While no named entry is in use, the first listed one is shown. Once one is, only the entry of
// exactly that name is shown, wherever it stands: "Work" at index 3 is, "work" is merely added,
// and so is "Home" at index 0.
TEST(DialEntry, WhichListedEntryIsShown) {
    CDodEntry inUse("Work", "ann", "secret", "LAN", "");
    // An entry in use without a name counts the same as none at all.
    CDodEntry unnamed("", "", "", "", "");
    struct Case {
        int index;
        const char* name;
        const CDodEntry* inUse;
        dialer::Listed expected;
    } cases[] = {
        {0, "Home", nullptr, dialer::Listed::kShown},     {0, "Home", &unnamed, dialer::Listed::kShown},
        {1, "Home", nullptr, dialer::Listed::kAdded},     {0, "Home", &inUse, dialer::Listed::kAdded},
        {0, "Work", &inUse, dialer::Listed::kShownInUse}, {3, "Work", &inUse, dialer::Listed::kShownInUse},
        {3, "work", &inUse, dialer::Listed::kAdded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialer::OnListed(c.index, c.name, c.inUse), c.expected) << c.index << " " << c.name;
}

TEST(DialEntry, SentOnlyWhenChanged) {
    const dialer::Entry shown{"Work", "ann", "secret", "LAN", "555"};
    // Copies the shown entry and changes one field through a member pointer, so each case proves
    // that this field alone is enough to send. Emptying the domain counts as a change too.
    auto with = [&](std::string dialer::Entry::*field, const char* value) {
        dialer::Entry entry = shown;
        entry.*field = value;
        return entry;
    };
    struct Case {
        const char* what;
        dialer::Entry before, now;
        bool sent;
    } cases[] = {
        {"as shown", shown, shown, false},
        {"another entry", shown, with(&dialer::Entry::name, "Home"), true},
        {"user", shown, with(&dialer::Entry::user, "bob"), true},
        {"password", shown, with(&dialer::Entry::password, "other"), true},
        {"domain", shown, with(&dialer::Entry::domain, ""), true},
        {"call-back", shown, with(&dialer::Entry::callback, "556"), true},
        // Nothing chosen (the entry in use is not listed): nothing to send.
        {"none chosen", {}, {}, false},
        {"one chosen where none was shown", {}, shown, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialer::EntryToSend(c.before, c.now), c.sent) << c.what;
}

// Builds a message as if it had been received. SplitText works on m_text, so the text has to be
// set first.
CDVMessage Reply(const std::string& text) {
    CDVMessage message;
    message.m_text = text;
    message.SplitText();
    return message;
}

// The settings written back after a visit and after edits, against the engine stand-in.
class SettingsWrites : public ::testing::Test {
  protected:
    void SetUp() override {
        m_connection.Open();
        // Waits out the three frames that opening sends, so that they are not mistaken for a
        // test's own. A failure here keeps the test body from running.
        ASSERT_TRUE(m_fake.WaitForFrames(3));
    }
    // The writes of one code among what was sent.
    std::vector<std::string> Writes(size_t frames, int32_t code) {
        // The count covers every frame sent since SetUp, reads as well as writes. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(m_fake.WaitForFrames(3 + frames));
        std::vector<std::string> writes;
        // The blank ends the code, so that 22 does not also match a text starting with 220.
        std::string prefix = std::to_string(code) + " ";
        for (const std::string& text : m_fake.Texts())
            if (text.rfind(prefix, 0) == 0) writes.push_back(text);
        return writes;
    }

    // The connection is declared last because its initializer needs the fake's port and the
    // document's address.
    TempRoot m_root;
    FakeEngine m_fake;
    CTrevalloDoc m_document;
    CServerConnection m_connection{&m_document, CServerEntry{"127.0.0.1", m_fake.Port(), "", ""}, "",
                                   "1.0.0.1"};
};

TEST_F(SettingsWrites, CompareMinutesKeptUnlessEdited) {
    // The engine keeps minutes while the form shows whole hours: 1530 shows as 25, with 30 minutes
    // over. Saved untouched it must stay exact, but typing 26 gives 26 * 60 = 1560.
    struct Case {
        const char* minutes;
        const char* shownHours;
        const char* typedHours;  // null: left as shown
        const char* written;
    } cases[] = {
        {"1500", "25", nullptr, "1500"},  // 1 day 1 hour
        {"90", "1", nullptr, "90"},       // not rounded to whole hours on a visit
        {"1530", "25", "26", "1560"},     // an edit drops the leftover minutes
        {"0", "0", "8783", "526980"},     // 365 days 23 hours
    };
    // Never reset, since all cases share one connection: 15 after the first, 30 after the second.
    size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        CSettingsForm form(&m_connection, CFG_GET_CACHE_SETTING, CFG_SET_CACHE_SETTING,
                           CFG_CACHE_SETTING_VALUE, cache_settings::Settings());
        form.Request();
        for (std::string text :
             {"DiskSize 1024", "Folder /var/cache/", "Compare 2", "AlwaysCheckIgnoreCase 0"})
            form.Take(Reply(text));
        form.Take(Reply(std::string("CompMinutes ") + c.minutes));
        // The form is complete only when all five values have come, so the replies above have to
        // cover each of them.
        ASSERT_TRUE(form.Complete());
        EXPECT_EQ(form.Shown(3), c.shownHours);
        if (c.typedHours) form.SetField(3, c.typedHours);
        ASSERT_TRUE(form.Save());
        frames += 5 + 5 + 5;  // reads, writes, reads back
        std::vector<std::string> writes = Writes(frames, CFG_SET_CACHE_SETTING);
        ASSERT_FALSE(writes.empty());
        // Writes of earlier cases are still in the list, so it is read from the end, where
        // CompMinutes is next to last. The 1 stands directly before the value: 1500 is sent as
        // "11500".
        EXPECT_EQ(writes[writes.size() - 2], std::string("22 CompMinutes 1") + c.written);
    }
    // Past 365 days and 23 hours is refused.
    CSettingsForm form(nullptr, CFG_GET_CACHE_SETTING, CFG_SET_CACHE_SETTING, CFG_CACHE_SETTING_VALUE,
                       cache_settings::Settings());
    // 365 * 24 + 23 = 8783 is the highest number of hours. Checking needs no connection, hence the
    // null above.
    EXPECT_EQ(form.Check(3, "8784"), CForm::RangeText(0, 8783));
    EXPECT_EQ(form.Check(0, "40000"), "Please enter an integer between 0 and 32000.");
}

// The writes follow the order of the settings, so index 3 is AcceptIP and index 6 is
// ShowSystemTrayIcon.
TEST_F(SettingsWrites, OptionSwitchesGoBackAsTheyCame) {
    CSettingsForm form(&m_connection, CFG_GET_OPTION_SETTING, CFG_SET_OPTION_SETTING,
                       CFG_OPTION_SETTING_VALUE, config_options::Settings());
    form.Request();
    for (const char* text :
         {"AllowRemoteConfig 0", "DisplaySplash 1", "WarnOnExit 1", "AcceptIP ", "AskPasswordAtShutDown 1",
          "ForceIeProxy 0", "ShowSystemTrayIcon 2", "SpindrelMenuIntegration 0"})
        form.Take(Reply(text));
    ASSERT_TRUE(form.Complete());
    ASSERT_TRUE(form.Save());
    std::vector<std::string> writes = Writes(8 + 8 + 8, CFG_SET_OPTION_SETTING);
    ASSERT_EQ(writes.size(), 8u);
    // An empty value is sent as a lone 0, without anything after it.
    EXPECT_EQ(writes[3], "35 AcceptIP 0");
    // Not twelve: a 1 and then the value 2, which must not be flattened to an on or off switch.
    EXPECT_EQ(writes[6], "35 ShowSystemTrayIcon 12");
}

}  // namespace
