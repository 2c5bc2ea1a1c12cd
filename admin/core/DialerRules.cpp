/*
 * Holds the dial-up settings with their limits, converts the entry between record and screen form,
 * and decides what is shown and what is sent.
 */
#include "admin/core/DialerRules.h"

namespace dialer {

const std::vector<FormSetting>& Settings() {
    static const std::vector<FormSetting> settings = {
        {kAutoDial, true, 0, 1},
        {"DialTries", true, 1, 1000},
        {"IdleDisconnect", true, 0, 32000},
        {"DialSchedulerOnly", true, 0, 1},
    };
    return settings;
}

// The entry in use wins at whatever index it is listed. Without one, or with a nameless one, index
// 0 is shown, so at most one rule selects an entry.
Listed OnListed(int index, const std::string& name, const CDodEntry* inUse) {
    bool noneInUse = !inUse || inUse->m_entryName.empty();
    if (!noneInUse && name == inUse->m_entryName) return Listed::kShownInUse;
    if (index == 0 && noneInUse) return Listed::kShown;
    return Listed::kAdded;
}

Entry FromRecord(const CDodEntry& record) {
    return {record.m_entryName, record.m_userName, record.m_password, record.m_domain,
            record.m_callbackNumber};
}

CDodEntry ToRecord(const Entry& entry) {
    return CDodEntry(entry.name, entry.user, entry.password, entry.domain, entry.callback);
}

// One changed field is enough to send, but an entry without a name is held back.
bool EntryToSend(const Entry& shown, const Entry& now) {
    return !now.name.empty() && shown != now;
}

}  // namespace dialer
