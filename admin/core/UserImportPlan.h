// What an import of users sends, worked out before anything is sent: the messages in order, the
// counts that message 389 reports and the message box to show when it is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/DVObject.h"

class CChannel;
class CImportUsersMapping;

struct UserImportMessage {
    int32_t code = 0;
    std::string text;                   // sent whole as text when there is no record
    std::unique_ptr<CDVObject> record;  // else sent as this record with the code
};

struct UserImportPlan {
    std::vector<UserImportMessage> messages;
    int64_t added = 0;
    int64_t modified = 0;
    int64_t skipped = 0;
    int64_t groupsCreated = 0;
    // The box shown after sending: 389, 388 or 387 (0 for a reading error's text).
    int messageId = 0;
    std::string messageText;
};

using ImportRecords = std::vector<std::shared_ptr<CDVObject>>;

// Without a mapped column nothing is sent and 387 is shown. Otherwise the messages are the user
// batch (125 ... 126) around each line's groups (106 for a new one, 124 for a member the group
// lacks) and user (103 for an existing one, found without case, 102 for a new one), and 389 is
// shown. `users` and `groups` are the connection's records as listed.
UserImportPlan PlanUserImport(std::string_view fileBytes, const CImportUsersMapping& mapping,
                              const ImportRecords& users, const ImportRecords& groups);
// The same from a file; one that cannot be read sends the batch codes alone and shows why (388).
UserImportPlan PlanUserImportFile(const std::string& path, const CImportUsersMapping& mapping,
                                  const ImportRecords& users, const ImportRecords& groups);
// Sends the plan's messages in order; false when one did not go out.
bool SendUserImportPlan(const UserImportPlan& plan, CChannel& channel);
