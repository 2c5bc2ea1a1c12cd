/*
 * Picks an address by going through the proxy's scopes in order and packs it with mask, lease time
 * and merged options into a Grant. Reserved answers for clients with a matching reservation,
 * NextCandidate searches for a free address and keeps its place in the caller's Cursor, and
 * Confirm judges an address already named. A scope that is disabled or whose addresses do not
 * parse counts as absent, because these paths go through NetOf. For a search, the served subnet
 * stands in when no scope is usable. Lease addresses and m_served are in network byte order and
 * pass through ntohl before they are compared.
 */
#include "engine/dhcp/AddressChoice.h"

#include <arpa/inet.h>

#include <span>

#include "engine/dhcp/AddressRules.h"
#include "engine/dhcp/ReservationMatch.h"
#include "engine/rules/IPMaskList.h"
#include "shared/records/DHCPProxy.h"

namespace dhcp {

namespace {

struct ScopeNet {
    uint32_t first = 0, last = 0, mask = 0;
};

// Doubles as the test of whether a scope is in use. A range with first above last is refused, so
// callers can count from first to last.
std::optional<ScopeNet> NetOf(const CDHCPScope& scope) {
    ScopeNet net;
    if (!scope.m_enabled || !ParseAddress(scope.m_firstAddress, net.first) ||
        !ParseAddress(scope.m_lastAddress, net.last) || !ParseAddress(scope.m_subnetMask, net.mask) ||
        net.first > net.last)
        return std::nullopt;
    return net;
}

bool Excludes(const CDHCPScope& scope, uint32_t address) {
    // Relies on m_exclusions holding a CIPMaskList, which the cast does not check; null excludes
    // nothing.
    auto* masks = static_cast<CIPMaskList*>(scope.m_exclusions.get());
    return masks && masks->Matches(address);
}

const CDHCPReservation* ReservationOf(const CDHCPScope& scope, uint32_t address) {
    for (const auto& reservation : scope.m_reservations) {
        uint32_t reserved;
        if (ParseAddress(reservation->m_address, reserved) && reserved == address) return reservation.get();
    }
    return nullptr;
}

bool Matches(const CDHCPReservation& reservation, const CDHCPRequest& request) {
    std::string hardware = request.HardwareField();
    // The span has a fixed extent of 16, so HardwareField must return at least 16 bytes.
    std::span<const uint8_t, 16> field(reinterpret_cast<const uint8_t*>(hardware.data()), 16);
    return ReservationMatches(reservation, request.HostName(), field);
}

Grant FromScope(const CDHCPScope& scope, uint32_t address, uint32_t mask, const CDHCPOptions& global,
                const CDHCPReservation* reservation = nullptr) {
    Grant grant;
    grant.address = address;
    grant.mask = mask;
    grant.leaseSeconds = scope.GetLeaseTime();
    grant.offerDns = scope.m_offerDnsServer != 0;
    grant.options = MergeOptions(reservation ? &reservation->m_options : nullptr, &scope.m_options, global);
    return grant;
}

}  // namespace

std::shared_ptr<const CDHCPOptions> MergeOptions(const CDHCPOptions* reservation, const CDHCPOptions* scope,
                                                 const CDHCPOptions& global) {
    auto merged = std::make_shared<CDHCPOptions>(global);
    // The scope goes first so that the reservation overwrites it. An option without a value leaves
    // the broader level's in place, and one that the global list lacks is dropped, since Find
    // gives no target.
    for (const CDHCPOptions* level : {scope, reservation}) {
        if (!level) continue;
        for (const auto& option : level->m_options) {
            CDHCPOption* target = merged->Find(option->m_number);
            if (option->m_hasValue && target) target->CopyFrom(*option);
        }
    }
    return merged;
}

bool CAddressChoice::Usable(uint32_t address, uint32_t mask) const {
    return IsHandOutAddress(address, mask) && address != ntohl(m_served.address);
}

std::set<uint32_t> CAddressChoice::LeasedAddresses() const {
    std::set<uint32_t> leased;
    CTime now = CTime::GetCurrentTime();
    for (const auto& lease : m_proxy.m_leases)
        if (!lease->HasExpired(now)) leased.insert(ntohl(lease->GrantedAddress()));
    return leased;
}

bool CAddressChoice::Excluded(uint32_t address) const {
    for (const auto& scope : m_proxy.m_scopes)
        if (NetOf(*scope) && Excludes(*scope, address)) return true;
    return false;
}

bool CAddressChoice::LeasedToAnother(uint32_t address, const std::string& hardware) const {
    CTime now = CTime::GetCurrentTime();
    for (const auto& lease : m_proxy.m_leases)
        if (ntohl(lease->GrantedAddress()) == address && lease->HardwareField() != hardware &&
            !lease->HasExpired(now))
            return true;
    return false;
}

std::optional<Grant> CAddressChoice::Reserved(const CDHCPRequest& request) const {
    for (const auto& scope : m_proxy.m_scopes) {
        std::optional<ScopeNet> net = NetOf(*scope);
        if (!net) continue;
        for (const auto& reservation : scope->m_reservations) {
            uint32_t address;
            if (!Matches(*reservation, request) || !ParseAddress(reservation->m_address, address)) continue;
            // The search goes on after an excluded address, as a later reservation may match too.
            // The scope's range is not tested, so a reservation may lie outside it.
            if (Excludes(*scope, address)) continue;
            return FromScope(*scope, address, net->mask, m_proxy.m_globalOptions, reservation.get());
        }
    }
    return std::nullopt;
}

bool CAddressChoice::AnyScope() const {
    for (const auto& scope : m_proxy.m_scopes)
        if (NetOf(*scope)) return true;
    return false;
}

Grant CAddressChoice::FromSubnet(uint32_t address, bool offerDns) const {
    Grant grant;
    grant.address = address;
    // No scope sets a lease time here, so leaseSeconds keeps its default 0xFFFFFFFF, which DHCP
    // reads as an infinite lease.
    grant.mask = ntohl(m_served.mask);
    grant.offerDns = offerDns;
    grant.options = MergeOptions(nullptr, nullptr, m_proxy.m_globalOptions);
    return grant;
}

std::optional<Grant> CAddressChoice::NextCandidate(Cursor& cursor, const std::set<uint32_t>& held) const {
    std::set<uint32_t> leased = LeasedAddresses();
    auto free = [&](uint32_t address) { return !leased.count(address) && !held.count(address); };
    // Leaving a scope clears started, so the next one begins at its own first address.
    for (; cursor.scope < m_proxy.m_scopes.size(); ++cursor.scope, cursor.started = false) {
        const CDHCPScope& scope = *m_proxy.m_scopes[cursor.scope];
        std::optional<ScopeNet> net = NetOf(scope);
        if (!net) continue;
        if (!cursor.started) cursor.next = net->first, cursor.started = true;
        // The counter is 64 bits wide: with last = 0xFFFFFFFF a 32-bit one would wrap to 0 and the
        // loop would not end.
        for (; cursor.next <= net->last; ++cursor.next) {
            auto address = static_cast<uint32_t>(cursor.next);
            if (!Usable(address, net->mask) || Excludes(scope, address) || ReservationOf(scope, address) ||
                !free(address))
                continue;
            // Steps past the candidate before returning, so that the next call with this cursor
            // goes on behind it.
            ++cursor.next;
            return FromScope(scope, address, net->mask, m_proxy.m_globalOptions);
        }
    }
    // Without a usable scope, the served subnet: every host address but the interface's own.
    if (AnyScope() || m_served.mask == 0) return std::nullopt;
    uint32_t mask = ntohl(m_served.mask), network = ntohl(m_served.address) & mask;
    uint64_t last = static_cast<uint64_t>(network) | ~mask;
    if (!cursor.started) cursor.next = network, cursor.started = true;
    for (; cursor.next <= last; ++cursor.next) {
        auto address = static_cast<uint32_t>(cursor.next);
        if (!Usable(address, mask) || !free(address)) continue;
        ++cursor.next;
        return FromSubnet(address, true);
    }
    return std::nullopt;
}

std::optional<Grant> CAddressChoice::Confirm(const CDHCPRequest& request, uint32_t address,
                                             bool inSubnet) const {
    if (std::optional<Grant> reserved = Reserved(request))
        return reserved->address == address ? reserved : std::nullopt;
    const CDHCPScope* holder = nullptr;
    uint32_t holderMask = 0;
    for (const auto& scope : m_proxy.m_scopes) {
        std::optional<ScopeNet> net = NetOf(*scope);
        if (!net) continue;
        // Every usable scope may veto the address, so the loop goes on after a holder is found;
        // the first scope with it in range supplies the terms.
        if (Excludes(*scope, address) || ReservationOf(*scope, address)) return std::nullopt;
        if (!holder && InRange(address, net->first, net->last)) holder = scope.get(), holderMask = net->mask;
    }
    // An address inside a scope's range is judged with that scope's mask and does not fall back to
    // the subnet rule below.
    if (holder)
        return Usable(address, holderMask)
                   ? std::optional(FromScope(*holder, address, holderMask, m_proxy.m_globalOptions))
                   : std::nullopt;
    uint32_t mask = ntohl(m_served.mask);
    if (!inSubnet || !InSubnet(address, ntohl(m_served.address), mask) || !Usable(address, mask))
        return std::nullopt;
    return FromSubnet(address, !AnyScope());
}

}  // namespace dhcp
