/*
 * Holds the checks, texts and orderings behind the user and group sheets. The check functions
 * return 0 or the number of a message, and test in a fixed order so that the first broken rule is
 * the one reported. The functions that show and sort CUserAssume entries share one convention:
 * equal start and end times mean the whole day. Nothing here changes the records it is given or
 * keeps state between calls.
 */
#include "admin/core/UserRules.h"

#include <QTime>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/Format.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/UserGroup.h"

namespace users {

const CUser* FindUser(const Records& users, const std::string& userId) {
    for (const auto& record : users) {
        auto* user = dynamic_cast<const CUser*>(record.get());
        // The first match wins. The pointer belongs to the list and lasts as long as the record
        // stays there.
        if (user && EqualsNoCase(user->m_userId, userId)) return user;
    }
    return nullptr;
}

namespace {

constexpr int kUserIdEmpty = 307;
constexpr int kPasswordsDiffer = 308;
constexpr int kUserIdTaken = 309;
constexpr int kGroupNameTaken = 310;
constexpr int kNoAddress = 317;
constexpr int kBadAddress = 237;
constexpr int kNoDay = 318;

// Whether a record of the list other than `self` (when it is an edit) has the key.
template <class Record>
bool Taken(const Records& records, const CDVObject& self, bool isNew,
           const std::function<bool(const Record&)>& same) {
    return std::any_of(records.begin(), records.end(), [&](const auto& record) {
        auto* other = dynamic_cast<const Record*>(record.get());
        // The record being edited is recognised by id, not by address in memory, so a copy does
        // not clash with its listed original. A new record is compared with the whole list.
        if (!other || (!isNew && other->GetId() == self.GetId())) return false;
        return same(*other);
    });
}

// A range's end: four dotted numbers, nothing else.
bool IsRangeEnd(const std::string& text) {
    uint32_t address;
    // The dots are counted as well, so a text without exactly three is refused whatever the parser
    // accepts.
    return std::count(text.begin(), text.end(), '.') == 3 && ParseDottedAddress(text, address);
}

QTime TimeOfDay(CTime time) {
    struct tm local = time.Local();
    return QTime(local.tm_hour, local.tm_min, local.tm_sec);
}

int CompareAddresses(const std::string& a, const std::string& b) {
    uint32_t first, second;
    bool dottedA = ParseDottedAddress(a, first), dottedB = ParseDottedAddress(b, second);
    // Dotted addresses sort before names, and by number among themselves: one ending in 9 comes
    // before the same one ending in 10, which text order would reverse.
    if (dottedA != dottedB) return dottedA ? -1 : 1;
    if (dottedA) return first < second ? -1 : first > second ? 1 : 0;
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

// Seconds into the day; an all-day entry before every window.
std::pair<int, int> TimeKey(const CUserAssume& entry) {
    QTime start = TimeOfDay(entry.m_start), end = TimeOfDay(entry.m_end);
    if (start == end) return {-1, -1};
    // 08:00 to 17:00 gives 28800000 and 61200000; pairs compare by start, then by end.
    return {start.msecsSinceStartOfDay(), end.msecsSinceStartOfDay()};
}

}  // namespace

QString SheetCaption(const QString& current, const QString& displayName, const QString& userId) {
    // Cuts off a name added earlier, so the caption can be passed in again. Without a dash indexOf
    // gives -1, and left(-1) keeps the whole text.
    QString caption = current.left(current.indexOf(" - "));
    if (!displayName.isEmpty() && !userId.isEmpty())
        caption += " - " + displayName + " (" + userId + ")";
    else if (!displayName.isEmpty() || !userId.isEmpty())
        caption += " - " + displayName + userId;
    return caption;
}

int CheckUserInfo(const std::string& userId, const std::string& password, const std::string& confirm) {
    if (userId.empty()) return kUserIdEmpty;
    if (password != confirm) return kPasswordsDiffer;
    return 0;
}

int CheckUserId(const Records& users, const CUser& user, bool isNew) {
    QString id = QString::fromStdString(user.m_userId);
    bool taken = Taken<CUser>(users, user, isNew, [&](const CUser& other) {
        // An edit clashes on an exact match, a new user without case. With bob and Bob both
        // listed, bob can still be saved, while adding BOB gives 309.
        if (!isNew) return other.m_userId == user.m_userId;
        return QString::fromStdString(other.m_userId).compare(id, Qt::CaseInsensitive) == 0;
    });
    return taken ? kUserIdTaken : 0;
}

int CheckGroupName(const Records& groups, const CUserGroup& group, bool isNew) {
    bool taken = Taken<CUserGroup>(groups, group, isNew,
                                   [&](const CUserGroup& other) { return other.m_name == group.m_name; });
    return taken ? kGroupNameTaken : 0;
}

int CheckAssume(const CUserAssume& entry) {
    if (entry.m_machine.empty()) return kNoAddress;
    // Without a second address the first may be a computer name.
    if (!entry.m_lastAddress.empty() && !(IsRangeEnd(entry.m_machine) && IsRangeEnd(entry.m_lastAddress)))
        return kBadAddress;
    if (std::none_of(std::begin(entry.m_weekdays), std::end(entry.m_weekdays),
                     [](int32_t day) { return day; }))
        return kNoDay;
    return 0;
}

QString AssumeAddressText(const CUserAssume& entry) {
    QString text = QString::fromStdString(entry.m_machine);
    if (!entry.m_lastAddress.empty()) text += "-" + QString::fromStdString(entry.m_lastAddress);
    return text;
}

QString AssumeTimeText(const CUserAssume& entry, const QLocale& locale) {
    QTime start = TimeOfDay(entry.m_start), end = TimeOfDay(entry.m_end);
    QString text;
    // Seconds count in this comparison although the text leaves them out.
    if (start == end) {
        text = "Anytime";
    } else {
        QString format = TimeFormatWithoutSeconds(locale);
        text = locale.toString(start, format) + " - " + locale.toString(end, format);
    }
    bool first = true;
    for (int day = 1; day <= CUserAssume::kDays; ++day) {  // Monday first; Sunday is 7 here, 0 there
        if (!entry.m_weekdays[day % CUserAssume::kDays]) continue;
        // An all-day entry for Monday and Sunday reads, in English, Anytime Mon, Sun.
        text += (first ? " " : ", ") + locale.dayName(day, QLocale::ShortFormat);
        first = false;
    }
    return text;
}

int CompareAssume(const CUserAssume& a, const CUserAssume& b, int column) {
    if (column == 1) {
        // Equal windows fall through to the address.
        auto keyA = TimeKey(a), keyB = TimeKey(b);
        if (keyA != keyB) return keyA < keyB ? -1 : 1;
    }
    return CompareAddresses(a.m_machine, b.m_machine);
}

QString TimeFormatWithoutSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Longer patterns come first: cutting :s out of :ss would leave a stray s. So h:mm:ss AP
    // becomes h:mm AP.
    for (const char* seconds : {":ss", "/ss", ":s", "/s", " ss"}) {
        qsizetype at = format.indexOf(QLatin1String(seconds));
        if (at >= 0) format.remove(at, qsizetype(strlen(seconds)));
    }
    return format;
}

}  // namespace users
