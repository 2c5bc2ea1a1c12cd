// The type codes of the server tree's nodes. A node's code chooses its right-pane view and names it
// in the remembered selection and expansion; an item's resources may add CDVMachineItem's flag
// bits to it.
#pragma once

#include <cstdint>

namespace item_type {
constexpr int32_t kActivity = 1;
constexpr int32_t kPerformance = 4;
constexpr int32_t kSiteReports = 5;
constexpr int32_t kAdministration = 6;
constexpr int32_t kCurrentUsers = 7;
constexpr int32_t kPrefetch = 10;
constexpr int32_t kUserReports = 13;
constexpr int32_t kScheduler = 14;
constexpr int32_t kStorage = 18;
constexpr int32_t kDialer = 20;
// Banned, Approved, Don't Cache and Don't Prefetch Sites share it.
constexpr int32_t kSiteList = 25;
constexpr int32_t kLogin = 34;
// No node has the next two; they have headings all the same.
constexpr int32_t kBlock = 50;
constexpr int32_t kIPRanges = 37;
constexpr int32_t kSiteFilters = 51;
constexpr int32_t kAdDatabase = 52;
constexpr int32_t kAdSites = 53;
constexpr int32_t kStore = 63;
constexpr int32_t kFetch = 64;
constexpr int32_t kMonitor = 65;
constexpr int32_t kFiltering = 70;
constexpr int32_t kServers = 73;
constexpr int32_t kUsers = 98;
constexpr int32_t kUsersAndGroups = 102;
constexpr int32_t kGroups = 103;
}  // namespace item_type
