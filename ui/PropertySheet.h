// A modal sheet of tabbed pages with OK, Cancel and, where the owner asks for them, Apply and Help.
// OK asks the page in front whether it may be left and every created page to check its fields; the
// first refusal is shown and the sheet stays open. Only then does each created page write its values
// (OnOK). Cancel writes nothing. Apply is live only while a page holds unapplied edits.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include "ui/PageList.h"

class CChannel;
class QStackedWidget;
class QTabBar;

class CPropertySheet : public QDialog {
    Q_OBJECT
  public:
    enum Button { kNoButtons = 0, kApplyButton = 1, kHelpButton = 2 };

    explicit CPropertySheet(const QString& caption, int buttons = kApplyButton, QWidget* parent = nullptr);

    // The sheet owns the page; its tab shows the page's window title.
    void AddPage(CPropertyPage* page);
    // A hidden page keeps its place but has no tab and takes no part in OK, Apply, Cancel or the
    // engine's messages until it is shown again.
    void SetPageHidden(CPropertyPage* page, bool hidden);
    int GetPageCount() const { return m_pages.Count(); }
    CPropertyPage* GetPage(int index) const { return m_pages.At(index); }
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return m_pages.At(m_active); }
    // Brings the page to the front when the one in front may be left and the new one accepts; false
    // when the page stays where it was.
    bool SetActivePage(int index);

    // The owner's page index, kept across sheets: the sheet opens on it while it names a page that
    // is not hidden (else on the first), and stores the page in front there when it closes.
    void RememberActivePageIn(int* index) { m_remembered = index; }
    // Hands every message of the channel to the pages, in page order, while the sheet lives.
    void AttachChannel(CChannel* channel);
    void HandToPages(const CDVMessage& message) const { m_pages.Deliver(message); }

    // The sheet's button, null when it has none.
    QPushButton* Button(QDialogButtonBox::StandardButton which) const { return m_buttons->button(which); }
    // A button of the owner's beside the sheet's own.
    QPushButton* AddButton(const QString& text, QDialogButtonBox::ButtonRole role) {
        return m_buttons->addButton(text, role);
    }

    // Checks and applies the modified pages; false when one refused (it is brought to the front).
    bool Apply();
    void accept() override;
    void reject() override;
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Brings the page to the front without asking anyone.
    void Show(int index);
    void OnTabChosen(int index);
    int FirstShownPage() const;
    void UpdateApply();

    QTabBar* m_tabs;
    QStackedWidget* m_stack;
    QDialogButtonBox* m_buttons;
    CPageList m_pages;
    int m_active = -1;
    int* m_remembered = nullptr;
    bool m_opened = false;
};
