/*
 * Turns site entries into answers about hosts and URLs, and keeps the indexes, the DNS cache's
 * marks and the data file in step with them. A change finds its list by owner, is filed under the
 * one kind KindOf gives the entry, and ends in a save of the top list. Queries read the filed
 * entries under the same lock, which nested calls take again, so it must be re-entrant. File
 * writes and notices wait until the lock is free, which is why a CDeferredCalls is declared before
 * the lock is taken.
 */
#include "engine/rules/Sites.h"

#include <algorithm>

#include "engine/rules/DnsCache.h"
#include "platform/DeferredCalls.h"
#include "platform/Format.h"
#include "shared/records/ArchiveExchange.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/SafeSave.h"
#include "shared/records/WildcardMatch.h"

IMPLEMENT_SERIAL(CSites, CDVObject, 1)

namespace {

constexpr const char* kAutoBanText =
    "Site automatically banned on: %s\r\nInitial access by: %s\r\nTriggered by: %s";

bool Applies(const CSite& entry, std::string_view user) {
    return entry.m_appliesTo.AppliesToUser(user, false);
}

}  // namespace

CSites::CSites() : m_subList(1) {}

// m_dns is set before the body runs because loading files each entry, and filing marks hosts in
// the cache. The cause Load reports becomes the status, which is otherwise 0.
CSites::CSites(std::string fileName, CDnsCache* dns) : m_file(std::move(fileName)), m_dns(dns) {
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    safesave::Load(
        m_file.GetPath(), [this](CArchive& ar) { SerializeImage(ar, true); }, &cause);
    m_status = cause;
}

// The marks stay in the DNS cache: at shutdown it is gone before the site lists.
CSites::~CSites() = default;

void CSites::SetDnsCache(CDnsCache* dns) {
    CSingleLock lock(&m_lock, TRUE);
    m_dns = dns;
    for (const auto& child : m_children)
        child->SetDnsCache(dns);
}

// Gives an entry exactly one kind, the first that fits. One with both m_banned and m_approved set
// is filed as banned only, and one with m_notCached and m_notPrefetched set gets no key in
// m_notPrefetched.
CSites::Kind CSites::KindOf(const CSite& entry) {
    if (entry.m_banned) return entry.m_banByString ? Kind::bannedByString : Kind::bannedHost;
    if (entry.m_approved) return entry.m_approveByUrl ? Kind::approvedByUrl : Kind::approvedHost;
    if (entry.m_notCached) return Kind::notCached;
    if (entry.m_notPrefetched) return Kind::notPrefetched;
    return Kind::none;
}

void CSites::Serialize(CArchive& ar) {
    SerializeImage(ar, false);
}

// One routine reads and writes, so the order of the steps is the layout: base part, schema,
// entries, child lists, closing fields. Reordering them breaks existing files.
void CSites::SerializeImage(CArchive& ar, bool withEntries) {
    CDVObject::Serialize(ar);
    CSingleLock lock(&m_lock, TRUE);
    int32_t schema = kSchema;
    Exchange(ar, schema);
    if (withEntries && ar.IsStoring()) {
        ar << static_cast<int32_t>(m_entries.size());
        for (const auto& entry : m_entries)
            entry->Serialize(ar);
        ar << static_cast<int32_t>(m_children.size());
        for (const auto& child : m_children)
            child->Serialize(ar);
    } else if (withEntries) {
        ClearAll();  // what a failed attempt filed goes before the backup is read
        for (uint32_t count = ar.ReadSignedCount(); count > 0; --count) {
            auto entry = std::make_unique<CSite>();
            ar.LoadObject(*entry);
            entry->m_owner = GetId();
            m_entries.push_back(std::move(entry));
            // The indexes keep raw pointers; these survive growth of m_entries because each entry
            // lives on the heap.
            File(*m_entries.back());
        }
        for (uint32_t count = ar.ReadSignedCount(); count > 0; --count) {
            auto child = std::make_unique<CSites>();
            child->m_parent = this;
            child->m_dns = m_dns;
            ar.LoadObject(*child);
            m_children.push_back(std::move(child));
        }
    }
    // When loading, schema now holds the file's value: with 1 these fields are not read and keep
    // what they had. When storing it is 2, so they are written.
    if (schema >= 2) Exchange(ar, m_subList, m_siteChecking, m_further, m_text);
}

