/*
 * Looks through the current user's registry for a server name. The kind picks the value to ask
 * for; the account keys are then searched in order, subkey by subkey, and the first usable value
 * wins. For mail, but not for news, one fixed key is asked last.
 */
#include "engine/services/MailServerDiscovery.h"

#include "platform/Registry.h"

namespace {

// Where mail programs keep their accounts, in the order they are asked.
constexpr const char* kAccountKeys[] = {
    "Software\\Quobrel Software\\Brackenfold\\Apps Saved Settings\\Outlook Express",
    "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts",
    "Software\\Microsoft\\Internet Account Manager\\Accounts",
};
constexpr const char* kMakerKey = "Software\\Quobrel Software\\Corvinet\\Options\\Brackenfold";
constexpr size_t kMaxName = 1024;

// A missing value and one of more than 1024 bytes both come back empty, so the search passes over
// them to the next account.
std::string TextValue(const std::string& key, const char* name) {
    std::optional<std::string> value = registry::GetString(Hive::CurrentUser, key, name);
    return value && value->size() <= kMaxName ? *value : std::string();
}

}  // namespace

std::string DiscoverMailServer(MailServerKind kind) {
    const char* name = kind == MailServerKind::Outgoing ? "SMTP Server"
                       : kind == MailServerKind::News   ? "NNTP Server"
                                                        : "POP3 Server";
    for (const char* key : kAccountKeys) {
        for (const std::string& account : registry::EnumSubkeys(Hive::CurrentUser, key)) {
            std::string server = TextValue(std::string(key) + "\\" + account, name);
            if (!server.empty()) return server;
        }
    }
    if (kind == MailServerKind::News) return std::string();
    return TextValue(kMakerKey, kind == MailServerKind::Outgoing ? "SMTP" : "POP3");
}
