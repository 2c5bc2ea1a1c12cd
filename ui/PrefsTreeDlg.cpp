/*
 * Runs a dialog in which a tree selection picks the page shown in a stack. A selection change
 * passes the gate, which asks the current page, then queues an activation that shows the new page
 * and asks it in turn. The page on screen and the current page are separate states: m_current
 * moves only when a page is accepted, so a refusal has somewhere to return to. Pages must be added
 * before the first show, when the tree is built once.
 */
#include "ui/PrefsTreeDlg.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "ui/PrefsCaption.h"
#include "ui/PrefsTitleStatic.h"
#include "ui/core/HelpSeam.h"

namespace {

// Moving the tree's current item asks first; a refused move leaves the selection where it was
// too, since a click selects its item after trying to make it current.
class GatedSelection : public QItemSelectionModel {
  public:
    GatedSelection(QAbstractItemModel* model, QObject* parent, std::function<bool()> mayMove)
        : QItemSelectionModel(model, parent), m_mayMove(std::move(mayMove)) {}

    using QItemSelectionModel::select;
    // Setting the index that is already current asks nobody, so repeated calls for the same item
    // cannot trigger a page's check.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        if (index != currentIndex() && !m_mayMove()) return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
        // After a refused move the current index is still the old item, so a selection that lacks
        // it is dropped. Commands that only clear or deselect pass through.
        if ((command & Select) && !selection.isEmpty() && !selection.contains(currentIndex())) return;
        QItemSelectionModel::select(selection, command);
    }

  private:
    std::function<bool()> m_mayMove;
};

constexpr int kIndexRole = Qt::UserRole;

}  // namespace

CPrefsTreeDlg::CPrefsTreeDlg(int startPage, QWidget* parent)
    : QDialog(parent),
      m_tree(new QTreeWidget(this)),
      m_stack(new QStackedWidget(this)),
      m_blank(new QWidget(m_stack)),
      m_caption(new CPrefsCaption(this)),
      m_title(new CPrefsTitleStatic(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                     this)),
      m_start(startPage) {
    m_tree->setHeaderHidden(true);
    // Room for the captions beside pages made after the dialog took its size.
    m_tree->setMinimumWidth(130);
    m_tree->setColumnCount(1);
    // A reader names the tree and its one column by this, not by the column's number.
    m_tree->setHeaderLabel("Pages");
    m_tree->setAccessibleName("Pages");
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The gate has to be installed before the connection below, because the connection is made to
    // whichever selection model the tree holds at that moment.
    m_tree->setSelectionModel(
        new GatedSelection(m_tree->model(), m_tree, [this] { return MayLeaveCurrent(); }));
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // The index is invalid when the tree loses its current item, and then there is no
                // page to activate.
                if (index.isValid()) OnSelected(index.data(kIndexRole).toInt());
            });
    m_stack->addWidget(m_blank);
    m_caption->setMinimumHeight(22);
    auto* right = new QVBoxLayout;
    right->addWidget(m_caption);
    right->addWidget(m_stack, 1);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_title, 0, 0, 1, 2);
    layout->addWidget(m_tree, 1, 0);
    layout->addLayout(right, 1, 1);
    layout->addWidget(m_buttons, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CPrefsTreeDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CPrefsTreeDlg::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, &CPrefsTreeDlg::ShowHelp);
}

bool CPrefsTreeDlg::AddPage(CSAPrefsSubDlg* page, const QString& caption, CSAPrefsSubDlg* parentPage,
                            bool expandParent) {
    // FillTree runs once, at opening, so a page added later would have no tree item.
    if (m_opened || !page) return false;
    m_pages.Add(page);
    // Records and pages are appended together and share one index; the tree items carry that index
    // too. Keep the two lists in step.
    m_records.push_back({caption, parentPage, expandParent, nullptr});
    m_stack->addWidget(page);
    return true;
}

bool CPrefsTreeDlg::AddPage(CSAPrefsSubDlg* page, CSAPrefsSubDlg* parentPage, bool expandParent) {
    return AddPage(page, QString(), parentPage, expandParent);
}

