#include "shared/records/User.h"

#include "shared/records/PasswordScrambler.h"

IMPLEMENT_SERIAL(CUser, CDVObject, 1)

namespace {

constexpr double kKilobyteScale = 1.0 / 1024;

// The switch appeared in the given schema; older images lack it.
uint32_t FirstSchemaOf(int auditSwitch) {
    switch (auditSwitch) {
        case CUser::kAuditServerConnect:
            return 5;
        case CUser::kAuditBannedAccess:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

CUser::CUser() {
    for (int item = kBytesToClient; item <= kBytesFromServer; ++item)
        m_accounting[item].m_scale = kKilobyteScale;
    for (int32_t& on : m_auditSwitches)
        on = 1;
}

void CUser::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << ScramblePassword(kScrambleKey, m_userId)
           << ScramblePassword(kScrambleKey, m_password) << m_fullName << m_description << m_enabled
           << m_mayChangePassword << m_mustChangePassword;
        ar.WriteStringArray(m_groups);
        for (CUserAccountingItem& item : m_accounting)
            item.Serialize(ar);
        ar << m_audit;
        for (int32_t on : m_auditSwitches)
            ar << on;
        ar.WriteObjectArray(m_assumes);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_userId >> m_password;
    if (schema >= 2) {
        m_userId = UnscramblePassword(kScrambleKey, m_userId);
        m_password = UnscramblePassword(kScrambleKey, m_password);
    }
    ar >> m_fullName >> m_description >> m_enabled >> m_mayChangePassword >> m_mustChangePassword;
    ar.ReadStringArray(m_groups);
    for (CUserAccountingItem& item : m_accounting)
        item.Serialize(ar);
    ar >> m_audit;
    for (int i = 0; i < kAuditSwitches; ++i)
        if (schema >= FirstSchemaOf(i)) ar >> m_auditSwitches[i];
    if (schema >= 3) ar.ReadObjectArray(m_assumes, RUNTIME_CLASS(CUserAssume));
}

bool CUser::IsAssumedFor(std::string_view address, std::string_view leaseName, CTime now) const {
    if (!m_enabled) return false;
    for (const auto& assume : m_assumes)
        if (assume->ClaimsMachine(address, leaseName) && assume->CoversTime(now)) return true;
    return false;
}
