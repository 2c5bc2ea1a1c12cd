// Loads arbitrary bytes as archive images into records. Whatever the bytes, loading either succeeds
// or throws an archive exception; what loads stores again into an image that loads. The records of
// the configuration protocol are received as the engine receives them and then used as it uses
// them (matched against clients and users, logged, copied, sent and saved), so a record that loads
// but breaks its users is found too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DHCPScope.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/DVObject.h"
#include "shared/records/DialerState.h"
#include "shared/records/DodEntry.h"
#include "shared/records/DunPerf.h"
#include "shared/records/DvInformation.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/Filter.h"
#include "shared/records/FilterSite.h"
#include "shared/records/IPMask.h"
#include "shared/records/IcsConf.h"
#include "shared/records/IpRange.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/Performance.h"
#include "shared/records/RtspProxy.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/Site.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "shared/records/WWWProxy.h"
#include "shared/records/WWWReports.h"

namespace {

// A record with the shapes real records have: texts, string arrays, owned objects, nested records.
class CFuzzRecord : public CDVObject {
    DECLARE_SERIAL(CFuzzRecord)
  public:
    std::string m_text;
    std::vector<std::string> m_lines;
    std::vector<std::unique_ptr<CDVObject>> m_children;
    uint32_t m_number = 0;

    void Serialize(CArchive& ar) override {
        CDVObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_number << m_text;
            ar.WriteStringArray(m_lines);
            ar.WriteObjectArray(m_children);
        } else {
            ar >> m_number >> m_text;
            ar.ReadStringArray(m_lines);
            ar.ReadObjectArray(m_children, RUNTIME_CLASS(CDVObject));
        }
    }
};
IMPLEMENT_SERIAL(CFuzzRecord, CDVObject, 1)

std::string StoreAll(const std::vector<std::unique_ptr<CObject>>& objects) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(static_cast<uint32_t>(objects.size()));
    for (const auto& object : objects)
        ar.WriteObject(object.get());
    ar.Close();
    return file.Detach();
}

std::vector<std::unique_ptr<CObject>> LoadAll(const std::string& image, size_t bufferSize) {
    CMemFile file(image);
    CArchive ar(&file, CArchive::load, bufferSize);
    std::vector<std::unique_ptr<CObject>> objects;
    for (uint32_t n = std::min<uint32_t>(ar.ReadCount(), 64); n > 0; --n)
        objects.push_back(ar.ReadObject(RUNTIME_CLASS(CDVObject)));
    return objects;
}

// The services' own IP-mask lists, with the engine list's image.
class CFuzzIpMaskList : public CObject {
  public:
    std::vector<std::unique_ptr<CIPMask>> m_entries;
    void Serialize(CArchive& ar) override {
        int32_t schema = 1;
        if (ar.IsStoring()) {
            ar << schema;
            ar.WriteEmbeddedArray(m_entries);
        } else {
            ar >> schema;
            ar.ReadEmbeddedArray(m_entries);
        }
    }
};

// Every record class the configuration and monitor protocols carry (named here, so that each is
// linked in). New classes go at the end: a seed names its class by its place here.
const CRuntimeClass* const kRecordClasses[] = {
    RUNTIME_CLASS(CUser),
    RUNTIME_CLASS(CUserAssume),
    RUNTIME_CLASS(CUserGroup),
    RUNTIME_CLASS(CUserGroupCollection),
    RUNTIME_CLASS(CUsersAndGroups),
    RUNTIME_CLASS(CIPMask),
    RUNTIME_CLASS(CSite),
    RUNTIME_CLASS(CFilter),
    RUNTIME_CLASS(CTCPMapProxy),
    RUNTIME_CLASS(CTCPRangeMapProxy),
    RUNTIME_CLASS(CUDPMapProxy),
    RUNTIME_CLASS(CUDPRangeMapProxy),
    RUNTIME_CLASS(CDNSProxy),
    RUNTIME_CLASS(CPOP3Proxy),
    RUNTIME_CLASS(CFTPProxy),
    RUNTIME_CLASS(CSocksProxy),
    RUNTIME_CLASS(CTelnetProxy),
    RUNTIME_CLASS(CRtspProxy),
    RUNTIME_CLASS(CWWWProxy),
    RUNTIME_CLASS(CDHCPProxy),
    RUNTIME_CLASS(CDHCPScope),
    RUNTIME_CLASS(CDHCPReservation),
    RUNTIME_CLASS(CDHCPOptions),
    RUNTIME_CLASS(CDHCPOption),
    RUNTIME_CLASS(CPerformance),
    RUNTIME_CLASS(CDialerState),
    RUNTIME_CLASS(CDodEntry),
    RUNTIME_CLASS(CDunPerf),
    RUNTIME_CLASS(CIcsConf),
    RUNTIME_CLASS(CIcsStats),
    RUNTIME_CLASS(CIpRange),
    RUNTIME_CLASS(CDvInformation),
    RUNTIME_CLASS(CAdSite),
    RUNTIME_CLASS(CFilterSite),
    RUNTIME_CLASS(CReportWWWUserDataPerSite),
    RUNTIME_CLASS(CReportWWWUserTimePerUser),
    RUNTIME_CLASS(CSchedulerItem),
    RUNTIME_CLASS(CSchMaintenanceItem),
};

