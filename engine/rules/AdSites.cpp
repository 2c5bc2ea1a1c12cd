/*
 * Keeps the ad entries under one lock and answers whether an address is an advertisement. Edits
 * change the members, discard the cached view and queue an image that is written after the lock is
 * released. Lookups go through View, a snapshot shared until the next change, so matching runs
 * without the lock. Within a view, ForHost finds what applies to a host, EntryDecides gives its
 * own entry's verdict, and the header's fragments settle the rest.
 */
#include "engine/rules/AdSites.h"

#include <algorithm>

#include "platform/Format.h"
#include "shared/records/AdSitesImage.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/SafeSave.h"

CAdSites::CAdSites(std::string fileName) : m_file(std::move(fileName)), m_date(CTime::GetCurrentTime()) {
    if (m_file.GetPath().empty()) return;
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    safesave::Load(*this, m_file.GetPath(), &cause);
    m_status = cause;
}

void CAdSites::Serialize(CArchive& ar) {
    CAdSitesImage image;
    image.date = m_date;
    if (ar.IsStoring()) {
        image.header.CopyFrom(m_header);
        image.sites = m_entries;
        image.Write(ar);
        return;
    }
    // A failed attempt's entries go before the backup is read.
    m_entries.clear();
    m_view.reset();
    // Header and date are assigned only after Read returns, so a read that throws leaves them as
    // they were.
    image.Read(ar);
    m_header.CopyFrom(image.header);
    m_date = image.date;
    m_entries = std::move(image.sites);
}

void CAdSites::SaveAfter(CDeferredCalls& after, bool* saved) {
    m_view.reset();
    // This is the answer for a database kept in memory; with a file the callback overwrites it, so
    // the flag must live until the deferred calls have run.
    if (saved) *saved = true;
    if (m_file.GetPath().empty()) return;
    m_file.SaveAfter(
        after, [this](CArchive& ar) { Serialize(ar); },
        [this, saved](bool ok, int32_t cause) {
            m_status = cause;
            if (saved) *saved = ok;
        });
}

template <class Change>
bool CAdSites::ChangeAndSave(Change change) {
    bool saved = false;
    {
        // Destruction runs backwards: the lock is released first, then the deferred write runs and
        // sets the result, which is why it is read outside this block.
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        change();
        SaveAfter(after, &saved);
    }
    return saved;
}

bool CAdSites::Save() {
    return ChangeAndSave([] {});
}

void CAdSites::SendAll(const RecordSink& send) const {
    for (const auto& entry : CopiesUnder(m_lock, m_entries))
        send(CFG_AD_SITE_ADDED, *entry);
}

CAdSites::Entries::iterator CAdSites::Find(uint32_t id) {
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->GetId() == id; });
}

// True means the entry was taken in; a failed write shows only in the status.
bool CAdSites::Add(std::unique_ptr<CAdSite> entry, bool, CAdSite* copy) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    m_entries.push_back(std::move(entry));
    if (copy) copy->CopyFrom(*m_entries.back());
    SaveAfter(after);
    return true;
}

bool CAdSites::Modify(const CAdSite& incoming, CAdSite* copy, bool) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = Find(incoming.GetId());
    if (it == m_entries.end()) return false;
    // A view may still hold the old entry, so a new object takes its place in the list.
    auto changed = std::make_shared<CAdSite>();
    changed->CopyFrom(incoming);
    *it = std::move(changed);
    if (copy) copy->CopyFrom(**it);
    SaveAfter(after);
    return true;
}

bool CAdSites::Remove(const CAdSite& incoming, uint32_t* id, bool) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = Find(incoming.GetId());
    if (it == m_entries.end()) return false;
    if (id) *id = (*it)->GetId();
    m_entries.erase(it);
    SaveAfter(after);
    return true;
}

bool CAdSites::SetDefault(const CAdSite& incoming, CAdSite* header) {
    return ChangeAndSave([&] {
        m_header.CopyFrom(incoming);
        if (header) header->CopyFrom(m_header);
    });
}

void CAdSites::GetDefault(CAdSite& header) const {
    CSingleLock lock(&m_lock, TRUE);
    header.CopyFrom(m_header);
}

CTime CAdSites::GetDate() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_date;
}

bool CAdSites::SetDate(CTime date) {
    return ChangeAndSave([&] { m_date = date; });
}

size_t CAdSites::GetCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_entries.size();
}

bool CAdSites::IsEmpty() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_entries.empty() && m_header.m_fragments.empty();
}

std::shared_ptr<const CAdSitesView> CAdSites::View() const {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_view) {
        auto view = std::make_shared<CAdSitesView>();
        view->m_header.CopyFrom(m_header);
        // Only pointers are copied here, while the header is copied by value, which lets
        // SetDefault edit it in place.
        view->m_entries.assign(m_entries.begin(), m_entries.end());
        m_view = std::move(view);
    }
    return m_view;
}

bool CAdSites::IsAd(std::string_view host, std::string_view address) const {
    return View()->IsAd(host, address);
}

// The first entry in stored order whose site ends the host wins, ignoring case: "ads.example.com"
// finds "example.com" unless an earlier entry fits too.
const CAdSite* CAdSitesView::FindSite(std::string_view host) const {
    for (const auto& entry : m_entries) {
        const std::string& site = entry->m_site;
        // A nameless entry would take every host from the entries after it.
        if (!site.empty() && site.size() <= host.size() &&
            EqualsNoCase(host.substr(host.size() - site.size()), site))
            return entry.get();
    }
    return nullptr;
}

// The result points into this view and must not outlive it.
CAdSitesView::Host CAdSitesView::ForHost(std::string_view host) const {
    return {FindSite(host), m_header.Matches(host)};
}

std::optional<bool> CAdSitesView::EntryDecides(const Host& host, std::string_view address) const {
    const CAdSite* site = host.site;
    if (!site) return std::nullopt;
    if (site->Matches(address)) return true;
    if (site->m_redirectsAreAds && address.find("http://", 1) != std::string_view::npos) return true;
    // An exclusive entry ends the matter, so the header's fragments are not asked.
    if (site->m_exclusive) return false;
    return std::nullopt;
}

bool CAdSitesView::IsAd(const Host& host, std::string_view address) const {
    if (std::optional<bool> decided = EntryDecides(host, address)) return *decided;
    return m_header.Matches(address) || host.listed;
}

bool CAdSitesView::IsAdOnEither(const Host& first, const Host& second, std::string_view address) const {
    std::optional<bool> byFirst = EntryDecides(first, address), bySecond = EntryDecides(second, address);
    if (byFirst.value_or(false) || bySecond.value_or(false)) return true;
    if ((!byFirst && first.listed) || (!bySecond && second.listed)) return true;
    // An exclusive verdict on one host does not silence the other: the header's fragments are
    // still tried while either host is undecided.
    return (!byFirst || !bySecond) && m_header.Matches(address);
}
