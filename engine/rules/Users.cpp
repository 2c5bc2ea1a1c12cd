/*
 * Answers questions about users and keeps their passwords and traffic counters current. Readers
 * work under the lock and hand out copies; methods that change records copy them under the lock,
 * release it, and only then call the notifier. Password changes and resets are saved through a
 * CDeferredCalls, declared before the lock so that it runs after it. Counting goes through Count,
 * which only marks the database dirty, because it is meant to be cheap enough for each piece of
 * traffic.
 */
#include "engine/rules/Users.h"

#include <cinttypes>

#include "platform/File.h"
#include "platform/Format.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/UsersAndGroups.h"

IMPLEMENT_SERIAL(CUsers, CDVObject, 1)

namespace {

// Scales given to Charge, so that rates apply per megabyte and per minute: 3145728 bytes make 3
// megabytes, 90 seconds make 1.5 minutes.
constexpr double kMegabytesPerByte = 1.0 / (1 << 20);
constexpr double kMinutesPerSecond = 1.0 / 60;

// The audit switch that covers an event code, or none.
std::optional<CUser::AuditSwitch> AuditSwitchOf(uint32_t eventCode) {
    switch (eventCode) {
        case 2:
            return CUser::kAuditSessionCreation;
        case 3:
            return CUser::kAuditServerConnect;
        case 4:
            return CUser::kAuditRequestDetails;
        case 6:
            return CUser::kAuditSessionTraffic;
        case 7:
            return CUser::kAuditSessionTermination;
        case 8:
        case 9:
            return CUser::kAuditBannedAccess;
        case 20:
            return CUser::kAuditUserLogin;
        case 21:
            return CUser::kAuditUserLogout;
        case 22:
            return CUser::kAuditConfigurationChanges;
        case 23:
            return CUser::kAuditAuthorizationFailures;
        default:
            return std::nullopt;
    }
}

// Lets ResetAccounting pass over users whose counters are all zero, so they cause no save and no
// notice.
bool AnyCounted(const CUser& user) {
    for (const CUserAccountingItem& item : user.m_accounting)
        if (item.m_amount) return true;
    return false;
}

}  // namespace

CUsers::CUsers() = default;

CUsers::CUsers(std::string fileName) : CRecordDatabase(std::move(fileName)) {}

// Count marks the database dirty without saving, so counters not yet written are saved here.
CUsers::~CUsers() {
    SaveIfDirty();
}

// The notifier is never altered once shared. Callers copy the pointer under the lock and call
// through it afterwards, so a replaced notifier lives on until the last such call ends.
void CUsers::SetNotifier(Notifier notifier) {
    auto shared = std::make_shared<const Notifier>(std::move(notifier));
    CSingleLock lock(&m_lock, TRUE);
    m_notifier = std::move(shared);
}

// Treats a disabled user as unknown, whereas Lookup returns one too. The pointer leads into the
// stored records, so the caller must hold the lock for as long as it is used.
CUser* CUsers::Find(std::string_view userId) const {
    CUser* user = Lookup(userId);
    return user && user->m_enabled ? user : nullptr;
}

// Without a password only the user's existence and enabled state are tested; an empty password is
// still compared. The outputs are left untouched on failure.
bool CUsers::Authenticate(std::string_view userId, std::optional<std::string_view> password,
                          std::string& fullName, int32_t* mustChange) const {
    CSingleLock lock(&m_lock, TRUE);
    const CUser* user = Find(userId);
    if (!user) return false;
    if (password && *password != user->m_password) return false;
    fullName = user->m_fullName;
    if (mustChange) *mustChange = user->m_mustChangePassword;
    return true;
}

// A false result has two meanings: `refused` is true when the user may not change the password and
// false when there is no such user. Disabled users are found as well, since this uses Lookup.
bool CUsers::ChangePassword(std::string_view userId, const std::string& newPassword, bool& refused) {
    refused = false;
    std::vector<CUser> changed;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        CUser* user = Lookup(userId);
        if (!user) return false;
        if (!user->m_mayChangePassword) {
            refused = true;
            return false;
        }
        user->m_mustChangePassword = 0;
        user->m_password = newPassword;
        changed.emplace_back(*user);
        SaveAfter(after);
    }
    Broadcast(changed);
    return true;
}

// An empty result means either an unknown user or an empty password.
std::string CUsers::GetPassword(std::string_view userId) const {
    CSingleLock lock(&m_lock, TRUE);
    const CUser* user = Lookup(userId);
    return user ? user->m_password : std::string();
}

bool CUsers::GetUserGroups(std::string_view userId, std::vector<std::string>& groups) const {
    CSingleLock lock(&m_lock, TRUE);
    const CUser* user = Find(userId);
    if (!user) return false;
    groups = user->m_groups;
    return true;
}

