/*
 * Builds the engine's half of the configuration server: callbacks that the server uses to ask
 * about the engine, and handlers for the request codes of settings, collections, dialling, cache
 * and statistics. Register fills the server's code table through the helpers here, then installs
 * notifiers through which some collections push their own changes; Unlink clears those notifiers.
 * Handlers share one Parts by reference and look a collection up through its slot when a request
 * comes, so an empty slot usually means that nothing is done. The Parts must outlive the handlers,
 * and the server must stay alive until Unlink has returned.
 */
#include "engine/core/EngineConfigCodes.h"

#include <array>
#include <charconv>

#include "engine/core/ClientConnectionList.h"
#include "engine/core/ConfigConnection.h"
#include "engine/core/ConfigFamily.h"
#include "engine/core/ConfigServerSlot.h"
#include "engine/core/EngineAccounting.h"
#include "engine/core/EngineRequestLog.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/LinkState.h"
#include "engine/core/Proxies.h"
#include "engine/core/ProxyConfigCodes.h"
#include "engine/core/ReportConfigCodes.h"
#include "engine/core/SchedulerConfigCodes.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpServices.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Filters.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/rules/Sites.h"
#include "engine/rules/UserGroups.h"
#include "engine/rules/Users.h"
#include "platform/ThreadReply.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DodEntry.h"
#include "shared/records/Performance.h"

