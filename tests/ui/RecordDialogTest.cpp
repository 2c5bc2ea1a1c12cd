/*
 * Checks the two layers of editing a record. CRecordEdit keeps a copy of the caller's record,
 * watches the channel for notices about it and sends the copy with an add or a change code;
 * CRecordDialog puts fields, checks and questions over that. GroupDialog is the small example
 * dialog: before anything is sent, OK needs its checks to pass, a Yes to any conflict question,
 * and Store to fill the copy. A fake channel keeps what was sent, and a driver answers the message
 * boxes in the order its steps were queued.
 */
#include "ui/RecordDialog.h"

#include <gtest/gtest.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shared/records/UserGroup.h"
#include "tests/ui/FakeChannel.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/QtTestApp.h"
#include "ui/core/HelpSeam.h"

namespace {

using qttest::FakeChannel;
using qttest::ModalDriver;

constexpr int32_t kAdd = 70, kChange = 71, kChanged = 80, kDeleted = 81, kOther = 82;
// The order is add code, change code, notices that mean changed, notices that mean deleted. kOther
// is in neither list and stands for a notice the edit has to ignore.
const RecordCodes kCodes{kAdd, kChange, {kChanged}, {kDeleted}};
constexpr const char* kBlankName = "Name cannot be blank.\nPlease enter a name";
constexpr const char* kLongText = "The description is too long.";

CUserGroup Group(const std::string& name) {
    CUserGroup group;
    group.m_name = name;
    group.m_description = "staff";
    group.m_members = {"ann", "bob"};
    return group;
}

// A small record dialog as a page writes one: two fields over a user group, each with a check.
class GroupDialog : public CRecordDialog {
  public:
    GroupDialog(CChannel& channel, const CUserGroup& group, bool isNew)
        : CRecordDialog(channel, group, isNew, kCodes, "User Group", 294) {
        auto* form = new QFormLayout;
        name = new QLineEdit(QString::fromStdString(group.m_name), this);
        description = new QLineEdit(QString::fromStdString(group.m_description), this);
        form->addRow("&Name:", name);
        form->addRow("&Description:", description);
        Body()->addLayout(form);
        // Checks run in the order they are added and stop at the first refusal; nullopt means the
        // field passes. The tests below show 0x30 giving a warning icon and 0x40 an information
        // icon.
        AddCheck(name, [this]() -> std::optional<CRefusal> {
            if (name->text().isEmpty()) return CRefusal{kBlankName, 0x30};
            return std::nullopt;
        });
        AddCheck(description, [this]() -> std::optional<CRefusal> {
            // Ten characters pass and eleven are refused; the 19 characters of "far too long a
            // text" are well over.
            if (description->text().size() > 10) return CRefusal{kLongText, 0x40};
            return std::nullopt;
        });
    }

    QLineEdit* name;
    QLineEdit* description;

