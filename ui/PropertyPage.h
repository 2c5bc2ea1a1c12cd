// One page of a tabbed sheet or of the tree-of-pages dialog. The host creates a page the first time
// it shows it (OnInitPage); only created pages are asked to check, applied or cancelled, so a page
// never shown leaves its part of the edited object as it was. The page's caption is its window
// title: the text of its tab or of its tree item.
#pragma once

#include <QWidget>

#include <cstdint>

class CDVMessage;

class CPropertyPage : public QWidget {
    Q_OBJECT
  public:
    explicit CPropertyPage(int64_t helpId = 0, QWidget* parent = nullptr);

    int64_t HelpId() const { return m_helpId; }
    void SetHelpId(int64_t helpId) { m_helpId = helpId; }
    // The topic of the page's help id; false when the program has no help viewer.
    bool ShowHelp() const;

    // The page holds edits that Apply would send.
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true);

    bool IsCreated() const { return m_created; }
    // Runs OnInitPage the first time; later calls do nothing.
    void Create();
    // Focuses the page's first field that takes the Tab key (the page itself when it has none).
    void FocusFirstField();

    // Takes the page's fields in and checks them; false keeps the host open on this page (the page
    // has said why).
    virtual bool ValidatePage() { return true; }
    // Asked before another page is shown and before OK; false keeps this page.
    virtual bool CanLeavePage() { return true; }
    // Asked right after the page was shown; false shows the previous page again.
    virtual bool OnActivatePage() { return true; }
    // Writes the page's values where they belong (OK and, by default, Apply).
    virtual void OnOK() {}
    // The host closed without OK: nothing of the page's edits goes anywhere.
    virtual void OnCancel() {}
    // Apply for a modified page; false leaves it modified.
    virtual bool OnApply();
    // Every message of the engine while the host is open, in page order; the base ignores it.
    virtual void OnEngineMessage(const CDVMessage& message);

  signals:
    void modifiedChanged(bool modified);

  protected:
    // Loads the page's values on its first showing.
    virtual void OnInitPage() {}

  private:
    int64_t m_helpId;
    bool m_modified = false;
    bool m_created = false;
};
