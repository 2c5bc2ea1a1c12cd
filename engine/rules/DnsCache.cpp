/*
 * Keeps a table of hosts owned by m_entries, with two indexes of raw pointers into it, by
 * lower-case host and by address, which must change together with it. SetMark and SetHostFlag put
 * marks on entries; LookupHost and CheckAddress turn them into a refusal, using the counts of
 * approved marks to see early that none can matter. One lock guards table, indexes and counts; it
 * is released around name resolution, so entries are looked up again afterwards. The constructor
 * loads the file before it starts the worker, which calls Upkeep, and the destructor stops the
 * worker before it saves.
 */
#include "engine/rules/DnsCache.h"

#include <netinet/in.h>

#include <algorithm>

#include "engine/rules/DnsCacheWorkerThread.h"
#include "platform/Format.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/SafeSave.h"
#include "shared/socketcore/SocketHooks.h"

namespace {

// A name whose count falls to zero is erased, because ApprovedMarksCanApply tells by contains and
// empty whether a mark names anyone. One mark for "ann" gives 1, a second 2, and taking both back
// removes the key.
void Count(StringMap<int32_t>& counts, const std::vector<std::string>& names, int delta) {
    for (const std::string& name : names) {
        int32_t& count = counts[name];
        count += delta;
        if (count <= 0) counts.erase(name);
    }
}

}  // namespace

std::string CDnsCache::SystemResolve(const std::string& host) {
    in_addr address;
    return LookupIPv4(host.c_str(), &address) ? IPv4Text(address) : std::string();
}

CDnsCache::CDnsCache(Options options) : m_options(std::move(options)) {
    if (!m_options.fileName.empty()) Load();
    if (m_options.startWorker) {
        auto worker =
            std::make_unique<CDnsCacheWorkerThread>(*this, m_options.periodicJobs, m_options.jobPeriod);
        if (worker->CreateThread()) m_worker = std::move(worker);
    }
}

CDnsCache::~CDnsCache() {
    if (m_worker) {
        // Stop only asks the loop to end, so the exit event is awaited before the thread object is
        // deleted and the cache it refers to goes away. m_lock must not be held here, since the
        // thread may need it to finish its round.
        std::shared_ptr<CEvent> exited = m_worker->GetExitEvent();
        m_worker->Stop();
        exited->Lock();
        m_worker.reset();
    }
    if (!m_options.fileName.empty()) Save();
    CSingleLock lock(&m_lock, TRUE);
    m_hosts.clear();
    m_addresses.clear();
    m_entries.clear();
}

CTime CDnsCache::Now() const {
    return m_options.clock ? m_options.clock() : CTime::GetCurrentTime();
}

std::string CDnsCache::Resolve(const std::string& host) const {
    uint32_t dotted;
    if (ParseDottedAddress(host, dotted)) return host;  // used as it stands
    return m_options.resolve ? m_options.resolve(host) : SystemResolve(host);
}

bool CDnsCache::IsFresh(const CDnsCacheEntry& entry) const {
    return (Now() - entry.m_lastUsed).GetTotalSeconds() < kFreshSeconds;
}

CDnsCacheEntry* CDnsCache::Find(std::string_view host) const {
    auto it = m_hosts.find(host);
    return it == m_hosts.end() ? nullptr : it->second;
}

// The caller holds the lock, passes a lower-case host and has checked that it is unknown; a second
// entry would take over its place in m_hosts. The indexes can keep the bare pointer because moving
// the unique_ptr, or growing m_entries, does not move the entry itself.
CDnsCacheEntry* CDnsCache::Create(const std::string& host, const std::string& address) {
    auto entry = std::make_unique<CDnsCacheEntry>();
    uint32_t dotted;
    entry->m_host = host;
    entry->m_address = ParseDottedAddress(host, dotted) ? host : address;
    entry->m_created = entry->m_lastUsed = Now();
    CDnsCacheEntry* made = entry.get();
    m_hosts[made->m_host] = made;
    if (!made->m_address.empty()) m_addresses[made->m_address].push_back(made);
    m_entries.push_back(std::move(entry));
    return made;
}

