// The rules of the DHCP pages: how an option's value is shown and read back, what a scope and a
// reservation must hold before they are kept, new scope names, duplicates, and the lists' orders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "admin/core/TrevalloStrings.h"
#include "ui/core/FieldChecks.h"

class CDHCPOption;
class CDHCPProxy;
class CDHCPReservation;
class CDHCPScope;

namespace dhcp {

inline constexpr const char* kInvalidValue =
    "Invalid data value.  Please enter the\ndata value correctly.";                                     // 366
inline constexpr const char* kDuplicateScope = "Duplicate Scope.  Please enter a\nunique scope name.";  // 351
inline constexpr const char* kDuplicateReservation =
    "Duplicate DHCP Reservation.\n\nPlease enter a unique IP address,\ncomputer name, and/or MAC "
    "address.";  // 349
inline constexpr const char* kNameBlank = trevallo::kNameBlank;
inline constexpr const char* kInvalidAddress = trevallo::kInvalidAddress;
inline constexpr const char* kStartAfterEnd =
    "The starting address cannot be greater than\nthe ending address.  Please enter an ending\naddress "
    "that is larger than the starting address.";  // 354
inline constexpr const char* kInvalidMac =
    "Invalid MAC Address.  Please enter a valid\nMAC Address or Adapter Address.  An\nadapter address "
    "is a hardware specific\naddress which can be retrieved using\nWINIPCFG in Windows 9X/Me\n\nAn "
    "adapter address should be in the\nformat 00-00-00-00-00-00 where the zeros\nrepresent HEX "
    "digits";  // 353

// What the options editor shows for the option's type.
enum class ValueKind { kFlag, kScalar, kAddressList };
ValueKind KindOf(const CDHCPOption& option);
// The data field's label ("&16 Bit Unsigned Integer:" ...); empty for a flag.
const char* ValueLabel(const CDHCPOption& option);

// A dotted address (network order), or nullopt: four decimal octets, the shared rule.
std::optional<uint32_t> ParseAddress(std::string_view text);
// First byte first, from network order.
std::string AddressText(uint32_t networkOrder);

// A scalar option's value as the data field shows it: integers in hexadecimal at the type's width.
std::string ValueText(const CDHCPOption& option);
// Stores a scalar option's value from the data field; false, and the option untouched, when the
// text is no value of its type (integers: hexadecimal that fits the type's width).
bool StoreValue(CDHCPOption& option, std::string_view text);
// An address list may be left: pairs for "IIA"; an empty list only with an empty data field.
bool ListValueValid(const CDHCPOption& option, bool dataFieldEmpty);

// "Scope %d" with the lowest number no scope has, ignoring case.
std::string NewScopeName(const CDHCPProxy& proxy);
// Another scope than `self` has that name (exact comparison).
bool ScopeNameTaken(const CDHCPProxy& proxy, const std::string& name, const CDHCPScope* self);

// Blanks removed.
std::string WithoutBlanks(std::string_view text);
// Octet by octet, first octet first; texts that are no address compare as 0.0.0.0.
int CompareAddresses(const std::string& a, const std::string& b);

// The scope's general page: which field is refused and why.
enum class ScopeField { kName, kStart, kEnd, kMask };
struct ScopeRefusal {
    ScopeField field;
    CRefusal refusal;
};
// Blanks are removed from the three addresses first (written back into the scope).
std::optional<ScopeRefusal> CheckScope(CDHCPScope& scope);

enum class ReservationField { kAddress, kName };
struct ReservationRefusal {
    ReservationField field;
    CRefusal refusal;
};
// Blanks are removed from the address first (written back).
std::optional<ReservationRefusal> CheckReservation(CDHCPReservation& reservation);
// Hex digit pairs once '-', '.' and blanks are left out (none at all passes).
bool IsMacText(std::string_view text);
// Another reservation of the scope than `self` has the same address, or the same name with the same
// kind of name.
bool IsDuplicateReservation(const CDHCPScope& scope, const CDHCPReservation& candidate,
                            const CDHCPReservation* self);

// The lists' orders, ascending; negative, zero or positive.
int CompareScopes(const CDHCPScope& a, const CDHCPScope& b, int column);
int CompareReservations(const CDHCPReservation& a, const CDHCPReservation& b, int column);
int CompareOptions(const CDHCPOption& a, const CDHCPOption& b, int column);
// "%s - %s" of the range.
std::string ScopeRangeText(const CDHCPScope& scope);

}  // namespace dhcp
