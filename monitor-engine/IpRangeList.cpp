#include "monitor-engine/IpRangeList.h"

#include <algorithm>

#include "platform/File.h"
#include "shared/DottedAddress.h"
#include "shared/SafeSave.h"

namespace {

struct Range {
    const char* first;
    const char* last;
};

constexpr Range kDefaultRanges[] = {
    {"127.0.0.1", "127.0.0.1"},
    {"10.0.0.0", "10.255.255.255"},
    {"172.16.0.0", "172.31.255.255"},
    {"192.168.0.0", "192.168.255.255"},
};

}  // namespace

CIpRangeList::CIpRangeList(std::string filePath) : m_filePath(std::move(filePath)) {
    Load();
}

CIpRangeList::~CIpRangeList() {
    Save();
}

void CIpRangeList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, TRUE);
    int32_t schema = kSchema;
    if (ar.IsStoring()) {
        ar << schema;
        ar.WriteEmbeddedArray(m_ranges);
        return;
    }
    ar >> schema;  // any value
    ar.ReadEmbeddedArray(m_ranges);
}

void CIpRangeList::Load() {
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    bool loaded = safesave::Load(*this, m_filePath, &cause);
    m_lastError = cause;
    if (loaded) return;
    // No file, or a bad one without a good backup. What a failed read left is dropped: a partial or
    // empty list would admit clients nobody chose.
    m_ranges.clear();
    for (const Range& range : kDefaultRanges)
        m_ranges.push_back(std::make_unique<CIpRange>(range.first, range.last));
    // A file that is there but could not be opened stays for the administrator to look at.
    if (!CFile::Exists(m_filePath)) SaveLocked();
}

bool CIpRangeList::Save() {
    CSingleLock lock(&m_lock, TRUE);
    return SaveLocked();
}

bool CIpRangeList::SaveLocked() {
    int32_t cause = 0;
    bool saved = safesave::Save(*this, m_filePath, &cause);
    m_lastError = cause;
    return saved;
}

std::vector<std::unique_ptr<CIpRange>>::const_iterator CIpRangeList::FindLocked(uint32_t id) const {
    return std::find_if(m_ranges.begin(), m_ranges.end(),
                        [id](const auto& range) { return range->GetId() == id; });
}

bool CIpRangeList::Add(std::unique_ptr<CIpRange> range) {
    if (!range || !range->IsValid()) return false;
    CSingleLock lock(&m_lock, TRUE);
    m_ranges.push_back(std::move(range));
    SaveLocked();
    return true;
}

bool CIpRangeList::Modify(const CIpRange& received, CIpRange& changed) {
    if (!received.IsValid()) return false;
    CSingleLock lock(&m_lock, TRUE);
    auto it = FindLocked(received.GetId());
    if (it == m_ranges.end()) return false;
    (*it)->CopyFrom(received);
    changed.CopyFrom(**it);
    SaveLocked();
    return true;
}

bool CIpRangeList::Remove(const CIpRange& received, uint32_t& id) {
    CSingleLock lock(&m_lock, TRUE);
    auto it = FindLocked(received.GetId());
    if (it == m_ranges.end()) return false;
    id = (*it)->GetId();
    m_ranges.erase(it);
    SaveLocked();
    return true;
}

void CIpRangeList::SendAll(const std::function<void(const CIpRange& range)>& send) const {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& range : m_ranges)
        send(*range);
}

bool CIpRangeList::IsAllowed(const std::string& address) const {
    CSingleLock lock(&m_lock, TRUE);
    if (m_ranges.empty()) return true;
    uint32_t value;
    if (!ParseDottedAddress(address, value)) return false;
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [value](const auto& range) { return range->Admits(value); });
}

int32_t CIpRangeList::GetLastError() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_lastError;
}
