// One host of the DNS cache: its address, when it was made and last used, and the marks that the
// site lists put on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Time.h"
#include "shared/records/UsersAndGroups.h"

class CDnsCacheEntry : public CObject {
    DECLARE_SERIAL(CDnsCacheEntry)
  public:
    static constexpr int32_t kSchema = 2;
    using Selections = std::vector<std::unique_ptr<CUsersAndGroups>>;

    CDnsCacheEntry() = default;

    // Host, address, times, the stored flag and the last mark's selection; the marks stay behind.
    void Serialize(CArchive& ar) override;

    bool HasMarks() const { return !m_banned.empty() || !m_approved.empty() || m_noCache; }
    bool IsBannedFor(std::string_view user) const { return AnyApplies(m_banned, user); }
    bool IsApprovedFor(std::string_view user) const { return AnyApplies(m_approved, user); }

    std::string m_host;     // lower case: the key
    std::string m_address;  // dotted; the host itself for a dotted host
    CTime m_created;
    CTime m_lastUsed;
    int32_t m_stored = 0;  // never expires
    // One selection per site rule that marks the host, so rules for different users stay apart.
    Selections m_banned;
    Selections m_approved;
    int32_t m_noCache = 0;
    int32_t m_removed = 0;
    CUsersAndGroups m_users{1};  // the selection of the last mark set

  private:
    static bool AnyApplies(const Selections& selections, std::string_view user);
};