// Finds the list through entry.m_address, so it must run while that still holds the indexed
// address. Emptied lists are dropped, and an address that is not indexed is ignored.
void CDnsCache::Unmap(CDnsCacheEntry& entry) {
    auto it = m_addresses.find(entry.m_address);
    if (it == m_addresses.end()) return;
    std::erase(it->second, &entry);
    if (it->second.empty()) m_addresses.erase(it);
}

// An empty address, as from a failed resolution, keeps the last known one, and a dotted host keeps
// itself as its address.
void CDnsCache::SetAddress(CDnsCacheEntry& entry, const std::string& address) {
    uint32_t dotted;
    if (address.empty() || address == entry.m_address || ParseDottedAddress(entry.m_host, dotted)) return;
    Unmap(entry);
    entry.m_address = address;
    m_addresses[address].push_back(&entry);
}

// Takes the entry out of both indexes and its approved marks out of the counts before erase_if
// destroys it. The reference is dangling once this returns.
void CDnsCache::RemoveEntry(CDnsCacheEntry& entry) {
    entry.m_removed = 1;
    auto host = m_hosts.find(entry.m_host);
    if (host != m_hosts.end() && host->second == &entry) m_hosts.erase(host);
    Unmap(entry);
    for (const auto& selection : entry.m_approved)
        CountApproved(*selection, -1);
    std::erase_if(m_entries, [&](const auto& e) { return e.get() == &entry; });
}

bool CDnsCache::LookupHost(const std::string& host, std::string* address, int32_t* refused,
                           std::string_view user) {
    std::string key = ToLower(host);
    CSingleLock lock(&m_lock, TRUE);
    bool cached = Find(key) != nullptr;
    if (!cached && !refused) {
        if (address) address->clear();
        return false;
    }
    lock.Unlock();
    std::string resolved = Resolve(key);  // never under the lock
    lock.Lock();
    CDnsCacheEntry* entry = cached ? Find(key) : nullptr;
    if (!entry) {
        // Unknown (or gone meanwhile): the address alone decides.
        if (address) *address = resolved;
        if (refused) *refused = !resolved.empty() && CheckAddress(resolved, user);
        return cached;
    }
    SetAddress(*entry, resolved);
    Touch(*entry);
    if (address) *address = entry->m_address;
    if (refused) {
        // The host's own marks come first, a ban before an approval; without either, all entries
        // at its address decide.
        if (entry->IsBannedFor(user))
            *refused = 1;
        else if (entry->IsApprovedFor(user))
            *refused = 0;
        else
            *refused = CheckAddress(entry->m_address, user);
    }
    return true;
}

// LookupHost calls this with the lock held, so the lock has to be recursive. An address without
// entries is refused as soon as approved marks can apply to the user: with one host approved for
// "ann", she is refused an address that no entry has.
bool CDnsCache::CheckAddress(const std::string& address, std::string_view user) {
    CSingleLock lock(&m_lock, TRUE);
    std::vector<CDnsCacheEntry*> entries;
    if (auto it = m_addresses.find(address); it != m_addresses.end()) entries = it->second;
    for (CDnsCacheEntry* entry : entries)
        Touch(*entry);
    auto any = [&](auto test) { return std::any_of(entries.begin(), entries.end(), test); };
    if (any([&](CDnsCacheEntry* e) { return e->IsBannedFor(user); })) return true;
    if (!ApprovedMarksCanApply(user)) return false;
    return !any([&](CDnsCacheEntry* e) { return e->IsApprovedFor(user); });
}

// An empty user counts as concerned by a mark for any named user or group. The cheap counts are
// tried first, and group membership is looked into only when they leave the question open.
bool CDnsCache::ApprovedMarksCanApply(std::string_view user) const {
    if (m_allUsersCount > 0) return true;
    if (user.empty()) return !m_userCounts.empty() || !m_groupCounts.empty();
    if (m_userCounts.contains(user)) return true;
    if (m_groupCounts.empty()) return false;
    // The user's groups against the groups that approved marks name.
    CUsersAndGroups groups(0);
    for (const auto& [name, count] : m_groupCounts)
        groups.m_groups.AddGroup(name);
    return groups.AppliesToUser(user, false);
}