// Appends to `names` without clearing it, and lists disabled users too.
void CUsers::GetUserNames(std::vector<std::string>& names) const {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& user : m_records)
        names.push_back(user->m_userId);
}

std::string CUsers::LeaseNameOf(std::string_view address) const {
    uint32_t numeric;
    // Copied once, so the lookup that is tested is also the one called.
    LeaseLookup lookup = m_leaseLookup;
    return lookup && ParseDottedAddress(address, numeric) ? lookup(numeric) : std::string();
}

// The first match in record order wins when several users fit. The caller holds the lock while it
// uses the pointer.
const CUser* CUsers::FirstAssumed(std::string_view address, std::string_view leaseName, CTime now) const {
    for (const auto& user : m_records)
        if (user->IsAssumedFor(address, leaseName, now)) return user.get();
    return nullptr;
}

bool CUsers::FindAssumedUser(std::string_view address, std::string& userId) const {
    userId.clear();
    // The lease comes from the proxy services, asked before this lock is taken.
    std::string leaseName = LeaseNameOf(address);
    CSingleLock lock(&m_lock, TRUE);
    const CUser* user = FirstAssumed(address, leaseName, CTime::GetCurrentTime());
    if (!user) return false;
    userId = user->m_userId;
    return true;
}

// Hands out the whole record as a copy; unlike FindAssumedUser, it leaves the output as it was
// when nobody matches.
bool CUsers::GetAssumedUser(std::string_view address, CUser& user) const {
    std::string leaseName = LeaseNameOf(address);
    CSingleLock lock(&m_lock, TRUE);
    const CUser* assumed = FirstAssumed(address, leaseName, CTime::GetCurrentTime());
    if (!assumed) return false;
    user.CopyFrom(*assumed);
    return true;
}

// Three things must hold: the user is enabled, m_audit is on, and the event's own switch is on. An
// event code without a switch is never audited.
bool CUsers::IsAuditEnabled(std::string_view userId, uint32_t eventCode) const {
    std::optional<CUser::AuditSwitch> auditSwitch = AuditSwitchOf(eventCode);
    if (!auditSwitch) return false;
    CSingleLock lock(&m_lock, TRUE);
    const CUser* user = Find(userId);
    return user && user->m_audit && user->m_auditSwitches[*auditSwitch];
}

// Applies all changes under one lock, so no reader sees half of them. An unknown or disabled user
// is not counted. The record is copied only when somebody watches, which keeps the usual case
// cheap.
void CUsers::Count(std::string_view userId, std::span<const Change> changes) {
    // Indexed by the accounting item, so the order must follow that enumeration.
    static constexpr uint32_t kCodes[] = {CFG_USER_TO_CLIENT_CHANGED, CFG_USER_FROM_CLIENT_CHANGED,
                                          CFG_USER_TO_SERVER_CHANGED, CFG_USER_FROM_SERVER_CHANGED,
                                          CFG_USER_TIME_ONLINE_CHANGED};
    std::shared_ptr<const Notifier> notifier;
    std::optional<CUser> changed;
    {
        CSingleLock lock(&m_lock, TRUE);
        CUser* user = Find(userId);
        if (!user) return;
        for (const Change& change : changes) {
            CUserAccountingItem& counter = user->m_accounting[change.item];
            if (change.subtract) {
                counter.Subtract(change.count);
            } else {
                counter.Add(change.count);
            }
        }
        m_dirty = true;
        notifier = m_notifier;
        if (notifier && notifier->toWatchers) changed.emplace(*user);
    }
    // A copy travels: the watchers' sends take the server's lock, and no sink runs under this one.
    if (!changed) return;
    // One notice goes out per change, each with the same copy: after two changes, both notices
    // already show both results.
    for (const Change& change : changes)
        notifier->toWatchers(changed->m_userId, kCodes[change.item], *changed);
}

// Position i in `counts` stands for the item i places after kBytesToClient. Counts of 100, 0, 0
// and 40 give two changes, for positions 0 and 3; all zeros take no lock at all.
void CUsers::AddBytes(std::string_view userId, const ByteCounts& counts) {
    Change changes[4];
    size_t n = 0;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i])
            changes[n++] = {static_cast<CUser::AccountingItem>(CUser::kBytesToClient + i), counts[i]};
    if (n) Count(userId, std::span(changes, n));
}

void CUsers::AddBytesToClient(std::string_view userId, uint32_t count) {
    Change change{CUser::kBytesToClient, count};
    Count(userId, std::span(&change, 1));
}

void CUsers::AddBytesFromClient(std::string_view userId, uint32_t count) {
    Change change{CUser::kBytesFromClient, count};
    Count(userId, std::span(&change, 1));
}