namespace {

using Parts = CEngineConfigCodes::Parts;

// The six pairs of settings by name: read code, write code, the read's reply code, the section.
struct SettingCodes {
    int32_t read, write, reply;
    const char* section;
};
constexpr SettingCodes kSettingCodes[] = {
    {CFG_GET_PREFETCH_SETTING, CFG_SET_PREFETCH_SETTING, CFG_PREFETCH_SETTING_VALUE,
     PrefetchSettings::kSection},
    {CFG_GET_DIAL_SETTING, CFG_SET_DIAL_SETTING, CFG_DIAL_SETTING_VALUE, DialOnDemandSettings::kSection},
    {CFG_GET_CACHE_SETTING, CFG_SET_CACHE_SETTING, CFG_CACHE_SETTING_VALUE, HttpCacheSettings::kSection},
    {CFG_GET_OPTION_SETTING, CFG_SET_OPTION_SETTING, CFG_OPTION_SETTING_VALUE, SetupSettings::kSection},
    {CFG_GET_LOGIN_SETTING, CFG_SET_LOGIN_SETTING, CFG_LOGIN_SETTING_VALUE, LoginSettings::kSection},
    {CFG_GET_USER_SETTING, CFG_SET_USER_SETTING, CFG_USER_SETTING_VALUE, UserSettings::kSection},
};

// Registers a read and a write handler for each row of kSettingCodes, so a new section needs just
// a new row. The handlers copy the row but refer to the engine, whose Parts must therefore outlive
// the code table.
void RegisterSettings(const Parts& engine, CConfigCodeTable& codes) {
    for (const SettingCodes& pair : kSettingCodes) {
        // For the argument "1Depth" the lookup gets "1Depth" and the reply carries "Depth". The
        // test for an empty argument is needed because substr(1) of an empty view throws.
        codes.Register(pair.read, [&engine, pair](const ConfigRequest& request) {
            // The argument is a type digit and the name; the reply names the value without the digit.
            std::string_view name = request.argument.empty() ? request.argument : request.argument.substr(1);
            std::string value = engine.settings->GetByName(pair.section, request.argument);
            request.Reply(CConfigMessage::NameValue(pair.reply, 1, name, value));
        });
        // This handler sends no reply itself. A refused dial command goes to the engine's error
        // report, and the requester is not told from here.
        codes.Register(pair.write, [&engine, pair](const ConfigRequest& request) {
            // The dial commands run as the engine's user: only the machine's administrator sets them.
            std::string_view name = request.argument.substr(0, request.argument.find(' '));
            // Wrapping one side in a string_view makes this compare the text of the section names;
            // two plain char pointers would be compared by address.
            if (std::string_view(pair.section) == DialOnDemandSettings::kSection &&
                DialCommands::IsCommandName(name)) {
                engine.reportError(
                    0, 0,
                    "Ignored a change of \"" + std::string(name) +
                        "\" from a configuration program: dial commands are set on the machine.");
                return;
            }
            // The link is reconfigured only after SetByName has stored a dial setting, so it works
            // from the new values. A rejected value, or a change in another section, leaves the
            // link alone.
            bool stored = engine.settings->SetByName(pair.section, request.argument);
            if (stored && std::string_view(pair.section) == DialOnDemandSettings::kSection)
                engine.configureLink();
        });
    }
}

// Whether a family's changes wait for the end of a user batch before its file is saved.
enum class Batch { kFollows, kIgnores };

// A family whose collection hands back a copy of the stored member (users, groups, sites,
// filters); the copy carries the member's identity. Only users and groups follow a user batch:
// the others save at every change, since nothing saves them at the batch's end.
template <class Database, class Record>
ConfigFamily DatabaseFamily(const std::unique_ptr<Database>& slot, const CRuntimeClass* cls, Batch batch,
                            const std::array<int32_t, 7>& numbers,
                            std::function<std::string(const CDVObject&)> describe) {
    // The handlers below hold the slot by reference and not the pointer in it. Each call therefore
    // sees the collection as it is at that moment, and the slot itself must outlive the family.
    ConfigFamily family;
    family.classes = {cls};
    family.SetCodes(numbers);
    family.describe = std::move(describe);
    // A change inside a user batch is stored at the batch's end.
    family.stored = [&slot, batch](bool save) {
        // A family that ignores batches goes on to the status even when save is false, because its
        // add, change and remove force a save in that case too.
        if (!save && batch == Batch::kFollows) return true;
        Database* database = slot.get();
        // A missing database counts as stored, so no save failure is reported for it. Otherwise
        // status 0 is taken as success.
        return !database || database->GetStatus() == 0;
    };
    family.sendAll = [&slot](const MemberSink& send) {
        Database* database = slot.get();
        if (database) database->SendAll([&](uint32_t, const CDVObject& member) { send(member); });
        // False means there is no database. One that is there but empty gives true after sending
        // nothing, which keeps the two cases apart.
        return database != nullptr;
    };
    family.add = [&slot, batch](std::unique_ptr<CDVObject> record, bool save, const MemberSink& announce) {
        // Inside a user batch save arrives as false: it stays false for users and groups and
        // becomes true for the others. Outside a batch it is true already and this changes
        // nothing.
        save = save || batch == Batch::kIgnores;
        Database* database = slot.get();
        Record stored;
        // The null test comes first, so without a database the record is never released and its
        // unique_ptr frees it. Otherwise ownership passes to Add. The unchecked cast relies on the
        // record being of the class given in family.classes.
        if (!database ||
            !database->Add(std::unique_ptr<Record>(static_cast<Record*>(record.release())), save, &stored))
            return false;
        // The incoming record now belongs to the database and can't be used here, so the copy that
        // Add filled is announced. A failed Add returns before this and announces nothing.
        announce(stored);
        return true;
    };
    family.change = [&slot, batch](const CDVObject& incoming, bool save, const MemberSink& announce) {
        save = save || batch == Batch::kIgnores;
        Database* database = slot.get();
        Record stored;
        // Modify fills the copy to announce. When there is no database, or Modify refuses, the
        // result is false and no client hears of a change.
        if (!database || !database->Modify(static_cast<const Record&>(incoming), &stored, save)) return false;
        announce(stored);
        return true;
    };
    family.remove = [&slot, batch](const CDVObject& incoming, bool save) {
        save = save || batch == Batch::kIgnores;
        Database* database = slot.get();
        // Remove demands a place for the removed member's id, but the family passes on only
        // whether the removal succeeded, so the value is dropped.
        uint32_t id;
        return database && database->Remove(static_cast<const Record&>(incoming), &id, save);
    };
    return family;
}

// Written out by hand because the mask list has a different interface from the other collections:
// its Add, Modify and Remove take no save flag, and the outcome of a save is asked for separately.
// The batch flag passed to these handlers is therefore left unnamed and has no effect.
ConfigFamily IPMaskFamily(const Parts& engine) {
    ConfigFamily family;
    family.classes = {RUNTIME_CLASS(CIPMask)};
    // The codes go by position: list, add, modify, delete, then the announcements added, changed,
    // deleted. Two codes swapped here would still compile and would attach the wrong handler or
    // announcement.
    family.SetCodes({CFG_LIST_IP_MASKS, CFG_ADD_IP_MASK, CFG_MODIFY_IP_MASK, CFG_DELETE_IP_MASK,
                     CFG_IP_MASK_ADDED, CFG_IP_MASK_CHANGED, CFG_IP_MASK_DELETED});
    family.sendAll = [&engine](const MemberSink& send) {
        CIPMaskList* masks = engine.ipMasks.get();
        if (masks) masks->SendAll([&](const CIPMask& entry) { send(entry); });
        return masks != nullptr;
    };
    family.add = [&engine](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        CIPMaskList* masks = engine.ipMasks.get();
        if (!masks) return false;
        std::unique_ptr<CIPMask> entry(static_cast<CIPMask*>(record.release()));
        // The copy has to be made before the move below: afterwards the entry belongs to the list
        // and the local pointer is null, leaving nothing to announce.
        CIPMask stored(*entry);
        masks->Add(std::move(entry));
        announce(stored);
        return true;
    };
    family.change = [&engine](const CDVObject& incoming, bool, const MemberSink& announce) {
        CIPMaskList* masks = engine.ipMasks.get();
        CIPMask stored;
        if (!masks || !masks->Modify(static_cast<const CIPMask&>(incoming), stored)) return false;
        announce(stored);
        return true;
    };
    // Reads the result of the list's latest save, so it is meaningful straight after a change. A
    // missing list counts as stored.
    family.stored = [&engine](bool) {
        CIPMaskList* masks = engine.ipMasks.get();
        return !masks || masks->LastSaveStored();
    };
    family.describe = DescribeBy("IP mask", &CIPMask::m_firstAddress);
    family.remove = [&engine](const CDVObject& incoming, bool) {
        CIPMaskList* masks = engine.ipMasks.get();
        uint32_t id;
        return masks && masks->Remove(static_cast<const CIPMask&>(incoming), id);
    };
    return family;
}

// Ties each collection's slot to its seven codes, its record class and the field that names a
// record in messages. Batch::kFollows needs a matching save in the CFG_END_USER_BATCH handler,
// which saves users and groups; a collection given kFollows without one would have its batch
// changes left unsaved.
void RegisterFamilies(const Parts& engine, CConfigCodeTable& codes) {
    RegisterFamily(
        codes, DatabaseFamily<CUsers, CUser>(engine.users, RUNTIME_CLASS(CUser), Batch::kFollows,
                                             {CFG_LIST_USERS, CFG_ADD_USER, CFG_MODIFY_USER, CFG_DELETE_USER,
                                              CFG_USER_ADDED, CFG_USER_CHANGED, CFG_USER_DELETED},
                                             DescribeBy("user", &CUser::m_userId)));
    RegisterFamily(codes, DatabaseFamily<CUserGroups, CUserGroup>(
                              engine.userGroups, RUNTIME_CLASS(CUserGroup), Batch::kFollows,
                              {CFG_LIST_GROUPS, CFG_ADD_GROUP, CFG_MODIFY_GROUP, CFG_DELETE_GROUP,
                               CFG_GROUP_ADDED, CFG_GROUP_CHANGED, CFG_GROUP_DELETED},
                              DescribeBy("group", &CUserGroup::m_name)));
    RegisterFamily(codes, IPMaskFamily(engine));
    RegisterFamily(
        codes, DatabaseFamily<CSites, CSite>(engine.sites, RUNTIME_CLASS(CSite), Batch::kIgnores,
                                             {CFG_LIST_SITES, CFG_ADD_SITE, CFG_MODIFY_SITE, CFG_DELETE_SITE,
                                              CFG_SITE_ADDED, CFG_SITE_CHANGED, CFG_SITE_DELETED},
                                             DescribeBy("site", &CSite::m_name)));
    // This family and the next have the same database and record types, so the compiler can't
    // notice a mix-up: only the slot, the codes and the description keep the two lists apart.
    RegisterFamily(codes, DatabaseFamily<CFilters, CFilter>(
                              engine.prefetchFilters, RUNTIME_CLASS(CFilter), Batch::kIgnores,
                              {CFG_LIST_PREFETCH_FILTERS, CFG_ADD_PREFETCH_FILTER, CFG_MODIFY_PREFETCH_FILTER,
                               CFG_DELETE_PREFETCH_FILTER, CFG_PREFETCH_FILTER_ADDED,
                               CFG_PREFETCH_FILTER_CHANGED, CFG_PREFETCH_FILTER_DELETED},
                              DescribeBy("prefetch filter", &CFilter::m_pattern)));
    RegisterFamily(codes, DatabaseFamily<CFilters, CFilter>(
                              engine.alwaysCheckFilters, RUNTIME_CLASS(CFilter), Batch::kIgnores,
                              {CFG_LIST_ALWAYS_CHECK_FILTERS, CFG_ADD_ALWAYS_CHECK_FILTER,
                               CFG_MODIFY_ALWAYS_CHECK_FILTER, CFG_DELETE_ALWAYS_CHECK_FILTER,
                               CFG_ALWAYS_CHECK_FILTER_ADDED, CFG_ALWAYS_CHECK_FILTER_CHANGED,
                               CFG_ALWAYS_CHECK_FILTER_DELETED},
                              DescribeBy("always-check filter", &CFilter::m_pattern)));
    RegisterFamily(codes, DatabaseFamily<CFilterSiteRules, CFilterSite>(
                              engine.filterSiteRules, RUNTIME_CLASS(CFilterSite), Batch::kIgnores,
                              {CFG_LIST_FILTER_SITES, CFG_ADD_FILTER_SITE, CFG_MODIFY_FILTER_SITE,
                               CFG_DELETE_FILTER_SITE, CFG_FILTER_SITE_ADDED, CFG_FILTER_SITE_CHANGED,
                               CFG_FILTER_SITE_DELETED},
                              DescribeBy("content-filter site", &CFilterSite::m_site)));
    RegisterFamily(codes, DatabaseFamily<CAdSites, CAdSite>(
                              engine.adSites, RUNTIME_CLASS(CAdSite), Batch::kIgnores,
                              {CFG_LIST_AD_SITES, CFG_ADD_AD_SITE, CFG_MODIFY_AD_SITE, CFG_DELETE_AD_SITE,
                               CFG_AD_SITE_ADDED, CFG_AD_SITE_CHANGED, CFG_AD_SITE_DELETED},
                              DescribeBy("ad site", &CAdSite::m_site)));
}

// The ad database's header entry and its date.
void RegisterAdDatabaseCodes(const Parts& engine, CConfigCodeTable& codes) {
    // The header is the database's default entry, which is why it is read and written with
    // GetDefault and SetDefault and not through the ad site family. Without an ad database the
    // request goes unanswered.
    codes.Register(CFG_GET_AD_DATABASE_HEADER, [&engine](const ConfigRequest& request) {
        CAdSites* ads = engine.adSites.get();
        if (!ads) return;
        CAdSite header;
        ads->GetDefault(header);
        request.ReplyObject(header, CFG_AD_DATABASE_HEADER);
    });
    codes.Register(CFG_SET_AD_DATABASE_HEADER, [&engine](const ConfigRequest& request) {
        // The cast to CAdSite further down relies on this list: it names the one class that
        // ParseObject is asked to accept.
        static const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CAdSite)};
        CAdSites* ads = engine.adSites.get();
        std::unique_ptr<CDVObject> record =
            request.server.ParseObject(request.payload, classes, CConfigMessage::Identity::kFromHeader);
        if (!ads || !record) return;
        // Read before the change, because a failed SetDefault is undone by setting this value
        // again.
        CAdSite before;
        ads->GetDefault(before);
        CAdSite header;
        // Both calls fill header with what the database then holds. After a failure the requester
        // gets the restored values, so its display can go back to them; after a success the new
        // header is broadcast.
        if (!ads->SetDefault(static_cast<const CAdSite&>(*record), &header)) {
            ads->SetDefault(before, &header);
            request.SayNotStored("the ad database's header: it keeps its stored values.");
            request.ReplyObject(header, CFG_AD_DATABASE_HEADER);
            return;
        }
        request.server.BroadcastObject(header, CFG_AD_DATABASE_HEADER, '+');
    });
    codes.Register(CFG_GET_AD_DATABASE_DATE, [&engine](const ConfigRequest& request) {
        // The time is sent as seconds since 1970 in an unsigned 32-bit number, which reaches into
        // the year 2106.
        if (CAdSites* ads = engine.adSites.get())
            request.Reply(CConfigMessage::Number(CFG_AD_DATABASE_DATE,
                                                 static_cast<uint32_t>(ads->GetDate().GetTime())));
    });
    codes.Register(CFG_SET_AD_DATABASE_DATE, [&engine](const ConfigRequest& request) {
        CAdSites* ads = engine.adSites.get();
        if (!ads) return;
        // Without a date the database is dated now.
        uint32_t seconds = 0;
        std::string_view text = request.argument;
        // Reads the leading digits: "86400" and "86400 x" both give 86400. An empty argument, a
        // leading space or minus sign, or a number above 4294967295 gives an error, and the
        // current time is used instead.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // Kept so that a date that could not be stored can be replaced by the one before it,
        // leaving memory and file in step.
        CTime before = ads->GetDate();
        if (!ads->SetDate(error == std::errc() && end != text.data() ? CTime(seconds)
                                                                     : CTime::GetCurrentTime())) {
            ads->SetDate(before);
            request.SayNotStored("the ad database's date: it keeps its stored date.");
        }
    });
}

