/*
 * Registers the web report classes for serialization and offers the 22 concrete kinds in two
 * forms: as class descriptors to match a request against, and as a fresh set of report objects.
 * The classes themselves are written by macros in the header, so a new kind needs an entry there,
 * a registration here and a place in both lists. The two lists hold the same kinds in different
 * orders.
 */
#include "shared/records/WWWReports.h"

// The second argument has to name the class's direct C++ base, since the run-time class chain is
// built from it. Four of these classes are bases and the other 22 are kinds. The byte bases
// inherit SchemaWords unchanged, so a per-site byte kind counts 2 words like the sessions kind,
// although it sits one class deeper.
IMPLEMENT_SERIAL(CReportWWWUser, CReport, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesPerSite, CReportWWWUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserUser, CReportWWWUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesPerUser, CReportWWWUserUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserSessionsPerSite, CReportWWWUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserTimePerSite, CReportWWWUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBannedAccessPerSite, CReportWWWUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBypassBannedSitePerSite, CReportWWWUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesClientPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesServerPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesInClientPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesOutClientPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesInServerPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesOutServerPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserDataPerSite, CReportWWWUserBytesPerSite, 1)
IMPLEMENT_SERIAL(CReportWWWUserSessionsPerUser, CReportWWWUserUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserTimePerUser, CReportWWWUserUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBannedAccessPerUser, CReportWWWUserUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBypassBannedSitePerUser, CReportWWWUserUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesClientPerUser, CReportWWWUserBytesPerUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesServerPerUser, CReportWWWUserBytesPerUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesInClientPerUser, CReportWWWUserBytesPerUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesOutClientPerUser, CReportWWWUserBytesPerUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesInServerPerUser, CReportWWWUserBytesPerUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserBytesOutServerPerUser, CReportWWWUserBytesPerUser, 1)
IMPLEMENT_SERIAL(CReportWWWUserDataPerUser, CReportWWWUserBytesPerUser, 1)

namespace {
// Makes one default-constructed report of each listed type. The fold over the comma operator runs
// left to right, so the vector has the order of the template arguments. An initializer list would
// not do here, because it copies its elements and a unique_ptr cannot be copied.
template <class... Kinds>
std::vector<std::unique_ptr<CReport>> Make() {
    std::vector<std::unique_ptr<CReport>> reports;
    (reports.push_back(std::make_unique<Kinds>()), ...);
    return reports;
}
}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// total-bytes kinds stand third in each half here, but last in each half of DefaultWWWReports.
const std::vector<const CRuntimeClass*>& ReportClasses() {
    // The kinds only: the classes they derive from have no title and sort by sessions, and no
    // report is made of one.
    static const std::vector<const CRuntimeClass*> classes = {
        RUNTIME_CLASS(CReportWWWUserSessionsPerSite),
        RUNTIME_CLASS(CReportWWWUserTimePerSite),
        RUNTIME_CLASS(CReportWWWUserDataPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesClientPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesServerPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesOutServerPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesInClientPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesOutClientPerSite),
        RUNTIME_CLASS(CReportWWWUserBytesInServerPerSite),
        RUNTIME_CLASS(CReportWWWUserBannedAccessPerSite),
        RUNTIME_CLASS(CReportWWWUserBypassBannedSitePerSite),
        RUNTIME_CLASS(CReportWWWUserSessionsPerUser),
        RUNTIME_CLASS(CReportWWWUserTimePerUser),
        RUNTIME_CLASS(CReportWWWUserDataPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesClientPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesServerPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesOutServerPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesInClientPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesOutClientPerUser),
        RUNTIME_CLASS(CReportWWWUserBytesInServerPerUser),
        RUNTIME_CLASS(CReportWWWUserBannedAccessPerUser),
        RUNTIME_CLASS(CReportWWWUserBypassBannedSitePerUser),
    };
    return classes;
}

// Each call makes new objects, which the caller owns. Their names come from the constructors and
// are not unique: "Number of Sessions" is both a per-site and a per-user report, so tell them
// apart by class.
std::vector<std::unique_ptr<CReport>> DefaultWWWReports() {
    return Make<CReportWWWUserSessionsPerSite, CReportWWWUserTimePerSite, CReportWWWUserBannedAccessPerSite,
                CReportWWWUserBypassBannedSitePerSite, CReportWWWUserBytesClientPerSite,
                CReportWWWUserBytesServerPerSite, CReportWWWUserBytesInClientPerSite,
                CReportWWWUserBytesOutClientPerSite, CReportWWWUserBytesInServerPerSite,
                CReportWWWUserBytesOutServerPerSite, CReportWWWUserDataPerSite, CReportWWWUserSessionsPerUser,
                CReportWWWUserTimePerUser, CReportWWWUserBannedAccessPerUser,
                CReportWWWUserBypassBannedSitePerUser, CReportWWWUserBytesClientPerUser,
                CReportWWWUserBytesServerPerUser, CReportWWWUserBytesInClientPerUser,
                CReportWWWUserBytesOutClientPerUser, CReportWWWUserBytesInServerPerUser,
                CReportWWWUserBytesOutServerPerUser, CReportWWWUserDataPerUser>();
}
