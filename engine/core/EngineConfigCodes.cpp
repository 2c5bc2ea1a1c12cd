#include "engine/core/EngineConfigCodes.h"

#include <array>
#include <charconv>

#include "engine/core/ClientConnectionList.h"
#include "engine/core/ConfigConnection.h"
#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/LinkState.h"
#include "engine/core/Proxies.h"
#include "engine/core/ProxyConfigCodes.h"
#include "engine/core/ReportConfigCodes.h"
#include "engine/core/SchedulerConfigCodes.h"
#include "engine/http/HttpCache.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Filters.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/Sites.h"
#include "engine/rules/UserGroups.h"
#include "engine/rules/Users.h"
#include "platform/ThreadReply.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DodEntry.h"
#include "shared/records/Performance.h"

namespace {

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

void RegisterSettings(CEngineApp& app, CConfigCodeTable& codes) {
    for (const SettingCodes& pair : kSettingCodes) {
        codes.Register(pair.read, [&app, pair](const ConfigRequest& request) {
            // The argument is a type digit and the name; the reply names the value without the digit.
            std::string_view name = request.argument.empty() ? request.argument : request.argument.substr(1);
            std::string value = app.Settings().GetByName(pair.section, request.argument);
            request.Reply(CConfigMessage::NameValue(pair.reply, 1, name, value));
        });
        codes.Register(pair.write, [&app, pair](const ConfigRequest& request) {
            // The dial commands run as the engine's user: only the machine's administrator sets them.
            std::string_view name = request.argument.substr(0, request.argument.find(' '));
            if (std::string_view(pair.section) == DialOnDemandSettings::kSection &&
                DialCommands::IsCommandName(name)) {
                app.ReportError(0, 0,
                                "Ignored a change of \"" + std::string(name) +
                                    "\" from a configuration program: dial commands are set on the machine.");
                return;
            }
            bool stored = app.Settings().SetByName(pair.section, request.argument);
            if (stored && std::string_view(pair.section) == DialOnDemandSettings::kSection)
                app.ConfigureLink();
        });
    }
}

// Whether a family's changes wait for the end of a user batch before its file is saved.
enum class Batch { kFollows, kIgnores };

// A family whose collection hands back a copy of the stored member (users, groups, sites,
// filters); the copy carries the member's identity. Only users and groups follow a user batch:
// the others save at every change, since nothing saves them at the batch's end.
template <class Database, class Record>
ConfigFamily DatabaseFamily(CEngineApp& app, Database* (CEngineApp::*get)() const, const CRuntimeClass* cls,
                            Batch batch, const std::array<int32_t, 7>& numbers,
                            std::function<std::string(const CDVObject&)> describe) {
    ConfigFamily family;
    family.classes = {cls};
    family.SetCodes(numbers);
    family.describe = std::move(describe);
    // A change inside a user batch is stored at the batch's end.
    family.stored = [&app, get, batch](bool save) {
        if (!save && batch == Batch::kFollows) return true;
        Database* database = (app.*get)();
        return !database || database->GetStatus() == 0;
    };
    family.sendAll = [&app, get](const MemberSink& send) {
        Database* database = (app.*get)();
        if (database) database->SendAll([&](uint32_t, const CDVObject& member) { send(member); });
        return database != nullptr;
    };
    family.add = [&app, get, batch](std::unique_ptr<CDVObject> record, bool save,
                                    const MemberSink& announce) {
        save = save || batch == Batch::kIgnores;
        Database* database = (app.*get)();
        Record stored;
        if (!database ||
            !database->Add(std::unique_ptr<Record>(static_cast<Record*>(record.release())), save, &stored))
            return false;
        announce(stored);
        return true;
    };
    family.change = [&app, get, batch](const CDVObject& incoming, bool save, const MemberSink& announce) {
        save = save || batch == Batch::kIgnores;
        Database* database = (app.*get)();
        Record stored;
        if (!database || !database->Modify(static_cast<const Record&>(incoming), &stored, save)) return false;
        announce(stored);
        return true;
    };
    family.remove = [&app, get, batch](const CDVObject& incoming, bool save) {
        save = save || batch == Batch::kIgnores;
        Database* database = (app.*get)();
        uint32_t id;
        return database && database->Remove(static_cast<const Record&>(incoming), &id, save);
    };
    return family;
}

ConfigFamily IPMaskFamily(CEngineApp& app) {
    ConfigFamily family;
    family.classes = {RUNTIME_CLASS(CIPMask)};
    family.SetCodes({CFG_LIST_IP_MASKS, CFG_ADD_IP_MASK, CFG_MODIFY_IP_MASK, CFG_DELETE_IP_MASK,
                     CFG_IP_MASK_ADDED, CFG_IP_MASK_CHANGED, CFG_IP_MASK_DELETED});
    family.sendAll = [&app](const MemberSink& send) {
        CIPMaskList* masks = app.IPMasks();
        if (masks) masks->SendAll([&](const CIPMask& entry) { send(entry); });
        return masks != nullptr;
    };
    family.add = [&app](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        CIPMaskList* masks = app.IPMasks();
        if (!masks) return false;
        std::unique_ptr<CIPMask> entry(static_cast<CIPMask*>(record.release()));
        CIPMask stored(*entry);
        masks->Add(std::move(entry));
        announce(stored);
        return true;
    };
    family.change = [&app](const CDVObject& incoming, bool, const MemberSink& announce) {
        CIPMaskList* masks = app.IPMasks();
        CIPMask stored;
        if (!masks || !masks->Modify(static_cast<const CIPMask&>(incoming), stored)) return false;
        announce(stored);
        return true;
    };
    family.stored = [&app](bool) {
        CIPMaskList* masks = app.IPMasks();
        return !masks || masks->LastSaveStored();
    };
    family.describe = DescribeBy("IP mask", &CIPMask::m_firstAddress);
    family.remove = [&app](const CDVObject& incoming, bool) {
        CIPMaskList* masks = app.IPMasks();
        uint32_t id;
        return masks && masks->Remove(static_cast<const CIPMask&>(incoming), id);
    };
    return family;
}

void RegisterFamilies(CEngineApp& app, CConfigCodeTable& codes) {
    codes.RegisterFamily(
        DatabaseFamily<CUsers, CUser>(app, &CEngineApp::Users, RUNTIME_CLASS(CUser), Batch::kFollows,
                                      {CFG_LIST_USERS, CFG_ADD_USER, CFG_MODIFY_USER, CFG_DELETE_USER,
                                       CFG_USER_ADDED, CFG_USER_CHANGED, CFG_USER_DELETED},
                                      DescribeBy("user", &CUser::m_userId)));
    codes.RegisterFamily(DatabaseFamily<CUserGroups, CUserGroup>(
        app, &CEngineApp::UserGroups, RUNTIME_CLASS(CUserGroup), Batch::kFollows,
        {CFG_LIST_GROUPS, CFG_ADD_GROUP, CFG_MODIFY_GROUP, CFG_DELETE_GROUP, CFG_GROUP_ADDED,
         CFG_GROUP_CHANGED, CFG_GROUP_DELETED},
        DescribeBy("group", &CUserGroup::m_name)));
    codes.RegisterFamily(IPMaskFamily(app));
    codes.RegisterFamily(
        DatabaseFamily<CSites, CSite>(app, &CEngineApp::Sites, RUNTIME_CLASS(CSite), Batch::kIgnores,
                                      {CFG_LIST_SITES, CFG_ADD_SITE, CFG_MODIFY_SITE, CFG_DELETE_SITE,
                                       CFG_SITE_ADDED, CFG_SITE_CHANGED, CFG_SITE_DELETED},
                                      DescribeBy("site", &CSite::m_name)));
    codes.RegisterFamily(DatabaseFamily<CFilters, CFilter>(
        app, &CEngineApp::PrefetchFilters, RUNTIME_CLASS(CFilter), Batch::kIgnores,
        {CFG_LIST_PREFETCH_FILTERS, CFG_ADD_PREFETCH_FILTER, CFG_MODIFY_PREFETCH_FILTER,
         CFG_DELETE_PREFETCH_FILTER, CFG_PREFETCH_FILTER_ADDED, CFG_PREFETCH_FILTER_CHANGED,
         CFG_PREFETCH_FILTER_DELETED},
        DescribeBy("prefetch filter", &CFilter::m_pattern)));
    codes.RegisterFamily(DatabaseFamily<CFilters, CFilter>(
        app, &CEngineApp::AlwaysCheckFilters, RUNTIME_CLASS(CFilter), Batch::kIgnores,
        {CFG_LIST_ALWAYS_CHECK_FILTERS, CFG_ADD_ALWAYS_CHECK_FILTER, CFG_MODIFY_ALWAYS_CHECK_FILTER,
         CFG_DELETE_ALWAYS_CHECK_FILTER, CFG_ALWAYS_CHECK_FILTER_ADDED, CFG_ALWAYS_CHECK_FILTER_CHANGED,
         CFG_ALWAYS_CHECK_FILTER_DELETED},
        DescribeBy("always-check filter", &CFilter::m_pattern)));
    codes.RegisterFamily(DatabaseFamily<CFilterSiteRules, CFilterSite>(
        app, &CEngineApp::FilterSiteRules, RUNTIME_CLASS(CFilterSite), Batch::kIgnores,
        {CFG_LIST_FILTER_SITES, CFG_ADD_FILTER_SITE, CFG_MODIFY_FILTER_SITE, CFG_DELETE_FILTER_SITE,
         CFG_FILTER_SITE_ADDED, CFG_FILTER_SITE_CHANGED, CFG_FILTER_SITE_DELETED},
        DescribeBy("content-filter site", &CFilterSite::m_site)));
    codes.RegisterFamily(DatabaseFamily<CAdSites, CAdSite>(
        app, &CEngineApp::AdSites, RUNTIME_CLASS(CAdSite), Batch::kIgnores,
        {CFG_LIST_AD_SITES, CFG_ADD_AD_SITE, CFG_MODIFY_AD_SITE, CFG_DELETE_AD_SITE, CFG_AD_SITE_ADDED,
         CFG_AD_SITE_CHANGED, CFG_AD_SITE_DELETED},
        DescribeBy("ad site", &CAdSite::m_site)));
}

// The ad database's header entry and its date.
void RegisterAdDatabaseCodes(CEngineApp& app, CConfigCodeTable& codes) {
    codes.Register(CFG_GET_AD_DATABASE_HEADER, [&app](const ConfigRequest& request) {
        CAdSites* ads = app.AdSites();
        if (!ads) return;
        CAdSite header;
        ads->GetDefault(header);
        request.ReplyObject(header, CFG_AD_DATABASE_HEADER);
    });
    codes.Register(CFG_SET_AD_DATABASE_HEADER, [&app](const ConfigRequest& request) {
        static const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CAdSite)};
        CAdSites* ads = app.AdSites();
        std::unique_ptr<CDVObject> record =
            request.server.ParseObject(request.payload, classes, CConfigMessage::Identity::kFromHeader);
        if (!ads || !record) return;
        CAdSite before;
        ads->GetDefault(before);
        CAdSite header;
        if (!ads->SetDefault(static_cast<const CAdSite&>(*record), &header)) {
            ads->SetDefault(before, &header);
            request.SayNotStored("the ad database's header: it keeps its stored values.");
            request.ReplyObject(header, CFG_AD_DATABASE_HEADER);
            return;
        }
        request.server.BroadcastObject(header, CFG_AD_DATABASE_HEADER, '+');
    });
    codes.Register(CFG_GET_AD_DATABASE_DATE, [&app](const ConfigRequest& request) {
        if (CAdSites* ads = app.AdSites())
            request.Reply(CConfigMessage::Number(CFG_AD_DATABASE_DATE,
                                                 static_cast<uint32_t>(ads->GetDate().GetTime())));
    });
    codes.Register(CFG_SET_AD_DATABASE_DATE, [&app](const ConfigRequest& request) {
        CAdSites* ads = app.AdSites();
        if (!ads) return;
        // Without a date the database is dated now.
        uint32_t seconds = 0;
        std::string_view text = request.argument;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        CTime before = ads->GetDate();
        if (!ads->SetDate(error == std::errc() && end != text.data() ? CTime(seconds)
                                                                     : CTime::GetCurrentTime())) {
            ads->SetDate(before);
            request.SayNotStored("the ad database's date: it keeps its stored date.");
        }
    });
}

