// The user database (".Users"): logins and password changes of the proxy services, the user a client
// machine is taken to be, which events a user's audit covers, the byte and time counters with the
// notices to configuration programs that watch a user, and the accounting totals file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/RecordDatabase.h"
#include "shared/records/User.h"

class CUsersAndGroups;

class CUsers : public CRecordDatabase<CUser, &CUser::m_userId, 99> {
    DECLARE_SERIAL(CUsers)
  public:
    // Configuration protocol codes of the notices this database sends.
    static constexpr uint32_t CFG_USER_ADDED = 99;
    static constexpr uint32_t CFG_USER_CHANGED = 100;
    static constexpr uint32_t CFG_USER_TO_CLIENT_CHANGED = 115;
    static constexpr uint32_t CFG_USER_FROM_CLIENT_CHANGED = 116;
    static constexpr uint32_t CFG_USER_TO_SERVER_CHANGED = 117;
    static constexpr uint32_t CFG_USER_FROM_SERVER_CHANGED = 118;
    static constexpr uint32_t CFG_USER_TIME_ONLINE_CHANGED = 119;
    static constexpr uint32_t CFG_USER_VALUE = 120;

    // The configuration server's side, called with copies after the database's lock is released;
    // empty while there is no server.
    struct Notifier {
        RecordSink broadcast;  // every configuration connection
        // The connections that watch `userId`; the whole user travels.
        std::function<void(const std::string& userId, uint32_t code, const CDVObject& user)> toWatchers;
    };
    // The name of the DHCP lease of an address (host order), empty when none.
    using LeaseLookup = std::string (*)(uint32_t address);

    CUsers();
    // Loads the file; a key change is passed to the engine's rename of users.
    explicit CUsers(std::string fileName);
    ~CUsers() override;

    void SetNotifier(Notifier notifier);
    void SetLeaseLookup(LeaseLookup lookup) { m_leaseLookup = lookup; }

    // An enabled user, or null. The caller holds GetLock() for as long as it uses the user.
    CUser* Find(std::string_view userId) const;
    // Without a password only the user is checked. On success the full name (and the must-change
    // flag when asked) are given back; on failure they are left alone.
    bool Authenticate(std::string_view userId, std::optional<std::string_view> password,
                      std::string& fullName, int32_t* mustChange = nullptr) const;
    // Also for a disabled user; `refused` when the user may not change it.
    bool ChangePassword(std::string_view userId, const std::string& newPassword, bool& refused);
    std::string GetPassword(std::string_view userId) const;
    bool GetUserGroups(std::string_view userId, std::vector<std::string>& groups) const;
    void GetUserNames(std::vector<std::string>& names) const;
    // The first user whose assume entries claim the client machine at `address` now.
    bool FindAssumedUser(std::string_view address, std::string& userId) const;
    bool GetAssumedUser(std::string_view address, CUser& user) const;
    bool IsAuditEnabled(std::string_view userId, uint32_t eventCode) const;

    // Bytes to client, from client, to server and from server, in the order of the counters.
    using ByteCounts = std::array<uint32_t, 4>;

    // Counters of an enabled user; others are ignored. The file is written by SaveIfDirty.
    // AddBytes adds all four under one lock; its watchers hear of each counter that moved.
    void AddBytes(std::string_view userId, const ByteCounts& counts);
    void AddBytesToClient(std::string_view userId, uint32_t count);
    void AddBytesFromClient(std::string_view userId, uint32_t count);
    void SubtractBytesFromClient(std::string_view userId, uint32_t count);
    void AddBytesToServer(std::string_view userId, uint32_t count);
    void AddBytesFromServer(std::string_view userId, uint32_t count);
    void AddSecondsOnline(std::string_view userId, uint32_t count);

    // The reply to a configuration program's watch of a user: a copy, sent after the lock.
    bool SendUser(std::string_view userId, const RecordSink& send) const;
    void ForceChangePassword(const CUsersAndGroups& selection);
    void ResetAccounting(const CUsersAndGroups& selection);
    // Appends the selected users' counters and charges, dated `now`, to the totals file at `path`.
    bool WriteTotals(const CUsersAndGroups& selection, const std::string& path, CTime now);

  private:
    struct Change {
        CUser::AccountingItem item;
        uint32_t count;
        bool subtract = false;
    };
    // Applies the changes that move a counter and then, outside the lock, tells the user's watchers.
    void Count(std::string_view userId, std::span<const Change> changes);
    // Tells every configuration connection; called with no lock held.
    void Broadcast(const std::vector<CUser>& users) const;
    std::string LeaseNameOf(std::string_view address) const;
    const CUser* FirstAssumed(std::string_view address, std::string_view leaseName, CTime now) const;

    // Shared so that a sink may run after the lock is released while SetNotifier replaces it.
    std::shared_ptr<const Notifier> m_notifier;
    std::atomic<LeaseLookup> m_leaseLookup{nullptr};
};