  protected:
    void Store(CDVObject& record) override {
        // The cast relies on the constructor having given the base a CUserGroup. Only the two
        // fields are written; the members and the identity stay as copied.
        auto& group = static_cast<CUserGroup&>(record);
        group.m_name = name->text().toStdString();
        group.m_description = description->text().toStdString();
    }
};

// Shown, but not holding the program up: the modal driver answers only the boxes the dialog opens.
void Show(QDialog& dialog) {
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
}

const CUserGroup& SentGroup(const FakeChannel& channel, size_t index = 0) {
    return static_cast<const CUserGroup&>(*channel.SentMessages().at(index).record);
}

TEST(RecordEditTest, SendsTheCopyWithTheAddOrTheChangeCode) {
    CUserGroup stored = Group("staff");
    for (bool isNew : {true, false}) {
        SCOPED_TRACE(isNew ? "new" : "stored");
        FakeChannel channel;
        CRecordEdit edit(channel, stored, isNew, kCodes);
        edit.RecordAs<CUserGroup>().m_description = "changed";
        EXPECT_EQ(stored.m_description, "staff");  // the caller's record is left alone
        ASSERT_TRUE(edit.Send());
        ASSERT_EQ(channel.SentMessages().size(), 1u);
        EXPECT_EQ(channel.SentMessages()[0].code, isNew ? kAdd : kChange);
        EXPECT_EQ(SentGroup(channel).m_description, "changed");
        // The members and the identity were not touched, so equality shows that the rest of the
        // record travels with the edited field.
        EXPECT_EQ(SentGroup(channel).m_members, stored.m_members);
        EXPECT_EQ(SentGroup(channel).GetId(), stored.GetId());
    }
}

// Notices in order and the conflict each sequence leaves; only the record's own identity counts.
TEST(RecordEditTest, NoticesAboutTheRecordAreConflicts) {
    using Conflict = CRecordEdit::Conflict;
    CUserGroup stored = Group("staff");
    const uint32_t own = stored.GetId(), other = own + 1;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> notices;
        Conflict conflict;
        // After a deletion a changed record has to go out with the add code, since there is no
        // stored record left to change.
        int32_t sentWith;
        // Counts the conflicted signals, which come only when the state changes: changed twice
        // gives 1, changed then deleted gives 2, and deleted then changed gives 1, because a
        // deletion is not taken back by a later change.
        int conflicts;
    } cases[] = {
        {"none", {}, Conflict::kNone, kChange, 0},
        {"another record changed", {{kChanged, other}, {kDeleted, other}}, Conflict::kNone, kChange, 0},
        {"a code not named", {{kOther, own}}, Conflict::kNone, kChange, 0},
        {"changed", {{kChanged, own}, {kChanged, own}}, Conflict::kChanged, kChange, 1},
        {"deleted", {{kDeleted, own}}, Conflict::kDeleted, kAdd, 1},
        {"changed, then deleted", {{kChanged, own}, {kDeleted, own}}, Conflict::kDeleted, kAdd, 2},
        {"deleted, then changed", {{kDeleted, own}, {kChanged, own}}, Conflict::kDeleted, kAdd, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChannel channel;
        CRecordEdit edit(channel, stored, false, kCodes);
        int conflicts = 0;
        QObject::connect(&edit, &CRecordEdit::conflicted, [&] { ++conflicts; });
        for (auto [code, identity] : c.notices)
            channel.Receive(code, identity);
        EXPECT_EQ(edit.GetConflict(), c.conflict);
        EXPECT_EQ(conflicts, c.conflicts);
        // The edit sends in spite of a conflict; asking the user first is left to the dialog.
        ASSERT_TRUE(edit.Send());
        EXPECT_EQ(channel.SentMessages().at(0).code, c.sentWith);
    }
}

TEST(RecordEditTest, ANewRecordHasNoConflicts) {
    FakeChannel channel;
    CUserGroup fresh = Group("new");
    CRecordEdit edit(channel, fresh, true, kCodes);
    // Even a deletion that carries the record's own identity is ignored while the record is new.
    channel.Receive(kDeleted, fresh.GetId());
    EXPECT_EQ(edit.GetConflict(), CRecordEdit::Conflict::kNone);
}

// Each refused field in turn: its box, its focus, nothing sent; then OK with both fixed sends.
TEST(RecordDialogTest, FirstRefusalIsSaidAndFocusedAndNothingSent) {
    FakeChannel channel;
    CUserGroup stored = Group("staff");
    GroupDialog dialog(channel, stored, false);
    Show(dialog);
    dialog.activateWindow();
    // Both fields are wrong at once, so the single box of the first OK shows that checking stops
    // at the first refusal.
    dialog.name->clear();
    dialog.description->setText("far too long a text");
    ModalDriver driver;
    QMessageBox::Icon icons[2] = {};
    // The steps are queued beforehand because accept() does not return until its box is closed.
    driver.Then([&](QWidget* box) {
        icons[0] = static_cast<QMessageBox*>(box)->icon();
        ModalDriver::CloseBox(box);
    });
    driver.Then([&](QWidget* box) {
        icons[1] = static_cast<QMessageBox*>(box)->icon();
        ModalDriver::CloseBox(box);
    });
    // Focus starts on the other field, so finding it on name afterwards is the dialog's doing.
    dialog.description->setFocus();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.name);
    dialog.name->setText("crew");
    dialog.name->setFocus();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.description);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{kBlankName, kLongText}));
    EXPECT_EQ(icons[0], QMessageBox::Warning);
    EXPECT_EQ(icons[1], QMessageBox::Information);
    EXPECT_TRUE(channel.SentMessages().empty());

    dialog.description->setText("ok");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(channel.SentMessages().size(), 1u);
    EXPECT_EQ(channel.SentMessages()[0].code, kChange);
    EXPECT_EQ(SentGroup(channel).m_name, "crew");
    EXPECT_EQ(SentGroup(channel).m_description, "ok");
    EXPECT_EQ(stored.m_name, "staff");
}

