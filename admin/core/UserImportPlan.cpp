/*
 * Works out an import as a list of messages and sends it in a separate step. PlanUserImportFile
 * reads the bytes and hands them to PlanUserImport, which runs one PlanBuilder over the lines
 * between the two batch codes; SendUserImportPlan then plays the list into a channel. The listed
 * users and groups are not changed while planning, so the builder keeps its own record of the IDs
 * and group members it has dealt with. Within a line the group messages come before the user's.
 */
#include "admin/core/UserImportPlan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "admin/core/ImportUsersMapping.h"
#include "admin/core/TextHelpers.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserRules.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/core/Channel.h"

using namespace trevallo;

namespace {

bool Lists(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Code 124 carries both names in double quotes as text: the engine would read another member out of
// a name holding a quote or a NUL.
bool CanJoin(const std::string& userId, const std::vector<std::string>& groups) {
    // The length 2 is needed: without it the view would end at the NUL and look for quotes alone.
    auto quoted = [](const std::string& name) {
        return name.find_first_of(std::string_view("\"\0", 2)) != std::string::npos;
    };
    return groups.empty() || (!quoted(userId) && std::none_of(groups.begin(), groups.end(), quoted));
}

// Works through the file's lines, keeping what this run has sent so far.
class PlanBuilder {
  public:
    PlanBuilder(UserImportPlan& plan, const ImportRecords& users, const ImportRecords& groups)
        : m_plan(plan), m_users(users), m_groups(groups) {}

    void ImportLine(const std::vector<std::string>& fields, const std::vector<int>& mapping);

  private:
    const CUser* FindUser(const std::string& userId) const;
    const CUserGroup* FindListedGroup(const std::string& name) const;
    void JoinGroup(const std::string& name, const std::string& member);
    void Send(int32_t code, std::unique_ptr<CDVObject> record) {
        // The text stays empty: SendUserImportPlan goes by the record.
        m_plan.messages.push_back({code, {}, std::move(record)});
    }

    UserImportPlan& m_plan;
    const ImportRecords& m_users;
    const ImportRecords& m_groups;
    std::set<std::string> m_imported;  // user IDs in lower case
    // Members of each group as this run has left them, by exact name.
    std::map<std::string, std::vector<std::string>> m_members;
};

const CUser* PlanBuilder::FindUser(const std::string& userId) const {
    return users::FindUser(m_users, userId);
}

const CUserGroup* PlanBuilder::FindListedGroup(const std::string& name) const {
    for (const auto& record : m_groups) {
        auto* group = dynamic_cast<const CUserGroup*>(record.get());
        // Exact match, unlike the user lookup: Staff and staff are two groups.
        if (group && group->m_name == name) return group;
    }
    return nullptr;
}

// The first mention of a group decides the message: an unlisted one is sent as a new group already
// holding the member. If a1 and b2 both join a new Staff, a1 travels in CFG_ADD_GROUP and b2 in a
// CFG_ADD_GROUP_MEMBER text.
void PlanBuilder::JoinGroup(const std::string& name, const std::string& member) {
    auto known = m_members.find(name);
    if (known == m_members.end()) {
        if (const CUserGroup* listed = FindListedGroup(name)) {
            known = m_members.emplace(name, listed->m_members).first;
        } else {
            auto group = std::make_unique<CUserGroup>();
            group->m_name = name;
            group->m_members = {member};
            // Must come before Send, which takes the record away.
            m_members.emplace(name, group->m_members);
            Send(CFG_ADD_GROUP, std::move(group));
            ++m_plan.groupsCreated;
            return;
        }
    }
    // The engine appends a member unchecked: one it lists already is not sent again.
    if (Lists(known->second, member)) return;
    known->second.push_back(member);
    // CanJoin has already refused names that would break the quoting, so they go in unescaped.
    m_plan.messages.push_back({CFG_ADD_GROUP_MEMBER,
                               Format("%d \"%s\" \"%s\"", CFG_ADD_GROUP_MEMBER, name.c_str(), member.c_str()),
                               {}});
}

void PlanBuilder::ImportLine(const std::vector<std::string>& fields, const std::vector<int>& mapping) {
    // Fields past the mapping, and mapped columns a short line lacks, are ignored.
    size_t columns = std::min(fields.size(), mapping.size());
    auto idColumn = std::find(mapping.begin(), mapping.begin() + columns, kImportUserId);
    // A line with no user ID is passed over without counting as skipped.
    if (idColumn == mapping.begin() + columns) return;
    const std::string& userId = fields[idColumn - mapping.begin()];
    if (userId.empty()) return;
    std::vector<std::string> groups;
    for (size_t column = 0; column < columns; ++column)
        if (mapping[column] == kImportGroup && !fields[column].empty() && !Lists(groups, fields[column]))
            groups.push_back(fields[column]);
    // Tested before the first message so that a skipped line leaves nothing behind. Bob followed
    // by bob skips the second; a line refused by CanJoin is not remembered, so a later line may
    // still import that ID.
    if (m_imported.contains(ToLower(userId)) || !CanJoin(userId, groups)) {
        ++m_plan.skipped;
        return;
    }
    m_imported.insert(ToLower(userId));
    const CUser* existing = FindUser(userId);
    // An existing user starts as a copy, so fields the file does not map keep their values and the
    // listed record stays untouched.
    auto user = existing ? std::make_unique<CUser>(*existing) : std::make_unique<CUser>();
    if (!existing) user->m_userId = userId;
    for (size_t column = 0; column < columns; ++column)
        ApplyImportField(*user, mapping[column], fields[column]);
    // Both sides are kept in step: the group gains the member and the user gains the group.
    for (const std::string& group : groups) {
        JoinGroup(group, user->m_userId);
        if (!Lists(user->m_groups, group)) user->m_groups.push_back(group);
    }
    ++(existing ? m_plan.modified : m_plan.added);
    Send(existing ? CFG_MODIFY_USER : CFG_ADD_USER, std::move(user));
}

void SendCode(UserImportPlan& plan, int32_t code) {
    plan.messages.push_back({code, std::to_string(code), {}});
}

}  // namespace

UserImportPlan PlanUserImport(std::string_view fileBytes, const CImportUsersMapping& mapping,
                              const ImportRecords& users, const ImportRecords& groups) {
    UserImportPlan plan;
    if (!mapping.HasMapping()) {
        plan.messageId = 387;
        plan.messageText = kImportNeedsMapping;
        return plan;
    }
    SendCode(plan, CFG_BEGIN_USER_BATCH);
    std::vector<int> fields = mapping.Fields();
    PlanBuilder builder(plan, users, groups);
    std::vector<std::string> lines = ImportFileLines(fileBytes);
    for (size_t line = mapping.FirstLineIsHeader() ? 1 : 0; line < lines.size(); ++line)
        builder.ImportLine(SplitImportLine(lines[line]), fields);
    SendCode(plan, CFG_END_USER_BATCH);
    plan.messageId = 389;
    plan.messageText =
        Format(kImportComplete, FormatGroupedInt(plan.added).c_str(), FormatGroupedInt(plan.modified).c_str(),
               FormatGroupedInt(plan.skipped).c_str(), FormatGroupedInt(plan.groupsCreated).c_str());
    return plan;
}

UserImportPlan PlanUserImportFile(const std::string& path, const CImportUsersMapping& mapping,
                                  const ImportRecords& users, const ImportRecords& groups) {
    std::string bytes;
    // Without a mapping the file is not read: PlanUserImport gets empty bytes and returns 387
    // before looking at them.
    std::optional<ImportFileError> error = mapping.HasMapping() ? ReadImportFile(path, bytes) : std::nullopt;
    if (!error) return PlanUserImport(bytes, mapping, users, groups);
    UserImportPlan plan;
    SendCode(plan, CFG_BEGIN_USER_BATCH);
    SendCode(plan, CFG_END_USER_BATCH);
    plan.messageId = error->messageId;
    plan.messageText = std::move(error->text);
    return plan;
}

bool SendUserImportPlan(const UserImportPlan& plan, CChannel& channel) {
    bool sent = true;
    // A failed message does not stop the rest, so the closing batch code is still tried.
    for (const UserImportMessage& message : plan.messages)
        sent &= message.record ? channel.SendObject(*message.record, message.code)
                               : channel.SendText(message.text);
    return sent;
}
