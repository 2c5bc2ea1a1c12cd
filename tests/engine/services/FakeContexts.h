// The services' contexts without an engine: each answers from fields a test sets and records what
// the service told it. `FakeContexts::Context()` hands all six to a service as the engine would.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/services/ServiceContext.h"
#include "engine/services/TrafficTotals.h"

namespace test {

// Table-driven answers about hosts, addresses and passwords. Matching is exact, so "Example.org"
// in a table does not match "example.org". The tables have no lock: fill them before a service can
// ask from another thread.
class FakeAccess : public IAccess {
  public:
    bool IsLocalAddress(std::string_view address) const override {
        // The set is keyed by std::string and has no transparent comparator, so the view is copied
        // into a string for the lookup.
        return localAddresses.count(std::string(address));
    }
    bool IsOwnService(std::string_view address, UINT port) const override {
        return ownServices.count({std::string(address), port});
    }
    bool IsRequestAllowed(CDalvantoSocket*, const std::string& host) override {
        return !bannedHosts.count(host);
    }
    bool AuthenticateClient(CDalvantoSocket*, CDalvantoSocket*, const std::string& user,
                            const std::string& password, bool) override {
        // Looked up with find, as operator[] would add an unknown user with an empty password, and
        // an empty password would then log in.
        auto found = passwords.find(user);
        return found != passwords.end() && found->second == password;
    }
    CIPMaskList* IPMasks() const override { return ipMasks; }
    bool HasBannedBypass(IProxiedClient&) const override { return bannedBypass; }
    CSites* Sites() const override { return sites; }
    CFilters* AlwaysCheckFilters() const override { return alwaysCheck; }
    // Succeeds for an unknown host too, leaving `address` empty, so callers tell a miss by the
    // address and not by the result. `banned` is decided separately: a banned host with a known
    // address yields both.
    bool ResolveHost(const std::string& host, const std::string&, std::string& address,
                     bool& banned) override {
        auto found = hostAddresses.find(host);
        address = found == hostAddresses.end() ? std::string() : found->second;
        banned = bannedHosts.count(host) != 0;
        return true;
    }
    void RememberHostAddress(const std::string& host, const std::string& address) override {
        // Replaces an earlier address for the host; the next ResolveHost returns the new one.
        hostAddresses[host] = address;
    }

    std::set<std::string> localAddresses;
    std::set<std::pair<std::string, UINT>> ownServices;
    std::set<std::string> bannedHosts;
    std::map<std::string, std::string> passwords;
    std::map<std::string, std::string> hostAddresses;
    // These pointers are not owned. They stay null until a test sets them, and the test keeps the
    // objects alive while a service may use them.
    CIPMaskList* ipMasks = nullptr;
    CSites* sites = nullptr;
    CFilters* alwaysCheck = nullptr;
    bool bannedBypass = false;
};

class FakeAccounting : public IAccounting {
  public:
    // Counts before returning, so the first connection gets 1 and `connectionCount` equals the
    // last number given out.
    uint32_t NextConnectionNumber() override { return ++connectionCount; }
    CTrafficTotals& Traffic() override { return traffic; }
    void AddUserBytes(std::string_view user, const std::array<uint32_t, 4>& counts) override {
        std::lock_guard lock(mutex);
        // A user's first entry starts as four zeros, so adding {1, 2, 3, 4} twice leaves {2, 4, 6,
        // 8}. The sums are 32 bits wide and wrap.
        auto& total = userBytes[std::string(user)];
        for (size_t i = 0; i < counts.size(); ++i)
            total[i] += counts[i];
    }
    // A set, so a client added again with another server still counts once, and a single
    // ReleaseClient removes it.
    void AddClientConnection(CDalvantoSocket* client, CDalvantoSocket*) override { clients.insert(client); }
    void ReleaseClient(CDalvantoSocket* client) override { clients.erase(client); }
    void NoteClientServer(CDalvantoSocket*, CDalvantoSocket*, bool) override {}

    uint32_t connectionCount = 0;
    CTrafficTotals traffic;
    // Guards `userBytes` alone; a test that reads the totals while services run takes it too.
    std::mutex mutex;
    std::map<std::string, std::array<uint32_t, 4>> userBytes;
    std::set<CDalvantoSocket*> clients;
};

// One line the services wrote: to a user's audit file, a service's log or the host.
struct LoggedEvent {
    std::string to;  // the user or the service; empty for the host
    std::string client;
    uint32_t event = 0;
    std::string text;
    // Compares all four fields, so a test can check a whole line against an expected one.
    bool operator==(const LoggedEvent&) const = default;
};

class FakeRequestLog : public IRequestLog {
  public:
    void ReportError(int32_t code, int32_t, const std::string& text) override {
        // The detail number is dropped and the code becomes unsigned: -1 is stored as 4294967295.
        Add(reported, {"", "", static_cast<uint32_t>(code), text});
    }
    void WriteAuditEvent(const std::string& user, const std::string& client, uint32_t, uint32_t event,
                         const std::string& text) override {
        Add(audited, {user, client, event, text});
    }
    void WriteServiceLog(const std::string& service, const std::string& client, uint32_t, uint32_t event,
                         const std::string& text) override {
        Add(serviceLog, {service, client, event, text});
    }
    void AuditConnectionEvent(IProxiedClient&, uint32_t event, const std::string& text) override {
        // The client object is not asked for its names, so these lines share `audited` with
        // WriteAuditEvent's but have an empty user and client.
        Add(audited, {"", "", event, text});
    }
    bool RequestsWatched() const override { return watched; }
    void AnnounceActiveConnection(uint32_t connectionId, CHttpHeader&, const std::string&,
                                  const std::string&) override {
        std::lock_guard lock(mutex);
        active.insert(connectionId);
    }
    void UpdateActiveConnection(uint32_t, CHttpHeader&) override {}
    void RemoveActiveConnection(uint32_t connectionId) override {
        std::lock_guard lock(mutex);
        active.erase(connectionId);
    }

