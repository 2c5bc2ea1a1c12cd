// A list of URL filters kept in one data file: the prefetch filters (".Filters"), whose URLs are
// never prefetched, and the always-check filters (".ACF"), whose URLs the cache always revalidates.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/RecordDatabase.h"
#include "platform/Sync.h"
#include "shared/records/Filter.h"
#include "shared/records/OrderedSave.h"

class CFilters : public CObject {
  public:
    static constexpr int32_t kSchema = 1;
    // The configuration codes the two lists send their filters with.
    static constexpr uint32_t CFG_PREFETCH_FILTER_ADDED = 30;
    static constexpr uint32_t CFG_ALWAYS_CHECK_FILTER_ADDED = 43;

    static const std::vector<std::string> kPrefetchDefaults;
    static const std::vector<std::string> kAlwaysCheckDefaults;

    // Loads the file; when nothing could be read, the defaults are taken (and written with the next
    // change). `ignoreCase` is asked at every test.
    CFilters(uint32_t messageCode, std::string fileName, std::span<const std::string> defaults,
             std::function<bool()> ignoreCase);

    void Serialize(CArchive& ar) override;

    // Each change saves the list. `copy` receives the stored filter as it is now; `save` (the user
    // databases' batch flag) is not consulted.
    bool Add(std::unique_ptr<CFilter> filter, bool save = true, CFilter* copy = nullptr);
    // Finds the stored filter by the incoming one's identity.
    bool Modify(const CFilter& incoming, CFilter* copy, bool save = true);
    bool Remove(const CFilter& incoming, uint32_t* id, bool save = true);
    void SendAll(const RecordSink& send) const;

    // True when no pattern matches the whole URL.
    bool IsPrefetchAllowed(std::string_view url) const { return !AnyMatches(url); }
    // True when some pattern matches the whole URL.
    bool IsAlwaysCheck(std::string_view url) const { return AnyMatches(url); }

    std::vector<std::string> GetPatterns() const;
    uint32_t GetMessageCode() const { return m_messageCode; }
    // The last file or archive error's cause, 0 after success.
    int32_t GetStatus() const { return m_status; }

  private:
    using Filters = std::vector<std::unique_ptr<CFilter>>;

    Filters::iterator Find(uint32_t id);
    bool AnyMatches(std::string_view url) const;
    // Under the lock, with `after` declared before it: the list now, written when `after` runs.
    void SaveAfter(CDeferredCalls& after);

    const uint32_t m_messageCode;
    COrderedSave m_file;
    const std::function<bool()> m_ignoreCase;
    std::atomic<int32_t> m_status{0};
    mutable CCriticalSection m_lock;
    Filters m_filters;
};
