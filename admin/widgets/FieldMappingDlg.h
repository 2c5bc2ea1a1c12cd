// "Field Mapping": the user field that one column of an import file fills, or none (the empty first
// entry).
#pragma once

#include "ui/CheckedDialog.h"

class QComboBox;

class CFieldMappingDlg : public CCheckedDialog {
  public:
    // `choice`: the entry to open on, as CImportUsersMapping::ChoiceOf gives it.
    explicit CFieldMappingDlg(int choice, QWidget* parent = nullptr);

    // The chosen entry, 0 for the empty one.
    int Choice() const;
    QComboBox* FieldBox() const { return m_field; }

  private:
    QComboBox* m_field;
};