void RegisterUserCodes(CEngineApp& app, CConfigCodeTable& codes) {
    codes.Register(CFG_WATCH_USER, [&app](const ConfigRequest& request) {
        CConfigConnection* connection = request.connection.Get();
        if (!connection) return;
        request.server.WatchUser(*connection, request.argument);
        if (CUsers* users = app.Users())
            users->SendUser(request.argument, [&](uint32_t code, const CDVObject& user) {
                request.ReplyObject(user, static_cast<int32_t>(code));
            });
    });
    codes.Register(CFG_ADD_GROUP_MEMBER, [&app](const ConfigRequest& request) {
        CUserGroups* groups = app.UserGroups();
        bool save = request.server.GetSaveAfterEachChange();
        CUserGroup group;
        if (!groups || !groups->AddMember(request.argument, save, &group)) return;
        if (save && groups->GetStatus() != 0) {
            // The member went last: the group as stored is the group without it.
            std::string member = group.m_members.back();
            group.m_members.pop_back();
            groups->Modify(group, nullptr, false);
            request.SayNotStored("the member \"" + member + "\" of the group \"" + group.m_name +
                                 "\": it was not added.");
            return;
        }
        request.server.BroadcastObject(group, CFG_GROUP_CHANGED, '+');
    });
    codes.Register(CFG_BEGIN_USER_BATCH,
                   [](const ConfigRequest& request) { request.server.SetSaveAfterEachChange(false); });
    codes.Register(CFG_END_USER_BATCH, [&app](const ConfigRequest& request) {
        request.server.SetSaveAfterEachChange(true);
        bool stored = true;
        if (CUserGroups* groups = app.UserGroups()) stored = groups->Save() && stored;
        if (CUsers* users = app.Users()) stored = users->Save() && stored;
        // The batch's changes were announced one by one and are not undone: they stay due.
        if (!stored)
            request.SayNotStored(
                "the users and groups changed in this batch: they stay in effect, but are lost when the "
                "engine stops unless a later save stores them.");
    });
}

