#include "engine/core/ProxyConfigCodes.h"

#include "engine/core/ConfigFamily.h"
#include "engine/core/ConfigListenSocket.h"
#include "engine/core/Proxies.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/ProxyClasses.h"

namespace {

// Runs `fn` with the service of this identity, as it is now, under the collection's lock.
void WithProxy(CProxies& proxies, uint32_t id, const MemberSink& fn) {
    proxies.ForEach([&](CProxy& proxy) {
        if (proxy.GetId() == id) fn(proxy);
    });
}

// The service that a change or delete names must be of the class the request carries: another
// class's image would be read into it, and its removal announced under the wrong class.
bool NamesServiceOfItsClass(CProxies& proxies, const CDVObject& incoming) {
    bool same = false;
    WithProxy(proxies, incoming.GetId(), [&](const CDVObject& member) {
        same = member.GetRuntimeClass() == incoming.GetRuntimeClass();
    });
    return same;
}

ConfigFamily ProxyFamily(const std::unique_ptr<CProxies>& slot, const CRuntimeClass* cls,
                         const ProxyClass& codes) {
    ConfigFamily family;
    family.classes = {cls};
    // Code 76 lists every class at once.
    family.SetCodes({0, codes.add, codes.change, codes.remove, codes.added, codes.changed, codes.deleted});
    family.add = [&slot](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        CProxies* proxies = slot.get();
        uint32_t id = record->GetId();
        if (!proxies || !proxies->AddProxy(std::unique_ptr<CProxy>(static_cast<CProxy*>(record.release()))))
            return false;
        WithProxy(*proxies, id, announce);
        return true;
    };
    family.change = [&slot](const CDVObject& incoming, bool, const MemberSink& announce) {
        CProxies* proxies = slot.get();
        if (!proxies || !NamesServiceOfItsClass(*proxies, incoming) ||
            !proxies->UpdateProxy(static_cast<const CProxy&>(incoming)))
            return false;
        WithProxy(*proxies, incoming.GetId(), announce);
        return true;
    };
    // Code 76 lists them; this finds a service as it was before a change that was not stored.
    family.sendAll = [&slot](const MemberSink& send) {
        CProxies* proxies = slot.get();
        if (proxies) proxies->ForEach([&](CProxy& proxy) { send(proxy); });
        return proxies != nullptr;
    };
    family.stored = [&slot](bool) {
        CProxies* proxies = slot.get();
        return !proxies || proxies->GetFailed() == 0;
    };
    family.describe = DescribeBy("service", &CProxy::m_name);
    family.remove = [&slot](const CDVObject& incoming, bool) {
        CProxies* proxies = slot.get();
        uint32_t id;
        return proxies && NamesServiceOfItsClass(*proxies, incoming) &&
               proxies->RemoveProxy(static_cast<const CProxy&>(incoming), id);
    };
    return family;
}

}  // namespace

void CProxyConfigCodes::Register(const std::unique_ptr<CProxies>& slot, CConfigCodeTable& codes) {
    for (const ProxyClass& row : ProxyClasses())
        if (const CRuntimeClass* cls = CRuntimeClass::FromName(row.className))
            RegisterFamily(codes, ProxyFamily(slot, cls, row));
    codes.Register(CFG_LIST_PROXIES, [&slot](const ConfigRequest& request) {
        if (CProxies* proxies = slot.get())
            proxies->SendAllToClient([&](const CProxy& proxy, uint32_t code) {
                request.ReplyObject(proxy, static_cast<int32_t>(code));
            });
    });
    // The active request names its proxy connection by the identity it carries.
    codes.Register(CFG_CANCEL_REQUEST, [&slot](const ConfigRequest& request) {
        static const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CHttpHeader)};
        std::unique_ptr<CDVObject> record =
            request.server.ParseObject(request.payload, classes, CConfigMessage::Identity::kFromHeader);
        CProxies* proxies = slot.get();
        if (record && proxies)
            proxies->DisconnectConnection(static_cast<CHttpHeader&>(*record).m_connectionId);
    });
}

void CProxyConfigCodes::Link(CProxies* proxies, CConfigListenSocket& server) {
    if (proxies)
        proxies->SetNotifier([&server](const CProxy& proxy, uint32_t code) {
            server.BroadcastObject(proxy, static_cast<int32_t>(code), '+');
        });
}

void CProxyConfigCodes::Unlink(CProxies* proxies) {
    if (proxies) proxies->SetNotifier({});
}