TEST(RecordDialogTest, CancelSendsNothing) {
    FakeChannel channel;
    CUserGroup stored = Group("staff");
    GroupDialog dialog(channel, stored, true);
    Show(dialog);
    dialog.name->setText("other");
    dialog.Buttons()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(channel.SentMessages().empty());
}

TEST(RecordDialogTest, NewRecordGoesOutWithTheAddCode) {
    FakeChannel channel;
    // The temporary group is gone after this line, so the dialog has to work from its own copy.
    GroupDialog dialog(channel, Group("new"), true);
    Show(dialog);
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(channel.SentMessages().size(), 1u);
    EXPECT_EQ(channel.SentMessages()[0].code, kAdd);
    EXPECT_EQ(SentGroup(channel).m_name, "new");
}

// Another administrator's change or deletion is said at once; OK asks, and only Yes sends.
TEST(RecordDialogTest, ConcurrentChangeIsSaidAndNotOverwrittenSilently) {
    // Each row pairs a notice with what the dialog must say at once, what OK must ask, and the
    // code sent after a Yes: the add code when the record was deleted.
    struct Case {
        int32_t notice;
        const char* line;
        const char* question;
        int32_t sentWith;
    } cases[] = {
        {kChanged, CRecordDialog::kChangedLine, CRecordDialog::kOverwrite, kChange},
        {kDeleted, CRecordDialog::kDeletedLine, CRecordDialog::kAddAgain, kAdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeChannel channel;
        CUserGroup stored = Group("staff");
        GroupDialog dialog(channel, stored, false);
        Show(dialog);
        EXPECT_TRUE(dialog.ConflictLine()->isHidden());
        channel.Receive(c.notice, stored.GetId());
        EXPECT_FALSE(dialog.ConflictLine()->isHidden());
        EXPECT_EQ(dialog.ConflictLine()->text(), c.line);

        ModalDriver driver;
        // No answers the first OK and Yes the second. The conflict survives a No, so the same
        // question is asked again.
        driver.Then([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
        driver.Then([](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(channel.SentMessages().empty());
        dialog.accept();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{c.question, c.question}));
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(channel.SentMessages().size(), 1u);
        EXPECT_EQ(channel.SentMessages()[0].code, c.sentWith);
    }
}

TEST(RecordDialogTest, ClosedChannelKeepsTheDialogOpen) {
    FakeChannel channel;
    // The channel is closed before OK, so the send fails, the user is told, and the dialog stays
    // open instead of being accepted.
    channel.SetOpen(false);
    GroupDialog dialog(channel, Group("staff"), false);
    Show(dialog);
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    dialog.accept();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{CRecordDialog::kNotSent});
    EXPECT_TRUE(dialog.isVisible());
}

// The Help button and F1 ask the program's seam for the dialog's topic; without a viewer the
// button is disabled.
TEST(RecordDialogTest, HelpGoesThroughTheProgramsSeam) {
    FakeChannel channel;
    {
        // No seam is set here, so the button is made but disabled; the second dialog is built
        // after the seam is set.
        GroupDialog dialog(channel, Group("staff"), false);
        Show(dialog);
        ASSERT_NE(dialog.HelpButton(), nullptr);
        EXPECT_FALSE(dialog.HelpButton()->isEnabled());
    }
    CHelpSeam seam;
    std::vector<int64_t> asked;
    seam.SetViewer([&](CHelpSeam::Request, int64_t context) { asked.push_back(context); });
    CHelpSeam::SetProgram(&seam);
    GroupDialog dialog(channel, Group("staff"), false);
    Show(dialog);
    dialog.activateWindow();
    EXPECT_TRUE(dialog.HelpButton()->isEnabled());
    dialog.HelpButton()->click();
    dialog.name->setFocus();
    // The key goes to a field, so F1 has to reach the dialog from the child that has the focus.
    QTest::keyClick(dialog.name, Qt::Key_F1);
    CHelpSeam::SetProgram(nullptr);
    EXPECT_EQ(asked, (std::vector<int64_t>{294, 294}));
    EXPECT_TRUE(channel.SentMessages().empty());
}

}  // namespace