void CSites::SetNotifier(Notifier notifier) {
    CSingleLock lock(&m_lock, TRUE);
    m_notifier = std::move(notifier);
}

void CSites::Broadcast(uint32_t code, const CSite& entry) const {
    if (m_parent) return m_parent->Broadcast(code, entry);
    // Called with no lock held: the watchers' sends take the server's lock.
    RecordSink broadcast;
    {
        CSingleLock lock(&m_lock, TRUE);
        broadcast = m_notifier.broadcast;
    }
    if (broadcast) broadcast(code, entry);
}

void CSites::SendAll(const RecordSink& send) const {
    for (const auto& entry : CopiesUnder(m_lock, m_entries))
        send(CFG_SITE_ADDED, *entry);
}

CSites* CSites::Root() {
    return m_parent ? m_parent->Root() : this;
}

CSites* CSites::FindList(uint32_t id) {
    if (id == 0 || id == GetId()) return this;
    for (const auto& child : m_children)
        if (CSites* found = child->FindList(id)) return found;
    return nullptr;
}

CSite* CSites::FindEntry(uint32_t id) const {
    auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->GetId() == id; });
    return it == m_entries.end() ? nullptr : it->get();
}

// The caller holds the lock and has already put the entry in m_entries. The arrays and maps own
// nothing, so their pointers are good only while the entry lives there.
void CSites::File(CSite& entry) {
    std::string key = ToLower(entry.m_address);
    switch (KindOf(entry)) {
        case Kind::bannedByString:
            m_bannedByString.push_back(&entry);
            break;
        case Kind::bannedHost:
            if (m_dns) m_dns->SetBannedMark(key, "", true, entry.m_appliesTo);
            break;
        case Kind::approvedByUrl:
            m_approvedByUrl.push_back(&entry);
            break;
        case Kind::approvedHost:
            if (m_dns) m_dns->SetApprovedMark(key, "", true, entry.m_appliesTo);
            break;
        case Kind::notCached:
            // try_emplace leaves an existing key alone, so of two entries for one host the earlier
            // keeps it.
            m_notCached.try_emplace(key, &entry);
            if (m_dns) m_dns->SetHostFlag(key, "", true);
            break;
        case Kind::notPrefetched:
            m_notPrefetched.try_emplace(key, &entry);
            break;
        case Kind::none:
            break;
    }
}

// Works from m_entries as it stands, so the change must be made first. The arrays are rebuilt
// whole; for hosts, only the keys and marks of this one address are cleared and given out again.
// If the first of two not-cached entries for a.com is removed, the key passes to the second.
void CSites::Refile(const std::string& address) {
    m_bannedByString.clear();
    m_approvedByUrl.clear();
    for (const auto& entry : m_entries) {
        Kind kind = KindOf(*entry);
        if (kind == Kind::bannedByString) m_bannedByString.push_back(entry.get());
        if (kind == Kind::approvedByUrl) m_approvedByUrl.push_back(entry.get());
    }
    std::string key = ToLower(address);
    m_notCached.erase(key);
    m_notPrefetched.erase(key);
    if (m_dns) {
        CUsersAndGroups nobody(0);
        m_dns->SetBannedMark(key, "", false, nobody);
        m_dns->SetApprovedMark(key, "", false, nobody);
        m_dns->SetHostFlag(key, "", false);
    }
    for (const auto& entry : m_entries) {
        Kind kind = KindOf(*entry);
        // The first loop has already put these two kinds in their arrays; File would append them a
        // second time.
        if (kind != Kind::bannedByString && kind != Kind::approvedByUrl &&
            EqualsNoCase(entry->m_address, key))
            File(*entry);
    }
}

// m_entries is emptied first, so each Refile only clears marks and keys and finds nothing to file
// again. The local vector keeps the entries, and the addresses passed by reference, alive
// meanwhile.
void CSites::ClearAll() {
    std::vector<std::unique_ptr<CSite>> entries = std::move(m_entries);
    m_entries.clear();
    for (const auto& entry : entries)
        Refile(entry->m_address);
    m_children.clear();
}

bool CSites::Save() {
    CSites* root = Root();
    if (root != this) return root->Save();
    bool saved = false;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        SaveAfter(after, &saved);
    }
    return saved;
}

