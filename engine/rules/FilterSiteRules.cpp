/*
 * Holds the filter site rules as a list in m_image, guarded by m_lock, and keeps its file in step:
 * Add, Modify, Remove and the renames change the list and then ask SaveAfter for a save. They
 * declare their CDeferredCalls before the lock, so that it is destroyed after the lock is
 * released. Rules changed by a rename go to the broadcast sink, while Effective and BanSelection
 * work out what holds for a host from its own rule and the defaults.
 */
#include "engine/rules/FilterSiteRules.h"

#include <algorithm>

#include "platform/Format.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/SafeSave.h"

CFilterSiteRules::CFilterSiteRules(std::string fileName) : m_file(std::move(fileName)) {
    if (m_file.GetPath().empty()) return;
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    safesave::Load(*this, m_file.GetPath(), &cause);
    m_status = cause;
}

void CFilterSiteRules::Serialize(CArchive& ar) {
    m_image.Serialize(ar);
}

void CFilterSiteRules::SaveAfter(CDeferredCalls& after, bool* saved) {
    // Without a file there is nothing to write, which counts as success. The result may be set
    // late, so `saved` must outlive `after`.
    if (saved) *saved = true;
    if (m_file.GetPath().empty()) return;
    m_file.SaveAfter(
        after, [this](CArchive& ar) { Serialize(ar); },
        [this, saved](bool ok, int32_t cause) {
            m_status = cause;
            if (saved) *saved = ok;
        });
}

bool CFilterSiteRules::Save() {
    bool saved = false;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        SaveAfter(after, &saved);
    }
    return saved;
}

void CFilterSiteRules::SetBroadcast(RecordSink broadcast) {
    CSingleLock lock(&m_lock, TRUE);
    m_broadcast = std::move(broadcast);
}

// The sink is handed copies, so sending does not depend on the rules staying in place.
void CFilterSiteRules::SendAll(const RecordSink& send) const {
    for (const auto& rule : CopiesUnder(m_lock, m_image.m_rules))
        send(CFG_FILTER_SITE_ADDED, *rule);
}

CFilterSiteRules::Rules::iterator CFilterSiteRules::Find(uint32_t id) {
    Rules& rules = m_image.m_rules;
    return std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r->GetId() == id; });
}

bool CFilterSiteRules::Add(std::unique_ptr<CFilterSite> rule, bool, CFilterSite* copy) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    m_image.m_rules.push_back(std::move(rule));
    if (copy) copy->CopyFrom(*m_image.m_rules.back());
    SaveAfter(after);
    return true;
}

bool CFilterSiteRules::Modify(const CFilterSite& incoming, CFilterSite* copy, bool) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = Find(incoming.GetId());
    if (it == m_image.m_rules.end()) return false;
    (*it)->CopyFrom(incoming);
    if (copy) copy->CopyFrom(**it);
    SaveAfter(after);
    return true;
}

bool CFilterSiteRules::Remove(const CFilterSite& incoming, uint32_t* id, bool) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = Find(incoming.GetId());
    if (it == m_image.m_rules.end()) return false;
    // The id is read before the erase, which destroys the rule.
    if (id) *id = (*it)->GetId();
    m_image.m_rules.erase(it);
    SaveAfter(after);
    return true;
}

template <class Rename>
void CFilterSiteRules::RenameAndBroadcast(Rename rename) {
    std::vector<std::unique_ptr<CFilterSite>> changed;
    RecordSink broadcast;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        for (const auto& rule : m_image.m_rules) {
            bool any = false;
            // The call to rename stands first in the expression below because `any ||
            // rename(*users)` would stop renaming after the first selection that changed.
            for (CUsersAndGroups* users : {&rule->m_diversionUsers, &rule->m_furtherUsers,
                                           &rule->m_activeContentUsers, &rule->m_metaDescriptionUsers})
                any = rename(*users) || any;
            if (any) changed.push_back(std::make_unique<CFilterSite>(*rule));
        }
        if (!changed.empty()) SaveAfter(after);
        // The sink is copied under the lock because SetBroadcast may replace it from another
        // thread.
        broadcast = m_broadcast;
    }
    // The watchers' sends take the configuration server's lock.
    if (!broadcast) return;
    for (const auto& rule : changed)
        broadcast(CFG_FILTER_SITE_CHANGED, *rule);
}

void CFilterSiteRules::RenameUser(const std::string& oldName, const std::string& newName) {
    RenameAndBroadcast([&](CUsersAndGroups& users) { return users.RenameUser(oldName, newName); });
}

void CFilterSiteRules::RenameGroup(const std::string& oldName, const std::string& newName) {
    RenameAndBroadcast([&](CUsersAndGroups& users) { return users.RenameGroup(oldName, newName); });
}

// The caller holds the lock and keeps it while using the result. Case is ignored, and the first
// matching rule in list order wins.
const CFilterSite* CFilterSiteRules::Find(std::string_view host) const {
    const Rules& rules = m_image.m_rules;
    auto it = std::find_if(rules.begin(), rules.end(),
                           [&](const auto& r) { return EqualsNoCase(r->m_site, host); });
    return it == rules.end() ? nullptr : it->get();
}

// Combine runs under the lock, as it gets a pointer into the list; that pointer is null when no
// rule names the host.
ContentRule CFilterSiteRules::Effective(std::string_view host, const CFilterSite& defaults,
                                        std::string_view user) const {
    CSingleLock lock(&m_lock, TRUE);
    return ContentRule::Combine(Find(host), defaults, user);
}

void CFilterSiteRules::BanSelection(std::string_view host, const CFilterSite& defaults,
                                    CUsersAndGroups& selection) const {
    CSingleLock lock(&m_lock, TRUE);
    const CFilterSite* rule = Find(host);
    // The rule's own selection is used only if the rule exists and does not defer to the defaults.
    bool own = rule && !rule->m_metaDescriptionUsers.m_useDefaultSelection;
    selection.CopyFrom(own ? rule->m_metaDescriptionUsers : defaults.m_metaDescriptionUsers);
}

size_t CFilterSiteRules::GetCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_image.m_rules.size();
}