bool CPrefsTreeDlg::ShowPage(int index) {
    // Caption and page are cleared first, so an index without a page leaves an empty bar and the
    // blank widget instead of the previous page.
    m_caption->SetText({});
    m_stack->setCurrentWidget(m_blank);
    CSAPrefsSubDlg* page = Page(index);
    if (!page) return false;
    page->Create();
    Record& record = m_records[index];
    // Creating the page may have given it a window title, so the item's text is read again here.
    if (record.item) record.item->setText(0, CaptionOf(index));
    m_caption->SetText(CaptionOf(index));
    m_stack->setCurrentWidget(page);
    page->FocusFirstField();
    if (record.item) {
        // The flag lets the dialog's own move through the gate without asking the page being left.
        // The change signal still fires, so OnSelected queues an activation unless this page is
        // already current.
        m_selecting = true;
        m_tree->setCurrentItem(record.item);
        m_selecting = false;
    }
    return true;
}

CSAPrefsSubDlg* CPrefsTreeDlg::ShownPage() const {
    return m_stack->currentWidget() == m_blank ? nullptr
                                               : static_cast<CSAPrefsSubDlg*>(m_stack->currentWidget());
}

void CPrefsTreeDlg::accept() {
    if (!MayLeaveCurrent()) return;
    // Every check comes before any write: OkAll is reached only when no page refuses, so a late
    // refusal cannot leave some pages written and others not.
    if (int refused = m_pages.FirstRefusal(); refused >= 0) {
        ShowPage(refused);
        // Made current at once, without waiting for the activation that ShowPage may have queued.
        // If that activation is refused, the fallback is this same page.
        m_current = refused;
        return;
    }
    m_pages.OkAll();
    QDialog::accept();
}

void CPrefsTreeDlg::reject() {
    m_pages.CancelAll();
    QDialog::reject();
}

void CPrefsTreeDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the dialog again after hiding it must not fill the tree a second time.
    if (!m_opened) Open();
}

void CPrefsTreeDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPrefsTreeDlg::Open() {
    m_opened = true;
    m_buttons->button(QDialogButtonBox::Help)->setEnabled(CHelpSeam::Shown() != nullptr);
    if (m_hotTracking) {
        m_tree->setMouseTracking(true);
        m_tree->setAttribute(Qt::WA_Hover);
    }
    m_caption->SetFace("Verdana");
    m_caption->SetWeight(700);
    m_caption->SetFontHeight(14);
    m_caption->SetTextColour(palette().color(QPalette::Button));
    m_title->SetText(m_titleText);
    FillTree();
    // The start page becomes current right away, so help and the leave check have a page to work
    // on before the queued activation runs.
    if (ShowPage(m_start)) m_current = m_start;
}

void CPrefsTreeDlg::FillTree() {
    for (int i = 0; i < m_pages.Count(); ++i) {
        Record& record = m_records[i];
        int parentIndex = m_pages.IndexOf(record.parent);
        // A parent added after its child still has a null item here, so the child goes to the top
        // level. If page 0 names page 2 as its parent, record 2 has no item when i is 0.
        QTreeWidgetItem* parentItem = parentIndex >= 0 ? m_records[parentIndex].item : nullptr;
        record.item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        record.item->setText(0, CaptionOf(i));
        record.item->setData(0, kIndexRole, i);
        if (record.expandParent && parentItem) parentItem->setExpanded(true);
    }
}

QString CPrefsTreeDlg::CaptionOf(int index) const {
    CSAPrefsSubDlg* page = Page(index);
    QString own = page ? page->windowTitle() : QString();
    return own.isEmpty() ? m_records[index].caption : own;
}

bool CPrefsTreeDlg::MayLeaveCurrent() const {
    if (m_selecting) return true;
    CSAPrefsSubDlg* current = Page(m_current);
    return !current || current->CanLeavePage();
}

void CPrefsTreeDlg::OnSelected(int index) {
    // Returning to the current page after a refusal ends here; otherwise the fallback would
    // activate that page again.
    if (!Page(index) || index == m_current) return;
    // Queued so that the tree finishes handling the selection change before the page switch moves
    // the focus and sets the current item again.
    QMetaObject::invokeMethod(
        this, [this, index] { OnActivate(index); }, Qt::QueuedConnection);
}

void CPrefsTreeDlg::OnActivate(int index) {
    if (!ShowPage(index)) return;
    // With page 1 current and 3 chosen, 3 is shown and then asked. On a refusal m_current is still
    // 1, so page 1 comes back.
    if (Page(index)->OnActivatePage())
        m_current = index;
    else
        ShowPage(m_current);
}

void CPrefsTreeDlg::ShowHelp() const {
    if (CSAPrefsSubDlg* page = Page(m_current)) page->ShowHelp();
}
