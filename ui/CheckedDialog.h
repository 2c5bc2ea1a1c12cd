// Base of the small dialogs: the page's fields above, the buttons below, help from the Help button
// and F1 through the program's help seam, and on OK the fields' checks in order, the first refusal
// said in its message box with its field focused.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include <cstdint>

#include "ui/core/FieldChecks.h"

class QPushButton;
class QVBoxLayout;

class CCheckedDialog : public QDialog {
    Q_OBJECT
  public:
    // `helpId` 0: no Help button and F1 shows nothing.
    CCheckedDialog(const QString& title, int64_t helpId, QDialogButtonBox::StandardButtons buttons,
                   QWidget* parent = nullptr);

    // Runs on OK after the checks added before it.
    void AddCheck(QWidget* field, CFieldChecks::Check check) { m_checks.Add(field, std::move(check)); }
    QDialogButtonBox* Buttons() const { return m_buttons; }
    QPushButton* HelpButton() const { return m_help; }
    int64_t HelpId() const { return m_helpId; }

    void accept() override;

  protected:
    // Where a dialog puts its fields.
    QVBoxLayout* Body() const { return m_body; }
    // Called once every check passed; closes with OK unless the dialog keeps itself open.
    virtual void Commit() { QDialog::accept(); }
    // Says a refusal (or anything else the dialog refuses) in a box with its icon.
    void Refuse(const CRefusal& refusal);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowHelp() const;

    int64_t m_helpId;
    CFieldChecks m_checks;
    QVBoxLayout* m_body;
    QDialogButtonBox* m_buttons;
    QPushButton* m_help = nullptr;
};