void RegisterUserCodes(const Parts& engine, CConfigCodeTable& codes) {
    codes.Register(CFG_WATCH_USER, [&engine](const ConfigRequest& request) {
        CConfigConnection* connection = request.connection.Get();
        if (!connection) return;
        // The watch is set before the user's present record is sent. A change that falls between
        // the two is then pushed to the connection, where the reverse order could miss it.
        request.server.WatchUser(*connection, request.argument);
        if (CUsers* users = engine.users.get())
            users->SendUser(request.argument, [&](uint32_t code, const CDVObject& user) {
                request.ReplyObject(user, static_cast<int32_t>(code));
            });
    });
    codes.Register(CFG_ADD_GROUP_MEMBER, [&engine](const ConfigRequest& request) {
        CUserGroups* groups = engine.userGroups.get();
        // False between the begin and end of a user batch. The group then changes in memory only,
        // and the status test below is skipped because no save was tried.
        bool save = request.server.GetSaveAfterEachChange();
        CUserGroup group;
        if (!groups || !groups->AddMember(request.argument, save, &group)) return;
        if (save && groups->GetStatus() != 0) {
            // The member went last: the group as stored is the group without it.
            std::string member = group.m_members.back();
            // With members A, B and the new C, C is taken off and Modify puts back A and B. The
            // name was copied first, so the message can still show it. The undo passes false for
            // save, since it is a failed save that is being undone.
            group.m_members.pop_back();
            groups->Modify(group, nullptr, false);
            request.SayNotStored("the member \"" + member + "\" of the group \"" + group.m_name +
                                 "\": it was not added.");
            return;
        }
        // Clients get the whole changed group and not just the new member, under the same code as
        // a modified group.
        request.server.BroadcastObject(group, CFG_GROUP_CHANGED, '+');
    });
    // The flag belongs to the server and not to the requesting connection, so until the batch ends
    // it also governs user and group changes that come over other connections.
    codes.Register(CFG_BEGIN_USER_BATCH,
                   [](const ConfigRequest& request) { request.server.SetSaveAfterEachChange(false); });
    codes.Register(CFG_END_USER_BATCH, [&engine](const ConfigRequest& request) {
        // Switched back before the saves, so that a failed save can't leave the server in batch
        // mode.
        request.server.SetSaveAfterEachChange(true);
        bool stored = true;
        // Save stands to the left of && on purpose: written the other way round, a failed save of
        // the groups would skip that of the users. The result is true only if each collection
        // present was saved.
        if (CUserGroups* groups = engine.userGroups.get()) stored = groups->Save() && stored;
        if (CUsers* users = engine.users.get()) stored = users->Save() && stored;
        // The batch's changes were announced one by one and are not undone: they stay due.
        if (!stored)
            request.SayNotStored(
                "the users and groups changed in this batch: they stay in effect, but are lost when the "
                "engine stops unless a later save stores them.");
    });
}

