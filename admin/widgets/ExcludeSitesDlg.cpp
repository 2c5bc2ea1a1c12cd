/*
 * Edits a copy of the caller's site names in a list widget, which holds the working state until
 * OK. Add and Remove change only the widget, and Commit writes it back through the m_sites
 * reference, so the caller's vector must outlive the dialog. Selecting a single site copies it to
 * the field, from where a variant of it can be added.
 */
#include "admin/widgets/ExcludeSitesDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "admin/core/HelpIds.h"
#include "admin/widgets/Artwork.h"

namespace {

constexpr int32_t kExcludeIcon = 284;

}  // namespace

CExcludeSitesDlg::CExcludeSitesDlg(std::vector<std::string>& sites, QWidget* parent)
    : CCheckedDialog("Exclude Sites or URLs", help_id::kExcludeSites,
                     QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent),
      m_sites(sites),
      m_list(new QListWidget(this)),
      m_site(new QLineEdit(this)),
      m_add(new QPushButton("&Add", this)),
      m_remove(new QPushButton("&Remove", this)) {
    setWindowIcon(artwork::TreeIcon(kExcludeIcon));
    auto* note = new QLabel(
        "The sites or URLs listed here are left out of the selected report. A name may be the exact "
        "name shown in the report or a more specific site name, and may hold wildcards: \"*.example.com\" "
        "covers the hosts below example.com but not example.com itself.",
        this);
    note->setWordWrap(true);
    Body()->addWidget(note);
    m_list->setAccessibleName("Excluded sites");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const std::string& site : sites)
        m_list->addItem(QString::fromStdString(site));
    Body()->addWidget(m_list);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("&Site:", this);
    label->setBuddy(m_site);
    row->addWidget(label);
    row->addWidget(m_site);
    row->addWidget(m_add);
    row->addWidget(m_remove);
    Body()->addLayout(row);

    connect(m_site, &QLineEdit::textChanged, this, &CExcludeSitesDlg::EnableButtons);
    // Enter in the field adds its site rather than closing the dialog.
    connect(m_site, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    // Push buttons in a dialog are auto-default, so either of these could become its default
    // button and be pressed by Enter.
    m_add->setAutoDefault(false);
    m_remove->setAutoDefault(false);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        QList<QListWidgetItem*> selected = m_list->selectedItems();
        // With several sites selected there is no single text to show, so the field keeps what it
        // has.
        if (selected.size() == 1) m_site->setText(selected.front()->text());
        EnableButtons();
    });
    connect(m_add, &QPushButton::clicked, this, &CExcludeSitesDlg::Add);
    connect(m_remove, &QPushButton::clicked, this, &CExcludeSitesDlg::Remove);
    EnableButtons();
}

void CExcludeSitesDlg::EnableButtons() {
    m_add->setEnabled(!m_site->text().isEmpty());
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
}

void CExcludeSitesDlg::Add() {
    const QString site = m_site->text().toLower();
    if (site.isEmpty()) return;
    // MatchFixedString compares whole texts literally and without regard to case. A "*" is
    // therefore no wildcard here, and "Example.com" from the caller's list blocks "example.com".
    if (!m_list->findItems(site, Qt::MatchFixedString).isEmpty()) {
        Refuse({kAlreadyListed, 0x30});
        m_site->setFocus();
        return;
    }
    m_list->addItem(site);
    // Clearing also disables Add, through textChanged and EnableButtons.
    m_site->clear();
    m_site->setFocus();
}

void CExcludeSitesDlg::Remove() {
    // Runs from the bottom because taking a row moves the later ones up: going upwards with rows 1
    // and 2 selected, the second would slip to row 1 and be missed. takeItem gives up ownership,
    // hence the delete.
    for (int row = m_list->count() - 1; row >= 0; --row)
        if (m_list->item(row)->isSelected()) delete m_list->takeItem(row);
    EnableButtons();
}

void CExcludeSitesDlg::Commit() {
    m_sites.clear();
    for (int row = 0; row < m_list->count(); ++row)
        m_sites.push_back(m_list->item(row)->text().toStdString());
    CCheckedDialog::Commit();
}
