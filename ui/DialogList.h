// The list of a dialog or page over a CDialogListModel: sorted by a click on a column's title (again
// reverses it) with the arrow on the sorted column, column widths kept in the list's own settings
// section ("Column %d"), the program's list style, and the Delete and Enter keys as signals.
#pragma once

#include <QIcon>
#include <QTreeView>

#include <cstdint>

#include "shared/records/RegistrySection.h"

class CDialogListModel;

class CDialogList : public QTreeView {
    Q_OBJECT
  public:
    // `widths`: the program's section named after the list. `listStyle`: the program's "View"/"List"
    // value.
    CDialogList(CDialogListModel& model, CRegistrySection widths, int32_t listStyle, QIcon rowIcon,
                QWidget* parent = nullptr);
    ~CDialogList() override;

    CDialogListModel& Model() const { return m_model; }
    // The selected rows, in list order.
    std::vector<int> SelectedRows() const;
    void SaveWidths() const;

  signals:
    void deletePressed();
    void enterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowSort(uint32_t parameter);

    CDialogListModel& m_model;
    CRegistrySection m_widths;
};
