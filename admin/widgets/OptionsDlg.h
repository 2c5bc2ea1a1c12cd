// The program's own preferences (View > Options): the General, Toolbar, List and Charting pages,
// all kept in the program's settings. The sheet opens on the page that was in front when it last
// closed during this run. The main frame applies what changed after OK.
#pragma once

#include "ui/PropertySheet.h"

class CFlatToolBar;
class CTrevalloDoc;
class COptionsGeneralPage;
class COptionsToolbarPage;
class COptionsListPage;
class COptionsChartingPage;
class QLineEdit;

class COptionsDlg : public CPropertySheet {
    Q_OBJECT
  public:
    // `toolBar`: the bar the Toolbar page's Buttons customise (null: none to customise).
    COptionsDlg(CFlatToolBar* toolBar, CTrevalloDoc& document, QWidget* parent = nullptr);

    COptionsGeneralPage* General() const { return m_general; }
    COptionsToolbarPage* Toolbar() const { return m_toolbar; }
    COptionsListPage* List() const { return m_list; }
    COptionsChartingPage* Charting() const { return m_charting; }

  private:
    COptionsGeneralPage* m_general;
    COptionsToolbarPage* m_toolbar;
    COptionsListPage* m_list;
    COptionsChartingPage* m_charting;
};

// Says why a count was refused and puts the focus on its field, all of it selected; false.
bool RefuseCount(QLineEdit* field, const std::string& refusal);