// Builds the entry from the settings as they are now. The constructor takes plain strings in the
// order name, user, password, domain, callback number, so a swapped pair would go unnoticed by the
// compiler.
CDodEntry CurrentDialEntry(const Parts& engine) {
    DialOnDemandSettings dial = engine.settings->Get<DialOnDemandSettings>();
    return CDodEntry(dial.name, dial.userId, dial.password, dial.domain, dial.callbackNumber);
}

void RegisterDialCodes(const Parts& engine, CConfigCodeTable& codes) {
    // Works in two steps: ListEntriesLater collects the names, then the CThreadReply made here
    // sends one reply for each. With no link or no dialer there is no answer.
    codes.Register(CFG_LIST_DIAL_ENTRIES, [&engine](const ConfigRequest& request) {
        CLinkState* link = engine.link.get();
        if (!link || !link->Dialer()) return;
        // The list command may take seconds: it runs elsewhere while this thread serves on, and
        // the answer goes out when it is in.
        auto names = std::make_shared<std::vector<std::string>>();
        // The request may be gone when the names arrive, so the lambda keeps its own copy of the
        // connection handle and a reference to the server, and makes a fresh ConfigRequest from
        // them.
        std::shared_ptr<CThreadReply> reply =
            CThreadReply::Make([&engine, &server = request.server, asking = request.connection, names](int) {
                // Only the configured entry has credentials stored with it.
                CDodEntry current = CurrentDialEntry(engine);
                ConfigRequest answer{server, asking, CFG_LIST_DIAL_ENTRIES, {}, {}};
                // If the dialer finds "Home" and "Office" and "Office" is configured, "Home" goes
                // out with blank fields and "Office" with the stored ones. A configured name that
                // is not found is not sent at all.
                for (const std::string& name : *names) {
                    CDodEntry entry = name == current.m_entryName ? current : CDodEntry(name, "", "", "", "");
                    answer.ReplyObject(entry, CFG_DIAL_ENTRY_LISTED);
                }
            });
        if (!reply) return;
        // Sharing ownership of reply and names keeps both alive until the dialer calls back, long
        // after this handler has returned.
        link->Dialer()->ListEntriesLater([reply, names](const std::vector<std::string>& found) {
            *names = found;
            // Must follow the assignment: the answering lambda reads the names without a lock,
            // which works because they are complete before Answer and not written afterwards.
            reply->Answer(0);
        });
    });
    codes.Register(CFG_GET_DIAL_ENTRY, [&engine](const ConfigRequest& request) {
        request.ReplyObject(CurrentDialEntry(engine), CFG_DIAL_ENTRY_VALUE);
    });
    codes.Register(CFG_SET_DIAL_ENTRY, [&engine](const ConfigRequest& request) {
        static const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CDodEntry)};
        std::unique_ptr<CDVObject> record =
            request.server.ParseObject(request.payload, classes, CConfigMessage::Identity::kOwn);
        if (!record) return;
        const auto& entry = static_cast<const CDodEntry&>(*record);
        // Each field goes through its own setter, and the five changes are not one step: a reader
        // in between can see a mix of old and new values.
        CEngineSettings& settings = *engine.settings;
        settings.SetDialName(entry.m_entryName);
        settings.SetDialUserId(entry.m_userName);
        settings.SetDialPassword(entry.m_password);
        settings.SetDialDomain(entry.m_domain);
        settings.SetDialCallbackNumber(entry.m_callbackNumber);
        // Read back from the settings and not echoed from the request, so the requester sees what
        // the settings really hold now.
        request.ReplyObject(CurrentDialEntry(engine), CFG_DIAL_ENTRY_VALUE);
    });
}

