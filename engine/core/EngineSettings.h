// The engine's settings: one registry key per section below the engine's root, the in-memory copies
// of the sections the engine consults, reads and writes by name for the configuration protocol, and
// the enforcement of the browser's proxy set-up.
#pragma once

#include "platform/link/CommandDialBackEnd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "shared/records/RegistrySection.h"

// Each section's in-memory copy, with the defaults it has at construction.
struct UserSettings {
    static constexpr const char* kSection = "User";
    int32_t forceLogin = 0;
    int32_t idleAutoLogoutTime = 300000;  // ms
};

struct PrefetchSettings {
    static constexpr const char* kSection = "HTTP Prefetch";
    int32_t okayToPrefetchAfter = 5000;  // ms
    int32_t precacheDepth = 1;
    int32_t filterIgnoreCase = 1;
    int32_t maxThreads = 2;
    int32_t maxSocketsPerThread = 2;
};

struct HttpCacheSettings {
    static constexpr const char* kSection = "HttpCache";
    int32_t alwaysCheckIgnoreCase = 1;
    int32_t memorySize = 50;
    int32_t diskSize = 50;  // 0 or less turns caching and prefetching off
    std::string folder;     // the instance's "HTTP Cache" folder until set
    int32_t compare = 2;
    int32_t storeIndexAfter = 300;
    int32_t compMinutes = 1200;
};

struct DialOnDemandSettings {
    static constexpr const char* kSection = "DialOnDemand";
    int32_t autoDial = 0;
    int32_t dialTries = 3;
    int32_t idleDisconnect = 300;  // s; 0 turns idle hang-up off
    int32_t dialSchedulerOnly = 0;
    std::string name, userId, password, domain, callbackNumber;
};

struct LoginSettings {
    static constexpr const char* kSection = "Login";
    std::string userId, password;
};

struct SetupSettings {
    static constexpr const char* kSection = "HTTP\\Setup";
    std::string sysAdminLine1, sysAdminLine2, sysAdminLine3;
    int32_t port = 80;
    std::string acceptIp;
    int32_t allowRemoteConfig = 0;
    int32_t displaySplash = 1;
    int32_t warnOnExit = 1;
    int32_t askPasswordAtShutDown = 1;
    int32_t forceIeProxy = 0;
    int32_t showSystemTrayIcon = 1;  // 0 never, 1 always, 2 while the monitor's menu link is down
    int32_t spindrelMenuIntegration = 0;
    std::string spindrelMenuUsers;  // accounts, blank-separated, whose monitor may carry the menu
    int32_t useHttpTimeout = 1;
    int32_t httpTimeout = 180000;  // ms
};

class CEngineSettings {
  public:
    static constexpr const char* kRoot = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\";
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr const char* kConfigSection = "Trevallo\\Setup";
    static constexpr const char* kDialPasswordKey = "MaplecrestOtters";
    static constexpr const char* kLoginPasswordKey = "HarborlightPines";

    explicit CEngineSettings(std::string cacheFolder);

    CRegistrySection Section(std::string_view section) const;
    int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue) const;
    // The setters say whether the value was stored.
    bool SetInt(std::string_view section, std::string_view name, int32_t value) const;
    std::string GetText(std::string_view section, std::string_view name, std::string_view defaultValue) const;
    bool SetText(std::string_view section, std::string_view name, std::string_view value) const;
    std::string GetPassword(std::string_view section, std::string_view name, std::string_view key) const;
    bool SetPassword(std::string_view section, std::string_view name, std::string_view key,
                     std::string_view text) const;

    // Reads a section into memory: integers default to their current copy, texts to empty (the
    // cache folder to its current copy); missing values are written back. Then runs the section's
    // loaded hook with the copy before and after.
    template <class T>
    void Load();
    template <class T>
    T Get() const {
        std::lock_guard lock(m_lock);
        return std::get<Mirror<T>>(m_mirrors).values;
    }
    // One value of a section's copy, for callers on every connection's path.
    template <class T, class V>
    V Get(V T::*member) const {
        std::lock_guard lock(m_lock);
        return std::get<Mirror<T>>(m_mirrors).values.*member;
    }
    template <class T>
    void OnLoaded(std::function<void(const T& before, const T& after)> hook) {
        std::get<Mirror<T>>(m_mirrors).onLoaded = std::move(hook);
    }

    // Values not kept in memory.
    bool LoadTextOnly() const;                    // "HTTP Prefetch", read on every use
    int32_t ConfigPort() const;                   // "Trevallo\Setup" "Port"
    bool AutoSetup(std::string_view name) const;  // "Settings" "AutoSetupWWW" and its siblings
    // "SysAdminLine1" to 3 joined by "<br>" where the following line is not empty.
    std::string GetSysAdminText() const;

    // By name, for the configuration protocol. Get: a type digit then the value name; '1' answers
    // the integer as decimal text, anything else the text. Set: the name, a blank, the type digit and
    // the text. Names are exact. A set refreshes the section's copy and runs its follow-up; a value
    // the registry did not store is reported, changes nothing in memory and returns false.
    std::string GetByName(std::string_view section, std::string_view request) const;
    bool SetByName(std::string_view section, std::string_view request);
    // Told the text of every write by name (and of the dial entry) that was not stored.
    void OnWriteFailed(std::function<void(const std::string& text)> report) {
        m_writeFailed = std::move(report);
    }
    // Runs after a set by name in `section`, before the section is read again.
    void SetFollowUp(std::string section, std::function<void(std::string_view request)> followUp);

    // Each stores the value in the registry and, once stored, in memory, then hands the entry to
    // the dial hook.
    void SetDialName(std::string_view value);
    void SetDialUserId(std::string_view value);
    void SetDialPassword(std::string_view value);
    void SetDialDomain(std::string_view value);
    void SetDialCallbackNumber(std::string_view value);
    // The administrator's dial commands, read at each use; never set through the configuration port.
    DialCommands ReadDialCommands() const;
    void OnDialEntryChanged(std::function<void(const DialOnDemandSettings&)> hook) {
        m_dialEntryHook = std::move(hook);
    }

    // Points the current user's browser settings at the engine's HTTP port while "ForceIeProxy" is
    // on; true when it changed them.
    bool UpdateBrowserProxySettings() const;

  private:
    template <class T>
    struct Mirror {
        T values;
        std::function<void(const T& before, const T& after)> onLoaded;
    };

    template <class T>
    void Read(const CRegistrySection& section, T& values) const;
    void SetDialValue(const char* name, std::string DialOnDemandSettings::*member, std::string_view value);
    void ReloadSection(std::string_view section);
    void ReportWriteFailure(std::string_view section, std::string_view name) const;

    mutable std::mutex m_lock;
    std::tuple<Mirror<UserSettings>, Mirror<PrefetchSettings>, Mirror<HttpCacheSettings>,
               Mirror<DialOnDemandSettings>, Mirror<LoginSettings>, Mirror<SetupSettings>>
        m_mirrors;
    std::map<std::string, std::function<void(std::string_view)>, std::less<>> m_followUps;
    std::function<void(const DialOnDemandSettings&)> m_dialEntryHook;
    std::function<void(const std::string&)> m_writeFailed;
};
