// The ad database (".AdSites"): the entries of single hosts, the header entry whose fragments hold
// for every host, and the database's date. The page scanner asks it whether a link is an
// advertisement; the configuration program edits, imports and dates it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/RecordDatabase.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "shared/records/AdSite.h"
#include "shared/records/AdSitesImage.h"
#include "shared/records/OrderedSave.h"

// The database as it stood at one moment: the page scanner asks it about every link of an answer
// without taking the database's lock each time.
class CAdSitesView {
  public:
    // What the database says of one host, worked out once for the many addresses asked with it.
    struct Host {
        const CAdSite* site = nullptr;  // the host's own entry
        bool listed = false;            // the header's fragments name the host
    };

    // As CAdSites::IsAd.
    bool IsAd(std::string_view host, std::string_view address) const { return IsAd(ForHost(host), address); }
    Host ForHost(std::string_view host) const;
    bool IsAd(const Host& host, std::string_view address) const;
    // IsAd of either host, the header's fragments matched once.
    bool IsAdOnEither(const Host& first, const Host& second, std::string_view address) const;

  private:
    friend class CAdSites;
    // What the host's own entry decides, if it does.
    std::optional<bool> EntryDecides(const Host& host, std::string_view address) const;
    const CAdSite* FindSite(std::string_view host) const;

    CAdSite m_header;
    std::vector<std::shared_ptr<const CAdSite>> m_entries;
};

class CAdSites : public CObject {
  public:
    static constexpr int32_t kSchema = CAdSitesImage::kSchema;
    static constexpr uint32_t CFG_AD_SITE_ADDED = 59;

    // Loads the file (or its backup); the date is now until a file gives one. An empty name keeps
    // the database in memory.
    explicit CAdSites(std::string fileName);

    // Schema 2 carries the date; an image of schema 1 takes the modification time of the file it
    // was read from.
    void Serialize(CArchive& ar) override;
    bool Save();

    void SendAll(const RecordSink& send) const;
    // Each change saves; `save` (the user databases' batch flag) is not consulted. `copy` receives
    // the stored entry.
    bool Add(std::unique_ptr<CAdSite> entry, bool save = true, CAdSite* copy = nullptr);
    bool Modify(const CAdSite& incoming, CAdSite* copy, bool save = true);
    bool Remove(const CAdSite& incoming, uint32_t* id, bool save = true);

    // The header takes the incoming entry's values; `header` receives it as it is now. False when
    // the file did not take it (as SetDate).
    bool SetDefault(const CAdSite& incoming, CAdSite* header);
    void GetDefault(CAdSite& header) const;
    CTime GetDate() const;
    // Dates the database and saves it.
    bool SetDate(CTime date);

    // Whether the address is an advertisement on the host: the host's own entry decides first (its
    // fragments, its redirect switch, its exclusive switch), then the header's fragments, which are
    // also matched against the host text.
    bool IsAd(std::string_view host, std::string_view address) const;
    // The database as it stands now, unchanged by later edits.
    std::shared_ptr<const CAdSitesView> View() const;

    // No entry and no header fragment: nothing is an advertisement.
    bool IsEmpty() const;

    int32_t GetStatus() const { return m_status; }
    size_t GetCount() const;

  private:
    // Entries are shared with views: a change replaces an entry rather than editing it.
    using Entries = std::vector<std::shared_ptr<CAdSite>>;

    Entries::iterator Find(uint32_t id);
    // Under the lock, with `after` declared before it: the next view shows the change, and the
    // image taken now is written when `after` runs (its outcome to `saved`, when given).
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr);
    // Runs `change` under the lock and saves after it; false when the file did not take it.
    template <class Change>
    bool ChangeAndSave(Change change);

    COrderedSave m_file;
    std::atomic<int32_t> m_status{0};
    mutable CCriticalSection m_lock;
    CAdSite m_header;
    CTime m_date;
    Entries m_entries;
    mutable std::shared_ptr<const CAdSitesView> m_view;  // built when asked after a change
};
