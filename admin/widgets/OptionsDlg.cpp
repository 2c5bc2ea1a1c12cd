/*
 * Puts the four option pages into one sheet and gives them a shared way to turn down a bad number.
 */
#include "admin/widgets/OptionsDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "admin/widgets/OptionsChartingPage.h"
#include "admin/widgets/OptionsGeneralPage.h"
#include "admin/widgets/OptionsListPage.h"
#include "admin/widgets/OptionsToolbarPage.h"

namespace {

// The page in front when the sheet last closed, for this run of the program.
int g_lastPage = 0;

}  // namespace

COptionsDlg::COptionsDlg(CFlatToolBar* toolBar, CTrevalloDoc& document, QWidget* parent)
    : CPropertySheet("Options", kHelpButton, parent),
      m_general(new COptionsGeneralPage(this)),
      m_toolbar(new COptionsToolbarPage(toolBar, this)),
      m_list(new COptionsListPage(this)),
      m_charting(new COptionsChartingPage(document, this)) {
    // The order here is the order of the pages, and g_lastPage counts in it.
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{m_general, m_toolbar, m_list, m_charting})
        AddPage(page);
    // The sheet gets the address of a variable that outlives it; its initial 0 means General.
    RememberActivePageIn(&g_lastPage);
}

// Returns false so that a page's ValidatePage can return the call directly.
bool RefuseCount(QLineEdit* field, const std::string& refusal) {
    QMessageBox::warning(field->window(), QApplication::applicationDisplayName(),
                         QString::fromStdString(refusal));
    field->setFocus();
    field->selectAll();
    return false;
}