// Whichever list asks, the top list's image is written. Without a path nothing is written and
// *saved stays false. `saved` must outlive `after`, since the completion writes through it.
void CSites::SaveAfter(CDeferredCalls& after, bool* saved) {
    if (saved) *saved = false;
    CSites* root = Root();
    if (root != this) return root->SaveAfter(after, saved);
    if (m_file.GetPath().empty()) return;
    m_file.SaveAfter(
        after, [this](CArchive& ar) { SerializeImage(ar, true); },
        [this, saved](bool ok, int32_t cause) {
            m_status = cause;
            if (saved) *saved = ok;
        });
}

// Locks the list asked, then the one found below it; when both are the same list, its lock is
// taken twice. A change that returns false is not saved.
template <class Change>
bool CSites::ChangeList(uint32_t owner, Change change, CDeferredCalls& after) {
    CSingleLock lock(&m_lock, TRUE);
    CSites* list = FindList(owner);
    if (!list) return false;
    {
        CSingleLock listLock(&list->m_lock, TRUE);
        if (!change(*list)) return false;
    }
    SaveAfter(after);
    return true;
}

bool CSites::Add(std::unique_ptr<CSite> entry, bool, CSite* copy) {
    CDeferredCalls after;
    return AddAfter(std::move(entry), copy, after);
}

bool CSites::AddAfter(std::unique_ptr<CSite> entry, CSite* copy, CDeferredCalls& after) {
    return ChangeList(
        entry->m_owner,
        [&](CSites& list) {
            // The list's identity replaces an owner of 0, so the copy handed back names the right
            // list for a later Modify or Remove.
            entry->m_owner = list.GetId();
            list.m_entries.push_back(std::move(entry));
            CSite& added = *list.m_entries.back();
            list.File(added);
            if (copy) copy->CopyFrom(added);
            return true;
        },
        after);
}

bool CSites::Modify(const CSite& incoming, CSite* copy, bool) {
    CDeferredCalls after;
    return ChangeList(
        incoming.m_owner,
        [&](CSites& list) {
            CSite* stored = list.FindEntry(incoming.GetId());
            if (!stored) return false;
            std::string oldAddress = stored->m_address;
            uint32_t owner = stored->m_owner;
            stored->CopyFrom(incoming);
            stored->m_owner = owner;  // the entry stays in its list
            // Refiled at once, so an entry turned from banned to approved stops banning.
            list.Refile(oldAddress);
            // Changing a.com to b.com takes two passes, one to free a.com and one to file b.com.
            // Going from A.com to a.com needs only the first, as keys are lower case.
            if (!EqualsNoCase(oldAddress, stored->m_address)) list.Refile(stored->m_address);
            if (copy) copy->CopyFrom(*stored);
            return true;
        },
        after);
}

bool CSites::Remove(const CSite& incoming, uint32_t* id, bool) {
    CDeferredCalls after;
    return ChangeList(
        incoming.m_owner,
        [&](CSites& list) {
            auto it = std::find_if(list.m_entries.begin(), list.m_entries.end(),
                                   [&](const auto& e) { return e->GetId() == incoming.GetId(); });
            if (it == list.m_entries.end()) return false;
            // Taken out of the vector but kept alive, because Refile reads the address by
            // reference and the identity is still needed.
            std::unique_ptr<CSite> removed = std::move(*it);
            list.m_entries.erase(it);
            list.Refile(removed->m_address);
            if (id) *id = removed->GetId();
            return true;
        },
        after);
}

// Check and insertion share one lock, so two threads banning the same host add it once. An entry
// of any kind with that address stops the ban, even an approved one, but child lists are not
// searched.
bool CSites::AutoBanSite(const std::string& host, const std::string& client, const std::string& url,
                         const CUsersAndGroups& selection) {
    CSite added;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        if (std::any_of(m_entries.begin(), m_entries.end(),
                        [&](const auto& e) { return EqualsNoCase(e->m_address, host); }))
            return false;
        auto entry = std::make_unique<CSite>();
        entry->m_name = host;
        entry->m_address = ToLower(host);
        std::string when = CTime::GetCurrentTime().FormatDateTime(false);
        entry->m_description = Format(kAutoBanText, when.c_str(), client.c_str(), url.c_str());
        entry->m_banned = 1;
        entry->m_appliesTo.CopyFrom(selection);
        if (!AddAfter(std::move(entry), &added, after)) return false;
    }
    Broadcast(CFG_SITE_ADDED, added);
    return true;
}

