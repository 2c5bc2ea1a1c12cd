// The form base without an engine: every kind of field bound to a setting, against a channel that
// records what is sent. A value shows as it came, goes back as it came unless edited, and nothing is
// shown or saved before every value has come; a refused value is said with its field focused; values
// read back unchanged after a save are said in one box; a record form sends its copy.
#include "ui/FormBinder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/RuntimeClass.h"
#include "shared/records/AdSite.h"
#include "shared/records/DVMessage.h"
#include "tests/ui/QtTestApp.h"
#include "ui/ColorButton.h"
#include "ui/DateEdit.h"
#include "ui/core/RecordForm.h"
#include "ui/core/SettingsForm.h"

namespace {

// Sent texts start with kRead or kWrite, as in "5 1Other"; kReply is the code of the messages that
// carry values back.
constexpr int32_t kRead = 5, kWrite = 6, kReply = 11;

// Stands in for the engine and is open at all times. Texts and records are kept apart, and `codes`
// runs parallel to `objects`: the code of objects[i] is codes[i]. No answer comes by itself; a
// test gives each one through Reply, which lets it choose the order and delay of answers.
class FakeChannel : public CChannel {
  public:
    bool SendText(const std::string& text) override {
        texts.push_back(text);
        return true;
    }
    bool SendObject(const CDVObject& record, int32_t code) override {
        // The runtime class creates an object of the record's actual type, which is then filled by
        // CopyFrom. The test thus examines the record as it was when sent, whatever the form does
        // with its own afterwards.
        objects.emplace_back(static_cast<CDVObject*>(record.GetRuntimeClass()->CreateObject()));
        objects.back()->CopyFrom(record);
        codes.push_back(code);
        return true;
    }
    bool IsOpen() const override { return true; }

    void Reply(const std::string& text, int32_t code = kReply) {
        CDVMessage message;
        message.m_code = code;
        message.m_text = text;
        emit received(message);
    }
    // What was sent since the last call.
    std::vector<std::string> Take() { return std::exchange(texts, {}); }

