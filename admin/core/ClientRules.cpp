/*
 * Works out what the client list shows for a CClientConnection: cell texts, image numbers and sort
 * order. The Column values follow the order of the Columns table and select the cases in Text,
 * Image and Compare, so these must change together. A client's state rests on its user name, the
 * assumed mark and the prefetch and scheduler flags.
 */
#include "admin/core/ClientRules.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "admin/core/UpdateHints.h"
#include "shared/records/ClientConnection.h"

namespace {

// Unchecked cast: the list may hold CClientConnection records only.
const CClientConnection& AsClient(const CDVObject& record) {
    return static_cast<const CClientConnection&>(record);
}

int CompareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

// Compares instead of subtracting, as a difference of times need not fit an int.
int CompareTimes(const CTime& a, const CTime& b) {
    return a.GetTime() < b.GetTime() ? -1 : (b.GetTime() < a.GetTime() ? 1 : 0);
}

std::string LocaleTime(const CTime& time) {
    QDateTime at = QDateTime::fromSecsSinceEpoch(time.GetTime());
    return QLocale().toString(at, QLocale::ShortFormat).toStdString();
}

}  // namespace

const std::vector<ListColumn>& CClientRules::Columns() const {
    // The last number is the column kind used by the View menu's arrange commands (ColumnKinds.h).
    // DefaultKind's 1 therefore means Created.
    static const std::vector<ListColumn> columns = {
        {"IP Address", 90, 3}, {"User", 150, 14}, {"Created", 125, 1}, {"Last Accessed", 125, 2}};
    return columns;
}

ListHints CClientRules::Hints() const {
    // The order is added, removed, changed, unlike the added, changed, deleted of RecordCodes.
    return {HINT_CLIENT_ADDED, HINT_CLIENT_REMOVED, HINT_CLIENT_CHANGED};
}

std::string CClientRules::AddressText(const CClientConnection& c) {
    // The key stands in when no address is recorded, so sorting and display use the same text.
    return c.m_clientAddress.empty() ? c.m_key : c.m_clientAddress;
}

bool CClientRules::IsLoggedIn(const CClientConnection& c) {
    return !c.m_userName.empty() && !c.m_assumed;
}

bool CClientRules::IsKnown(const CClientConnection& c) {
    return !c.m_userName.empty() && c.m_assumed;
}

bool CClientRules::IsEngine(const CClientConnection& c) {
    return c.m_prefetchFlag != 0 || c.m_schedulerFlag != 0;
}

std::string CClientRules::UserText(const CClientConnection& c) {
    // The name "guest" with the text "Front desk" shows as "guest (Front desk)".
    if (!c.m_userName.empty())
        return c.m_userText.empty() ? c.m_userName : c.m_userName + " (" + c.m_userText + ")";
    if (IsLoggedIn(c) || IsKnown(c)) return AddressText(c);
    return "Unknown";
}

std::string CClientRules::Text(const CDVObject& record, int column) const {
    const CClientConnection& c = AsClient(record);
    switch (column) {
        case kAddress:
            return AddressText(c);
        case kUser:
            return UserText(c);
        case kCreated:
            return LocaleTime(c.m_firstSeen);
        case kLastAccessed:
            return LocaleTime(c.m_lastActivity);
        default:
            return {};
    }
}

int32_t CClientRules::Image(const CDVObject& record, int column) const {
    const CClientConnection& c = AsClient(record);
    if (column != kAddress && column != kUser) return -1;
    // The order decides: a user name outranks the engine flags. A nameless engine requester gets
    // image 2 beside its address and 3 beside its user; -1 above means no image.
    if (IsLoggedIn(c)) return 0;
    if (IsKnown(c)) return 1;
    if (column == kUser && IsEngine(c)) return 3;
    return 2;
}

int CClientRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CClientConnection& x = AsClient(a);
    const CClientConnection& y = AsClient(b);
    switch (column) {
        case kUser:
            // Sorts by the bare name, not the text shown, so nameless clients come first instead
            // of under "Unknown". Equal names fall back to the address.
            if (int r = CompareNoCase(x.m_userName, y.m_userName)) return r;
            return CompareNoCase(AddressText(x), AddressText(y));
        case kCreated:
            return CompareTimes(x.m_firstSeen, y.m_firstSeen);
        case kLastAccessed:
            return CompareTimes(x.m_lastActivity, y.m_lastActivity);
        default:
            return CompareNoCase(AddressText(x), AddressText(y));
    }
}
