// The help ids of the configuration program's views and dialogs: each opens the help file's topic
// of that number (Shift+F1 on a view, F1 or Help on a dialog).
#pragma once

#include <cstdint>

namespace help_id {
// Dialogs
constexpr int32_t kAboutBox = 100;
constexpr int32_t kEngineLogin = 165;
constexpr int32_t kNewAdDate = 199;
constexpr int32_t kImportUsers = 232;
constexpr int32_t kFieldMapping = 233;
constexpr int32_t kSiteEntry = 171;
constexpr int32_t kFilterSite = 178;
constexpr int32_t kAdSite = 188;
// The password check shares the Login view's topic.
constexpr int32_t kVerifyPassword = 180;
constexpr int32_t kUserInfo = 221;
constexpr int32_t kAssumeUser = 222;
constexpr int32_t kExcludeSites = 251;
constexpr int32_t kTaskPage = 142;
constexpr int32_t kSchedulePage = 143;
constexpr int32_t kAdvancedSchedule = 146;
constexpr int32_t kSelectMonths = 148;
constexpr int32_t kUserInGroups = 296;
constexpr int32_t kUserAccounting = 298;
constexpr int32_t kUserAudit = 299;
constexpr int32_t kUserAssume = 300;
constexpr int32_t kSelectUsers = 295;
constexpr int32_t kSelectGroups = 297;
constexpr int32_t kUserGroup = 294;
// The selection pages; the selection sheet's Help opens the page in front.
constexpr int32_t kUsersPage = 304;
constexpr int32_t kGroupsPage = 305;
// The Options sheet's pages.
constexpr int32_t kGeneralOptions = 179;
constexpr int32_t kToolbarOptions = 183;
constexpr int32_t kListOptions = 184;
constexpr int32_t kChartingOptions = 1402;

// Form views
constexpr int32_t kPrefetchOptions = 138;
constexpr int32_t kAdDatabase = 186;
constexpr int32_t kUserOptions = 301;
constexpr int32_t kPerformance = 161;
constexpr int32_t kLogin = 180;
constexpr int32_t kMonitor = 189;
constexpr int32_t kStore = 190;
constexpr int32_t kIPRanges = 181;
constexpr int32_t kReports = 1401;
constexpr int32_t kCache = 154;
constexpr int32_t kConfigOptions = 159;
constexpr int32_t kDialer = 153;
constexpr int32_t kBlock = 283;
constexpr int32_t kFetch = 191;
constexpr int32_t kFiltering = 185;

// Lists
constexpr int32_t kActiveClientsList = 1000;
constexpr int32_t kBannedSitesList = 1001;
constexpr int32_t kApprovedSitesList = 1002;
constexpr int32_t kDontCacheSitesList = 1003;
constexpr int32_t kRequestsList = 1004;
constexpr int32_t kSchedulerList = 1005;
constexpr int32_t kFilterSitesList = 1006;
constexpr int32_t kAdSitesList = 1007;
constexpr int32_t kDontPrefetchSitesList = 1008;
constexpr int32_t kProxiesList = 1009;
constexpr int32_t kUsersList = 1010;
constexpr int32_t kUserGroupsList = 1011;
}  // namespace help_id
