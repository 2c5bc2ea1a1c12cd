/*
 * Runs a tabbed dialog in which the page list, the tab bar and the stack hold the same pages in
 * the same order. User choices go through SetActivePage, which asks the pages involved, while Show
 * switches without asking and is used for refusals and fallbacks. m_active is the authority on
 * which page is in front, and the tab bar is made to follow it. Nothing is created until the first
 * show event picks a starting page.
 */
#include "ui/PropertySheet.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/core/Channel.h"
#include "ui/core/HelpSeam.h"

CPropertySheet::CPropertySheet(const QString& caption, int buttons, QWidget* parent)
    : QDialog(parent), m_tabs(new QTabBar(this)), m_stack(new QStackedWidget(this)) {
    setWindowTitle(caption);
    auto standard = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    // The flags combine as bits, so a value of 3 gives both Apply and Help.
    if (buttons & kApplyButton) standard |= QDialogButtonBox::Apply;
    if (buttons & kHelpButton) standard |= QDialogButtonBox::Help;
    m_buttons = new QDialogButtonBox(standard, this);
    m_stack->setFrameShape(QFrame::StyledPanel);
    m_tabs->setDrawBase(false);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    layout->addSpacing(8);
    layout->addWidget(m_buttons);
    connect(m_tabs, &QTabBar::currentChanged, this, &CPropertySheet::OnTabChosen);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CPropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CPropertySheet::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (CPropertyPage* page = GetActivePage()) page->ShowHelp();
    });
    if (QPushButton* apply = Button(QDialogButtonBox::Apply)) {
        apply->setEnabled(false);
        connect(apply, &QPushButton::clicked, this, &CPropertySheet::Apply);
    }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    // A tab's index is used directly as a page index, so pages and tabs must be appended together.
    m_pages.Add(page);
    m_stack->addWidget(page);
    {
        // The first tab added becomes current by itself. Unblocked, that signal would show and
        // create the page before the sheet has opened.
        QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(page->windowTitle());
        m_tabs->setCurrentIndex(m_active);
    }
    connect(page, &CPropertyPage::modifiedChanged, this, &CPropertySheet::UpdateApply);
    // A sheet that opened with no page to show brings up the first one it is given.
    if (m_opened && m_active < 0) Show(m_pages.Count() - 1);
}

void CPropertySheet::SetPageHidden(CPropertyPage* page, bool hidden) {
    int index = m_pages.IndexOf(page);
    if (index < 0 || m_pages.IsHidden(index) == hidden) return;
    m_pages.SetHidden(index, hidden);
    {
        // Hiding the current tab makes the bar choose another. The signal is held back because the
        // replacement is picked below.
        QSignalBlocker quiet(m_tabs);
        m_tabs->setTabVisible(index, !hidden);
    }
    if (hidden && index == m_active) {
        // The hidden page is not asked whether it may be left. If no other page remains, m_active
        // stays -1 until a page is unhidden or added.
        m_active = -1;
        if (int first = FirstShownPage(); first >= 0) Show(first);
    } else if (!hidden && m_opened && m_active < 0) {
        Show(index);
    }
    UpdateApply();
}

bool CPropertySheet::SetActivePage(int index) {
    if (!m_pages.TakesPart(index)) return false;
    if (index == m_active) return true;
    CPropertyPage* leaving = GetActivePage();
    if (leaving && !leaving->CanLeavePage()) return false;
    int previous = m_active;
    Show(index);
    // The new page is asked only once it is in front. A refusal brings the previous page back, but
    // with none to return to the new page stays and the call succeeds.
    if (m_pages.At(index)->OnActivatePage() || previous < 0) return true;
    Show(previous);
    return false;
}

void CPropertySheet::AttachChannel(CChannel* channel) {
    connect(channel, &CChannel::received, this, &CPropertySheet::HandToPages);
}

bool CPropertySheet::Apply() {
    int refused = m_pages.ApplyModified();
    if (refused >= 0) Show(refused);
    // Refreshed after a refusal as well, since pages may have been applied before the one that
    // refused.
    UpdateApply();
    return refused < 0;
}

void CPropertySheet::accept() {
    CPropertyPage* active = GetActivePage();
    if (active && !active->CanLeavePage()) return;
    // All checks finish before OkAll writes anything, so a refusal leaves every page unwritten.
    if (int refused = m_pages.FirstRefusal(); refused >= 0) {
        Show(refused);
        return;
    }
    m_pages.OkAll();
    QDialog::accept();
}

void CPropertySheet::reject() {
    m_pages.CancelAll();
    QDialog::reject();
}

void CPropertySheet::done(int result) {
    // QDialog ends both OK and Cancel here, so the page is remembered either way. An index of -1
    // is not stored, and the owner's value stays.
    if (m_remembered && m_active >= 0) *m_remembered = m_active;
    QDialog::done(result);
}

void CPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    if (QPushButton* help = Button(QDialogButtonBox::Help)) help->setEnabled(CHelpSeam::Shown() != nullptr);
    // If 3 is remembered but page 3 is hidden or absent, the first page taking part is used.
    int start = m_remembered && m_pages.TakesPart(*m_remembered) ? *m_remembered : FirstShownPage();
    if (start < 0) return;
    Show(start);
    // The answer is not used, as no earlier page exists to go back to.
    m_pages.At(start)->OnActivatePage();
}

void CPropertySheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (CPropertyPage* page = GetActivePage()) page->ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPropertySheet::Show(int index) {
    CPropertyPage* page = m_pages.At(index);
    page->Create();
    m_active = index;
    m_stack->setCurrentWidget(page);
    {
        QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    page->FocusFirstField();
}

void CPropertySheet::OnTabChosen(int index) {
    // The bar has already moved when this signal arrives, so a refused choice must be undone on
    // the bar itself.
    if (index == m_active || SetActivePage(index)) return;
    QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(m_active);
}

int CPropertySheet::FirstShownPage() const {
    for (int i = 0; i < m_pages.Count(); ++i)
        if (m_pages.TakesPart(i)) return i;
    return -1;
}

void CPropertySheet::UpdateApply() {
    // The button is null on a sheet made without Apply.
    if (QPushButton* apply = Button(QDialogButtonBox::Apply)) apply->setEnabled(m_pages.AnyModified());
}
