// A dialog with a tree of page captions on the left and one page at a time on the right, under a
// caption bar and a title. Pages are created the first time they are shown; OK checks and writes
// only those, so a page never shown leaves its part of the edited object as it was. Leaving a page
// asks it first (CanLeavePage); a newly shown page may refuse (OnActivatePage), and the page shown
// before comes back.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include <vector>

#include "ui/PageList.h"
#include "ui/SAPrefsSubDlg.h"

class CPrefsCaption;
class CPrefsTitleStatic;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CPrefsTreeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CPrefsTreeDlg(int startPage = 0, QWidget* parent = nullptr);

    // Appends a page under `parentPage` (a top-level item when it is null or has no item before this
    // one) and, with `expandParent`, opens the parent's item. The tree shows the page's own window
    // title, or `caption` while it has none. The dialog owns an added page. False, adding nothing (the
    // page stays the caller's), once the dialog has been shown.
    bool AddPage(CSAPrefsSubDlg* page, const QString& caption, CSAPrefsSubDlg* parentPage = nullptr,
                 bool expandParent = false);
    bool AddPage(CSAPrefsSubDlg* page, CSAPrefsSubDlg* parentPage = nullptr, bool expandParent = false);
    // Shows the page and selects its item; it becomes current once the selection has been handled
    // (queued) and the page accepted. False, with no page shown, for an index without a page.
    bool ShowPage(int index);

    // Set before the dialog is shown.
    void SetTitle(const QString& title) { m_titleText = title; }
    void SetHotTracking(bool on) { m_hotTracking = on; }

    int PageCount() const { return m_pages.Count(); }
    CSAPrefsSubDlg* Page(int index) const { return static_cast<CSAPrefsSubDlg*>(m_pages.At(index)); }
    // -1 before a page was made current.
    int CurrentPage() const { return m_current; }
    // The page on the right, null when none is.
    CSAPrefsSubDlg* ShownPage() const;
    QTreeWidget* Tree() const { return m_tree; }
    CPrefsCaption* CaptionBar() const { return m_caption; }
    CPrefsTitleStatic* TitleStatic() const { return m_title; }
    QPushButton* Button(QDialogButtonBox::StandardButton which) const { return m_buttons->button(which); }

    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Record {
        QString caption;
        CSAPrefsSubDlg* parent;
        bool expandParent;
        QTreeWidgetItem* item;
    };

    void Open();
    void FillTree();
    QString CaptionOf(int index) const;
    bool MayLeaveCurrent() const;
    void OnSelected(int index);
    void OnActivate(int index);
    void ShowHelp() const;

    QTreeWidget* m_tree;
    QStackedWidget* m_stack;
    QWidget* m_blank;
    CPrefsCaption* m_caption;
    CPrefsTitleStatic* m_title;
    QDialogButtonBox* m_buttons;
    CPageList m_pages;
    std::vector<Record> m_records;
    int m_start;
    int m_current = -1;
    QString m_titleText;
    bool m_hotTracking = false;
    bool m_opened = false;
    bool m_selecting = false;  // the dialog moves the selection itself: nobody is asked
};
