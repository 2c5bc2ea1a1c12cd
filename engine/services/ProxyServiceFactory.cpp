/*
 * Finds the maker registered for a record's own runtime class and calls it, or makes a dormant
 * service when there is none.
 */
#include "engine/services/ProxyServiceFactory.h"

#include "engine/services/DormantService.h"
#include "shared/records/Proxy.h"

std::unique_ptr<CProxyRuntime> CProxyServiceFactory::Make(CProxy& proxy,
                                                          const ServiceContext& context) const {
    auto found = m_makers.find(proxy.GetRuntimeClass());
    if (found != m_makers.end()) return found->second(proxy, context);
    return std::make_unique<CDormantService>(proxy, context);
}