    std::vector<std::string> texts;
    std::vector<std::unique_ptr<CDVObject>> objects;
    std::vector<int32_t> codes;
};

// Closes every message box that opens while `run` runs; their texts.
std::vector<std::string> Boxes(const std::function<void()>& run) {
    std::vector<std::string> texts;
    QTimer timer;
    // A modal box runs its own event loop inside `run`, so code after the call could not close it.
    // The timer fires within that loop, notes the text and ends the box, after which `run` goes
    // on. If `run` opens no box, the result is empty.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    });
    timer.start(10);
    run();
    return texts;
}

// One kind of field and its round trip: `received` comes in, `shown` is what the widgets then
// display, and `written` goes out after `edit`. `bind` creates its widgets as children of the
// page, because `shows` and `edit` are given the page alone and look them up there with Get.
struct Case {
    const char* kind;
    FormSetting rule;
    const char* received;  // the engine's value
    std::function<void(CFormBinder&, QWidget&)> bind;
    std::function<std::string(QWidget&)> shows;  // what the fields show
    const char* shown;
    std::function<void(QWidget&)> edit;  // as the administrator does
    const char* written;                 // what goes back after the edit
};

// The n-th child of type W in order of creation. Looking at direct children alone matters where a
// spin box stands beside a line edit: a QSpinBox holds a QLineEdit of its own, which a recursive
// search would find first.
template <typename W>
W* Get(QWidget& page, int n = 0) {
    return page.findChildren<W*>(Qt::FindDirectChildrenOnly).at(n);
}

// A rule gives the name, whether the value is an integer, the limits and a divisor, with the
// limits in the unit shown: with divisor 1000, 5500 shows as 5, and a typed 7 lies within 0 to 60
// and goes out as 7000. The date moves by 2 * 86400 seconds and keeps its time of day. Red is the
// lowest byte of a colour, so blue is 255 * 65536 = 16711680.
const Case kCases[] = {
    {"edit",
     {"Value"},
     "12",
     [](CFormBinder& b, QWidget& p) { b.BindEdit("Value", new QLineEdit(&p)); },
     [](QWidget& p) { return Get<QLineEdit>(p)->text().toStdString(); },
     "12",
     [](QWidget& p) { Get<QLineEdit>(p)->setText(" 13 "); },
     "13"},
    {"edit, milliseconds as seconds",
     {"Value", true, 0, 60, 1000},
     "5500",
     [](CFormBinder& b, QWidget& p) { b.BindEdit("Value", new QLineEdit(&p)); },
     [](QWidget& p) { return Get<QLineEdit>(p)->text().toStdString(); },
     "5",
     [](QWidget& p) { Get<QLineEdit>(p)->setText("7"); },
     "7000"},
    {"edit, text with blanks",
     {"Value", false},
     "C:\\Program Files\\Cache\\",
     [](CFormBinder& b, QWidget& p) { b.BindEdit("Value", new QLineEdit(&p)); },
     [](QWidget& p) { return Get<QLineEdit>(p)->text().toStdString(); },
     "C:\\Program Files\\Cache\\",
     [](QWidget& p) { Get<QLineEdit>(p)->setText("D:\\ a b"); },
     "D:\\ a b"},
    {"check box",
     {"Value", true, 0, 1},
     "1",
     [](CFormBinder& b, QWidget& p) { b.BindCheck("Value", new QCheckBox(&p)); },
     [](QWidget& p) { return std::string(Get<QCheckBox>(p)->isChecked() ? "on" : "off"); },
     "on",
     [](QWidget& p) { Get<QCheckBox>(p)->setChecked(false); },
     "0"},
    {"radio group",
     {"Value", true, 0, 2},
     "2",
     [](CFormBinder& b, QWidget& p) {
         b.BindRadios("Value", {new QRadioButton(&p), new QRadioButton(&p), new QRadioButton(&p)});
     },
     [](QWidget& p) {
         std::string checked;
         // One character per button in order of creation, so "--x" also shows that the other two
         // are off. Radio buttons with the same parent exclude each other, which is why the edit
         // need only check the first.
         for (QRadioButton* button : p.findChildren<QRadioButton*>())
             checked += button->isChecked() ? "x" : "-";
         return checked;
     },
     "--x",
     [](QWidget& p) { Get<QRadioButton>(p, 0)->setChecked(true); },
     "0"},
    {"combo box",
     {"Value", true, 0, 2},
     "1",
     [](CFormBinder& b, QWidget& p) {
         auto* combo = new QComboBox(&p);
         combo->addItems({"None", "Some", "All"});
         b.BindCombo("Value", combo);
     },
     [](QWidget& p) { return Get<QComboBox>(p)->currentText().toStdString(); },
     "Some",
     [](QWidget& p) { Get<QComboBox>(p)->setCurrentIndex(2); },
     "2"},
    {"spin box",
     {"Value", true, 1, 10},
     "4",
     [](CFormBinder& b, QWidget& p) { b.BindSpin("Value", new QSpinBox(&p)); },
     [](QWidget& p) { return std::to_string(Get<QSpinBox>(p)->value()); },
     "4",
     [](QWidget& p) { Get<QSpinBox>(p)->setValue(9); },
     "9"},
    {"date",
     {"Value"},
     "946728000",  // 2000-01-01 12:00 UTC
     [](CFormBinder& b, QWidget& p) { b.BindMoment("Value", new CDateEdit(&p)); },
     [](QWidget& p) { return std::to_string(Get<CDateEdit>(p)->Value()); },
     "946728000",
     [](QWidget& p) { Get<CDateEdit>(p)->setDate(Get<CDateEdit>(p)->date().addDays(2)); },
     "946900800"},
    {"colour",
     {"Value"},
     "255",  // red
     [](CFormBinder& b, QWidget& p) { b.BindColor("Value", new CColorButton(&p)); },
     [](QWidget& p) { return Get<CColorButton>(p)->Color().name().toStdString(); },
     "#ff0000",
     [](QWidget& p) { Get<CColorButton>(p)->SetColor(QColor(0, 0, 255)); },
     "16711680"},
    {"days and hours",
     {"Value", true, 0, 24 * 365},
     "50",
     [](CFormBinder& b, QWidget& p) {
         // Each part carries its weight in the total: 50 = 2 * 24 + 2 shows as 2 days and 2 hours.
         // Setting the days to 3 gives 3 * 24 + 2 = 74.
         b.BindParts("Value", {{new QSpinBox(&p), 24}, {new QLineEdit(&p), 1}});
     },
     [](QWidget& p) {
         return std::to_string(Get<QSpinBox>(p)->value()) + "d " + Get<QLineEdit>(p)->text().toStdString() +
                "h";
     },
     "2d 2h",
     [](QWidget& p) { Get<QSpinBox>(p)->setValue(3); },
     "74"},
};

// The type digit, 1 for an integer and 0 for text, stands directly before the value with no blank
// between: 13 is written as "6 Value 113".
std::string Written(const FormSetting& rule, const std::string& value) {
    return std::to_string(kWrite) + " Value " + (rule.integer ? "1" : "0") + value;
}

class Bindings : public ::testing::TestWithParam<Case> {};

TEST_P(Bindings, ShownWhenAllCameWrittenBackAsCameUnlessEdited) {
    const Case& c = GetParam();
    // The date case works in local time; a fixed zone keeps its numbers the same on every machine
    // and free of clock changes. The setting stays in force for the rest of the process.
    setenv("TZ", "UTC", 1);
    FakeChannel channel;
    QWidget page;
    // "Other" is bound to no widget. It holds the form incomplete after the first reply and shows
    // that unbound settings are saved too.
    CSettingsForm form(&channel, kRead, kWrite, kReply, {c.rule, {"Other"}});
    CFormBinder binder(&form, &page);
    c.bind(binder, page);
    form.Request();
    EXPECT_EQ(channel.Take(), (std::vector<std::string>{
                                  std::string("5 ") + (c.rule.integer ? "1" : "0") + "Value", "5 1Other"}));

    // One value of two: shown, but the page is neither drawn nor usable, and nothing is saved.
    channel.Reply(std::string("Value ") + c.received);
    EXPECT_EQ(c.shows(page), c.shown);
    EXPECT_FALSE(page.updatesEnabled());
    EXPECT_FALSE(page.findChildren<QWidget*>().front()->isEnabled());
    EXPECT_TRUE(Boxes([&] { EXPECT_FALSE(binder.Save()); }).empty());
    EXPECT_TRUE(channel.Take().empty());

    // A reply for a name the form does not have must neither disturb the shown value nor keep the
    // page from opening once "Other" arrives.
    channel.Reply("Elsewhere 3");
    channel.Reply("Other 8");
    EXPECT_TRUE(page.updatesEnabled());
    EXPECT_TRUE(page.findChildren<QWidget*>().front()->isEnabled());
    EXPECT_EQ(c.shows(page), c.shown);

    // Untouched: back exactly as it came, then read back.
    ASSERT_TRUE(binder.Save());
    // The expected text comes from the received value, not the shown one: 5500 shown as 5 must go
    // back as 5500, not 5000.
    std::string asCame = c.rule.integer ? std::to_string(std::atoi(c.received)) : c.received;
    std::string read = std::string("5 ") + (c.rule.integer ? "1" : "0") + "Value";
    // All writes go out before the reads that check them. "6 Other 18" is type digit 1 followed by
    // the value 8.
    EXPECT_EQ(channel.Take(),
              (std::vector<std::string>{Written(c.rule, asCame), "6 Other 18", read, "5 1Other"}));
    // Answers both read-backs with the saved values, so no check is outstanding when the edited
    // value is saved.
    channel.Reply(std::string("Value ") + c.received);
    channel.Reply("Other 8");

    c.edit(page);
    ASSERT_TRUE(binder.Save());
    std::vector<std::string> sent = channel.Take();
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), Written(c.rule, c.written));
}