void RegisterMachineCodes(const Parts& engine, CConfigCodeTable& codes) {
    codes.Register(CFG_WATCH_CLIENTS, [&engine](const ConfigRequest& request) {
        CConfigConnection* connection = request.connection.Get();
        if (!connection) return;
        // As with a watched user, the watch comes before the list, so that a client connecting
        // meanwhile is not missed.
        request.server.WatchClients(*connection, true);
        if (CClientConnectionList* clients = engine.clients.get())
            clients->SendAll([&](const CClientConnection& record) {
                // Looked up again for each client, because the connection can go away while the
                // list is being sent; the remaining clients are then passed over.
                if (CConfigConnection* asking = request.connection.Get())
                    request.server.ClientListed(*asking, record);
            });
    });
    // Sends one reply per address and no closing message, so a machine without addresses gives no
    // reply. The DNS server list below works the same way.
    codes.Register(CFG_LIST_LOCAL_ADDRESSES, [&engine](const ConfigRequest& request) {
        for (const std::string& address : engine.machine.GetLocalAddresses(false))
            request.Reply(CConfigMessage::Reply(CFG_LOCAL_ADDRESS, 1, address));
    });
    codes.Register(CFG_LIST_DNS_SERVERS, [&engine](const ConfigRequest& request) {
        for (const std::string& server : engine.machine.GetDnsServers())
            request.Reply(CConfigMessage::Reply(CFG_DNS_SERVER, 1, server));
    });
    // The cache is asked for at each request because there may be none, in which case this and the
    // next code do nothing.
    codes.Register(CFG_CLEAR_CACHE_INDEX, [&engine](const ConfigRequest&) {
        if (CHttpCache* cache = engine.http.Cache()) cache->Clear();
    });
    codes.Register(CFG_CLEAR_HTTP_CACHE, [&engine](const ConfigRequest&) {
        if (CHttpCache* cache = engine.http.Cache()) cache->ClearAndReport();
    });
    codes.Register(CFG_CANCEL_PREFETCH_REQUESTS,
                   [&engine](const ConfigRequest&) { engine.prefetchPool->CancelBrowserWork(); });
    // The engine fills a fresh record for each request, so the reply is a snapshot and not a
    // running count.
    codes.Register(CFG_GET_STATISTICS, [&engine](const ConfigRequest& request) {
        CPerformance performance;
        engine.performance(performance);
        request.ReplyObject(performance, CFG_STATISTICS);
    });
    codes.Register(CFG_RESET_STATISTICS,
                   [&engine](const ConfigRequest&) { engine.accounting.Traffic().Reset(); });
}

}  // namespace

