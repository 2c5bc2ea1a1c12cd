// The small widgets of the forms and dialogs: the date and time fields, the colour button, the
// dialog that shows a new ad database date and the password verification.
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>

#include "admin/widgets/FileTypeIcons.h"
#include "admin/widgets/ListImages.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/QtTestApp.h"
#include "ui/ColorButton.h"
#include "ui/DateEdit.h"
#include "ui/TimeEdit.h"
#include "ui/core/HelpSeam.h"

namespace {

TEST(HelperWidgetsTest, DateAndTimeFieldsKeepTheirRangeAndShowNoSeconds) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CDateEdit date;
    CTimeEdit time;
    // Both start now.
    int64_t now = QDateTime::currentSecsSinceEpoch();
    for (CDateTimeEdit* field : {static_cast<CDateTimeEdit*>(&date), static_cast<CDateTimeEdit*>(&time)})
        EXPECT_LE(std::abs(field->Value() - now), 2);
    // The calendar offers only the range; both fields keep their values in it (the table below).
    EXPECT_EQ(date.minimumDate(), QDate(1998, 7, 1));
    EXPECT_EQ(date.maximumDate(), QDate(2037, 12, 31));
    EXPECT_EQ(date.displayFormat(), "M/d/yyyy");
    EXPECT_EQ(time.displayFormat().contains('s'), false) << time.displayFormat().toStdString();

    struct Case {
        QDateTime set;
        QDateTime kept;
        const char* dateText;
        const char* timeText;
    } cases[] = {
        {{{2005, 1, 5}, {13, 30, 0}}, {{2005, 1, 5}, {13, 30, 0}}, "1/5/2005", "1:30 PM"},
        {{{1998, 6, 30}, {12, 0, 0}}, {{1998, 7, 1}, {0, 0, 0}}, "7/1/1998", "12:00 AM"},
        {{{2040, 1, 1}, {0, 0, 0}}, {{2037, 12, 31}, {23, 59, 59}}, "12/31/2037", "11:59 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateText);
        date.SetValue(c.set.toSecsSinceEpoch());
        time.SetValue(c.set.toSecsSinceEpoch());
        EXPECT_EQ(date.Value(), c.kept.toSecsSinceEpoch());
        EXPECT_EQ(time.Value(), c.kept.toSecsSinceEpoch());
        EXPECT_EQ(date.text().toStdString(), c.dateText);
        EXPECT_EQ(time.text().toStdString(), c.timeText);
    }
    // Editing a field changes its own part of the moment only.
    const QDateTime moment({2010, 3, 4}, {22, 10, 0});
    time.SetValue(moment.toSecsSinceEpoch());
    time.setTime(QTime(8, 15));
    EXPECT_EQ(time.Value(), QDateTime({2010, 3, 4}, {8, 15, 0}).toSecsSinceEpoch());
    date.SetValue(moment.toSecsSinceEpoch());
    date.setDate(QDate(2011, 5, 6));
    EXPECT_EQ(date.Value(), QDateTime({2011, 5, 6}, {22, 10, 0}).toSecsSinceEpoch());
    QLocale::setDefault(QLocale::c());
}

TEST(HelperWidgetsTest, ColorButtonShowsItsColourFramed) {
    CColorButton button;
    button.resize(60, 30);
    for (QColor colour : {QColor(Qt::red), QColor(10, 200, 90)}) {
        button.SetColor(colour);
        EXPECT_EQ(button.Color(), colour);
        QImage picture = button.grab().toImage();
        EXPECT_EQ(picture.pixelColor(30, 15), colour);
        // The black frame 5 pixels in, the colour 2 pixels inside it.
        EXPECT_EQ(picture.pixelColor(5, 15), QColor(Qt::black));
        EXPECT_EQ(picture.pixelColor(7, 15), colour);
        EXPECT_NE(picture.pixelColor(2, 15), colour);
    }
}

TEST(HelperWidgetsTest, NewAdDatabaseDateShowsTheDateAndItsNumber) {
    setenv("TZ", "UTC", 1);
    tzset();
    CNewAdDateDlg dialog(1000000000);
    EXPECT_EQ(dialog.windowTitle(), "New Ad Database Date");
    EXPECT_EQ(dialog.DateBox()->text(), "09-09-2001-01:46:40");
    EXPECT_EQ(dialog.ValueBox()->text(), "1000000000");
    EXPECT_TRUE(dialog.DateBox()->isReadOnly());
    EXPECT_TRUE(dialog.ValueBox()->isReadOnly());
    // Each field under its label, for the keyboard and for screen readers.
    std::map<QString, QWidget*> buddies;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy()) buddies[label->text()] = label->buddy();
    EXPECT_EQ(buddies["&Date:"], dialog.DateBox());
    EXPECT_EQ(buddies["&Date Value:"], dialog.ValueBox());
    std::vector<QString> buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons.push_back(button->text());
    EXPECT_EQ(buttons, std::vector<QString>{"Close"});
    dialog.show();
    dialog.findChild<QPushButton*>()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    unsetenv("TZ");
    tzset();
}