// GoogleTest accepts only letters, digits and underscores in these names, so "check box" becomes
// "check_box". Two kinds that differ only in punctuation would collide, and names must be unique.
INSTANTIATE_TEST_SUITE_P(EachKind, Bindings, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.kind; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(FormBinderTest, RefusedValueIsSaidAndItsFieldFocusedAndSelected) {
    // The limits apply to the combined value, not to the parts. A part that is no number takes the
    // focus itself; when the parts can be read but the sum is out of range, the first part does:
    // 400 * 24 + 0 = 9600 is above 8760.
    struct Refusal {
        const char* typedDays;
        const char* typedHours;
        const char* message;
        int focused;  // 0 days, 1 hours
    } refusals[] = {
        {"1", "x", "Please enter an integer between 0 and 8760.", 1},
        {"y", "1", "Please enter an integer between 0 and 8760.", 0},
        {"400", "0", "Please enter an integer between 0 and 8760.", 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.typedDays);
        FakeChannel channel;
        QWidget page;
        auto* days = new QLineEdit(&page);
        auto* hours = new QLineEdit(&page);
        page.show();
        CSettingsForm form(&channel, kRead, kWrite, kReply, {{"Lifetime", true, 0, 24 * 365}});
        CFormBinder binder(&form, &page);
        binder.BindParts("Lifetime", {{days, 24}, {hours, 1}});
        form.Request();
        channel.Reply("Lifetime 30");
        // Drops the read requests, so the check for an empty channel at the end concerns the
        // refused save alone.
        channel.Take();
        days->setText(r.typedDays);
        hours->setText(r.typedHours);
        std::vector<std::string> boxes = Boxes([&] { EXPECT_FALSE(binder.Save()); });
        EXPECT_EQ(boxes, std::vector<std::string>{r.message});
        QLineEdit* field = r.focused == 0 ? days : hours;
        // Asks the page rather than the application, whose focus widget depends on the window
        // being active.
        EXPECT_EQ(page.focusWidget(), field);
        EXPECT_EQ(field->selectedText(), field->text());
        EXPECT_TRUE(channel.Take().empty());
    }
}

TEST(FormBinderTest, ValuesTheEngineDidNotKeepAreSaidOnceAndShown) {
    FakeChannel channel;
    QWidget page;
    auto* threads = new QLineEdit(&page);
    auto* after = new QLineEdit(&page);
    auto* depth = new QLineEdit(&page);
    // The password has no field of the binder's: its page shows it unscrambled.
    CSettingsForm form(&channel, kRead, kWrite, kReply,
                       {{"MaxThreads", true, 1, 5},
                        {"OkayToPrefetchAfter", true, 0, 60, 1000},
                        {"PrecacheDepth"},
                        {"Password", false}});
    CFormBinder binder(&form, &page);
    binder.BindEdit("MaxThreads", threads);
    binder.BindEdit("OkayToPrefetchAfter", after);
    binder.BindEdit("PrecacheDepth", depth);
    form.Request();
    for (const char* reply : {"MaxThreads 4", "OkayToPrefetchAfter 5500", "PrecacheDepth 2", "Password 9a"})
        channel.Reply(reply);

    // All kept: no box, and what is typed meanwhile stays.
    depth->setText("3");
    ASSERT_TRUE(binder.Save());
    // Typed after the save but before its answers. The answer 4 matches what was saved, so it
    // confirms the save without overwriting the 5.
    threads->setText("5");
    EXPECT_TRUE(Boxes([&] {
                    for (const char* reply :
                         {"MaxThreads 4", "OkayToPrefetchAfter 5500", "PrecacheDepth 3", "Password 9a"})
                        channel.Reply(reply);
                }).empty());
    EXPECT_EQ(threads->text(), "5");

    threads->setText("3");
    after->setText("9");
    // Index 3 is the password's place in the settings list; with no bound widget, its value is set
    // on the form directly.
    form.SetField(3, "7b");
    ASSERT_TRUE(binder.Save());
    EXPECT_EQ(form.Checking(), 4u);
    std::vector<std::string> boxes = Boxes([&] {
        for (const char* reply : {"MaxThreads 4", "OkayToPrefetchAfter 5500", "PrecacheDepth 3"})
            channel.Reply(reply);
        // Three answers are in, two of them differing from what was saved, yet the box waits for
        // the fourth so that all differences are said together.
        EXPECT_EQ(form.Checking(), 1u);
        channel.Reply("Password 9a");
    });
    ASSERT_EQ(boxes.size(), 1u);
    // Values are given in the unit of the field: 5500 against a written 9000 reads "5 (not 9)".
    // The password, which has no field, is listed by name without its value. PrecacheDepth was
    // kept and is left out.
    EXPECT_EQ(boxes[0], std::string(CFormBinder::kNotStoredText) +
                            "\nMaxThreads: 4 (not 3)\nOkayToPrefetchAfter: 5 (not 9)\nPassword");
    EXPECT_EQ(threads->text(), "4");
    EXPECT_EQ(after->text(), "5");
    // What the engine holds goes back from now on.
    ASSERT_TRUE(binder.Save());
    // Nothing was taken from the channel, so `texts` holds everything since the start. The last
    // save added four writes and then four reads; this range is the writes. The 5500 goes back
    // whole although its field shows 5.
    EXPECT_EQ(std::vector<std::string>(channel.texts.end() - 8, channel.texts.end() - 4),
              (std::vector<std::string>{"6 MaxThreads 14", "6 OkayToPrefetchAfter 15500",
                                        "6 PrecacheDepth 13", "6 Password 09a"}));
}

// Saves follow each other faster than the engine answers: the read-back of the first save arrives
// after the second has written a newer value. That answer is older than the field: it is not shown,
// and the next save sends the newer value, not the old one.
TEST(FormBinderTest, AnAnswerOlderThanTheLastSaveIsNotTaken) {
    FakeChannel channel;
    QWidget page;
    auto* folder = new QLineEdit(&page);
    auto* size = new QLineEdit(&page);
    CSettingsForm form(&channel, kRead, kWrite, kReply, {{"Folder", false}, {"Size", true, 0, 100}});
    CFormBinder binder(&form, &page);
    binder.BindEdit("Folder", folder);
    binder.BindEdit("Size", size);
    form.Request();
    channel.Reply("Folder /cache/");
    channel.Reply("Size 10");

    size->setText("20");
    ASSERT_TRUE(binder.Save());
    folder->setText("/other/");
    ASSERT_TRUE(binder.Save());
    // Clears what the first two saves sent, so the folder write looked for at the end can only
    // come from the third.
    channel.Take();
    std::vector<std::string> boxes = Boxes([&] {
        for (const char* reply : {"Folder /cache/", "Size 20"}) {  // the first save's read-back
            channel.Reply(reply);
            EXPECT_EQ(folder->text(), "/other/");
        }
        size->setText("30");
        ASSERT_TRUE(binder.Save());
        // The first pair answers the second save. Its "Size 20" is already older than the 30 just
        // written and must neither replace it nor count as a value the engine refused. The second
        // pair answers the third save.
        for (const char* reply : {"Folder /other/", "Size 20", "Folder /other/", "Size 30"})
            channel.Reply(reply);
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(folder->text(), "/other/");
    EXPECT_EQ(size->text(), "30");
    std::vector<std::string> sent = channel.Take();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "6 Folder 0/other/"), sent.end())
        << ::testing::PrintToString(sent);
    // Each read-back has been matched to its save, the outdated ones included, so no check stays
    // open.
    EXPECT_EQ(form.Checking(), 0u);
}

TEST(FormBinderTest, RecordFormSendsItsCopyWithUneditedFieldsAsTheyWere) {
    FakeChannel channel;
    QWidget page;
    auto* site = new QLineEdit(&page);
    auto* exclusive = new QCheckBox(&page);
    // Builds the rule, getter and setter for a string member of CAdSite. The member pointer is
    // captured by value because the returned functions outlive this call. The name is left empty
    // for the caller to fill in.
    auto text = [](std::string CAdSite::*member) {
        return RecordField{
            {"", false},
            [member](const CDVObject& r) { return static_cast<const CAdSite&>(r).*member; },
            [member](CDVObject& r, const std::string& v) { static_cast<CAdSite&>(r).*member = v; }};
    };
    RecordField siteField = text(&CAdSite::m_site);
    siteField.rule.name = "Site";
    RecordField descriptionField = text(&CAdSite::m_description);
    descriptionField.rule.name = "Description";
    RecordField exclusiveField{
        {"Exclusive", true, 0, 1},
        [](const CDVObject& r) { return std::to_string(static_cast<const CAdSite&>(r).m_exclusive); },
        [](CDVObject& r, const std::string& v) { static_cast<CAdSite&>(r).m_exclusive = std::stoi(v); }};
    // Description is a field of the form without a widget, and m_fragments is not a field at all.
    // Both must still arrive unchanged in the record sent.
    CRecordForm form(&channel, 72, {siteField, descriptionField, exclusiveField});
    CFormBinder binder(&form, &page);
    binder.BindEdit("Site", site);
    binder.BindCheck("Exclusive", exclusive);
    EXPECT_FALSE(binder.Save());  // no record yet
    EXPECT_FALSE(site->isEnabled());

    CAdSite original;
    original.m_site = "ads.example";
    original.m_description = "kept as it was";
    original.m_fragments = {"/banner/"};
    form.Load(original);
    EXPECT_TRUE(site->isEnabled());
    EXPECT_EQ(site->text(), "ads.example");
    EXPECT_FALSE(exclusive->isChecked());
    exclusive->setChecked(true);
    ASSERT_TRUE(binder.Save());
    ASSERT_EQ(channel.objects.size(), 1u);
    EXPECT_EQ(channel.codes[0], 72);
    const auto& sent = static_cast<const CAdSite&>(*channel.objects[0]);
    EXPECT_EQ(sent.m_site, "ads.example");
    EXPECT_EQ(sent.m_description, "kept as it was");
    EXPECT_EQ(sent.m_exclusive, 1);
    EXPECT_EQ(sent.m_fragments, std::vector<std::string>{"/banner/"});
    EXPECT_EQ(sent.GetId(), original.GetId());
    // The loaded record itself is untouched.
    EXPECT_EQ(original.m_exclusive, 0);
}

// A page whose own widgets edit the record in place binds no field: it is shown and saves at once.
TEST(FormBinderTest, AFormWithoutFieldsIsCompleteOnceLoaded) {
    QWidget page;
    // There is no field to wait for, yet the form is incomplete until a record is loaded. The
    // channel is null, so the save below has to succeed without sending.
    CRecordForm form(nullptr, 0, {});
    EXPECT_FALSE(form.Complete());
    CAdSite site;
    form.Load(site);
    EXPECT_TRUE(form.Complete());
    // The binder is made after the load, so it has to take up the form's present state at once; no
    // later reply would open the page.
    CFormBinder binder(&form, &page);
    EXPECT_TRUE(page.updatesEnabled());
    EXPECT_TRUE(binder.Save());
}

}  // namespace
