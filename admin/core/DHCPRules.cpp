/*
 * Turns DHCP option values into field text and back, and checks, names and orders scopes and
 * reservations. The option's type code decides which slot of the record holds the value, and
 * ValueText and StoreValue both go through the same table of integer types, so shown text reads
 * back as the same value. Option addresses are held in network order, while comparisons run on
 * host order, where the first octet weighs most. The checks rewrite the record they are given and
 * report the first refusal. Nothing is kept between calls.
 */
#include "admin/core/DHCPRules.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/Format.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DottedAddress.h"

namespace dhcp {

namespace {

// One row per integer type code. The digit count serves both directions: ValueText pads to it and
// ParseHex derives the largest accepted value from it, so the two must stay equal.
struct IntegerType {
    const char* code;
    int digits;  // hexadecimal digits shown, and the most a value may need
    const char* label;
};

constexpr IntegerType kIntegerTypes[] = {
    {"l", 8, "&32 Bit Signed Integer:"}, {"L", 8, "&32 Bit Unsigned Integer:"},
    {"s", 4, "&16 Bit Signed Integer:"}, {"S", 4, "&16 Bit Unsigned Integer:"},
    {"b", 2, "&8 Bit Signed Integer:"},  {"B", 2, "&8 Bit Unsigned Integer:"},
};

// The result points into the static table, so it stays valid and is not to be freed. Null tells
// the callers that the option is no integer, and they go on to the other types. Case matters: "s"
// is signed, "S" unsigned.
const IntegerType* IntegerTypeOf(const CDHCPOption& option) {
    for (const IntegerType& type : kIntegerTypes)
        if (option.m_type == type.code) return &type;
    return nullptr;
}

// The integer slot of the option's type, widened; the signed ones as their bits.
uint32_t IntegerOf(const CDHCPOption& option) {
    const std::string& t = option.m_type;
    if (t == "l") return static_cast<uint32_t>(option.m_signed32);
    if (t == "L") return option.m_unsigned32;
    // The cast to the same width comes before the widening: -1 becomes 0xffff here, where a direct
    // widening would give 0xffffffff and overflow the four digits shown.
    if (t == "s") return static_cast<uint16_t>(option.m_signed16);
    if (t == "S") return option.m_unsigned16;
    if (t == "b") return static_cast<uint8_t>(option.m_signed8);
    // Reached for "B", but also for a code outside the table, so callers look the type up with
    // IntegerTypeOf first.
    return option.m_unsigned8;
}

// The inverse of IntegerOf. The value must already fit the type, as ParseHex ensures, since the
// casts would cut off higher bits. A code outside the table changes nothing.
void SetInteger(CDHCPOption& option, uint32_t value) {
    const std::string& t = option.m_type;
    if (t == "l") option.m_signed32 = static_cast<int32_t>(value);
    if (t == "L") option.m_unsigned32 = value;
    if (t == "s") option.m_signed16 = static_cast<int16_t>(static_cast<uint16_t>(value));
    if (t == "S") option.m_unsigned16 = static_cast<uint16_t>(value);
    if (t == "b") option.m_signed8 = static_cast<int8_t>(static_cast<uint8_t>(value));
    if (t == "B") option.m_unsigned8 = static_cast<uint8_t>(value);
}

// Accepts hexadecimal with or without "0x". With two digits "0x1F" gives 31 and "100" (256) is
// refused, because the limit is 255. Leading zeros do not count against the width, since the value
// is tested and not the length.
std::optional<uint32_t> ParseHex(std::string_view text, int digits) {
    // A bare "0x" keeps its prefix, and is then refused because the parse stops at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    // 64 bits are needed for the limit below: eight digits shift by 32, which a 32-bit integer
    // could not do. An unsigned target also makes from_chars refuse a minus sign.
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The end test refuses trailing characters, such as the blank in "1f ".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > (uint64_t{1} << (4 * digits)) - 1) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// strcasecmp promises only the sign of its result, so this brings it to -1, 0 or 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

uint32_t HostOrder(const std::string& text) {
    std::optional<uint32_t> address = ParseAddress(text);
    return address ? ntohl(*address) : 0;
}

}  // namespace

// 'A' is looked for anywhere in the code and before 'f', so "IIA" is a list. A code with neither
// letter counts as a scalar, even one the value functions do not know.
ValueKind KindOf(const CDHCPOption& option) {
    if (option.m_type.find('A') != std::string::npos) return ValueKind::kAddressList;
    if (option.m_type.find('f') != std::string::npos) return ValueKind::kFlag;
    return ValueKind::kScalar;
}

const char* ValueLabel(const CDHCPOption& option) {
    if (const IntegerType* type = IntegerTypeOf(option)) return type->label;
    if (option.m_type == "t") return "&String:";
    if (option.m_type == "I") return "&IP Address:";
    if (KindOf(option) == ValueKind::kAddressList) return "&Server Name:";
    return "";
}

std::optional<uint32_t> ParseAddress(std::string_view text) {
    uint32_t host;
    if (!ParseDottedAddress(text, host)) return std::nullopt;
    return htonl(host);
}

std::string AddressText(uint32_t networkOrder) {
    uint32_t host = ntohl(networkOrder);
    return Format("%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
}

// The width comes from the table: 10 in an "S" option shows as "000a", -1 in an "s" option as
// "ffff". Flags and lists have no scalar text and give an empty string.
std::string ValueText(const CDHCPOption& option) {
    if (const IntegerType* type = IntegerTypeOf(option))
        return Format("%0*x", type->digits, IntegerOf(option));
    if (option.m_type == "t") return option.m_text;
    if (option.m_type == "I") return AddressText(option.m_address);
    return std::string();
}

bool StoreValue(CDHCPOption& option, std::string_view text) {
    if (const IntegerType* type = IntegerTypeOf(option)) {
        std::optional<uint32_t> value = ParseHex(text, type->digits);
        if (!value) return false;
        SetInteger(option, *value);
        return true;
    }
    if (option.m_type == "t") {
        option.m_text = std::string(text);
        return true;
    }
    if (option.m_type == "I") {
        if (text.empty()) {
            option.m_address = 0;
            return true;
        }
        std::optional<uint32_t> address = ParseAddress(text);
        if (!address) return false;
        option.m_address = *address;
        return true;
    }
    // Flags and address lists take nothing from the text, so there is nothing to refuse.
    return true;
}

// Once the list has entries, text left in the data field no longer matters. For "IIA" four
// addresses pass and three do not.
bool ListValueValid(const CDHCPOption& option, bool dataFieldEmpty) {
    if (option.m_addresses.empty()) return dataFieldEmpty;
    return option.m_type != "IIA" || option.m_addresses.size() % 2 == 0;
}

// Ends after at most one try more than there are scopes. With "scope 1" and "Scope 3" present the
// answer is "Scope 2".
std::string NewScopeName(const CDHCPProxy& proxy) {
    for (int number = 1;; ++number) {
        std::string name = Format("Scope %d", number);
        bool taken = std::any_of(proxy.m_scopes.begin(), proxy.m_scopes.end(), [&](const auto& scope) {
            return strcasecmp(scope->m_name.c_str(), name.c_str()) == 0;
        });
        if (!taken) return name;
    }
}

// Scopes are told apart by pointer, so a scope being edited does not clash with its own name. A
// null `self` excludes none.
bool ScopeNameTaken(const CDHCPProxy& proxy, const std::string& name, const CDHCPScope* self) {
    return std::any_of(proxy.m_scopes.begin(), proxy.m_scopes.end(),
                       [&](const auto& scope) { return scope.get() != self && scope->m_name == name; });
}

std::string WithoutBlanks(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (c != ' ') kept += c;
    return kept;
}

int CompareAddresses(const std::string& a, const std::string& b) {
    uint32_t left = HostOrder(a);
    uint32_t right = HostOrder(b);
    return (left > right) - (left < right);
}

// The blanks go before any test, so the record is changed even when the scope is refused. The
// order of the tests decides which field is named when several are wrong: name, start, end, mask,
// then the range.
std::optional<ScopeRefusal> CheckScope(CDHCPScope& scope) {
    scope.m_firstAddress = WithoutBlanks(scope.m_firstAddress);
    scope.m_lastAddress = WithoutBlanks(scope.m_lastAddress);
    scope.m_subnetMask = WithoutBlanks(scope.m_subnetMask);
    if (scope.m_name.empty()) return ScopeRefusal{ScopeField::kName, {kNameBlank}};
    std::pair<ScopeField, const std::string*> addresses[] = {{ScopeField::kStart, &scope.m_firstAddress},
                                                             {ScopeField::kEnd, &scope.m_lastAddress},
                                                             {ScopeField::kMask, &scope.m_subnetMask}};
    for (auto [field, text] : addresses)
        if (!ParseAddress(*text)) return ScopeRefusal{field, {kInvalidAddress}};
    // Runs after the parse loop because CompareAddresses takes unreadable text as 0.0.0.0. Equal
    // ends pass, as a range of one address.
    if (CompareAddresses(scope.m_firstAddress, scope.m_lastAddress) > 0)
        return ScopeRefusal{ScopeField::kEnd, {kStartAfterEnd}};
    return std::nullopt;
}

// Separators may stand anywhere, since only the digits left over are counted: "00-1A" leaves four
// and passes, "00-1" leaves three and fails.
bool IsMacText(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '-' && c != '.' && c != ' ') digits += c;
    return digits.size() % 2 == 0 &&
           std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// The key is tested as a MAC address only when the reservation does not match by name. An empty
// key is refused before that, because IsMacText would pass it.
std::optional<ReservationRefusal> CheckReservation(CDHCPReservation& reservation) {
    reservation.m_address = WithoutBlanks(reservation.m_address);
    if (!ParseAddress(reservation.m_address))
        return ReservationRefusal{ReservationField::kAddress, {kInvalidAddress}};
    if (reservation.m_clientKey.empty()) return ReservationRefusal{ReservationField::kName, {kNameBlank}};
    if (!reservation.m_matchByName && !IsMacText(reservation.m_clientKey))
        return ReservationRefusal{ReservationField::kName, {kInvalidMac}};
    return std::nullopt;
}

// The same address is enough for a duplicate, whatever the keys are. Equal keys count only between
// reservations of the same kind, so a computer name may read like another's MAC address. Text is
// compared exactly.
bool IsDuplicateReservation(const CDHCPScope& scope, const CDHCPReservation& candidate,
                            const CDHCPReservation* self) {
    return std::any_of(scope.m_reservations.begin(), scope.m_reservations.end(), [&](const auto& other) {
        if (other.get() == self) return false;
        return other->m_address == candidate.m_address || (other->m_clientKey == candidate.m_clientKey &&
                                                           other->m_matchByName == candidate.m_matchByName);
    });
}

// Column 0 sorts by name, column 1 by start, then end, then name. Other columns give 0, which
// leaves the rows equal.
int CompareScopes(const CDHCPScope& a, const CDHCPScope& b, int column) {
    int byName = Sign(strcasecmp(a.m_name.c_str(), b.m_name.c_str()));
    if (column == 0) return byName;
    if (column != 1) return 0;
    if (int order = CompareAddresses(a.m_firstAddress, b.m_firstAddress)) return order;
    if (int order = CompareAddresses(a.m_lastAddress, b.m_lastAddress)) return order;
    return byName;
}

int CompareReservations(const CDHCPReservation& a, const CDHCPReservation& b, int column) {
    if (column == 0) return CompareAddresses(a.m_address, b.m_address);
    if (column != 1) return 0;
    if (int order = Sign(strcasecmp(a.m_clientKey.c_str(), b.m_clientKey.c_str()))) return order;
    return CompareAddresses(a.m_address, b.m_address);
}

// Column 1 falls back to the number, so options whose names differ only in case still have a fixed
// order.
int CompareOptions(const CDHCPOption& a, const CDHCPOption& b, int column) {
    int byNumber = (a.m_number > b.m_number) - (a.m_number < b.m_number);
    if (column == 0) return byNumber;
    if (column != 1) return 0;
    if (int order = Sign(strcasecmp(a.m_name.c_str(), b.m_name.c_str()))) return order;
    return byNumber;
}

std::string ScopeRangeText(const CDHCPScope& scope) {
    return scope.m_firstAddress + " - " + scope.m_lastAddress;
}

}  // namespace dhcp
