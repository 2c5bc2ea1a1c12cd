/*
 * Builds the address list on its file path with four built-in default ranges and saves it again on
 * destruction.
 */
#include "monitor-engine/IpRangeList.h"

namespace {

constexpr CIpRangeList::Range kDefaultRanges[] = {
    {"127.0.0.1", "127.0.0.1"},
    {"10.0.0.0", "10.255.255.255"},
    {"172.16.0.0", "172.31.255.255"},
    {"192.168.0.0", "192.168.255.255"},
};

}  // namespace

CIpRangeList::CIpRangeList(std::string filePath) : CAddressRangeList(std::move(filePath), kDefaultRanges) {}

CIpRangeList::~CIpRangeList() {
    Save();
}