// The hooks look at the engine at each call, so a changed setting, login or mask list takes effect
// without making them anew; only version and portSetting are set once, here. They refer to
// m_parts, so this object must outlive whatever uses them.
ConfigServerHooks CEngineConfigCodes::MakeHooks() {
    const Parts& engine = m_parts;
    ConfigServerHooks hooks;
    hooks.reportError = [&engine](int32_t code, int32_t detail, const std::string& text) {
        engine.reportError(code, detail, text);
    };
    hooks.allowRemoteConfig = [&engine] {
        return engine.settings->Get<SetupSettings>().allowRemoteConfig != 0;
    };
    hooks.isLocalAddress = [&engine](const std::string& address) {
        return engine.machine.IsLocalAddress(address);
    };
    // Without a mask list each address is admitted; with one, the list alone decides.
    hooks.admits = [&engine](const std::string& address) {
        CIPMaskList* masks = engine.ipMasks.get();
        return !masks || masks->IsAllowed(address);
    };
    // Hands the configured user id and password out through the two references. Nothing is
    // compared here.
    hooks.login = [&engine](std::string& userId, std::string& password) {
        LoginSettings login = engine.settings->Get<LoginSettings>();
        userId = login.userId;
        password = login.password;
    };
    hooks.version = engine.version;
    hooks.portSetting = std::string("registry value \"Port\" of HKEY_USERS\\") + CEngineSettings::kRoot +
                        CEngineSettings::kConfigSection;
    hooks.requestsWatched = [&engine](bool watched) { engine.requestLog.SetRequestsWatched(watched); };
    hooks.announceRequests = [&engine] {
        if (CProxies* proxies = engine.proxies.get()) proxies->AnnounceConnections();
    };
    // Relaxed order is enough for a flag that stands alone. Code that reads it must not conclude
    // that other data written before it is visible as well.
    hooks.clientsWatched = [&engine](bool watched) {
        engine.clientsWatched.store(watched, std::memory_order_relaxed);
    };
    return hooks;
}

