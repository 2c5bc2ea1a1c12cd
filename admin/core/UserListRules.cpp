/*
 * Says how the users and groups lists show and order their records: headings, cell texts, images
 * and the hints that announce changes. The two rule classes keep no state and work from the record
 * passed in. Column numbers follow each class's Column enum, which must match the order of the
 * entries in Columns().
 */
#include "admin/core/UserListRules.h"

#include "admin/core/UpdateHints.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"

namespace {

using listrules::CompareNoCase;
using listrules::CompareThen;

// Unchecked cast: the caller must pass records of this list's own class.
const CUser& AsUser(const CDVObject& record) {
    return static_cast<const CUser&>(record);
}

const CUserGroup& AsGroup(const CDVObject& record) {
    return static_cast<const CUserGroup&>(record);
}

}  // namespace

std::string users::OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '\r') continue;
        // Each LF gives its own blank: a CR LF pair becomes one blank, two LFs in a row become
        // two.
        line += c == '\n' ? ' ' : c;
    }
    return line;
}

const std::vector<ListColumn>& CUserListRules::Columns() const {
    // Built once and returned by reference, so callers may hold on to it.
    static const std::vector<ListColumn> columns = {
        {"User ID", 150, 14}, {"Name", 200, 3}, {"Description", 360, 7}};
    return columns;
}

ListHints CUserListRules::Hints() const {
    return {HINT_USER_ADDED, HINT_USER_DELETED, HINT_USER_CHANGED};
}

std::string CUserListRules::Text(const CDVObject& record, int column) const {
    const CUser& user = AsUser(record);
    switch (column) {
        case kUserId:
            return user.m_userId;
        case kName:
            return user.m_fullName;
        case kDescription:
            return users::OneLine(user.m_description);
        default:
            return {};
    }
}

int32_t CUserListRules::Image(const CDVObject& record, int column) const {
    // -1 stands for no image; the other columns have none.
    if (column != kUserId) return -1;
    return AsUser(record).m_enabled ? kEnabledImage : kDisabledImage;
}

int CUserListRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CUser& x = AsUser(a);
    const CUser& y = AsUser(b);
    switch (column) {
        case kName:
            // The user ID breaks ties: two users named Ann with IDs a1 and b2 sort by ID, which
            // keeps the order steady.
            return CompareThen(x.m_fullName, y.m_fullName, x.m_userId, y.m_userId);
        case kDescription:
            // Descriptions compare as stored, line breaks included, not as OneLine shows them.
            return CompareThen(x.m_description, y.m_description, x.m_userId, y.m_userId);
        default:
            return CompareNoCase(x.m_userId, y.m_userId);
    }
}

const std::vector<ListColumn>& CGroupListRules::Columns() const {
    static const std::vector<ListColumn> columns = {{"Name", 200, 3}, {"Description", 360, 7}};
    return columns;
}

ListHints CGroupListRules::Hints() const {
    return {HINT_GROUP_ADDED, HINT_GROUP_DELETED, HINT_GROUP_CHANGED};
}

std::string CGroupListRules::Text(const CDVObject& record, int column) const {
    const CUserGroup& group = AsGroup(record);
    switch (column) {
        case kName:
            return group.m_name;
        case kDescription:
            return users::OneLine(group.m_description);
        default:
            return {};
    }
}

int CGroupListRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CUserGroup& x = AsGroup(a);
    const CUserGroup& y = AsGroup(b);
    if (column == kDescription) return CompareThen(x.m_description, y.m_description, x.m_name, y.m_name);
    return CompareNoCase(x.m_name, y.m_name);
}
