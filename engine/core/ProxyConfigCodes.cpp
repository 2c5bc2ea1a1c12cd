#include "engine/core/ProxyConfigCodes.h"

#include <array>

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/EngineApp.h"
#include "engine/core/Proxies.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/HttpHeader.h"

namespace {

// Each service class: its add, change and delete requests and its added, changed and deleted notices.
struct ProxyCodes {
    const char* className;
    std::array<int32_t, 6> codes;
};
constexpr ProxyCodes kProxyCodes[] = {
    {"CSocksProxy",
     {CFG_ADD_SOCKS_PROXY, CFG_MODIFY_SOCKS_PROXY, CFG_DELETE_SOCKS_PROXY, CFG_SOCKS_PROXY_ADDED,
      CFG_SOCKS_PROXY_CHANGED, CFG_SOCKS_PROXY_DELETED}},
    {"CTCPMapProxy",
     {CFG_ADD_TCP_MAP_PROXY, CFG_MODIFY_TCP_MAP_PROXY, CFG_DELETE_TCP_MAP_PROXY, CFG_TCP_MAP_PROXY_ADDED,
      CFG_TCP_MAP_PROXY_CHANGED, CFG_TCP_MAP_PROXY_DELETED}},
    {"CTelnetProxy",
     {CFG_ADD_TELNET_PROXY, CFG_MODIFY_TELNET_PROXY, CFG_DELETE_TELNET_PROXY, CFG_TELNET_PROXY_ADDED,
      CFG_TELNET_PROXY_CHANGED, CFG_TELNET_PROXY_DELETED}},
    {"CPOP3Proxy",
     {CFG_ADD_POP3_PROXY, CFG_MODIFY_POP3_PROXY, CFG_DELETE_POP3_PROXY, CFG_POP3_PROXY_ADDED,
      CFG_POP3_PROXY_CHANGED, CFG_POP3_PROXY_DELETED}},
    {"CFTPProxy",
     {CFG_ADD_FTP_PROXY, CFG_MODIFY_FTP_PROXY, CFG_DELETE_FTP_PROXY, CFG_FTP_PROXY_ADDED,
      CFG_FTP_PROXY_CHANGED, CFG_FTP_PROXY_DELETED}},
    {"CUDPMapProxy",
     {CFG_ADD_UDP_MAP_PROXY, CFG_MODIFY_UDP_MAP_PROXY, CFG_DELETE_UDP_MAP_PROXY, CFG_UDP_MAP_PROXY_ADDED,
      CFG_UDP_MAP_PROXY_CHANGED, CFG_UDP_MAP_PROXY_DELETED}},
    {"CDNSProxy",
     {CFG_ADD_DNS_PROXY, CFG_MODIFY_DNS_PROXY, CFG_DELETE_DNS_PROXY, CFG_DNS_PROXY_ADDED,
      CFG_DNS_PROXY_CHANGED, CFG_DNS_PROXY_DELETED}},
    {"CRtspProxy",
     {CFG_ADD_RTSP_PROXY, CFG_MODIFY_RTSP_PROXY, CFG_DELETE_RTSP_PROXY, CFG_RTSP_PROXY_ADDED,
      CFG_RTSP_PROXY_CHANGED, CFG_RTSP_PROXY_DELETED}},
    {"CDHCPProxy",
     {CFG_ADD_DHCP_PROXY, CFG_MODIFY_DHCP_PROXY, CFG_DELETE_DHCP_PROXY, CFG_DHCP_PROXY_ADDED,
      CFG_DHCP_PROXY_CHANGED, CFG_DHCP_PROXY_DELETED}},
    {"CTCPRangeMapProxy",
     {CFG_ADD_TCP_RANGE_MAP_PROXY, CFG_MODIFY_TCP_RANGE_MAP_PROXY, CFG_DELETE_TCP_RANGE_MAP_PROXY,
      CFG_TCP_RANGE_MAP_PROXY_ADDED, CFG_TCP_RANGE_MAP_PROXY_CHANGED, CFG_TCP_RANGE_MAP_PROXY_DELETED}},
    {"CUDPRangeMapProxy",
     {CFG_ADD_UDP_RANGE_MAP_PROXY, CFG_MODIFY_UDP_RANGE_MAP_PROXY, CFG_DELETE_UDP_RANGE_MAP_PROXY,
      CFG_UDP_RANGE_MAP_PROXY_ADDED, CFG_UDP_RANGE_MAP_PROXY_CHANGED, CFG_UDP_RANGE_MAP_PROXY_DELETED}},
    {"CWWWProxy",
     {CFG_ADD_WWW_PROXY, CFG_MODIFY_WWW_PROXY, CFG_DELETE_WWW_PROXY, CFG_WWW_PROXY_ADDED,
      CFG_WWW_PROXY_CHANGED, CFG_WWW_PROXY_DELETED}},
};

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

ConfigFamily ProxyFamily(CEngineApp& app, const CRuntimeClass* cls, const std::array<int32_t, 6>& codes) {
    ConfigFamily family;
    family.classes = {cls};
    // Code 76 lists every class at once.
    family.SetCodes({0, codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]});
    family.add = [&app](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        CProxies* proxies = app.Proxies();
        uint32_t id = record->GetId();
        if (!proxies || !proxies->AddProxy(std::unique_ptr<CProxy>(static_cast<CProxy*>(record.release()))))
            return false;
        WithProxy(*proxies, id, announce);
        return true;
    };
    family.change = [&app](const CDVObject& incoming, bool, const MemberSink& announce) {
        CProxies* proxies = app.Proxies();
        if (!proxies || !NamesServiceOfItsClass(*proxies, incoming) ||
            !proxies->UpdateProxy(static_cast<const CProxy&>(incoming)))
            return false;
        WithProxy(*proxies, incoming.GetId(), announce);
        return true;
    };
    // Code 76 lists them; this finds a service as it was before a change that was not stored.
    family.sendAll = [&app](const MemberSink& send) {
        CProxies* proxies = app.Proxies();
        if (proxies) proxies->ForEach([&](CProxy& proxy) { send(proxy); });
        return proxies != nullptr;
    };
    family.stored = [&app](bool) {
        CProxies* proxies = app.Proxies();
        return !proxies || proxies->GetFailed() == 0;
    };
    family.describe = DescribeBy("service", &CProxy::m_name);
    family.remove = [&app](const CDVObject& incoming, bool) {
        CProxies* proxies = app.Proxies();
        uint32_t id;
        return proxies && NamesServiceOfItsClass(*proxies, incoming) &&
               proxies->RemoveProxy(static_cast<const CProxy&>(incoming), id);
    };
    return family;
}

}  // namespace