// What the engine does with records it holds: a log line looks up the user a client machine is
// taken to be, admission asks the masks, a service starts on its ports and logs its events, a range
// runs one mapping per port, a DHCP scope hands out leases.
void Use(const CDVObject& record) {
    static const char* const kClients[] = {"10.0.0.1", "192.168.1.20", "", "name"};
    CTime now = CTime::GetCurrentTime();
    if (auto* user = dynamic_cast<const CUser*>(&record)) {
        for (const char* client : kClients)
            user->IsAssumedFor(client, client, now);
        for (const auto& assume : user->m_assumes)
            user->IsAssumedFor(assume->m_machine, assume->m_lastAddress, now);
    }
    if (auto* assume = dynamic_cast<const CUserAssume*>(&record)) {
        assume->ClaimsMachine(assume->m_lastAddress, assume->m_machine);
        assume->CoversTime(now);
    }
    if (auto* mask = dynamic_cast<const CIPMask*>(&record)) mask->Admits(0x0A000001);
    if (auto* range = dynamic_cast<const CIpRange*>(&record)) range->Admits(0x0A000001);
    if (auto* users = dynamic_cast<const CUsersAndGroups*>(&record)) users->AppliesToUser("pat", false);
    if (auto* site = dynamic_cast<const CSite*>(&record)) site->m_appliesTo.AppliesToUser("pat", false);
    if (auto* proxy = dynamic_cast<const CProxy*>(&record)) {
        proxy->m_users.AppliesToUser("pat", true);
        for (int32_t code = 0; code < 30; ++code)
            proxy->IsEventLogged(code);
        proxy->GetListenAddress("10.0.0.1");
        if (proxy->m_port < 1 || proxy->m_port > 65535) __builtin_trap();
        if (auto* masks = dynamic_cast<const CFuzzIpMaskList*>(proxy->m_ipMasks.get()))
            for (const auto& mask : masks->m_entries)
                mask->Admits(0x0A000001);
    }
    // A range runs one mapping per port, each on a remote port of its own; a single mapping never
    // looks at its last port.
    auto* map = dynamic_cast<const CMapProxy*>(&record);
    bool range =
        dynamic_cast<const CTCPRangeMapProxy*>(&record) || dynamic_cast<const CUDPRangeMapProxy*>(&record);
    if (map && range) {
        int64_t ports = 0;
        for (int64_t port = map->m_port; port <= map->m_lastPort; ++port, ++ports) {
            int64_t remote = map->m_remotePort + (port - map->m_port);
            if (!map->m_remoteHost.empty() && (remote < 1 || remote > 65535)) __builtin_trap();
            if (ports > 65535) __builtin_trap();
        }
    }
    if (auto* scope = dynamic_cast<const CDHCPScope*>(&record)) scope->GetLeaseTime();
    if (auto* dhcp = dynamic_cast<const CDHCPProxy*>(&record))
        for (const auto& scope : dhcp->m_scopes)
            scope->GetLeaseTime();
}

// Received as an object message, used, then sent and received again: what the engine accepted
// once it must accept again from its own image, or a saved file would not load at the next start.
void ReceiveAndUse(uint8_t classIndex, const std::string& image) {
    const CRuntimeClass* cls = kRecordClasses[classIndex % std::size(kRecordClasses)];
    const CRuntimeClass* const classes[] = {cls};
    std::string payload = std::string("102 0 + ") + cls->m_lpszClassName + ' ' + '\0' + image;
    CConfigMessage::Parsed parsed =
        CConfigMessage::ParseObject(payload, classes, CConfigMessage::Identity::kFromHeader);
    if (!parsed.record) return;
    Use(*parsed.record);
    std::unique_ptr<CObject> copy(cls->CreateObject());
    static_cast<CDVObject&>(*copy).CopyFrom(*parsed.record);
    Use(static_cast<CDVObject&>(*copy));
    std::string message;
    CConfigMessage::Fault fault;
    if (!CConfigMessage::BuildObject(100, '+', *parsed.record, message, fault)) __builtin_trap();
    if (!CConfigMessage::ParseObject(message, classes, CConfigMessage::Identity::kFromHeader).record)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ProxyEngineHooks hooks;
    hooks.makeIpMasks = []() -> std::unique_ptr<CObject> { return std::make_unique<CFuzzIpMaskList>(); };
    SetProxyEngineHooks(hooks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t bufferSize = 16 + mode / 4;  // small buffers exercise refills at every boundary
    try {
        switch (mode % 5) {
            case 0: {
                std::vector<std::unique_ptr<CObject>> objects = LoadAll(image, bufferSize);
                std::string again = StoreAll(objects);
                try {
                    if (LoadAll(again, bufferSize).size() != objects.size()) __builtin_trap();
                } catch (const CException&) {
                    __builtin_trap();
                }
                break;
            }
            case 1: {
                CMemFile file(image);
                CArchive ar(&file, CArchive::load, bufferSize);
                std::string text;
                std::vector<std::string> lines;
                ar >> text;
                ar.ReadCount();
                ar.ReadStringArray(lines);
                break;
            }
            case 2: {
                CMemFile file(image);
                CArchive ar(&file, CArchive::load, bufferSize);
                CFuzzRecord record;
                record.Serialize(ar);
                CFuzzRecord copy;
                copy.CopyFrom(record);
                if (copy.GetId() != record.GetId() || copy.m_lines != record.m_lines) __builtin_trap();
                break;
            }
            case 4:
                if (!image.empty()) ReceiveAndUse(static_cast<uint8_t>(image[0]), image.substr(1));
                break;
            default: {
                CMemFile file(image);
                CArchive ar(&file, CArchive::load, bufferSize);
                uint32_t schema = 0, tag = 0;
                while (file.GetPosition() < file.GetLength())
                    ar.ReadClass(nullptr, &schema, &tag);
                break;
            }
        }
    } catch (const CException&) {
    }
    return 0;
}
