/*
 * Keeps a list of server names, newest first, in numbered values of the current user's registry
 * section. Load takes the list's length from the default user's setup key, or 4 when it is absent.
 * Add, Remove and Resize each write the list back.
 */
#include "ui/core/RecentServers.h"

#include <strings.h>

#include <algorithm>

#include "platform/Format.h"
#include "shared/records/RegistrySection.h"

namespace {

constexpr const char* kSection = "Most Recent Servers";
constexpr size_t kMenuWidth = 30;

CRegistrySection Profile() {
    return CRegistrySection(Hive::CurrentUser, std::string(CRecentServers::kProgramKey) + "\\" + kSection);
}

}  // namespace

CRecentServers::CRecentServers(size_t size) : m_size(size) {}

CRecentServers CRecentServers::Load() {
    int32_t size = CRegistrySection(Hive::Users, std::string(".DEFAULT\\") + kProgramKey + "\\Setup")
                       .GetInt("MRU Size", 4);
    CRecentServers list(size > 0 ? static_cast<size_t>(size) : 0);
    CRegistrySection section = Profile();
    // Values are numbered from 1. Empty ones are skipped, which closes gaps in the list.
    for (size_t i = 1; i <= list.m_size; ++i) {
        std::string name = section.GetText(Format("Server %d", static_cast<int>(i)), "");
        if (!name.empty()) list.m_names.push_back(std::move(name));
    }
    return list;
}

void CRecentServers::Add(const std::string& name) {
    // Removing first, whatever the case, moves a known name to the front without pushing the last
    // one out.
    Remove(name);
    m_names.insert(m_names.begin(), name);
    if (m_names.size() > m_size) m_names.resize(m_size);
    Save();
}

void CRecentServers::Remove(const std::string& name) {
    std::erase_if(m_names, [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
    Save();
}

void CRecentServers::Resize(size_t size) {
    if (m_names.size() > size) m_names.resize(size);
    // Every slot of the old size and the new is written: those past the names are emptied.
    m_size = std::max(m_size, size);
    Save();
    m_size = size;
}

std::string CRecentServers::MenuText(const std::string& name) {
    if (name.size() <= kMenuWidth) return name;
    // A longer name keeps 27 characters, and the dots bring it to 30.
    return name.substr(0, kMenuWidth - 3) + "...";
}

void CRecentServers::Save() const {
    CRegistrySection section = Profile();
    for (size_t i = 0; i < m_size; ++i)
        section.SetText(Format("Server %d", static_cast<int>(i + 1)), i < m_names.size() ? m_names[i] : "");
}