    bool watched = false;
    // Guards the three lists and `active`. It is not recursive, so a test must release it before
    // calling a method here that takes it.
    std::mutex mutex;
    std::vector<LoggedEvent> reported, audited, serviceLog;
    std::set<uint32_t> active;

  private:
    void Add(std::vector<LoggedEvent>& to, LoggedEvent line) {
        std::lock_guard lock(mutex);
        to.push_back(std::move(line));
    }
};

class FakeLink : public ILink {
  public:
    bool IsConnected() const override { return up; }
    bool IsConnected(std::string& internetAddress) const override {
        internetAddress = address;
        return up;
    }
    // Answers at once; a test that wants a pending dial keeps `done` and calls it itself.
    LinkAnswer RequestConnection(std::function<void(bool up)> done) override {
        // `done` is kept for a pending answer alone; otherwise it is dropped uncalled and the
        // caller goes by the returned value. A second pending request replaces the first one's
        // callback.
        if (answer == LinkAnswer::pending) waiting = std::move(done);
        return answer;
    }
    void TouchDialer() override { ++touches; }

    bool up = true;
    std::string address;
    // Independent of `up`: a test for a link that is down sets both, or RequestConnection still
    // answers up.
    LinkAnswer answer = LinkAnswer::up;
    // Empty until a request was answered with pending; calling it before that throws
    // std::bad_function_call.
    std::function<void(bool up)> waiting;
    int touches = 0;
};

class FakeSettings : public ISettings {
  public:
    // Returned as a copy, so a test's later change to `service` shows from the next call on.
    ServiceSettings GetServiceSettings() const override { return service; }
    HttpServiceSettings GetHttpSettings() const override { return http; }
    const std::string& HostFolder() const override { return hostFolder; }
    bool IsStopping() const override { return stopping; }
    void SaveServices() override { ++saves; }
    std::string FindDNSServerFor(const std::string&, const std::string&, const std::string&) const override {
        return dnsServer;
    }
    // Derived from the name: with a port of 8080 but an empty name, no upstream proxy is
    // configured.
    bool GetUpstreamProxyConfigured(const CWWWProxy&, int) const override { return !upstreamName.empty(); }
    std::string GetUpstreamProxyName(const CWWWProxy&, int) const override { return upstreamName; }
    int32_t GetUpstreamProxyPort(const CWWWProxy&, int) const override { return upstreamPort; }
    bool IsHttpProxyPort(UINT port) const override { return httpProxyPorts.count(port); }

    ServiceSettings service;
    HttpServiceSettings http;
    std::string hostFolder;
    bool stopping = false;
    int saves = 0;
    std::string dnsServer;
    std::string upstreamName;
    int32_t upstreamPort = 0;
    std::set<UINT> httpProxyPorts;
};

// Logins by a table of passwords; the bypass and logouts are counted.
class FakeClientLogin : public IClientLogin {
  public:
    LoginOutcome LoginClient(const LoginConnection&, const std::string& user,
                             const std::string& password) override {
        auto found = passwords.find(user);
        return found != passwords.end() && found->second == password ? LoginOutcome::loggedIn
                                                                     : LoginOutcome::refused;
    }
    void LogoutClient(IProxiedClient&) override { ++logouts; }
    PasswordChange ChangeClientPassword(const LoginConnection& from, const std::string& user,
                                        const std::string& oldPassword,
                                        const std::string& newPassword) override {
        // Checks the old password through LoginClient first, so an unknown user is refused and
        // never created. After a change from "a" to "b", a login with "a" is refused.
        if (LoginClient(from, user, oldPassword) == LoginOutcome::refused) return PasswordChange::refused;
        passwords[user] = newPassword;
        return PasswordChange::changed;
    }
    bool IsAdministrator(IProxiedClient&, const std::string& user,
                         const std::string& password) const override {
        // Without the check for an empty user, an empty name and password would match the unset
        // `adminUser` and `adminPassword`.
        return !user.empty() && user == adminUser && password == adminPassword;
    }
    void GrantBannedBypass(IProxiedClient&) override { ++bypasses; }
    std::string AuditFolder() const override { return auditFolder; }
    std::string LogsFolder() const override { return logsFolder; }

    // Separate from FakeAccess::passwords: a test whose service asks both contexts fills both
    // tables.
    std::map<std::string, std::string> passwords;
    std::string adminUser, adminPassword;
    std::string auditFolder, logsFolder;
    int logouts = 0;
    int bypasses = 0;
};

// Neither copyable nor movable, because two of the members hold a mutex; a test builds it in
// place.
struct FakeContexts {
    // The braces match by position, so this order has to follow what ServiceContext expects.
    ServiceContext Context() { return {access, accounting, log, link, settings, logins}; }

    FakeAccess access;
    FakeAccounting accounting;
    FakeRequestLog log;
    FakeLink link;
    FakeSettings settings;
    FakeClientLogin logins;
};

}  // namespace test
