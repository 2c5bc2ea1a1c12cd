// The engine's table of host names (".DNS"): the address of every host the engine resolved or
// connected to, the marks the site lists put on hosts, and from them the address-based part of the
// banned and approved site rules and the test whether a host may be cached. Its worker thread
// expires unused entries and runs the engine's periodic saves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/DnsCacheEntry.h"
#include "platform/StringHash.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "platform/Types.h"

class CDnsCacheWorkerThread;

class CDnsCache {
  public:
    static constexpr int32_t kSchema = 1;
    // Marks count while their entry was used this recently.
    static constexpr int64_t kFreshSeconds = 300;

    struct Options {
        std::string fileName;          // empty: nothing is loaded or saved
        std::function<CTime()> clock;  // the current time; CTime::GetCurrentTime when empty
        // A host name to a dotted address, empty when it does not resolve (never asked for a dotted
        // host, which stands for itself). The system's resolver when empty.
        std::function<std::string(const std::string& host)> resolve;
        // The engine's periodic work, run on the worker thread every `jobPeriod` ms.
        std::function<void()> periodicJobs;
        DWORD jobPeriod = 300000;
        bool startWorker = true;
    };

    explicit CDnsCache(Options options);
    // The system's first IPv4 address of a host, dotted; empty when it does not resolve.
    static std::string SystemResolve(const std::string& host);
    // Stops the worker, saves the file and drops every entry.
    ~CDnsCache();
    CDnsCache(const CDnsCache&) = delete;
    CDnsCache& operator=(const CDnsCache&) = delete;

    // A cached host's address is resolved again and the entry touched; `refused` (when asked) says
    // whether the site marks refuse the host to the user. An unknown host is resolved only when
    // `refused` is asked. True when the host was cached.
    bool LookupHost(const std::string& host, std::string* address, int32_t* refused, std::string_view user);
    // Whether the entries with this address refuse it to the user: one banned for the user, or,
    // while approved marks can apply to the user, none approved for the user. Touches them.
    bool CheckAddress(const std::string& address, std::string_view user);

    // The site lists' marks. On adds the rule's selection (creating the entry when the host is
    // unknown); off clears the mark of every rule. A given address replaces the entry's.
    void SetBannedMark(const std::string& host, const std::string& address, bool on,
                       const CUsersAndGroups& users);
    void SetApprovedMark(const std::string& host, const std::string& address, bool on,
                         const CUsersAndGroups& users);
    void SetHostFlag(const std::string& host, const std::string& address, bool on);
    // Whether a rule forbids caching the host, by its own mark or a fresh mark on its address.
    bool IsHostFlagged(const std::string& host);
    // Fills a cached entry's missing address, or makes an entry; true when it made one.
    bool AddHost(const std::string& host, const std::string& address);

    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);

    // One step of expiry at `cursor`: an entry without the stored flag and marks, unused for longer
    // than the expiry period, goes (the cursor then stays), else the cursor moves on. True when one
    // went.
    bool Upkeep(size_t& cursor);
    // Until the first entry could expire; INFINITE when none can.
    DWORD MillisecondsToNextExpiry() const;

    bool Save();
    size_t GetCount() const;
    // A copy of the entry's address and marks, for tests and reports; false when unknown.
    bool GetEntry(const std::string& host, std::string* address, bool* banned, bool* approved,
                  bool* noCache) const;
    int32_t GetLastError() const { return m_lastError; }
    int32_t GetExpiryMinutes() const { return m_expiryMinutes; }

  private:
    enum class Mark { banned, approved };

    CTime Now() const;
    std::string Resolve(const std::string& host) const;
    bool IsFresh(const CDnsCacheEntry& entry) const;
    void Touch(CDnsCacheEntry& entry) const { entry.m_lastUsed = Now(); }
    CDnsCacheEntry* Find(std::string_view host) const;
    CDnsCacheEntry* Create(const std::string& host, const std::string& address);
    void SetAddress(CDnsCacheEntry& entry, const std::string& address);
    void Unmap(CDnsCacheEntry& entry);
    void RemoveEntry(CDnsCacheEntry& entry);
    // Fetches (or makes, when `create`) the entry and touches it; null when unknown and not made.
    CDnsCacheEntry* Prepare(const std::string& host, const std::string& address, bool create);
    void SetMark(Mark mark, const std::string& host, const std::string& address, bool on,
                 const CUsersAndGroups& users);
    // Approved marks by the users and groups they name, so a refusal can be ruled out quickly.
    void CountApproved(const CUsersAndGroups& users, int delta);
    bool ApprovedMarksCanApply(std::string_view user) const;
    template <class Rename>
    void RenameInSelections(Rename rename);
    void Load();
    void Serialize(CArchive& ar);

    Options m_options;
    mutable CCriticalSection m_lock;
    StringMap<CDnsCacheEntry*> m_hosts;
    StringMap<std::vector<CDnsCacheEntry*>> m_addresses;
    StringMap<int32_t> m_userCounts;
    StringMap<int32_t> m_groupCounts;
    int32_t m_allUsersCount = 0;
    std::vector<std::unique_ptr<CDnsCacheEntry>> m_entries;  // in order of creation
    int32_t m_storedPeriodMinutes = 60;                      // kept in the file, not consulted
    int32_t m_expiryMinutes = 240;
    std::atomic<int32_t> m_lastError{0};
    std::unique_ptr<CDnsCacheWorkerThread> m_worker;
};
