// A user account: its login, its groups, its accounting counters, which events its audit file
// records, and the machines and times for which a connection is taken to be this user.
#pragma once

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
