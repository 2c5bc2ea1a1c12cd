// Base of the dialogs that edit one record: the fields work on a copy, OK checks them and sends the
// copy (add or change), Cancel sends nothing. When another administrator changes or deletes the
// record meanwhile, a line in the dialog says so at once, and OK asks before overwriting the change
// or adding the deleted record again.
#pragma once

#include "ui/CheckedDialog.h"
#include "ui/core/RecordEdit.h"

class QLabel;

class CRecordDialog : public CCheckedDialog {
    Q_OBJECT
  public:
    static constexpr const char* kChangedLine = "Another administrator has changed this record.";
    static constexpr const char* kDeletedLine = "Another administrator has deleted this record.";
    static constexpr const char* kOverwrite =
        "Another administrator has changed this record since you opened it.\n"
        "Do you want to replace their changes with yours?";
    static constexpr const char* kAddAgain =
        "Another administrator has deleted this record since you opened it.\n"
        "Do you want to add it again with your changes?";
    static constexpr const char* kNotSent = "The connection to the server is closed; nothing was saved.";

    CRecordDialog(CChannel& channel, const CDVObject& record, bool isNew, RecordCodes codes,
                  const QString& title, int64_t helpId, QWidget* parent = nullptr);

    CRecordEdit& Edit() { return m_edit; }
    QLabel* ConflictLine() const { return m_conflictLine; }

  protected:
    // Writes the fields into the copy; called after every check passed, before the copy is sent.
    virtual void Store(CDVObject& record) { (void)record; }
    // Sends the copy; a record that carries changes to others sends them too. False when nothing went
    // out.
    virtual bool Send() { return m_edit.Send(); }
    void Commit() override;

  private:
    void ShowConflict(CRecordEdit::Conflict conflict);

    CRecordEdit m_edit;
    QLabel* m_conflictLine;
};
