// A running port range: one single mapping of the matching kind per local port, each with the
// range's settings, its own local port and the matching remote port. The range runs only while
// every one of them runs.
#pragma once

#include <memory>
#include <vector>

#include "engine/services/ProxyService.h"
#include "shared/records/MapProxy.h"

class CRangeMapService : public CProxyService {
  public:
    // `makeSingle` makes an empty single mapping of the range's kind.
    CRangeMapService(CProxy& proxy, const ServiceContext& context, std::unique_ptr<CMapProxy> (*makeSingle)())
        : CProxyService(proxy, context), m_makeSingle(makeSingle) {}
    ~CRangeMapService() override;

    BOOL Start() override;
    BOOL Stop() override;
    void DisconnectConnection(uint32_t connectionId) override;
    void AnnounceConnections() override;

    const std::vector<std::unique_ptr<CMapProxy>>& Mappings() const { return m_mappings; }

  private:
    void StopMappings();

    std::unique_ptr<CMapProxy> (*m_makeSingle)();
    std::vector<std::unique_ptr<CMapProxy>> m_mappings;
};