void CUsers::SubtractBytesFromClient(std::string_view userId, uint32_t count) {
    Change change{CUser::kBytesFromClient, count, true};
    Count(userId, std::span(&change, 1));
}

void CUsers::AddBytesToServer(std::string_view userId, uint32_t count) {
    Change change{CUser::kBytesToServer, count};
    Count(userId, std::span(&change, 1));
}

void CUsers::AddBytesFromServer(std::string_view userId, uint32_t count) {
    Change change{CUser::kBytesFromServer, count};
    Count(userId, std::span(&change, 1));
}

void CUsers::AddSecondsOnline(std::string_view userId, uint32_t count) {
    Change change{CUser::kSecondsOnline, count};
    Count(userId, std::span(&change, 1));
}

void CUsers::Broadcast(const std::vector<CUser>& users) const {
    std::shared_ptr<const Notifier> notifier;
    {
        CSingleLock lock(&m_lock, TRUE);
        notifier = m_notifier;
    }
    if (!notifier || !notifier->broadcast) return;
    for (const CUser& user : users)
        notifier->broadcast(CFG_USER_CHANGED, user);
}

// False for a disabled user as well as an unknown one; `send` runs after the lock is released.
bool CUsers::SendUser(std::string_view userId, const RecordSink& send) const {
    std::unique_ptr<CUser> copy;
    {
        CSingleLock lock(&m_lock, TRUE);
        if (const CUser* user = Find(userId)) copy = CopyOfRecord(*user);
    }
    if (copy) send(CFG_USER_VALUE, *copy);
    return copy != nullptr;
}

void CUsers::ForceChangePassword(const CUsersAndGroups& selection) {
    std::vector<CUser> changed;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        for (const auto& user : m_records) {
            // Users already flagged are skipped, so repeating the call causes no further saves or
            // notices.
            if (user->m_mustChangePassword || !selection.AppliesToUser(user->m_userId, false)) continue;
            user->m_mustChangePassword = 1;
            changed.emplace_back(*user);
        }
        if (!changed.empty()) SaveAfter(after);
    }
    Broadcast(changed);
}

void CUsers::ResetAccounting(const CUsersAndGroups& selection) {
    std::vector<CUser> changed;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        for (const auto& user : m_records) {
            if (!AnyCounted(*user) || !selection.AppliesToUser(user->m_userId, false)) continue;
            // Only the amounts return to zero; the rates stay for the next period.
            for (CUserAccountingItem& item : user->m_accounting)
                item.m_amount = 0;
            changed.emplace_back(*user);
        }
        if (!changed.empty()) SaveAfter(after);
    }
    Broadcast(changed);
}

// Appends a report to the file, keeping earlier ones. The file is opened first, so a bad path
// fails before the lock is taken. When the selection covers nobody, only the time heading is
// added.
bool CUsers::WriteTotals(const CUsersAndGroups& selection, const std::string& path, CTime now) {
    static constexpr struct {
        const char* label;
        CUser::AccountingItem item;
        double unitsPerAmount;
    } kLines[] = {
        {"To Client", CUser::kBytesToClient, kMegabytesPerByte},
        {"From Client", CUser::kBytesFromClient, kMegabytesPerByte},
        {"To Server", CUser::kBytesToServer, kMegabytesPerByte},
        {"From Server", CUser::kBytesFromServer, kMegabytesPerByte},
        {"Seconds Online", CUser::kSecondsOnline, kMinutesPerSecond},
    };
    CFile file;
    if (!file.Open(path, CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate)) return false;
    std::string text = Format("%s\n\n", now.FormatDateTime(true).c_str());
    // The text is made under the lock and written after it.
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& user : m_records) {
        if (!selection.AppliesToUser(user->m_userId, false)) continue;
        text += Format("User: %s\t%s\t%s\n", user->m_userId.c_str(), user->m_fullName.c_str(),
                       user->m_description.c_str());
        double total = 0;
        for (const auto& line : kLines) {
            const CUserAccountingItem& item = user->m_accounting[line.item];
            double charge = item.Charge(line.unitsPerAmount);
            text +=
                Format("%s:\t%" PRIu64 "\t%.04f\t%.02f\n", line.label, item.m_amount, item.m_rate, charge);
            // Sums the unrounded charges, so the total can differ from the printed lines: two
            // charges of 0.004 print as 0.00 each but total 0.01.
            total += charge;
        }
        text += Format("Total Charges:\t%.02f\n\n", total);
    }
    // Released before the disk is touched, so a slow write does not hold up counting or logins.
    lock.Unlock();
    try {
        file.Seek(0, CFile::end);
        file.Write(text.data(), text.size());
        file.Close();
        return true;
    } catch (const CException&) {
        // Abort closes the file without throwing, so the failure is reported by the result alone.
        file.Abort();
        return false;
    }
}
