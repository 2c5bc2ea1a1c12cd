// The system's Internet connection sharing: its settings block, switching it on and off, its
// statistics, and the network adapters to choose from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IcsBlock {
    static constexpr size_t kTextSize = 256;  // each text with its NUL
    std::array<int32_t, 10> words{};          // 0: sharing enabled, 1: show the tray icon
    std::string text;
    std::string externalAdapter;  // description of the adapter that faces the Internet
    std::string internalAdapter;  // and of the one that faces the home network
};

struct IcsStatsBlock {
    std::array<int32_t, 6> words{};
    std::string text;
};

class ISharingControl {
  public:
    // Configuration calls succeed with this result.
    static constexpr uint32_t kConfigOk = 0x80000002;
    // Every call's result when the sharing library is not usable.
    static constexpr uint32_t kNotUsable = 0x81000001;

    virtual ~ISharingControl() = default;

    // Every function of the sharing library was found.
    virtual bool IsUsable() const = 0;
    virtual uint32_t GetConfiguration(IcsBlock& block) = 0;
    virtual uint32_t SetConfiguration(const IcsBlock& block) = 0;
    virtual uint32_t Enable() = 0;
    virtual uint32_t Disable() = 0;
    // 0 when the statistics were read.
    virtual uint32_t GetStatistics(IcsStatsBlock& block) = 0;
    virtual std::vector<std::string> GetAdapterDescriptions() = 0;
    // Those that are not plug-and-play devices.
    virtual std::vector<std::string> GetOtherAdapterDescriptions() = 0;
};

// Sharing control without the sharing library: every call returns kNotUsable and reads nothing.
std::unique_ptr<ISharingControl> MakeMissingSharingControl();

class CIcsConf;

// A text as one of the block's 256-byte fields holds it: up to its first NUL, at most 255 bytes.
std::string CapIcsText(std::string_view text);
// The record monitors read: the configuration (all zeros without sharing control) and both adapter lists.
CIcsConf MakeIcsConf(ISharingControl* sharing);
// What a monitor's record applies: sharing enabled, the tray icon and both adapters; the other
// words and the first text are zero.
IcsBlock IcsBlockOf(const CIcsConf& conf);
