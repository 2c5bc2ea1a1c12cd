// The web-usage report kinds. Two computations serve them all: per site (CReportWWWUser and the
// kinds below it) and per user (CReportWWWUserUser and below); a kind adds only its title, the row
// value it sorts by and one schema word for its class level.
#pragma once

#include "shared/records/Report.h"

class CReportWWWUser : public CReport {
    DECLARE_SERIAL(CReportWWWUser)
  public:
    int SchemaWords() const override { return 1; }
};

class CReportWWWUserBytesPerSite : public CReportWWWUser {
    DECLARE_SERIAL(CReportWWWUserBytesPerSite)
};

class CReportWWWUserUser : public CReportWWWUser {
    DECLARE_SERIAL(CReportWWWUserUser)
  public:
    int SchemaWords() const override { return 2; }
    bool IsPerUser() const override { return true; }
};

class CReportWWWUserBytesPerUser : public CReportWWWUserUser {
    DECLARE_SERIAL(CReportWWWUserBytesPerUser)
};

// A kind: its title as the new report's name, its sort value over a row `c`, and its schema words.
#define WWW_REPORT_KIND(cls, base, words, title, value)                              \
    class cls : public base {                                                        \
        DECLARE_SERIAL(cls)                                                          \
      public:                                                                        \
        cls() { m_name = title; }                                                    \
        uint64_t GetSortValue(const CReportCell& c) const override { return value; } \
        int SchemaWords() const override { return words; }                           \
    };

#define WWW_SITE_KIND(cls, base, title, value) WWW_REPORT_KIND(cls, base, 2, title, value)
#define WWW_USER_KIND(cls, base, title, value) WWW_REPORT_KIND(cls, base, 3, title, value)

// Sums of counters are taken in 64 bits, so two full counters still rank above one.
#define WWW_CLIENT_BYTES (uint64_t{c.m_bytesOutToClient} + c.m_bytesInFromClient)
#define WWW_SERVER_BYTES (uint64_t{c.m_bytesOutToServer} + c.m_bytesInFromServer)

WWW_SITE_KIND(CReportWWWUserSessionsPerSite, CReportWWWUser, "Number of Sessions", c.m_sessions)
WWW_SITE_KIND(CReportWWWUserTimePerSite, CReportWWWUser, "Estimated Time on Site", c.m_seconds)
WWW_SITE_KIND(CReportWWWUserBannedAccessPerSite, CReportWWWUser, "Banned Access Attempts", c.m_bannedAccesses)
WWW_SITE_KIND(CReportWWWUserBypassBannedSitePerSite, CReportWWWUser, "# Times Bypassed Banned Site",
              c.m_bypasses)
WWW_SITE_KIND(CReportWWWUserBytesClientPerSite, CReportWWWUserBytesPerSite, "Bytes to and from Client",
              WWW_CLIENT_BYTES)
WWW_SITE_KIND(CReportWWWUserBytesServerPerSite, CReportWWWUserBytesPerSite, "Bytes to and from Server",
              WWW_SERVER_BYTES)
WWW_SITE_KIND(CReportWWWUserBytesInClientPerSite, CReportWWWUserBytesPerSite, "Bytes In from Client",
              c.m_bytesInFromClient)
WWW_SITE_KIND(CReportWWWUserBytesOutClientPerSite, CReportWWWUserBytesPerSite, "Bytes Out to Client",
              c.m_bytesOutToClient)
WWW_SITE_KIND(CReportWWWUserBytesInServerPerSite, CReportWWWUserBytesPerSite, "Bytes In from Server",
              c.m_bytesInFromServer)
WWW_SITE_KIND(CReportWWWUserBytesOutServerPerSite, CReportWWWUserBytesPerSite, "Bytes Out to Server",
              c.m_bytesOutToServer)
WWW_SITE_KIND(CReportWWWUserDataPerSite, CReportWWWUserBytesPerSite, "Total Bytes Transferred",
              WWW_CLIENT_BYTES + WWW_SERVER_BYTES)

WWW_USER_KIND(CReportWWWUserSessionsPerUser, CReportWWWUserUser, "Number of Sessions", c.m_sessions)
WWW_USER_KIND(CReportWWWUserTimePerUser, CReportWWWUserUser, "Estimated Time on Web Sites", c.m_seconds)
WWW_USER_KIND(CReportWWWUserBannedAccessPerUser, CReportWWWUserUser, "Banned Access Attempts",
              c.m_bannedAccesses)
WWW_USER_KIND(CReportWWWUserBypassBannedSitePerUser, CReportWWWUserUser, "# Times Bypassed Banned Sites",
              c.m_bypasses)
WWW_USER_KIND(CReportWWWUserBytesClientPerUser, CReportWWWUserBytesPerUser, "Bytes to and from Client",
              WWW_CLIENT_BYTES)
WWW_USER_KIND(CReportWWWUserBytesServerPerUser, CReportWWWUserBytesPerUser, "Bytes to and from Server",
              WWW_SERVER_BYTES)
WWW_USER_KIND(CReportWWWUserBytesInClientPerUser, CReportWWWUserBytesPerUser, "Bytes In from Client",
              c.m_bytesInFromClient)
WWW_USER_KIND(CReportWWWUserBytesOutClientPerUser, CReportWWWUserBytesPerUser, "Bytes Out Client",
              c.m_bytesOutToClient)
WWW_USER_KIND(CReportWWWUserBytesInServerPerUser, CReportWWWUserBytesPerUser, "Bytes In from Server",
              c.m_bytesInFromServer)
WWW_USER_KIND(CReportWWWUserBytesOutServerPerUser, CReportWWWUserBytesPerUser, "Bytes Out Server",
              c.m_bytesOutToServer)
WWW_USER_KIND(CReportWWWUserDataPerUser, CReportWWWUserBytesPerUser, "Total Bytes Transferred",
              WWW_CLIENT_BYTES + WWW_SERVER_BYTES)

#undef WWW_SITE_KIND
#undef WWW_USER_KIND
#undef WWW_REPORT_KIND
#undef WWW_CLIENT_BYTES
#undef WWW_SERVER_BYTES

// The report kinds a configuration program may send, in the order its requests are tried against them.
const std::vector<const CRuntimeClass*>& ReportClasses();
// The 22 reports a missing report file yields, in their order.
std::vector<std::unique_ptr<CReport>> DefaultWWWReports();
