// The Add, Edit and Remove buttons below a dialog list, on the right. The buttons, the Delete key,
// Enter and a double click run the owner's actions; Edit is offered with one row selected, Remove
// with any.
#pragma once

#include <QHBoxLayout>

#include <functional>

class CDialogList;
class QPushButton;

class CListButtons : public QHBoxLayout {
  public:
    struct Actions {
        std::function<void()> add;
        std::function<void()> edit;
        std::function<void()> remove;
    };

    // The buttons are the page's children; the row goes into the page's layout, and the wiring
    // goes with the row.
    CListButtons(CDialogList& list, QWidget& page, Actions actions);

    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* RemoveButton() const { return m_remove; }

    // After rows went: removing rows says nothing of the selection.
    void Update();

  private:
    CDialogList& m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
};
