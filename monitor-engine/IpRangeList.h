// The client addresses the monitor server admits: ranges kept in the monitor engine's range file,
// changed by monitor programs and the engine's own settings. An empty list admits everybody.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RuntimeClass.h"
#include "platform/Sync.h"
#include "shared/IpRange.h"

class CIpRangeList : public CObject {
  public:
    static constexpr int32_t kSchema = 1;

    // Loads the file; a missing one, or a bad one without a good backup, gives the loopback and
    // private ranges.
    explicit CIpRangeList(std::string filePath);
    // Saves once more.
    ~CIpRangeList() override;
    CIpRangeList(const CIpRangeList&) = delete;
    CIpRangeList& operator=(const CIpRangeList&) = delete;

    // The file's image: schema, count and each range without a class tag.
    void Serialize(CArchive& ar) override;
    void Load();
    // False when the file could not be written (GetLastError says why).
    bool Save();

    // Each change saves the file at once. A range without two dotted ends is refused: the file could
    // not be read back with it.
    bool Add(std::unique_ptr<CIpRange> range);
    // Finds the stored range by the received one's identity and gives it the received ends;
    // `changed` receives a copy of the stored range.
    bool Modify(const CIpRange& received, CIpRange& changed);
    bool Remove(const CIpRange& received, uint32_t& id);
    // Every range in order, under the list's lock.
    void SendAll(const std::function<void(const CIpRange& range)>& send) const;

    // The admission test for a peer's dotted address.
    bool IsAllowed(const std::string& address) const;

    // The cause of the last load or save failure, 0 when none.
    int32_t GetLastError() const;

  private:
    bool SaveLocked();
    std::vector<std::unique_ptr<CIpRange>>::const_iterator FindLocked(uint32_t id) const;

    std::string m_filePath;
    mutable CCriticalSection m_lock;
    int32_t m_lastError = 0;
    std::vector<std::unique_ptr<CIpRange>> m_ranges;
};
