// Which client addresses may use the engine: the engine-wide list kept in ".IPMasks", and the
// lists that proxy services embed in their own images (no file). An empty list admits everybody; a
// local address always passes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RuntimeClass.h"
#include "platform/Sync.h"
#include "shared/IPMask.h"

class CIPMaskList : public CObject {
  public:
    static constexpr uint32_t kSchema = 1;

    // A service's list: no file.
    CIPMaskList() = default;
    // Loads the file; a missing one, or a bad one without a good backup, gives the private ranges.
    explicit CIPMaskList(std::string fileName);
    CIPMaskList(const CIPMaskList&) = delete;
    CIPMaskList& operator=(const CIPMaskList&) = delete;

    void Serialize(CArchive& ar) override;

    // Each change saves the file at once.
    void Add(std::unique_ptr<CIPMask> entry);
    // Finds the entry by the incoming one's identity and assigns it; `changed` receives a copy.
    bool Modify(const CIPMask& incoming, CIPMask& changed);
    bool Remove(const CIPMask& incoming, uint32_t& id);
    // Every entry in order, under the list's lock.
    void SendAll(const std::function<void(const CIPMask& entry)>& send) const;

    // Whether an entry admits the address (host order).
    bool Matches(uint32_t address) const;
    // The admission test for an address text; `isLocal` receives the local-address answer.
    bool IsAllowed(const std::string& address, bool* isLocal = nullptr) const;

    // The last file error's cause, 0 when none.
    int32_t GetStatus() const;

  private:
    void Load();
    void SaveLocked();
    bool MatchesLocked(uint32_t address) const;

    std::string m_fileName;
    mutable CCriticalSection m_lock;
    int32_t m_status = 0;
    std::vector<std::unique_ptr<CIPMask>> m_entries;
};
