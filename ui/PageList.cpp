/*
 * Runs the shared steps of a page host over its list of pages. OK, Cancel, Apply and the checks go
 * through Active, which passes over hidden, deleted and not yet created pages.
 */
#include "ui/PageList.h"

CPropertyPage* CPageList::At(int index) const {
    return InRange(index) ? m_pages[index].page.data() : nullptr;
}

int CPageList::IndexOf(const CPropertyPage* page) const {
    // The null test matters: an entry whose page was deleted holds null and would otherwise match
    // a null argument.
    for (int i = 0; i < Count(); ++i)
        if (page && m_pages[i].page == page) return i;
    return -1;
}

void CPageList::SetHidden(int index, bool hidden) {
    if (InRange(index)) m_pages[index].hidden = hidden;
}

CPropertyPage* CPageList::Active(int index) const {
    CPropertyPage* page = TakesPart(index) ? At(index) : nullptr;
    return page && page->IsCreated() ? page : nullptr;
}

int CPageList::FirstRefusal(bool modifiedOnly) const {
    for (int i = 0; i < Count(); ++i) {
        CPropertyPage* page = Active(i);
        if (page && (!modifiedOnly || page->IsModified()) && !page->ValidatePage()) return i;
    }
    return -1;
}

void CPageList::OkAll() const {
    for (int i = 0; i < Count(); ++i)
        if (CPropertyPage* page = Active(i)) page->OnOK();
}

void CPageList::CancelAll() const {
    for (int i = 0; i < Count(); ++i)
        if (CPropertyPage* page = Active(i)) page->OnCancel();
}

bool CPageList::AnyModified() const {
    for (int i = 0; i < Count(); ++i)
        if (CPropertyPage* page = Active(i); page && page->IsModified()) return true;
    return false;
}

int CPageList::ApplyModified() const {
    // All modified pages are checked before the first is applied, so a refusal leaves none half
    // done.
    if (int refused = FirstRefusal(true); refused >= 0) return refused;
    for (int i = 0; i < Count(); ++i) {
        CPropertyPage* page = Active(i);
        // A page whose OnApply returns false keeps its modified flag, and the loop goes on.
        if (page && page->IsModified() && page->OnApply()) page->SetModified(false);
    }
    return -1;
}

// Unlike the OK and Apply steps, this also reaches pages not created yet.
void CPageList::Deliver(const CDVMessage& message) const {
    for (int i = 0; i < Count(); ++i)
        if (TakesPart(i)) At(i)->OnEngineMessage(message);
}
