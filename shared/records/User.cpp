/*
 * Archives a user account and maintains its group list and its machine entries. Loading follows
 * the image's schema number, and data that an older schema lacks keeps the value the object
 * already had, which for a new user is the constructor's default. IsAssumedFor asks the machine
 * entries in turn, while group changes go through the shared name-list helpers.
 */
#include "shared/records/User.h"

#include <algorithm>

#include "shared/records/NameList.h"
#include "shared/records/PasswordScrambler.h"

IMPLEMENT_SERIAL(CUser, CDVObject, 1)

namespace {

// Applied to a byte count this gives kilobytes: 2048 becomes 2.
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

// Relies on the four byte counters being adjacent in the enum; the other two items keep scale 1.
// The switches have no initializer of their own, so they are turned on here.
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
        // No count precedes the counters or the switches, so their number and order are part of
        // the image layout.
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
    // Schema 1 images hold both texts unscrambled.
    if (schema >= 2) {
        m_userId = UnscramblePassword(kScrambleKey, m_userId);
        m_password = UnscramblePassword(kScrambleKey, m_password);
    }
    ar >> m_fullName >> m_description >> m_enabled >> m_mayChangePassword >> m_mustChangePassword;
    ar.ReadStringArray(m_groups);
    for (CUserAccountingItem& item : m_accounting)
        item.Serialize(ar);
    ar >> m_audit;
    // A missing switch is skipped in its place, so the later ones stay aligned: schema 4 supplies
    // 10 of the 11, all but kAuditServerConnect.
    for (int i = 0; i < kAuditSwitches; ++i)
        if (schema >= FirstSchemaOf(i)) ar >> m_auditSwitches[i];
    if (schema >= 3) ar.ReadObjectArray(m_assumes, RUNTIME_CLASS(CUserAssume));
}

bool CUser::IsAssumedFor(std::string_view address, std::string_view leaseName, CTime now) const {
    if (!m_enabled) return false;
    // A single entry must match both the machine and the time; halves matched by different entries
    // do not combine.
    for (const auto& assume : m_assumes)
        if (assume->ClaimsMachine(address, leaseName) && assume->CoversTime(now)) return true;
    return false;
}

CUserAssume& CUser::AddAssume(const CUserAssume& entry) {
    // Entries live on the heap, so the returned reference survives growth of the list until that
    // entry is removed.
    return *m_assumes.emplace_back(std::make_unique<CUserAssume>(entry));
}

void CUser::RemoveAssume(size_t index) {
    // An index past the end is ignored.
    if (index < m_assumes.size()) m_assumes.erase(m_assumes.begin() + static_cast<ptrdiff_t>(index));
}

size_t CUser::RemoveAssume(const CUserAssume* entry) {
    // Compares addresses, not contents, so an equal copy of an entry does not match.
    auto it = std::find_if(m_assumes.begin(), m_assumes.end(),
                           [entry](const auto& own) { return own.get() == entry; });
    if (it == m_assumes.end()) return m_assumes.size();
    m_assumes.erase(it);
    return 0;
}

bool CUser::RenameGroup(const std::string& oldName, const std::string& newName) {
    return names::RenameAll(m_groups, oldName, newName);
}

// The member list decides; CUserGroup::UpdateMembership is the mirror of this on the group's side.
bool CUser::UpdateGroupMembership(const std::vector<std::string>& members, const std::string& group) {
    return names::SetPresent(m_groups, group, names::Contains(members, m_userId));
}

void CUser::RemoveGroup(const std::string& name) {
    names::RemoveAll(m_groups, name);
}
