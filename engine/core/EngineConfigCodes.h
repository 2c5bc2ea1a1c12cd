// The engine's side of the configuration server: the hooks it gives the server, and the request
// codes of the engine's settings and collections. A collection's handlers reach it through the
// engine's slot each time, so a collection made later than the server, or already gone, is simply
// found or not; a collection that pushes to the server is linked to it here and unlinked before the
// server goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/ConfigListenSocket.h"

class CAdSites;
class CClientConnectionList;
class CConfigServerSlot;
class CEngineAccounting;
class CEngineRequestLog;
class CEngineSettings;
class CFilterSiteRules;
class CFilters;
class CHttpServices;
class CIPMaskList;
class CLinkState;
class CMachineIdentity;
class CPerformance;
class CPrefetchThreadPool;
class CProxies;
class CReports;
class CSchedulerThread;
class CSites;
class CUserGroups;
class CUsers;

class CEngineConfigCodes {
  public:
    // The engine's own slots, which it fills on start and empties on stop, and what it does.
    struct Parts {
        const std::unique_ptr<CEngineSettings>& settings;
        CMachineIdentity& machine;
        const std::unique_ptr<CUsers>& users;
        const std::unique_ptr<CUserGroups>& userGroups;
        const std::unique_ptr<CIPMaskList>& ipMasks;
        const std::unique_ptr<CSites>& sites;
        const std::unique_ptr<CFilters>& prefetchFilters;
        const std::unique_ptr<CFilters>& alwaysCheckFilters;
        const std::unique_ptr<CFilterSiteRules>& filterSiteRules;
        const std::unique_ptr<CAdSites>& adSites;
        const std::unique_ptr<CClientConnectionList>& clients;
        const std::unique_ptr<CLinkState>& link;
        const std::unique_ptr<CProxies>& proxies;
        const std::unique_ptr<CReports>& reports;
        const std::unique_ptr<CPrefetchThreadPool>& prefetchPool;
        CHttpServices& http;
        CEngineAccounting& accounting;
        CEngineRequestLog& requestLog;
        CConfigServerSlot& configServer;
        std::atomic<bool>& clientsWatched;
        const std::string& version;
        std::function<void(int32_t code, int32_t detail, const std::string& text)> reportError;
        // Hands the "DialOnDemand" settings to the link, after a change.
        std::function<void()> configureLink;
        std::function<void(CPerformance& performance)> performance;
        // The scheduler as it is now (null when stopped), and its restart.
        std::function<std::shared_ptr<CSchedulerThread>()> scheduler;
        std::function<void()> restartScheduler;
    };

    explicit CEngineConfigCodes(const Parts& parts) : m_parts(parts) {}
    CEngineConfigCodes(const CEngineConfigCodes&) = delete;
    CEngineConfigCodes& operator=(const CEngineConfigCodes&) = delete;

    ConfigServerHooks MakeHooks();
    // Registers every code the engine serves and links the collections' pushes to the server.
    void Register(CConfigListenSocket& server);
    // Before the server is deleted: no collection pushes to it any more.
    void Unlink();

  private:
    Parts m_parts;
};