CDodEntry CurrentDialEntry(CEngineApp& app) {
    DialOnDemandSettings dial = app.Settings().Get<DialOnDemandSettings>();
    return CDodEntry(dial.name, dial.userId, dial.password, dial.domain, dial.callbackNumber);
}

void RegisterDialCodes(CEngineApp& app, CConfigCodeTable& codes) {
    codes.Register(CFG_LIST_DIAL_ENTRIES, [&app](const ConfigRequest& request) {
        CLinkState* link = app.Link();
        if (!link || !link->Dialer()) return;
        // The list command may take seconds: it runs elsewhere while this thread serves on, and
        // the answer goes out when it is in.
        auto names = std::make_shared<std::vector<std::string>>();
        std::shared_ptr<CThreadReply> reply =
            CThreadReply::Make([&app, &server = request.server, asking = request.connection, names](int) {
                // Only the configured entry has credentials stored with it.
                CDodEntry current = CurrentDialEntry(app);
                ConfigRequest answer{server, asking, CFG_LIST_DIAL_ENTRIES, {}, {}};
                for (const std::string& name : *names) {
                    CDodEntry entry = name == current.m_entryName ? current : CDodEntry(name, "", "", "", "");
                    answer.ReplyObject(entry, CFG_DIAL_ENTRY_LISTED);
                }
            });
        if (!reply) return;
        link->Dialer()->ListEntriesLater([reply, names](const std::vector<std::string>& found) {
            *names = found;
            reply->Answer(0);
        });
    });
    codes.Register(CFG_GET_DIAL_ENTRY, [&app](const ConfigRequest& request) {
        request.ReplyObject(CurrentDialEntry(app), CFG_DIAL_ENTRY_VALUE);
    });
    codes.Register(CFG_SET_DIAL_ENTRY, [&app](const ConfigRequest& request) {
        static const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CDodEntry)};
        std::unique_ptr<CDVObject> record =
            request.server.ParseObject(request.payload, classes, CConfigMessage::Identity::kOwn);
        if (!record) return;
        const auto& entry = static_cast<const CDodEntry&>(*record);
        CEngineSettings& settings = app.Settings();
        settings.SetDialName(entry.m_entryName);
        settings.SetDialUserId(entry.m_userName);
        settings.SetDialPassword(entry.m_password);
        settings.SetDialDomain(entry.m_domain);
        settings.SetDialCallbackNumber(entry.m_callbackNumber);
        request.ReplyObject(CurrentDialEntry(app), CFG_DIAL_ENTRY_VALUE);
    });
}