// A selection must be subtracted with the same names it was added with, or stale counts stay
// behind. That is why RenameInSelections subtracts before the rename and adds after it.
void CDnsCache::CountApproved(const CUsersAndGroups& users, int delta) {
    if (users.m_everyone) {
        m_allUsersCount += delta;
        return;
    }
    Count(m_userCounts, users.m_users.GetNames(), delta);
    Count(m_groupCounts, users.m_groups.GetNames(), delta);
}

CDnsCacheEntry* CDnsCache::Prepare(const std::string& host, const std::string& address, bool create) {
    std::string key = ToLower(host);
    CDnsCacheEntry* entry = Find(key);
    if (!entry && !create) return nullptr;
    if (!entry)
        entry = Create(key, address);
    else
        SetAddress(*entry, address);
    Touch(*entry);
    return entry;
}

void CDnsCache::SetMark(Mark mark, const std::string& host, const std::string& address, bool on,
                        const CUsersAndGroups& users) {
    CSingleLock lock(&m_lock, TRUE);
    CDnsCacheEntry* entry = Prepare(host, address, on);
    if (!entry) return;
    CDnsCacheEntry::Selections& marks = mark == Mark::banned ? entry->m_banned : entry->m_approved;
    if (!on) {
        // The counts are lowered while the selections still exist, since their names say which
        // counts to lower.
        if (mark == Mark::approved)
            for (const auto& selection : marks)
                CountApproved(*selection, -1);
        marks.clear();
        return;
    }
    marks.push_back(std::make_unique<CUsersAndGroups>(users));
    if (mark == Mark::approved) CountApproved(users, +1);
    entry->m_users.CopyFrom(users);
}

void CDnsCache::SetBannedMark(const std::string& host, const std::string& address, bool on,
                              const CUsersAndGroups& users) {
    SetMark(Mark::banned, host, address, on, users);
}

void CDnsCache::SetApprovedMark(const std::string& host, const std::string& address, bool on,
                                const CUsersAndGroups& users) {
    SetMark(Mark::approved, host, address, on, users);
}

void CDnsCache::SetHostFlag(const std::string& host, const std::string& address, bool on) {
    CSingleLock lock(&m_lock, TRUE);
    if (CDnsCacheEntry* entry = Prepare(host, address, on)) entry->m_noCache = on;
}

// The host's own flag counts however old it is, as its entry is touched first. The flag of another
// host at the same address counts only within kFreshSeconds of its last use: 299 seconds ago
// counts, 300 does not.
bool CDnsCache::IsHostFlagged(const std::string& host) {
    std::string key = ToLower(host);
    CSingleLock lock(&m_lock, TRUE);
    std::string address;
    if (CDnsCacheEntry* entry = Find(key)) {
        Touch(*entry);
        if (entry->m_noCache) return true;
        address = entry->m_address;
    } else {
        lock.Unlock();
        address = Resolve(key);
        if (address.empty()) return false;
        lock.Lock();
        if (!Find(key)) Create(key, address);
    }
    auto it = m_addresses.find(address);
    if (it == m_addresses.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](CDnsCacheEntry* e) { return e->m_noCache && IsFresh(*e); });
}

bool CDnsCache::AddHost(const std::string& host, const std::string& address) {
    std::string key = ToLower(host);
    CSingleLock lock(&m_lock, TRUE);
    if (CDnsCacheEntry* entry = Find(key)) {
        if (entry->m_address.empty()) SetAddress(*entry, address);
        return false;
    }
    Create(key, address);
    return true;
}

template <class Rename>
void CDnsCache::RenameInSelections(Rename rename) {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& entry : m_entries) {
        for (const auto& selection : entry->m_approved) {
            CountApproved(*selection, -1);
            rename(*selection);
            CountApproved(*selection, +1);
        }
        for (const auto& selection : entry->m_banned)
            rename(*selection);
        rename(entry->m_users);
    }
}

void CDnsCache::RenameUser(const std::string& oldName, const std::string& newName) {
    RenameInSelections([&](CUsersAndGroups& users) { users.RenameUser(oldName, newName); });
}

void CDnsCache::RenameGroup(const std::string& oldName, const std::string& newName) {
    RenameInSelections([&](CUsersAndGroups& users) { users.RenameGroup(oldName, newName); });
}