void CProxyConfigCodes::Register(CEngineApp& app, CConfigCodeTable& codes) {
    for (const ProxyCodes& row : kProxyCodes)
        if (const CRuntimeClass* cls = CRuntimeClass::FromName(row.className))
            codes.RegisterFamily(ProxyFamily(app, cls, row.codes));
    codes.Register(CFG_LIST_PROXIES, [&app](const ConfigRequest& request) {
        if (CProxies* proxies = app.Proxies())
            proxies->SendAllToClient([&](const CProxy& proxy, uint32_t code) {
                request.ReplyObject(proxy, static_cast<int32_t>(code));
            });
    });
    // The active request names its proxy connection by the identity it carries.
    codes.Register(CFG_CANCEL_REQUEST, [&app](const ConfigRequest& request) {
        static const CRuntimeClass* const classes[] = {RUNTIME_CLASS(CHttpHeader)};
        std::unique_ptr<CDVObject> record =
            request.server.ParseObject(request.payload, classes, CConfigMessage::Identity::kFromHeader);
        CProxies* proxies = app.Proxies();
        if (record && proxies)
            proxies->DisconnectConnection(static_cast<CHttpHeader&>(*record).m_connectionId);
    });
}

void CProxyConfigCodes::Link(CEngineApp& app, CConfigListenSocket& server) {
    if (CProxies* proxies = app.Proxies())
        proxies->SetNotifier([&server](const CProxy& proxy, uint32_t code) {
            server.BroadcastObject(proxy, static_cast<int32_t>(code), '+');
        });
}

void CProxyConfigCodes::Unlink(CEngineApp& app) {
    if (CProxies* proxies = app.Proxies()) proxies->SetNotifier({});
}