// The old password is checked before the new one; the first that differs is said and focused.
TEST(HelperWidgetsTest, PasswordVerificationRefusesTheFirstWrongField) {
    struct Case {
        const char* old;
        const char* typedNew;
        const char* box;  // null: accepted
        int focused;      // 0 the old password's field, 1 the new one's
    } cases[] = {
        {"guess", "wrong", CVerifyPasswordDlg::kOldWrong, 0},
        {"old", "wrong", CVerifyPasswordDlg::kNewWrong, 1},
        {"old", "new", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old + std::string(" ") + c.typedNew);
        CVerifyPasswordDlg dialog("old", "new");
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        dialog.OldBox()->setText(c.old);
        dialog.NewBox()->setText(c.typedNew);
        dialog.NewBox()->setFocus();
        if (c.focused == 1) dialog.OldBox()->setFocus();
        qttest::ModalDriver driver;
        dialog.accept();
        EXPECT_EQ(driver.BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(dialog.isVisible(), c.box != nullptr);
        if (c.box) {
            EXPECT_EQ(dialog.focusWidget(), c.focused ? dialog.NewBox() : dialog.OldBox());
        }
    }
}

// Its Help button asks the program's help seam for its topic, and waits for a viewer.
TEST(HelperWidgetsTest, PasswordVerificationHelp) {
    CHelpSeam seam;
    CHelpSeam::SetProgram(&seam);
    CVerifyPasswordDlg dialog("a", "b");
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    ASSERT_NE(dialog.HelpButton(), nullptr);
    EXPECT_FALSE(dialog.HelpButton()->isEnabled());
    std::vector<int64_t> asked;
    seam.SetViewer([&](CHelpSeam::Request, int64_t context) { asked.push_back(context); });
    dialog.hide();
    dialog.show();
    dialog.HelpButton()->click();
    CHelpSeam::SetProgram(nullptr);
    EXPECT_EQ(asked, std::vector<int64_t>{CVerifyPasswordDlg::kHelpId});
}

// Pictures of the fields as a form shows them, and of the new ad database date, in the working
// folder: BFTrevallo-date-time-colour.png and BFTrevallo-new-ad-date.png.
TEST(HelperWidgetsTest, PicturesOfTheFields) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget form;
    auto* layout = new QFormLayout(&form);
    auto* date = new CDateEdit(&form);
    auto* time = new CTimeEdit(&form);
    auto* colour = new CColorButton(&form);
    const int64_t moment = QDateTime({2026, 12, 14}, {15, 30, 0}).toSecsSinceEpoch();
    date->SetValue(moment);
    time->SetValue(moment);
    colour->SetColor(QColor(10, 200, 90));
    colour->setFixedSize(60, 30);
    layout->addRow("Start &Date:", date);
    layout->addRow("Start &Time:", time);
    layout->addRow("&Color:", colour);
    form.resize(260, 120);
    form.show();
    CNewAdDateDlg dialog(moment);
    dialog.show();
    for (auto [widget, file] : {std::pair<QWidget*, const char*>{&form, "BFTrevallo-date-time-colour.png"},
                                {&dialog, "BFTrevallo-new-ad-date.png"}}) {
        QImage picture = widget->grab().toImage();
        ASSERT_TRUE(picture.save(file)) << file;
        EXPECT_EQ(QImage(file).size(), widget->size());
    }
    QLocale::setDefault(QLocale::c());
}

// File types by extension from the MIME database; the lists show a plain file for a type the
// database does not know (whether a known type has a picture depends on the icon theme installed).
TEST(HelperWidgetsTest, FileTypesFromTheMimeDatabase) {
    CFileTypeIcons& types = CFileTypeIcons::Program();
    const QImage plain = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(16).toImage();
    struct Case {
        const char* name;  // as a list shows it
        const char* extension;
        bool known;
    } cases[] = {
        {"http://a.example/index.html", ".html", true},
        {"http://a.example/PAGE.HTM?x=1", "HTM", true},
        {"http://a.example/notes.txt#top", ".txt", true},
        {"http://a.example/data.nosuchtype", ".nosuchtype", false},
        {"http://a.example/noextension", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(types.Description(c.extension).empty(), !c.known);
        QIcon shown = listimages::FileImage(c.name);
        EXPECT_FALSE(shown.isNull());
        if (!c.known) {
            EXPECT_TRUE(types.Icon(c.extension).isNull());
            EXPECT_EQ(shown.pixmap(16).toImage(), plain);
        }
    }
    EXPECT_EQ(types.Description(".HTML"), types.Description("html"));
}

}  // namespace
