// Feeds arbitrary bytes to the import of users as a file: its lines, the splitting of each, the
// columns its first line maps, and the plan of what the import sends. The first byte's low bit
// clears the header box. Whatever the file holds, a line keeps at most 100 fields, each a piece of
// the line; a column maps only to a field named by its text; the plan sends each user once inside
// one batch, counts what it sends, and each 124 reads back, as the engine reads it, to the group
// and member it was meant for and never twice.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "admin/core/ImportUsersFields.h"
#include "admin/core/ImportUsersMapping.h"
#include "admin/core/UserImportPlan.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        Check(line.find('\n') == std::string::npos);
        std::vector<std::string> fields = trevallo::SplitImportLine(line);
        Check(fields.size() <= trevallo::kMaxImportFields);
        for (const std::string& field : fields)
            Check(line.find(field) != std::string::npos);
    }
}

// The group and member of a 124 text, read as the engine reads them: between the first four quotes.
std::pair<std::string, std::string> ReadMember(std::string_view text) {
    size_t quotes[4];
    size_t from = 0;
    for (size_t& quote : quotes) {
        quote = text.find('"', from);
        Check(quote != std::string_view::npos);
        from = quote + 1;
    }
    return {std::string(text.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1)),
            std::string(text.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1))};
}

void CheckPlan(const UserImportPlan& plan, const std::string& listedGroup) {
    Check(plan.messages.size() >= 2 && plan.messages.front().text == "125" &&
          plan.messages.back().text == "126");
    Check(plan.messageId == 389);
    std::set<std::string> users;
    std::set<std::pair<std::string, std::string>> members;
    int64_t added = 0, groups = 0;
    for (const UserImportMessage& message : plan.messages) {
        if (auto* user = dynamic_cast<const CUser*>(message.record.get())) {
            Check(message.code == CFG_ADD_USER && !user->m_userId.empty());
            Check(users.insert(ToLower(user->m_userId)).second);
            ++added;
        } else if (auto* group = dynamic_cast<const CUserGroup*>(message.record.get())) {
            Check(message.code == CFG_ADD_GROUP && group->m_members.size() == 1 &&
                  group->m_name != listedGroup);
            Check(members.insert({group->m_name, group->m_members.front()}).second);
            ++groups;
        } else if (message.code == CFG_ADD_GROUP_MEMBER) {
            auto [name, member] = ReadMember(message.text);
            Check(message.text ==
                  Format("%d \"%s\" \"%s\"", CFG_ADD_GROUP_MEMBER, name.c_str(), member.c_str()));
            Check(members.insert({name, member}).second);
        }
    }
    Check(added == plan.added && plan.modified == 0 && groups == plan.groupsCreated);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckLines(trevallo::ImportFileLines(bytes));

    CImportUsersMapping mapping;
    mapping.LoadColumns(bytes);
    mapping.SetFirstLineIsHeader((data[0] & 1) == 0);
    Check(mapping.Rows().size() <= trevallo::kMaxImportFields);
    for (const CImportUsersMapping::Row& row : mapping.Rows())
        Check(row.field == trevallo::ImportFieldOfHeader(row.column));
    // Without a named column the first one is the ID and the second the group.
    if (!mapping.HasMapping()) {
        if (mapping.Rows().empty()) return 0;
        mapping.Choose(0, trevallo::kImportUserId + 1);
        if (mapping.Rows().size() > 1) mapping.Choose(1, trevallo::kImportGroup + 1);
    }
    ImportRecords users, groups;
    auto staff = std::make_unique<CUserGroup>();
    staff->m_name = "Staff";
    groups.push_back(std::move(staff));
    CheckPlan(PlanUserImport(bytes, mapping, users, groups), "Staff");
    return 0;
}
