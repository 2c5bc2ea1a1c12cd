// Which runtime each service record class gets: a table from the record's own class to a maker,
// filled by the library that serves the protocol. A record whose class has no maker gets a dormant
// runtime that reports it once and never listens.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/RuntimeClass.h"
#include "shared/records/ProxyRuntime.h"

class CProxy;
struct ServiceContext;

class CProxyServiceFactory {
  public:
    using Maker = std::function<std::unique_ptr<CProxyRuntime>(CProxy& proxy, const ServiceContext& context)>;

    // For records of exactly this class: a subclass (POP3 of a TCP mapping) has a protocol of its own.
    void Register(const CRuntimeClass* recordClass, Maker maker) { m_makers[recordClass] = maker; }
    // Records of exactly this class get a Service, made from the record and the context.
    template <class Service>
    void Register(const CRuntimeClass* recordClass) {
        Register(recordClass, Maker(&MakeService<Service>));
    }
    std::unique_ptr<CProxyRuntime> Make(CProxy& proxy, const ServiceContext& context) const;

  private:
    template <class Service>
    static std::unique_ptr<CProxyRuntime> MakeService(CProxy& proxy, const ServiceContext& context) {
        return std::make_unique<Service>(proxy, context);
    }

    std::map<const CRuntimeClass*, Maker> m_makers;
};
