// The pages of one host in the order added, and what every host does with them at OK, Cancel and
// Apply. Only created pages take part (a page never shown is neither checked nor written), and a
// hidden page takes no part at all until it is shown again, as if it had been removed.
#pragma once

#include <QPointer>

#include <vector>

#include "ui/PropertyPage.h"

class CPageList {
  public:
    void Add(CPropertyPage* page) { m_pages.push_back({page, false}); }
    int Count() const { return static_cast<int>(m_pages.size()); }
    // Null outside the list or when the page is gone.
    CPropertyPage* At(int index) const;
    int IndexOf(const CPropertyPage* page) const;

    bool IsHidden(int index) const { return InRange(index) && m_pages[index].hidden; }
    void SetHidden(int index, bool hidden);
    // Not hidden and still there.
    bool TakesPart(int index) const { return At(index) && !m_pages[index].hidden; }

    // The first created page that refuses its check (among the modified ones when `modifiedOnly`);
    // -1 when every one agreed.
    int FirstRefusal(bool modifiedOnly = false) const;
    void OkAll() const;
    void CancelAll() const;
    bool AnyModified() const;
    // Checks the modified pages, then applies them and clears their flags. Returns the index of the
    // first refusal, when nothing is applied, else -1.
    int ApplyModified() const;
    // Hands the message to every page that takes part, in page order.
    void Deliver(const CDVMessage& message) const;

  private:
    struct Entry {
        QPointer<CPropertyPage> page;
        bool hidden;
    };
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    // Created and taking part.
    CPropertyPage* Active(int index) const;

    std::vector<Entry> m_pages;
};
