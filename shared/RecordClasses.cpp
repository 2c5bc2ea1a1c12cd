/*
 * Hands the runtime class objects of the record types to the class registry in one call. The table
 * names each class outright, so when these classes come from a static library the linker has to
 * take in the object files that define them; registration left to static objects in those files
 * could drop out unseen. The includes supply the class declarations that RUNTIME_CLASS needs.
 */
#include "shared/RecordClasses.h"

#include "shared/ClientConnection.h"
#include "shared/DHCPOption.h"
#include "shared/DHCPOptions.h"
#include "shared/DHCPProxy.h"
#include "shared/DHCPRequest.h"
#include "shared/DHCPReservation.h"
#include "shared/DHCPScope.h"
#include "shared/DNSProxy.h"
#include "shared/DVObject.h"
#include "shared/DialerState.h"
#include "shared/DodEntry.h"
#include "shared/DunPerf.h"
#include "shared/DvInformation.h"
#include "shared/FTPProxy.h"
#include "shared/Filter.h"
#include "shared/FilterSite.h"
#include "shared/HttpHeader.h"
#include "shared/IPMask.h"
#include "shared/IcsConf.h"
#include "shared/IcsStats.h"
#include "shared/IpRange.h"
#include "shared/MapProxy.h"
#include "shared/POP3Proxy.h"
#include "shared/Performance.h"
#include "shared/Proxy.h"
#include "shared/RtspHeader.h"
#include "shared/RtspProxy.h"
#include "shared/Site.h"
#include "shared/SocksProxy.h"
#include "shared/TCPMapProxy.h"
#include "shared/TCPRangeMapProxy.h"
#include "shared/TelnetProxy.h"
#include "shared/UDPMapProxy.h"
#include "shared/UDPRangeMapProxy.h"
#include "shared/User.h"
#include "shared/UserAccountingItem.h"
#include "shared/UserAssume.h"
#include "shared/UserGroup.h"
#include "shared/UserGroupCollection.h"
#include "shared/UsersAndGroups.h"
#include "shared/WWWProxy.h"

// A new record class needs both its include and its table entry, since nothing here finds classes
// by itself. Each call passes all the pointers again.
void RegisterRecordClasses() {
    // Entries stand in byte order of their names, capitals before small letters, so CDVObject
    // comes ahead of CDialerState. That order ignores inheritance: CPOP3Proxy is registered before
    // its base CTCPMapProxy. The table is static and holds only pointers, so it neither owns nor
    // copies the class objects.
    static const CRuntimeClass* const classes[] = {
        RUNTIME_CLASS(CClientConnection),
        RUNTIME_CLASS(CDHCPOption),
        RUNTIME_CLASS(CDHCPOptions),
        RUNTIME_CLASS(CDHCPProxy),
        RUNTIME_CLASS(CDHCPRequest),
        RUNTIME_CLASS(CDHCPReservation),
        RUNTIME_CLASS(CDHCPScope),
        RUNTIME_CLASS(CDNSProxy),
        RUNTIME_CLASS(CDVObject),
        RUNTIME_CLASS(CDialerState),
        RUNTIME_CLASS(CDodEntry),
        RUNTIME_CLASS(CDunPerf),
        RUNTIME_CLASS(CDvInformation),
        RUNTIME_CLASS(CFTPProxy),
        RUNTIME_CLASS(CFilter),
        RUNTIME_CLASS(CFilterSite),
        RUNTIME_CLASS(CHttpHeader),
        RUNTIME_CLASS(CIPMask),
        RUNTIME_CLASS(CIcsConf),
        RUNTIME_CLASS(CIcsStats),
        RUNTIME_CLASS(CIpRange),
        RUNTIME_CLASS(CMapProxy),
        RUNTIME_CLASS(CPOP3Proxy),
        RUNTIME_CLASS(CPerformance),
        RUNTIME_CLASS(CProxy),
        RUNTIME_CLASS(CRtspHeader),
        RUNTIME_CLASS(CRtspProxy),
        RUNTIME_CLASS(CSite),
        RUNTIME_CLASS(CSocksProxy),
        RUNTIME_CLASS(CTCPMapProxy),
        RUNTIME_CLASS(CTCPRangeMapProxy),
        RUNTIME_CLASS(CTelnetProxy),
        RUNTIME_CLASS(CUDPMapProxy),
        RUNTIME_CLASS(CUDPRangeMapProxy),
        RUNTIME_CLASS(CUser),
        RUNTIME_CLASS(CUserAccountingItem),
        RUNTIME_CLASS(CUserAssume),
        RUNTIME_CLASS(CUserGroup),
        RUNTIME_CLASS(CUserGroupCollection),
        RUNTIME_CLASS(CUsersAndGroups),
        RUNTIME_CLASS(CWWWProxy),
    };
    for (const CRuntimeClass* cls : classes)
        CRuntimeClass::Register(cls);
}