bool CDnsCache::Upkeep(size_t& cursor) {
    CSingleLock lock(&m_lock, TRUE);
    if (cursor >= m_entries.size()) cursor = 0;
    if (m_entries.empty()) return false;
    CDnsCacheEntry& entry = *m_entries[cursor];
    if (!entry.m_stored && !entry.HasMarks() &&
        (Now() - entry.m_lastUsed).GetTotalMinutes() > m_expiryMinutes) {
        // After a removal the next entry has moved to the cursor's index: taking b out of a, b, c
        // at index 1 leaves c there, so advancing would skip it.
        RemoveEntry(entry);
        return true;
    }
    ++cursor;
    return false;
}

// Must agree with the test in Upkeep, which drops seconds: with a period of 240 minutes an entry
// goes at 241, so one last used 10 minutes ago has -600 + 241 * 60 = 13860 seconds left.
DWORD CDnsCache::MillisecondsToNextExpiry() const {
    CSingleLock lock(&m_lock, TRUE);
    CTime now = Now();
    int64_t soonest = -1;
    for (const auto& entry : m_entries) {
        if (entry->m_stored || entry->HasMarks()) continue;
        // Whole minutes count: the entry goes once a further minute has begun.
        int64_t left = (entry->m_lastUsed - now).GetTotalSeconds() + (int64_t{m_expiryMinutes} + 1) * 60;
        soonest = soonest < 0 ? left : std::min(soonest, left);
    }
    if (soonest < 0) return INFINITE;
    // The cap is 4294967 seconds, so that the product in milliseconds still fits a DWORD and stays
    // below INFINITE, which means no expiry.
    return static_cast<DWORD>(std::clamp<int64_t>(soonest, 0, int64_t{INFINITE - 1} / 1000) * 1000);
}

size_t CDnsCache::GetCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_entries.size();
}

bool CDnsCache::GetEntry(const std::string& host, std::string* address, bool* banned, bool* approved,
                         bool* noCache) const {
    CSingleLock lock(&m_lock, TRUE);
    const CDnsCacheEntry* entry = Find(ToLower(host));
    if (!entry) return false;
    if (address) *address = entry->m_address;
    if (banned) *banned = !entry->m_banned.empty();
    if (approved) *approved = !entry->m_approved.empty();
    if (noCache) *noCache = entry->m_noCache != 0;
    return true;
}

void CDnsCache::Serialize(CArchive& ar) {
    int32_t schema = kSchema;  // not checked on reading
    if (ar.IsStoring()) {
        ar << schema << m_storedPeriodMinutes << m_expiryMinutes;
        ar.WriteObjectArray(m_entries);
        return;
    }
    // Everything is read into locals first, so a read that ends in an exception leaves the table
    // and the periods unchanged.
    std::vector<std::unique_ptr<CDnsCacheEntry>> loaded;
    int32_t storedPeriod, expiry;
    ar >> schema >> storedPeriod >> expiry;
    ar.ReadObjectArray(loaded, RUNTIME_CLASS(CDnsCacheEntry));
    m_storedPeriodMinutes = storedPeriod;
    if (expiry > 0) m_expiryMinutes = expiry;  // a zero period would expire every entry at once
    m_hosts.clear();
    m_addresses.clear();
    m_entries.clear();
    for (auto& entry : loaded) {
        entry->m_host = ToLower(entry->m_host);
        // Because m_hosts is filled as the loop goes, Find sees the hosts already taken, and the
        // first of two equal ones wins.
        if (entry->m_host.empty() || Find(entry->m_host)) continue;  // one entry per host
        m_hosts[entry->m_host] = entry.get();
        if (!entry->m_address.empty()) m_addresses[entry->m_address].push_back(entry.get());
        m_entries.push_back(std::move(entry));
    }
}

void CDnsCache::Load() {
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    safesave::Load(
        m_options.fileName, [this](CArchive& ar) { Serialize(ar); }, &cause);
    m_lastError = cause;
}

// The lock is held through the whole write, so the file shows one state of the table.
bool CDnsCache::Save() {
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    bool saved = safesave::Save(
        m_options.fileName, [this](CArchive& ar) { Serialize(ar); }, &cause);
    m_lastError = cause;
    return saved;
}