// Fills the code table first and then links the collections that push. The scheduler is handed
// over as a function and the others as slots, so their handlers also see one that is replaced
// later.
void CEngineConfigCodes::Register(CConfigListenSocket& server) {
    const Parts& engine = m_parts;
    CConfigCodeTable& codes = server.Codes();
    RegisterSettings(engine, codes);
    RegisterFamilies(engine, codes);
    RegisterAdDatabaseCodes(engine, codes);
    RegisterUserCodes(engine, codes);
    RegisterMachineCodes(engine, codes);
    RegisterDialCodes(engine, codes);
    CProxyConfigCodes::Register(engine.proxies, codes);
    CReportConfigCodes::Register(engine.reports, codes);
    CSchedulerConfigCodes::Register(engine.scheduler, engine.restartScheduler, codes);
    CProxyConfigCodes::Link(engine.proxies.get(), server);

    // Unlike the request handlers, these links are made just to collections that exist now: one
    // put into its slot later gets no notifier from here.
    if (CUsers* users = engine.users.get()) {
        CUsers::Notifier notifier;
        // Holds the server by plain reference, as the site and rule pushes below do. That is valid
        // only until the server goes, which is why Unlink has to come first.
        notifier.broadcast = [&server](uint32_t code, const CDVObject& user) {
            server.BroadcastObject(user, static_cast<int32_t>(code), '+');
        };
        // Sent after the users' lock is released, possibly while the server closes: through the
        // engine, which holds its own lock while the server is used.
        notifier.toWatchers = [&engine](const std::string& userId, uint32_t code, const CDVObject& user) {
            // The inner server parameter hides the one passed to Register: it is the server the
            // slot hands over at the time of the push.
            engine.configServer.With([&](CConfigListenSocket& server) {
                server.SendObjectToUser(userId, static_cast<int32_t>(code), user);
            });
        };
        users->SetNotifier(std::move(notifier));
    }
    if (CSites* sites = engine.sites.get())
        sites->SetNotifier({[&server](uint32_t code, const CDVObject& site) {
            server.BroadcastObject(site, static_cast<int32_t>(code), '+');
        }});
    if (CFilterSiteRules* rules = engine.filterSiteRules.get())
        rules->SetBroadcast([&server](uint32_t code, const CDVObject& rule) {
            server.BroadcastObject(rule, static_cast<int32_t>(code), '+');
        });
}

// Undoes the four links that Register makes, those of the users, the sites, the filter site rules
// and the proxies. A link added there needs its counterpart here. The code table is left as it is.
void CEngineConfigCodes::Unlink() {
    const Parts& engine = m_parts;
    // Under the database's lock: no push made under it is on its way when this returns.
    if (CUsers* users = engine.users.get()) users->SetNotifier({});
    if (CSites* sites = engine.sites.get()) sites->SetNotifier({});
    if (CFilterSiteRules* rules = engine.filterSiteRules.get()) rules->SetBroadcast({});
    CProxyConfigCodes::Unlink(engine.proxies.get());
}
