// The Proxies list's rules: one row per service of the Servers item, its image telling whether the
// engine listens for it and what kind of service it is.
#pragma once

#include "admin/core/HelpIds.h"
#include "admin/core/ListRules.h"

class CProxyListRules : public CListRules {
  public:
    enum Column { kName, kType, kPort, kDescription };
    // Row images of column 0.
    enum Image {
        kRunning,
        kStopped,
        kDhcpRunning,
        kDhcpStopped,
        kSslToServerRunning,
        kSslFromClientRunning,
        kSslBothRunning,
        kWwwRunning,
    };

    const char* ListName() const override { return "Proxies List"; }
    int32_t DefaultKind() const override { return 3; }
    int32_t HelpId() const override { return help_id::kProxiesList; }
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int32_t Image(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;
};
