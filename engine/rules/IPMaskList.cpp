/*
 * Answers whether a client address may use the engine, by asking CMachineIdentity whether it is
 * local and passing both to Admits.
 */
#include "engine/rules/IPMaskList.h"

#include "engine/rules/MachineIdentity.h"

namespace {

constexpr CIPMaskList::Range kPrivateRanges[] = {
    {"10.0.0.0", "10.255.255.255"},
    {"172.16.0.0", "172.31.255.255"},
    {"192.168.0.0", "192.168.255.255"},
};

}  // namespace

CIPMaskList::CIPMaskList(std::string fileName) : CAddressRangeList(std::move(fileName), kPrivateRanges) {}

bool CIPMaskList::IsAllowed(const std::string& address, bool* isLocal) const {
    bool local = CMachineIdentity::ThisMachine().IsLocalAddress(address);
    // Set before the admission test, so a refused address gets its answer too.
    if (isLocal) *isLocal = local;
    return Admits(address, local);
}
