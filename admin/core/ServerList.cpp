/*
 * Keeps the saved servers in the settings, ordered from oldest to newest, with the last entry as
 * the choice for the next login. Each Load builds an independent copy and each change writes the
 * whole list back, so a copy held for long can overwrite what another one saved.
 */
#include "admin/core/ServerList.h"

#include <strings.h>

#include <algorithm>

#include "admin/core/TrevalloSettings.h"
#include "platform/Format.h"

namespace {

// Remembered passwords are kept with this key (its first 16 characters are used).
constexpr const char* kPasswordKey = "Kite-Run!ZXPremier";
constexpr const char* kCount = "Number of Servers";

bool SameNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Only these two spellings count as local, in any letter case; the machine's own host name does
// not.
bool IsLocal(const std::string& name) {
    return SameNoCase(name, "localhost") || SameNoCase(name, "127.0.0.1");
}

CServerEntry LocalEntry() {
    return CServerEntry{"localhost", CServerList::kDefaultPort, "", ""};
}

}  // namespace

CServerList CServerList::Load(bool localHost) {
    CServerList list;
    CRegistrySection servers = trevallo::Section("Servers");
    // A missing count is told apart from a stored 0: the first gives a single localhost entry, the
    // second an empty list.
    int32_t count = servers.GetInt(kCount, -1);
    if (count < 0) {
        list.m_entries.push_back(LocalEntry());
    } else {
        for (int32_t i = 0; i < count; ++i) {
            CServerEntry entry;
            entry.name = servers.GetText(Format("Server %04d", i), "");
            // A slot without a name is skipped, and the next Save closes the gap by numbering the
            // entries afresh.
            if (entry.name.empty()) continue;
            entry.port = servers.GetInt(Format("ServerPort %04d", i), kDefaultPort);
            entry.userId = servers.GetText(Format("ServerUserID %04d", i), "");
            entry.password = servers.GetPassword(Format("ServerPassword %04d", i), kPasswordKey);
            list.m_entries.push_back(std::move(entry));
        }
    }
    if (localHost) {
        auto local = std::find_if(list.m_entries.rbegin(), list.m_entries.rend(),
                                  [](const CServerEntry& e) { return IsLocal(e.name); });
        if (local == list.m_entries.rend()) {
            // An entry added here lives in memory only, whereas moving an existing one to the end
            // is saved at once.
            list.m_entries.push_back(LocalEntry());
        } else {
            CServerEntry entry = *local;
            // A reverse iterator's base lies one element further on, so it is advanced first. With
            // A, localhost, B this erases index 1, and the list becomes A, B, localhost.
            list.m_entries.erase(std::next(local).base());
            list.m_entries.push_back(std::move(entry));
            list.Save();
        }
    }
    return list;
}

void CServerList::Save() const {
    CRegistrySection servers = trevallo::Section("Servers");
    // Load stops at this count, so slots left from a longer list are ignored.
    servers.SetInt(kCount, static_cast<int32_t>(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const CServerEntry& e = m_entries[i];
        int n = static_cast<int>(i);
        servers.SetText(Format("Server %04d", n), e.name);
        servers.SetInt(Format("ServerPort %04d", n), e.port);
        servers.SetText(Format("ServerUserID %04d", n), e.userId);
        servers.SetPassword(Format("ServerPassword %04d", n), kPasswordKey, e.password);
    }
}

int32_t CServerList::LastPort() const {
    return m_entries.empty() ? kDefaultPort : m_entries.back().port;
}

std::string CServerList::LastName() const {
    return m_entries.empty() ? std::string() : m_entries.back().name;
}

std::string CServerList::LastUserId() const {
    return m_entries.empty() ? std::string() : m_entries.back().userId;
}

std::string CServerList::LastPassword() const {
    return m_entries.empty() ? std::string() : m_entries.back().password;
}

bool CServerList::Choose(const CServerEntry& chosen, bool rememberPassword) {
    // The name alone decides, with letter case: the same name with another port or user ID
    // replaces the old entry.
    auto same = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const CServerEntry& e) { return e.name == chosen.name; });
    bool added = same == m_entries.end();
    if (!added) m_entries.erase(same);
    CServerEntry entry = chosen;
    if (!rememberPassword) entry.password.clear();
    m_entries.push_back(std::move(entry));
    // The oldest entries stand at the front and are the ones dropped beyond the limit.
    if (m_entries.size() > kMaxEntries)
        m_entries.erase(m_entries.begin(), m_entries.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
    Save();
    return added;
}

void CServerList::ForgetAdded(const std::string& name) {
    // Only the newest entry can be taken back; if another server was chosen since, the list stays
    // as it is.
    if (m_entries.empty() || m_entries.back().name != name) return;
    m_entries.pop_back();
    Save();
}

bool CServerList::MoveToEnd(const std::string& name) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const CServerEntry& e) { return SameNoCase(e.name, name); });
    if (it == m_entries.end()) return false;
    CServerEntry entry = std::move(*it);
    m_entries.erase(it);
    m_entries.push_back(std::move(entry));
    Save();
    return true;
}
