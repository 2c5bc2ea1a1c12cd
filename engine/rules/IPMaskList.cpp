#include "engine/rules/IPMaskList.h"

#include <algorithm>

#include "engine/rules/MachineIdentity.h"
#include "platform/File.h"
#include "shared/DottedAddress.h"
#include "shared/SafeSave.h"

namespace {

struct Range {
    const char* first;
    const char* second;
};

constexpr Range kPrivateRanges[] = {
    {"10.0.0.0", "10.255.255.255"},
    {"172.16.0.0", "172.31.255.255"},
    {"192.168.0.0", "192.168.255.255"},
};

}  // namespace

CIPMaskList::CIPMaskList(std::string fileName) : m_fileName(std::move(fileName)) {
    Load();
}

void CIPMaskList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, TRUE);
    if (ar.IsStoring()) {
        ar << kSchema;
        ar.WriteEmbeddedArray(m_entries);
        return;
    }
    uint32_t schema;
    ar >> schema;
    ar.ReadEmbeddedArray(m_entries);
}

void CIPMaskList::Load() {
    if (m_fileName.empty()) return;
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    bool loaded = safesave::Load(*this, m_fileName, &cause);
    m_status = cause;
    if (loaded) return;
    // No file, or a bad one without a good backup: an empty list would admit every address.
    m_entries.clear();
    for (const Range& range : kPrivateRanges)
        m_entries.push_back(std::make_unique<CIPMask>(range.first, range.second));
    // A file that is there but could not be opened stays for the administrator to look at.
    if (!CFile::Exists(m_fileName)) SaveLocked();
}

void CIPMaskList::SaveLocked() {
    if (m_fileName.empty()) return;
    int32_t cause = 0;
    if (!safesave::Save(*this, m_fileName, &cause)) m_status = cause;
}

void CIPMaskList::Add(std::unique_ptr<CIPMask> entry) {
    CSingleLock lock(&m_lock, TRUE);
    m_entries.push_back(std::move(entry));
    SaveLocked();
}

bool CIPMaskList::Modify(const CIPMask& incoming, CIPMask& changed) {
    CSingleLock lock(&m_lock, TRUE);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const auto& entry) { return entry->GetId() == incoming.GetId(); });
    if (it == m_entries.end()) return false;
    (*it)->CopyFrom(incoming);
    changed.CopyFrom(**it);
    SaveLocked();
    return true;
}

bool CIPMaskList::Remove(const CIPMask& incoming, uint32_t& id) {
    CSingleLock lock(&m_lock, TRUE);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const auto& entry) { return entry->GetId() == incoming.GetId(); });
    if (it == m_entries.end()) return false;
    id = (*it)->GetId();
    m_entries.erase(it);
    SaveLocked();
    return true;
}

void CIPMaskList::SendAll(const std::function<void(const CIPMask& entry)>& send) const {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& entry : m_entries)
        send(*entry);
}

bool CIPMaskList::MatchesLocked(uint32_t address) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [address](const auto& entry) { return entry->Admits(address); });
}

bool CIPMaskList::Matches(uint32_t address) const {
    CSingleLock lock(&m_lock, TRUE);
    return MatchesLocked(address);
}

bool CIPMaskList::IsAllowed(const std::string& address, bool* isLocal) const {
    bool local = CMachineIdentity::ThisMachine().IsLocalAddress(address);
    if (isLocal) *isLocal = local;
    CSingleLock lock(&m_lock, TRUE);
    if (m_entries.empty() || local) return true;
    uint32_t value;
    return ParseDottedAddress(address, value) && MatchesLocked(value);
}

int32_t CIPMaskList::GetStatus() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_status;
}
