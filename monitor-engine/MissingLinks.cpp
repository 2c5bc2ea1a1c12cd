// The back ends of the link seams for a machine without the libraries they drive.
#include "monitor-engine/DialerLink.h"
#include "monitor-engine/SharingControl.h"
#include "monitor-engine/TrafficCounters.h"

namespace {

// A dialer that is never connected and never dialling, so GetStateWord goes on to look for a
// default route.
class CMissingDialerLink final : public IDialerLink {
  public:
    // GetDialEntryName tests this before it asks for phone-book entries.
    bool HasLibrary() const override { return false; }
    bool IsConnected() override { return false; }
    bool IsDialing() override { return false; }
    std::string GetConnectionName() override { return {}; }
    std::vector<std::string> GetEntryNames() override { return {}; }
    bool GetEntryDialParams(const std::string&, CDodEntry&) override { return false; }
    void SetEntry(const CDodEntry&, int32_t) override {}
    void SetIdleTime(int32_t) override {}
    void SetHangUpOnExit(bool) override {}
    std::string GetErrorText() override { return m_errorText; }
    // Kept even without a library: Connect stores its no-entry text here, and OnDialerNotice reads
    // it back when the notice carries an error.
    void SetErrorText(const std::string& text) override { m_errorText = text; }
    void SetNotice(Notice) override {}
    void Dial() override {}
    void HangUp() override {}
    void Stop() override {}

  private:
    std::string m_errorText;
};

// Refuses every request. The two calls that fill a block reset it first, so a caller that
// overlooks the result finds default values and not its own old ones.
class CMissingSharingControl final : public ISharingControl {
  public:
    // Makes the application's IsIcsAvailable answer false.
    bool IsUsable() const override { return false; }
    uint32_t GetConfiguration(IcsBlock& block) override {
        block = IcsBlock();
        return kNotUsable;
    }
    uint32_t SetConfiguration(const IcsBlock&) override { return kNotUsable; }
    uint32_t Enable() override { return kNotUsable; }
    uint32_t Disable() override { return kNotUsable; }
    uint32_t GetStatistics(IcsStatsBlock& block) override {
        block = IcsStatsBlock();
        return kNotUsable;
    }
    std::vector<std::string> GetAdapterDescriptions() override { return {}; }
    std::vector<std::string> GetOtherAdapterDescriptions() override { return {}; }
};

// Never finds a route, so with this part the state word can show a reachable link only through the
// dialer.
class CMissingTrafficCounters final : public ITrafficCounters {
  public:
    bool FindDefaultRoute(Route&) override { return false; }
    Counters ReadLinkCounters(bool) override { return {}; }
};

}  // namespace

std::unique_ptr<IDialerLink> MakeMissingDialerLink() {
    return std::make_unique<CMissingDialerLink>();
}

std::unique_ptr<ISharingControl> MakeMissingSharingControl() {
    return std::make_unique<CMissingSharingControl>();
}

std::unique_ptr<ITrafficCounters> MakeMissingTrafficCounters() {
    return std::make_unique<CMissingTrafficCounters>();
}
