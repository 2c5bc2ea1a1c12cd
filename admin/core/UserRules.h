// The checks and texts of the user sheet, the assume dialog and the users and groups lists that
// need no window: each check gives 0 or the number of the message that refuses the input.
#pragma once

#include <QLocale>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CUser;
class CUserAssume;
class CUserGroup;

namespace users {

// A list's records, as an item holds them.
using Records = std::vector<std::shared_ptr<CDVObject>>;

// The user whose ID is this one, compared without case; null when none.
const CUser* FindUser(const Records& users, const std::string& userId);

// The sheet's caption: the current one up to its first " - ", then " - Name (id)", " - Name" or
// " - id" by which of them is filled in.
QString SheetCaption(const QString& current, const QString& displayName, const QString& userId);

// User Info: 307 without a user ID, 308 when the passwords differ.
int CheckUserInfo(const std::string& userId, const std::string& password, const std::string& confirm);
// 309 when another user has the ID: any case for a new user, exactly for an edited one (whose own
// record, by identity, does not count).
int CheckUserId(const Records& users, const CUser& user, bool isNew);
// 310 when another group has the name, exactly.
int CheckGroupName(const Records& groups, const CUserGroup& group, bool isNew);

// Assume dialog: 317 without an address; 237 when a range's ends are not both dotted addresses;
// 318 without a day.
int CheckAssume(const CUserAssume& entry);
// The Assume list's columns: the address or "first-last"; "Anytime" or "start - end", then the
// days Monday first, in the locale's words.
QString AssumeAddressText(const CUserAssume& entry);
QString AssumeTimeText(const CUserAssume& entry, const QLocale& locale = QLocale());
// The Assume list's order by a column: dotted addresses by their bytes before names without case;
// all-day entries first, then by start and end, the address deciding between equal times.
int CompareAssume(const CUserAssume& a, const CUserAssume& b, int column);
// The locale's time format without its seconds, for the rows and the time pickers alike.
QString TimeFormatWithoutSeconds(const QLocale& locale = QLocale());

}  // namespace users
