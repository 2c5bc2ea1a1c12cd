/*
 * Gathers the record classes into one list and hands each descriptor to the runtime class
 * registry, from which objects are created by name. The list does two jobs: naming a class makes
 * the linker bring in the object file that defines it, and the loop then registers it. Every
 * header is included because RUNTIME_CLASS needs the class declaration. A program that reads
 * images or messages naming these classes should make the call before the first such read.
 */
#include "shared/records/RecordClasses.h"

#include "shared/records/AdSite.h"
#include "shared/records/ClientConnection.h"
#include "shared/records/DHCPOption.h"
#include "shared/records/DHCPOptions.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DHCPRequest.h"
#include "shared/records/DHCPReservation.h"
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
#include "shared/records/HttpHeader.h"
#include "shared/records/IPMask.h"
#include "shared/records/IcsConf.h"
#include "shared/records/IcsStats.h"
#include "shared/records/IpRange.h"
#include "shared/records/MapProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/Performance.h"
#include "shared/records/Proxy.h"
#include "shared/records/Report.h"
#include "shared/records/ReportCell.h"
#include "shared/records/RtspHeader.h"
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
#include "shared/records/UserAccountingItem.h"
#include "shared/records/UserAssume.h"
#include "shared/records/UserGroup.h"
#include "shared/records/UserGroupCollection.h"
#include "shared/records/UsersAndGroups.h"
#include "shared/records/WWWProxy.h"
#include "shared/records/WWWReports.h"

// Keeps no flag of its own, so a second call passes all the descriptors to Register again. Classes
// that registered themselves at start are passed again as well, so this relies on Register
// accepting a repeat.
void RegisterRecordClasses() {
    // The entries are pointers to descriptors the classes own; nothing is created or freed here. A
    // new record class needs an entry, or a program that refers to it nowhere else may be unable
    // to create it by name. Base classes such as CProxy and CReport stand beside the classes
    // derived from them, since an entry covers its own class and no other. The report kinds share
    // a header, so a new kind needs a line here even when no include changes.
    static const CRuntimeClass* const classes[] = {
        RUNTIME_CLASS(CAdSite),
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
        RUNTIME_CLASS(CReport),
        RUNTIME_CLASS(CReportCell),
        RUNTIME_CLASS(CReportWWWUser),
        RUNTIME_CLASS(CReportWWWUserBytesPerSite),
        RUNTIME_CLASS(CReportWWWUserUser),
        RUNTIME_CLASS(CReportWWWUserBytesPerUser),
        RUNTIME_CLASS(CReportWWWUserSessionsPerSite),
        RUNTIME_CLASS(CReportWWWUserTimePerSite),
        RUNTIME_CLASS(CReportWWWUserBannedAccessPerSite),
        RUNTIME_CLASS(CReportWWWUserBypassBannedSitePerSite),
        RUNTIME_CLASS(CReportWWWUserBytesClientPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesServerPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesInClientPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesOutClientPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesInServerPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesOutServerPerSite),
        RUNTIME_CLASS(CReportWWWUserDataPerSite),
        RUNTIME_CLASS(CReportWWWUserSessionsPerUser),
        RUNTIME_CLASS(CReportWWWUserTimePerUser),
        RUNTIME_CLASS(CReportWWWUserBannedAccessPerUser),
        RUNTIME_CLASS(CReportWWWUserBypassBannedSitePerUser),
        RUNTIME_CLASS(CReportWWWUserBytesClientPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesServerPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesInClientPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesOutClientPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesInServerPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesOutServerPerUser),
        RUNTIME_CLASS(CReportWWWUserDataPerUser),
        RUNTIME_CLASS(CSchedulerItem),
        RUNTIME_CLASS(CSchMaintenanceItem),
    };
    // This loop is also what keeps the array in use. Without it a compiler could discard the
    // array, and with it the references that bring the classes into the program.
    for (const CRuntimeClass* cls : classes)
        CRuntimeClass::Register(cls);
}
