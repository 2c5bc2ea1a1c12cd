// A user account: its login, its groups, its accounting counters, which events its audit file
// records, and the machines and times for which a connection is taken to be this user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/DVObject.h"
#include "shared/records/UserAccountingItem.h"
#include "shared/records/UserAssume.h"

class CUser : public CDVObject {
    DECLARE_SERIAL(CUser)
  public:
    static constexpr uint32_t kSchema = 5;
    // Scrambles the user ID and password in the image (the file's and the protocol's alike).
    static constexpr const char* kScrambleKey = "Copperfield Gates";

    enum AccountingItem {
        kBytesToClient,
        kBytesFromClient,
        kBytesToServer,
        kBytesFromServer,
        kSecondsOnline,
        kUncounted,  // carried, never counted
        kAccountingItems
    };
    enum AuditSwitch {
        kAuditSessionCreation,
        kAuditServerConnect,  // from schema 5 on
        kAuditRequestDetails,
        kAuditUnused,  // carried, no event uses it
        kAuditSessionTraffic,
        kAuditSessionTermination,
        kAuditBannedAccess,  // from schema 4 on
        kAuditUserLogin,
        kAuditAuthorizationFailures,
        kAuditConfigurationChanges,
        kAuditUserLogout,
        kAuditSwitches
    };

    CUser();
    CUser(const CUser& source) : CUser() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    // Whether a connection from `address` (whose DHCP lease carries `leaseName`, empty when none)
    // is taken to be this user at `now`.
    bool IsAssumedFor(std::string_view address, std::string_view leaseName, CTime now) const;

    size_t GetAssumeCount() const { return m_assumes.size(); }
    CUserAssume& GetAssume(size_t index) { return *m_assumes.at(index); }
    const CUserAssume& GetAssume(size_t index) const { return *m_assumes.at(index); }
    // Appends a copy of the entry and gives the copy.
    CUserAssume& AddAssume(const CUserAssume& entry);
    void RemoveAssume(size_t index);
    // 0 when the entry (this user's own, by address) was removed; the entry count when it is not
    // one of them.
    size_t RemoveAssume(const CUserAssume* entry);

    // The group list, every entry equal to a name at once; true when the list changed.
    bool RenameGroup(const std::string& oldName, const std::string& newName);
    // The user names the group exactly when `members` lists the user ID.
    bool UpdateGroupMembership(const std::vector<std::string>& members, const std::string& group);
    void RemoveGroup(const std::string& name);

    std::string m_userId;  // the key: compared exactly everywhere
    std::string m_password;
    std::string m_fullName;
    std::string m_description;
    int32_t m_enabled = 1;
    int32_t m_mayChangePassword = 1;
    int32_t m_mustChangePassword = 0;
    std::vector<std::string> m_groups;
    CUserAccountingItem m_accounting[kAccountingItems];
    int32_t m_audit = 0;
    int32_t m_auditSwitches[kAuditSwitches];
    std::vector<std::unique_ptr<CUserAssume>> m_assumes;
};
