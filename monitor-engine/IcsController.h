// Internet connection sharing on this machine: the settings live in the system's sharing key,
// which the engine creates on its first write, and the kernel side is the sharing runner's. The
// flag, "Enabled" and word 0 follow what the runner did, never merely what was asked.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "monitor-engine/SharingControl.h"
#include "platform/link/SharingRunner.h"

class CIcsController final : public ISharingControl {
  public:
    static constexpr const char* kKey = "System\\CurrentControlSet\\Services\\ICSharing\\Settings\\General";
    // Forwarding as it was before our Enable turned it on; gone when Enable found it on.
    static constexpr const char* kForwardingBefore = "IpForwardingBefore";
    // The result of an Enable or Disable the runner or the adapters refused.
    static constexpr uint32_t kRefused = 0x80004005;
    using Log = std::function<void(const std::string& text)>;

    CIcsController(std::unique_ptr<ISharingRunner> runner, Log log);

    bool IsUsable() const override { return m_usable; }
    uint32_t GetConfiguration(IcsBlock& block) override;
    uint32_t SetConfiguration(const IcsBlock& block) override;
    uint32_t Enable() override;
    uint32_t Disable() override;
    // Six zero words; the text names the Internet interface.
    uint32_t GetStatistics(IcsStatsBlock& block) override;
    std::vector<std::string> GetAdapterDescriptions() override;
    std::vector<std::string> GetOtherAdapterDescriptions() override;

  private:
    // Description and subkey name are both the interface's name: empty when none is listed.
    std::string ListedAdapter(const std::string& name);
    std::optional<std::string> Read(const char* name) const;
    int ReadInt(const char* name, int defaultValue) const;
    void Write(const char* name, const std::string& value) const;
    // Both adapters name interfaces, and not the same one.
    bool AdaptersUsable(const std::string& external, const std::string& internal, std::string& reason);
    uint32_t Refuse(const std::string& what, const std::string& reason);

    std::unique_ptr<ISharingRunner> m_runner;
    Log m_log;
    bool m_usable = false;
    bool m_enabled = false;
    bool m_showTrayIcon = true;
};
