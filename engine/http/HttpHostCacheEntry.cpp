/*
 * Keeps the entries of one host in an array that owns them, with two maps of plain pointers for
 * lookup by URL key. Add, Remove and Register keep three things in step: the array, the maps and
 * each entry's m_slot. Loading fills only the array, so Register must run before Find can see the
 * entries or they can name their files.
 */
#include "engine/http/HttpHostCacheEntry.h"

#include <algorithm>
#include <limits>

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CHttpHostCacheEntry, CObject, 1)

void CHttpHostCacheEntry::Serialize(CArchive& ar) {
    int32_t version = kVersion;
    // The image holds 32 bits, so a total of 5000000000 is written as 4294967295; Register
    // replaces it with a fresh sum.
    uint32_t diskTotal =
        static_cast<uint32_t>(std::clamp<int64_t>(m_diskTotal, 0, std::numeric_limits<uint32_t>::max()));
    Exchange(ar, version, m_host, m_serverAddress, m_memoryTotal, diskTotal);
    if (ar.IsStoring()) {
        // This count must equal the number of objects written below, so both test m_onDisk.
        ar.WriteCount(static_cast<uint32_t>(StoredCount()));
        for (const auto& entry : m_entries)
            if (entry->m_onDisk) ar.WriteObject(entry.get());
    } else {
        m_diskTotal = diskTotal;
        ar.ReadObjectArray(m_entries, RUNTIME_CLASS(CHttpCacheEntry));
    }
}

std::string CHttpHostCacheEntry::FolderName(std::string_view hostKey) {
    if (hostKey.empty() || hostKey == "." || hostKey == "..") return {};
    std::string name;
    for (char c : hostKey) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return {};
        if (c == ':')
            name += "%3a";
        else
            name += c;
    }
    return name;
}

size_t CHttpHostCacheEntry::StoredCount() const {
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                             [](const auto& entry) { return entry->m_onDisk != 0; }));
}

CHttpCacheEntry* CHttpHostCacheEntry::Find(const std::string& urlKey, bool ftp) const {
    const Map& map = MapFor(ftp);
    auto it = map.find(urlKey);
    return it == map.end() ? nullptr : it->second;
}

// The returned pointer stays valid when the array grows, since only the unique_ptrs move. A key
// already in the map is pointed at the new entry, while the older one stays in the array.
CHttpCacheEntry* CHttpHostCacheEntry::Add(std::unique_ptr<CHttpCacheEntry> entry) {
    CHttpCacheEntry* added = entry.get();
    added->m_owner = this;
    added->m_slot = m_entries.size();
    MapFor(added->m_ftp)[added->m_urlKey] = added;
    m_entries.push_back(std::move(entry));
    return added;
}

// Returns null, changing nothing, when the entry is not in this host's array. m_diskTotal is left
// as it is.
std::unique_ptr<CHttpCacheEntry> CHttpHostCacheEntry::Remove(CHttpCacheEntry* entry) {
    size_t slot = entry->m_slot;
    if (slot >= m_entries.size() || m_entries[slot].get() != entry) return nullptr;
    Map& map = MapFor(entry->m_ftp);
    auto it = map.find(entry->m_urlKey);
    // The key may by now belong to a newer entry, whose place in the map must stay.
    if (it != map.end() && it->second == entry) map.erase(it);
    // The last entry takes the free slot: no shifting of large arrays.
    std::unique_ptr<CHttpCacheEntry> removed = std::move(m_entries[slot]);
    // Removing A from A, B, C gives C, B, and C's m_slot becomes 0. When the last entry itself
    // goes, there is nothing to move.
    if (slot + 1 != m_entries.size()) {
        m_entries[slot] = std::move(m_entries.back());
        m_entries[slot]->m_slot = slot;
    }
    m_entries.pop_back();
    return removed;
}

void CHttpHostCacheEntry::Register() {
    // Add appends to m_entries, so the loaded array is set aside first; null and repeated entries
    // are destroyed with it.
    std::vector<std::unique_ptr<CHttpCacheEntry>> loaded = std::move(m_entries);
    m_entries.clear();
    m_http.clear();
    m_ftp.clear();
    m_diskTotal = 0;
    for (auto& entry : loaded) {
        if (!entry || Find(entry->m_urlKey, entry->m_ftp)) continue;
        m_diskTotal += entry->m_diskSize;
        Add(std::move(entry));
    }
}
