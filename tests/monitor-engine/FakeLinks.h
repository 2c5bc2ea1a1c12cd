// Scripted back ends of the link seams: a test sets what they answer and reads what they were asked.
#pragma once

#include <string>
#include <vector>

#include "monitor-engine/MonitorLinks.h"

// Each fake holds a reference to a plain script struct that the test owns, so the test can still
// read and change it after handing the fake to the engine. The struct must therefore outlive the
// fake. Answers are read from it at each call, and a change takes effect at once. Requests are
// counted or stored but do not alter the scripted state: after Dial, for instance, connected stays
// as the test set it.
struct FakeDialerScript {
    bool library = true;
    bool connected = false;
    bool dialing = false;
    std::string connectionName;
    std::vector<std::string> entries;
    std::string errorText;
    // What the engine asked.
    int dials = 0;
    int hangUps = 0;
    std::string entryName;
    // Stays -1 until SetEntry is called, which tells "not asked" from a count of 0.
    int redials = -1;
    // The callback registered through SetNotice, empty until then; a test can call it to play the
    // dialer.
    IDialerLink::Notice notice;
};

class CFakeDialerLink final : public IDialerLink {
  public:
    explicit CFakeDialerLink(FakeDialerScript& script) : m_script(script) {}
    bool HasLibrary() const override { return m_script.library; }
    bool IsConnected() override { return m_script.connected; }
    bool IsDialing() override { return m_script.dialing; }
    std::string GetConnectionName() override { return m_script.connectionName; }
    std::vector<std::string> GetEntryNames() override { return m_script.entries; }
    // Succeeds for any name with credentials derived from it: "isp" gives "isp-user" and
    // "isp-password".
    bool GetEntryDialParams(const std::string& entry, CDodEntry& params) override {
        params.m_userName = entry + "-user";
        params.m_password = entry + "-password";
        return true;
    }
    // Only the name and the redial count are kept; the entry's credentials are not recorded.
    void SetEntry(const CDodEntry& entry, int32_t redials) override {
        m_script.entryName = entry.m_entryName;
        m_script.redials = redials;
    }
    void SetIdleTime(int32_t) override {}
    void SetHangUpOnExit(bool) override {}
    std::string GetErrorText() override { return m_script.errorText; }
    // Writes the same field that GetErrorText reads, so a text set by the engine replaces the
    // scripted one.
    void SetErrorText(const std::string& text) override { m_script.errorText = text; }
    void SetNotice(Notice notice) override { m_script.notice = std::move(notice); }
    void Dial() override { ++m_script.dials; }
    void HangUp() override { ++m_script.hangUps; }
    void Stop() override {}

  private:
    FakeDialerScript& m_script;
};

struct FakeSharingScript {
    bool usable = true;
    IcsBlock configuration;
    IcsStatsBlock statistics;
    std::vector<std::string> adapters;
    std::vector<std::string> otherAdapters;
    // Blocks passed to SetConfiguration, oldest first. They are not copied to configuration, so
    // GetConfiguration goes on returning what the test set.
    std::vector<IcsBlock> applied;
    int disables = 0;
};

class CFakeSharingControl final : public ISharingControl {
  public:
    explicit CFakeSharingControl(FakeSharingScript& script) : m_script(script) {}
    bool IsUsable() const override { return m_script.usable; }
    uint32_t GetConfiguration(IcsBlock& block) override {
        block = m_script.configuration;
        return kConfigOk;
    }
    uint32_t SetConfiguration(const IcsBlock& block) override {
        m_script.applied.push_back(block);
        return kConfigOk;
    }
    // Succeeds without a trace, unlike Disable, which is counted.
    uint32_t Enable() override { return kConfigOk; }
    uint32_t Disable() override {
        ++m_script.disables;
        return kConfigOk;
    }
    uint32_t GetStatistics(IcsStatsBlock& block) override {
        block = m_script.statistics;
        return 0;
    }
    std::vector<std::string> GetAdapterDescriptions() override { return m_script.adapters; }
    std::vector<std::string> GetOtherAdapterDescriptions() override { return m_script.otherAdapters; }

  private:
    FakeSharingScript& m_script;
};

struct FakeTrafficScript {
    bool route = false;
    int32_t routeAge = 0;
    std::string interfaceName = "eth0";
    uint64_t received = 0;
    uint64_t sent = 0;
    int32_t speed = 0;
};

class CFakeTrafficCounters final : public ITrafficCounters {
  public:
    explicit CFakeTrafficCounters(FakeTrafficScript& script) : m_script(script) {}
    bool FindDefaultRoute(Route& route) override {
        // The age is filled in even when the result is false.
        route.ageSeconds = m_script.routeAge;
        return m_script.route;
    }
    Counters ReadLinkCounters(bool) override {
        // The age is reported as 0 without a route: with routeAge 30 and route false, this gives 0
        // while FindDefaultRoute still fills in 30.
        return {m_script.interfaceName, m_script.received, m_script.sent, m_script.speed,
                m_script.route ? m_script.routeAge : 0};
    }

  private:
    FakeTrafficScript& m_script;
};