void RegisterMachineCodes(CEngineApp& app, CConfigCodeTable& codes) {
    codes.Register(CFG_WATCH_CLIENTS, [&app](const ConfigRequest& request) {
        CConfigConnection* connection = request.connection.Get();
        if (!connection) return;
        request.server.WatchClients(*connection, true);
        // The client list's lock comes before the server's: it is never taken under the server's.
        if (CClientConnectionList* clients = app.ClientList())
            clients->SendAll([&](const CClientConnection& record) {
                if (CConfigConnection* asking = request.connection.Get())
                    request.server.ClientListed(*asking, record);
            });
    });
    codes.Register(CFG_LIST_LOCAL_ADDRESSES, [&app](const ConfigRequest& request) {
        for (const std::string& address : app.GetLocalAddresses(false))
            request.Reply(CConfigMessage::Reply(CFG_LOCAL_ADDRESS, 1, address));
    });
    codes.Register(CFG_LIST_DNS_SERVERS, [&app](const ConfigRequest& request) {
        for (const std::string& server : app.GetDnsServers())
            request.Reply(CConfigMessage::Reply(CFG_DNS_SERVER, 1, server));
    });
    codes.Register(CFG_CLEAR_CACHE_INDEX, [&app](const ConfigRequest&) {
        if (CHttpCache* cache = app.HttpCache()) cache->Clear();
    });
    codes.Register(CFG_CLEAR_HTTP_CACHE, [&app](const ConfigRequest&) { app.ClearHttpCache(); });
    codes.Register(CFG_CANCEL_PREFETCH_REQUESTS, [&app](const ConfigRequest&) { app.StopPrefetching(); });
    codes.Register(CFG_GET_STATISTICS, [&app](const ConfigRequest& request) {
        CPerformance performance;
        app.GetPerformance(performance);
        request.ReplyObject(performance, CFG_STATISTICS);
    });
    codes.Register(CFG_RESET_STATISTICS, [&app](const ConfigRequest&) { app.Traffic().Reset(); });
}

}  // namespace

