// The administrator's site lists (".Sites"): every entry filed by its kind. Entries that name a host
// mark it in the DNS cache, which answers for the host and its address; entries matched against the
// URL text, and the not-cached and not-prefetched hosts, are tested here. Child lists are asked
// after a list's own entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/RecordDatabase.h"
#include "platform/StringHash.h"
#include "platform/Sync.h"
#include "shared/records/OrderedSave.h"
#include "shared/records/Site.h"

class CDnsCache;

class CSites : public CDVObject {
    DECLARE_SERIAL(CSites)
  public:
    static constexpr int32_t kSchema = 2;
    // Configuration protocol codes of the notices this list sends.
    static constexpr uint32_t CFG_SITE_ADDED = 26;
    static constexpr uint32_t CFG_SITE_CHANGED = 27;

    // The configuration server's side, called with copies after the list's lock; empty while there
    // is none.
    struct Notifier {
        RecordSink broadcast;  // every configuration connection
    };

    // A sub-list, as loading makes them.
    CSites();
    // A top-level list: loads the file (or its backup) and marks hosts in `dns` (may be null).
    CSites(std::string fileName, CDnsCache* dns);
    ~CSites() override;

    void Serialize(CArchive& ar) override;

    void SetNotifier(Notifier notifier);
    void SendAll(const RecordSink& send) const;

    // The list named by the entry's owner (this list when none) takes it and saves; false when no
    // list has that identity. `copy` receives the stored entry. Site lists save after every change,
    // so `save` (the user databases' batch flag) is not consulted.
    bool Add(std::unique_ptr<CSite> entry, bool save = true, CSite* copy = nullptr);
    // The stored entry with the incoming identity takes over its values and is filed anew.
    bool Modify(const CSite& incoming, CSite* copy, bool save = true);
    bool Remove(const CSite& incoming, uint32_t* id, bool save = true);
    // Bans the host for the selection, unless an entry already names it; tells every configuration
    // program. True when it added one.
    bool AutoBanSite(const std::string& host, const std::string& client, const std::string& url,
                     const CUsersAndGroups& selection);
    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);

    bool IsCacheAllowed(std::string_view host) const;
    bool IsPrefetchAllowed(std::string_view host) const;
    bool IsApprovedHost(std::string_view host, std::string_view user) const;
    bool IsApprovedUrl(std::string_view url, std::string_view user) const;
    bool IsBannedUrl(std::string_view url, std::string_view user) const;

    void SetSiteChecking(bool on);
    // The cache the host marks go to; null before the cache goes away.
    void SetDnsCache(CDnsCache* dns);
    bool Save();
    int32_t GetStatus() const { return m_status; }
    size_t GetCount() const;

  private:
    enum class Kind {
        bannedByString,
        bannedHost,
        approvedByUrl,
        approvedHost,
        notCached,
        notPrefetched,
        none
    };
    static Kind KindOf(const CSite& entry);

    // The data file's image carries the entries and the child lists; the object's image does not.
    void SerializeImage(CArchive& ar, bool withEntries);
    // Runs `change` on the list named by `owner` under its lock, then saves through `after`; false
    // when there is no such list or the change did not happen.
    template <class Change>
    bool ChangeList(uint32_t owner, Change change, CDeferredCalls& after);
    bool AddAfter(std::unique_ptr<CSite> entry, CSite* copy, CDeferredCalls& after);
    // Under the lock, with `after` declared before it: the top list's image now, written when
    // `after` runs (its outcome to `saved`, when given).
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr);
    CSites* Root();
    // This list or a child below it with that identity (0: this list).
    CSites* FindList(uint32_t id);
    CSite* FindEntry(uint32_t id) const;
    // Files one more entry after the others.
    void File(CSite& entry);
    // After a change: the arrays follow the entries' order again, and the address's marks and map
    // keys go to the entries that now name it, first come first served.
    void Refile(const std::string& address);
    void ClearAll();
    // Runs `test` on this list, then on each child until one answers; false while checking is off.
    template <class Test>
    bool Ask(Test test) const;
    template <class Rename>
    void RenameInSelections(Rename rename, std::vector<std::unique_ptr<CSite>>& changed);
    // Renames in this list and its sub-lists, then tells the watchers, with no lock held.
    template <class Rename>
    void RenameAndBroadcast(Rename rename);
    void Broadcast(uint32_t code, const CSite& entry) const;

    COrderedSave m_file{std::string()};
    std::atomic<int32_t> m_status{0};
    int32_t m_siteChecking = 1;
    int32_t m_subList = 0;
    int32_t m_further = 0;  // carried, not used
    std::string m_text;     // carried, not used
    mutable CCriticalSection m_lock;
    StringMap<CSite*> m_notCached;
    StringMap<CSite*> m_notPrefetched;
    std::vector<std::unique_ptr<CSite>> m_entries;
    std::vector<CSite*> m_approvedByUrl;
    std::vector<CSite*> m_bannedByString;
    std::vector<std::unique_ptr<CSites>> m_children;
    CSites* m_parent = nullptr;
    CDnsCache* m_dns = nullptr;
    Notifier m_notifier;
};
