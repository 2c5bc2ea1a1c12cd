// The system's connection-sharing settings with the network adapters to choose from, as monitor
// programs read and change them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CIcsConf : public CDVObject {
    DECLARE_SERIAL(CIcsConf)
  public:
    static constexpr uint32_t kSchema = 1;
    static constexpr size_t kSharingEnabled = 0;  // indexes into m_words
    static constexpr size_t kShowTrayIcon = 1;

    CIcsConf() = default;
    CIcsConf(const CIcsConf& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    // The first ten words of the sharing service's settings block, in its order.
    std::array<int32_t, 10> m_words{};
    std::string m_text;
    std::string m_externalAdapter;  // faces the Internet
    std::string m_internalAdapter;  // faces the home network
    std::vector<std::string> m_allAdapters;
    std::vector<std::string> m_otherAdapters;  // those that are not plug-and-play devices
};