ConfigServerHooks CEngineConfigCodes::MakeHooks(CEngineApp& app) {
    ConfigServerHooks hooks;
    hooks.reportError = [&app](int32_t code, int32_t detail, const std::string& text) {
        app.ReportError(code, detail, text);
    };
    hooks.allowRemoteConfig = [&app] { return app.Settings().Get<SetupSettings>().allowRemoteConfig != 0; };
    hooks.isLocalAddress = [&app](const std::string& address) { return app.IsLocalAddress(address); };
    hooks.admits = [&app](const std::string& address) {
        CIPMaskList* masks = app.IPMasks();
        return !masks || masks->IsAllowed(address);
    };
    hooks.login = [&app](std::string& userId, std::string& password) {
        LoginSettings login = app.Settings().Get<LoginSettings>();
        userId = login.userId;
        password = login.password;
    };
    hooks.version = app.GetFileVersion();
    hooks.portSetting = std::string("registry value \"Port\" of HKEY_USERS\\") + CEngineSettings::kRoot +
                        CEngineSettings::kConfigSection;
    hooks.requestsWatched = [&app](bool watched) { app.RequestLog().SetRequestsWatched(watched); };
    hooks.announceRequests = [&app] {
        if (CProxies* proxies = app.Proxies()) proxies->AnnounceConnections();
    };
    hooks.clientsWatched = [&app](bool watched) { app.SetClientsWatched(watched); };
    return hooks;
}

void CEngineConfigCodes::Register(CEngineApp& app, CConfigListenSocket& server) {
    CConfigCodeTable& codes = server.Codes();
    RegisterSettings(app, codes);
    RegisterFamilies(app, codes);
    RegisterAdDatabaseCodes(app, codes);
    RegisterUserCodes(app, codes);
    RegisterMachineCodes(app, codes);
    RegisterDialCodes(app, codes);
    CProxyConfigCodes::Register(app, codes);
    CReportConfigCodes::Register(app, codes);
    CSchedulerConfigCodes::Register(app, codes);
    CProxyConfigCodes::Link(app, server);

    if (CUsers* users = app.Users()) {
        CUsers::Notifier notifier;
        notifier.broadcast = [&server](uint32_t code, const CDVObject& user) {
            server.BroadcastObject(user, static_cast<int32_t>(code), '+');
        };
        // Sent after the users' lock is released, possibly while the server closes: through the
        // engine, which holds its own lock while the server is used.
        notifier.toWatchers = [&app](const std::string& userId, uint32_t code, const CDVObject& user) {
            app.WithConfigServer([&](CConfigListenSocket& server) {
                server.SendObjectToUser(userId, static_cast<int32_t>(code), user);
            });
        };
        users->SetNotifier(std::move(notifier));
    }
    if (CSites* sites = app.Sites())
        sites->SetNotifier({[&server](uint32_t code, const CDVObject& site) {
            server.BroadcastObject(site, static_cast<int32_t>(code), '+');
        }});
    if (CFilterSiteRules* rules = app.FilterSiteRules())
        rules->SetBroadcast([&server](uint32_t code, const CDVObject& rule) {
            server.BroadcastObject(rule, static_cast<int32_t>(code), '+');
        });
}

void CEngineConfigCodes::Unlink(CEngineApp& app) {
    // Under the database's lock: no push made under it is on its way when this returns.
    if (CUsers* users = app.Users()) users->SetNotifier({});
    if (CSites* sites = app.Sites()) sites->SetNotifier({});
    if (CFilterSiteRules* rules = app.FilterSiteRules()) rules->SetBroadcast({});
    CProxyConfigCodes::Unlink(app);
}
