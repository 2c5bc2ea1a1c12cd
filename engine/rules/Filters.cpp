/*
 * Keeps a list of wildcard patterns in memory and in one data file, and tests URLs against it. The
 * constructor fills the list from the file or from the defaults; Add, Modify and Remove then
 * change it under m_lock and queue a save. Each of them declares its CDeferredCalls before the
 * lock, so the lock is released first and the file is written after that.
 */
#include "engine/rules/Filters.h"

#include <algorithm>

#include "shared/records/CopiesUnder.h"
#include "shared/records/SafeSave.h"
#include "shared/records/WildcardMatch.h"

// A pattern has to cover the whole URL: "*.zip" matches only a URL that ends in .zip, while
// "*.dll*" also matches one with a query behind the extension.
const std::vector<std::string> CFilters::kPrefetchDefaults = {
    "*.zip",  "*.hqx",        "*.z",         "*.exe",        "*.mov",  "*.ra",     "*.ram",    "*.rm",
    "*.au",   "*.wav",        "*.pdf",       "*.dll*",       "*.pl*",  "*logoff*", "*logout*", "*javascript*",
    "*add=*", "*qty=",        "*quantity=*", "*artikelnr=*", "*edc=*", "*.cgi*",   "*wcgi*",   "*.mp3*",
    "*.rar*", "*.avi*",       "*.asf*",      "*.asx*",       "*.wma*", "*.m3u*",   "*.rpm*",   "*.rar*",
    "*cart*", "*modedelete*", "*additem*",   "*.asp*",
};

const std::vector<std::string> CFilters::kAlwaysCheckDefaults = {
    "*.asp*", "*.cfm*", "*.cfml*", "*.dbm*", "*.dbml*", "*.dhtml*", "*.dhtm*",
    "*.exe*", "*.dll*", "*.cgi*",  "*wcgi*", "*.php*",  "*.pl*",
};

CFilters::CFilters(uint32_t messageCode, std::string fileName, std::span<const std::string> defaults,
                   std::function<bool()> ignoreCase)
    : m_messageCode(messageCode), m_file(std::move(fileName)), m_ignoreCase(std::move(ignoreCase)) {
    // Serialize takes m_lock again on the same thread while the file loads, so the lock has to be
    // re-entrant.
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    bool loaded = safesave::Load(*this, m_file.GetPath(), &cause);
    m_status = cause;
    if (loaded) return;
    // A failed load can leave the filters read before the fault; they must not mix with the
    // defaults. A file that loads with no filters keeps the list empty.
    m_filters.clear();
    for (const std::string& pattern : defaults)
        m_filters.push_back(std::make_unique<CFilter>(pattern));
}

void CFilters::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, TRUE);
    int32_t schema = kSchema;
    if (ar.IsStoring()) {
        ar << schema;
        ar.WriteEmbeddedArray(m_filters);
        return;
    }
    // A failed attempt's filters go before the backup is read.
    m_filters.clear();
    ar >> schema;
    ar.ReadEmbeddedArray(m_filters);
}

// The changing methods return true before the write has run, so a failed write shows only in
// m_status.
void CFilters::SaveAfter(CDeferredCalls& after) {
    m_file.SaveAfter(
        after, [this](CArchive& ar) { Serialize(ar); }, [this](bool, int32_t cause) { m_status = cause; });
}

bool CFilters::Add(std::unique_ptr<CFilter> filter, bool, CFilter* copy) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    m_filters.push_back(std::move(filter));
    // The copy is taken from the list because `filter` is null after the move.
    if (copy) copy->CopyFrom(*m_filters.back());
    SaveAfter(after);
    return true;
}

// The caller holds m_lock, and the iterator is good only until the list changes.
CFilters::Filters::iterator CFilters::Find(uint32_t id) {
    return std::find_if(m_filters.begin(), m_filters.end(), [&](const auto& f) { return f->GetId() == id; });
}

// Only the pattern is taken over, so the stored filter keeps its identity; an unknown identity
// changes and saves nothing.
bool CFilters::Modify(const CFilter& incoming, CFilter* copy, bool) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = Find(incoming.GetId());
    if (it == m_filters.end()) return false;
    (*it)->m_pattern = incoming.m_pattern;
    if (copy) copy->CopyFrom(**it);
    SaveAfter(after);
    return true;
}

bool CFilters::Remove(const CFilter& incoming, uint32_t* id, bool) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = Find(incoming.GetId());
    if (it == m_filters.end()) return false;
    // The identity is read first because the erase destroys the filter.
    if (id) *id = (*it)->GetId();
    m_filters.erase(it);
    SaveAfter(after);
    return true;
}

void CFilters::SendAll(const RecordSink& send) const {
    for (const auto& filter : CopiesUnder(m_lock, m_filters))
        send(m_messageCode, *filter);
}

bool CFilters::AnyMatches(std::string_view url) const {
    // The callback is asked before the lock is taken, so it never runs under m_lock; without a
    // callback, letter case is ignored.
    bool ignoreCase = m_ignoreCase ? m_ignoreCase() : true;
    CSingleLock lock(&m_lock, TRUE);
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [&](const auto& f) { return WildcardMatch(f->m_pattern, url, ignoreCase); });
}

std::vector<std::string> CFilters::GetPatterns() const {
    CSingleLock lock(&m_lock, TRUE);
    std::vector<std::string> patterns;
    for (const auto& filter : m_filters)
        patterns.push_back(filter->m_pattern);
    return patterns;
}
