/*
 * Offers the entries of a popup menu as a list and keeps the command of the selected row as the
 * result.
 */
#include "admin/widgets/NewProxyDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/widgets/Artwork.h"

namespace {

constexpr int32_t kNewProxyIcon = 5026;

}  // namespace

CNewProxyDlg::CNewProxyDlg(const std::vector<CPopupMenuItem>& entries, QWidget* parent)
    : CCheckedDialog("New Proxy Server", help_id::kProxiesList,
                     QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent),
      m_list(new QListWidget(this)) {
    setWindowIcon(artwork::TreeIcon(kNewProxyIcon));
    auto* label = new QLabel("&Types of proxy server:", this);
    label->setBuddy(m_list);
    Body()->addWidget(label);
    Body()->addWidget(m_list);
    // Qt relates no label to a list: its name says what the label says.
    m_list->setAccessibleName("Types of proxy server");
    for (const CPopupMenuItem& entry : entries) {
        if (entry.IsSeparator()) continue;
        // Giving the list as parent appends the row and hands over its ownership. The '&' is
        // removed since list rows show it literally.
        auto* row = new QListWidgetItem(QString::fromStdString(entry.GetText()).remove('&'), m_list);
        row->setData(Qt::UserRole, entry.command);
    }
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void CNewProxyDlg::Commit() {
    QListWidgetItem* row = m_list->currentItem();
    // The current row can be unselected, so both are checked; 0 means that nothing was chosen.
    m_chosen = row && row->isSelected() ? row->data(Qt::UserRole).toInt() : 0;
    // The qualified call goes straight to Qt's own accept, past any override.
    QDialog::accept();
}