template <class Rename>
void CSites::RenameInSelections(Rename rename, std::vector<std::unique_ptr<CSite>>& changed) {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& entry : m_entries) {
        if (!rename(entry->m_appliesTo)) continue;
        Refile(entry->m_address);  // the DNS cache's marks carry copies of the selection
        changed.push_back(std::make_unique<CSite>(*entry));
    }
    for (const auto& child : m_children)
        child->RenameInSelections(rename, changed);
}

// However many entries change, the file is saved once; with none changed there is neither a save
// nor a notice.
template <class Rename>
void CSites::RenameAndBroadcast(Rename rename) {
    std::vector<std::unique_ptr<CSite>> changed;
    {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        RenameInSelections(rename, changed);
        if (!changed.empty()) SaveAfter(after);
    }
    for (const auto& entry : changed)
        Broadcast(CFG_SITE_CHANGED, *entry);
}

void CSites::RenameUser(const std::string& oldName, const std::string& newName) {
    RenameAndBroadcast([&](CUsersAndGroups& users) { return users.RenameUser(oldName, newName); });
}

void CSites::RenameGroup(const std::string& oldName, const std::string& newName) {
    RenameAndBroadcast([&](CUsersAndGroups& users) { return users.RenameGroup(oldName, newName); });
}

// With checking off, a list answers false for itself and everything below it, so a child's switch
// silences only its own branch. The test runs under the lock.
template <class Test>
bool CSites::Ask(Test test) const {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_siteChecking) return false;
    if (test(*this)) return true;
    return std::any_of(m_children.begin(), m_children.end(),
                       [&](const auto& child) { return child->Ask(test); });
}

// The address may occur anywhere in the URL or match it as a pattern. With m_ignoreCase set, the
// address Ads is found in /ads/1.gif; with it 0, that search fails.
bool CSites::IsBannedUrl(std::string_view url, std::string_view user) const {
    return Ask([&](const CSites& list) {
        std::string lowerUrl = ToLower(url);
        return std::any_of(list.m_bannedByString.begin(), list.m_bannedByString.end(), [&](const CSite* e) {
            if (!Applies(*e, user)) return false;
            bool found = e->m_ignoreCase ? lowerUrl.find(ToLower(e->m_address)) != std::string::npos
                                         : url.find(e->m_address) != std::string_view::npos;
            return found || WildcardMatch(e->m_address, url, e->m_ignoreCase != 0);
        });
    });
}

// Needs a pattern match: merely occurring inside the URL, which is enough for a ban, is not tested
// here.
bool CSites::IsApprovedUrl(std::string_view url, std::string_view user) const {
    return Ask([&](const CSites& list) {
        return std::any_of(list.m_approvedByUrl.begin(), list.m_approvedByUrl.end(), [&](const CSite* e) {
            return WildcardMatch(e->m_address, url, e->m_ignoreCase != 0) && Applies(*e, user);
        });
    });
}

// Walks m_entries because approved hosts have no array of their own. Both approved kinds count,
// case is ignored whatever m_ignoreCase says, and an entry that is also banned is passed over.
bool CSites::IsApprovedHost(std::string_view host, std::string_view user) const {
    return Ask([&](const CSites& list) {
        return std::any_of(list.m_entries.begin(), list.m_entries.end(), [&](const auto& e) {
            Kind kind = KindOf(*e);
            return (kind == Kind::approvedByUrl || kind == Kind::approvedHost) && Applies(*e, user) &&
                   WildcardMatch(e->m_address, host, true);
        });
    });
}

// Looks up the exact host, in lower case, in this list alone; neither the child lists nor
// m_siteChecking is consulted.
bool CSites::IsCacheAllowed(std::string_view host) const {
    CSingleLock lock(&m_lock, TRUE);
    return !m_notCached.contains(ToLower(host));
}

bool CSites::IsPrefetchAllowed(std::string_view host) const {
    CSingleLock lock(&m_lock, TRUE);
    return !m_notPrefetched.contains(ToLower(host));
}

void CSites::SetSiteChecking(bool on) {
    CSingleLock lock(&m_lock, TRUE);
    m_siteChecking = on;
}

size_t CSites::GetCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_entries.size();
}
