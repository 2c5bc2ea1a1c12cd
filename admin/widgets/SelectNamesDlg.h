// Base of "Select Users" and "Select Groups": a list of the records that may still be chosen; OK (or
// a double click on a row) gives the names of the chosen rows in list order. With nothing to choose
// the dialog says so and ends as cancelled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/CheckedDialog.h"

class CDialogList;
class CDialogListModel;

class CSelectNamesDlg : public CCheckedDialog {
    Q_OBJECT
  public:
    ~CSelectNamesDlg() override;

    CDialogList* List() const { return m_list; }
    // The chosen names once the dialog was accepted.
    const std::vector<std::string>& Result() const { return m_result; }

    int exec() override;

  protected:
    struct Kind {
        const char* title;
        int64_t helpId;
        const char* listName;
        const char* spokenName;
        int32_t iconId;
        const char* nothingToSelect;
    };
    CSelectNamesDlg(const Kind& kind, std::unique_ptr<CDialogListModel> model, QWidget* parent);
    CDialogListModel& Model() const { return *m_model; }
    void Commit() override;

  private:
    std::unique_ptr<CDialogListModel> m_model;
    CDialogList* m_list;
    const char* m_nothingToSelect;
    std::vector<std::string> m_result;
};
