// What a screen reader reads: each field of the program's dialogs is named by the label above or
// beside it and related to it, as the accessibility bridge hands them to AT-SPI.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>

#include "admin/core/TrevalloApp.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

// The fields a person types into or picks from; the parts of a field are not fields of their own.
std::vector<QWidget*> Fields(QWidget& window) {
    std::vector<QWidget*> fields;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        bool field =
            qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        QWidget* parent = w->parentWidget();
        bool part = qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent);
        if (field && !part) fields.push_back(w);
    }
    return fields;
}

QString Spoken(QString label) {
    return label.remove('&');
}

TEST(AccessibilityTest, EachFieldIsReadUnderItsLabel) {
    TempRoot root;
    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    struct Case {
        const char* window;
        std::unique_ptr<QWidget> widget;
        std::vector<QString> labels;  // in the order of the fields
    };
    Case cases[3];
    cases[0] = {"login",
                std::make_unique<CEngineLoginDlg>(app),
                {"&Server name or IP address (\"localhost\" or \"127.0.0.1\" for this computer):",
                 "&Configuration Port (913 default):", "&User ID:", "&Password:"}};
    cases[1] = {"password verification",
                std::make_unique<CVerifyPasswordDlg>("a", "b"),
                {"&Old Password:", "&Verify New Password:"}};
    cases[2] = {"new ad database date", std::make_unique<CNewAdDateDlg>(0), {"&Date:", "&Date Value:"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.widget->show();
        std::vector<QString> labels;
        for (QWidget* field : Fields(*c.widget)) {
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(field);
            ASSERT_NE(reader, nullptr);
            auto related = reader->relations(QAccessible::Label);
            ASSERT_EQ(related.size(), 1) << field->metaObject()->className();
            auto* label = qobject_cast<QLabel*>(related.front().first->object());
            ASSERT_NE(label, nullptr);
            // A box's name is its text on this system: readers take its label from the relation.
            if (!qobject_cast<QComboBox*>(field))
                EXPECT_EQ(reader->text(QAccessible::Name), Spoken(label->text()));
            labels.push_back(label->text());
        }
        std::sort(labels.begin(), labels.end());
        std::sort(c.labels.begin(), c.labels.end());
        EXPECT_EQ(labels, c.labels);
    }
}

}  // namespace
