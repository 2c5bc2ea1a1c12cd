/*
 * Gives pages their shared behaviour: creation on demand, a modified flag that reports its
 * changes, help by topic id and a search for the first usable field. Hosts drive it by calling
 * Create before they show a page.
 */
#include "ui/PropertyPage.h"

#include "ui/core/HelpSeam.h"

CPropertyPage::CPropertyPage(int64_t helpId, QWidget* parent) : QWidget(parent), m_helpId(helpId) {}

bool CPropertyPage::ShowHelp() const {
    const CHelpSeam* seam = CHelpSeam::Program();
    return seam && seam->ShowTopic(m_helpId);
}

void CPropertyPage::SetModified(bool modified) {
    // Only a real change is signalled, so setting the same state again costs listeners nothing.
    if (modified == m_modified) return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void CPropertyPage::Create() {
    if (m_created) return;
    // Set before OnInitPage, so a nested call from there returns at once.
    m_created = true;
    OnInitPage();
    // Children made while the page is already on screen stay hidden unless shown; those the page hid
    // itself stay hidden.
    if (isVisible())
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
}

void CPropertyPage::FocusFirstField() {
    // The focus chain is a ring, so the walk ends back at the page. Visibility is judged relative
    // to the page, which works even before its window is on screen.
    for (QWidget* field = nextInFocusChain(); field != this; field = field->nextInFocusChain()) {
        if (isAncestorOf(field) && (field->focusPolicy() & Qt::TabFocus) && field->isEnabled() &&
            field->isVisibleTo(this)) {
            field->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

bool CPropertyPage::OnApply() {
    OnOK();
    return true;
}

void CPropertyPage::OnEngineMessage(const CDVMessage&) {}
