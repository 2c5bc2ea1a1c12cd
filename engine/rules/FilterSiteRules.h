// The engine's content-filter rules of single sites (".FilterSites", a CFilterSites image): what the
// configuration program edits, and what every HTTP service lays over its own default rule.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/rules/ContentRule.h"
#include "engine/rules/RecordDatabase.h"
#include "platform/Sync.h"
#include "shared/records/FilterSites.h"
#include "shared/records/OrderedSave.h"

class CFilterSiteRules : public CObject {
  public:
    static constexpr uint32_t CFG_FILTER_SITE_ADDED = 54;
    static constexpr uint32_t CFG_FILTER_SITE_CHANGED = 55;

    // Loads the file (or its backup); an empty name keeps the rules in memory.
    explicit CFilterSiteRules(std::string fileName);

    void Serialize(CArchive& ar) override;
    bool Save();

    // Every configuration connection; called without the lock.
    void SetBroadcast(RecordSink broadcast);
    void SendAll(const RecordSink& send) const;
    // Each change saves; `save` (the user databases' batch flag) is not consulted.
    bool Add(std::unique_ptr<CFilterSite> rule, bool save = true, CFilterSite* copy = nullptr);
    bool Modify(const CFilterSite& incoming, CFilterSite* copy, bool save = true);
    bool Remove(const CFilterSite& incoming, uint32_t* id, bool save = true);
    // In every selection; each changed rule is broadcast, and the file saved once.
    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);

    // The rule for the host (the first whose site equals it, letter case aside) over `defaults`, for
    // the user.
    ContentRule Effective(std::string_view host, const CFilterSite& defaults, std::string_view user) const;

    // The users a site banned by a blocked page is banned for: the meta-description selection of
    // the host's rule (or the default's).
    void BanSelection(std::string_view host, const CFilterSite& defaults, CUsersAndGroups& selection) const;

    int32_t GetStatus() const { return m_status; }
    size_t GetCount() const;

  private:
    using Rules = std::vector<std::unique_ptr<CFilterSite>>;

    Rules::iterator Find(uint32_t id);
    // The first rule whose site equals the host, letter case aside; the caller holds the lock.
    const CFilterSite* Find(std::string_view host) const;
    // Under the lock, with `after` declared before it: the image now, written when `after` runs
    // (its outcome to `saved`, when given).
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr);
    template <class Rename>
    void RenameAndBroadcast(Rename rename);

    COrderedSave m_file;
    std::atomic<int32_t> m_status{0};
    mutable CCriticalSection m_lock;
    CFilterSites m_image;  // its default rule is carried, never consulted
    RecordSink m_broadcast;
};
