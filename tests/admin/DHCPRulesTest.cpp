/*
 * Checks how typed DHCP settings are read, refused, shown and ordered, for option values, scopes
 * and reservations. Most tests run a table of cases through one rule, with small builders filling
 * in what a case does not vary. Some rules tidy the record they are given, so the loops hand them
 * a fresh record or a copy. The maker of excluded ranges is installed during static
 * initialization, before a test can build a scope. The last test sends a whole proxy record
 * through its image twice, first with leases and then without.
 */
#include "admin/core/DHCPRules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "admin/core/IPMaskList.h"
#include "shared/records/DHCPProxy.h"
#include "tests/shared/RecordImage.h"

using namespace dhcp;

namespace {

// Scopes embed the program's list of excluded ranges, as they do in the program.
[[maybe_unused]] const bool kMasksInstalled = (CIPMaskList::InstallAsRecordMaker(), true);

// The tests that use this vary only the type code, so the number and the name are fixed.
CDHCPOption Option(const char* type) {
    return CDHCPOption(99, "Test", type);
}

// The parse result is dereferenced unchecked, so `text` must be a well-formed address.
uint32_t Address(const char* text) {
    return *ParseAddress(text);
}

// Addresses and mask are stored as the text given, unchecked, so a case can hold blanks or
// malformed addresses for CheckScope to judge.
CDHCPScope Scope(const char* name, const char* start, const char* end, const char* mask = "255.255.255.0") {
    CDHCPScope scope;
    scope.m_name = name;
    scope.m_firstAddress = start;
    scope.m_lastAddress = end;
    scope.m_subnetMask = mask;
    return scope;
}

// `key` is a name when `byName` is 1 and a MAC address when it is 0. The reservation is made on
// the heap because a scope owns its reservations by pointer, and the duplicate check tells them
// apart by that pointer.
std::unique_ptr<CDHCPReservation> Reservation(const char* address, const char* key, int32_t byName) {
    auto reservation = std::make_unique<CDHCPReservation>();
    reservation->m_address = address;
    reservation->m_clientKey = key;
    reservation->m_matchByName = byName;
    return reservation;
}

}  // namespace

// Integers are hexadecimal at the type's width; what does not fit or is no hexadecimal is refused
// and leaves the value as it was.
TEST(DHCPRules, ScalarValuesReadAndShownByType) {
    struct Case {
        const char* type;
        const char* text;
        bool stored;
        const char* shown;  // after storing, or the old value kept
    };
    const Case cases[] = {
        {"S", "ff", true, "00ff"},
        {"S", "1ffff", false, "0000"},
        {"S", "ffff", true, "ffff"},
        {"s", "ffff", true, "ffff"},  // -1 in 16 bits
        {"s", "10000", false, "0000"},
        {"B", "ff", true, "ff"},
        {"B", "100", false, "00"},
        {"b", "80", true, "80"},
        {"L", "ffffffff", true, "ffffffff"},
        {"L", "100000000", false, "00000000"},
        {"l", "0x7fffffff", true, "7fffffff"},
        {"L", "", false, "00000000"},
        {"L", "12g", false, "00000000"},
        {"L", "-1", false, "00000000"},
        {"L", " 1", false, "00000000"},
        {"t", "example.lan", true, "example.lan"},
        {"t", "", true, ""},
        {"I", "255.255.255.255", true, "255.255.255.255"},
        {"I", "10.201.0.1", true, "10.201.0.1"},
        {"I", "10.201.0", false, "0.0.0.0"},
        {"I", "10.201.0.256", false, "0.0.0.0"},
        {"I", "", true, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        // A new option for each case starts at zero, so a refused text must show zero: "1ffff" for
        // S leaves "0000".
        CDHCPOption option = Option(c.type);
        EXPECT_EQ(StoreValue(option, c.text), c.stored);
        EXPECT_EQ(ValueText(option), c.shown);
    }
    CDHCPOption word = Option("S");
    ASSERT_TRUE(StoreValue(word, "ff"));
    EXPECT_EQ(word.m_unsigned16, 255);
    CDHCPOption signedWord = Option("s");
    ASSERT_TRUE(StoreValue(signedWord, "ffff"));
    EXPECT_EQ(signedWord.m_signed16, -1);
    CDHCPOption broadcast = Option("I");
    ASSERT_TRUE(StoreValue(broadcast, "10.0.0.1"));
    EXPECT_EQ(broadcast.m_address, htonl(0x0A000001));
}

// IA takes any number of addresses from one up, IIA takes pairs, so 2 and 4 pass while 1 and 3
// fail. `dataEmpty` excuses an empty list and nothing else: three addresses under IIA stay invalid
// with it set, and an empty IA list without it is refused.
TEST(DHCPRules, AddressListsMayBeLeftOnlyWhole) {
    struct Case {
        const char* type;
        int addresses;
        bool dataEmpty;
        bool valid;
    };
    const Case cases[] = {
        {"IA", 0, true, true},   {"IA", 0, false, false}, {"IA", 1, false, true},
        {"IA", 3, true, true},   {"IIA", 2, true, true},  {"IIA", 3, true, false},
        {"IIA", 1, true, false}, {"IIA", 0, true, true},  {"IIA", 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.addresses));
        CDHCPOption option = Option(c.type);
        // The same address is repeated because the rule looks at how many there are.
        for (int i = 0; i < c.addresses; ++i)
            option.m_addresses.push_back(Address("10.0.0.1"));
        EXPECT_EQ(ListValueValid(option, c.dataEmpty), c.valid);
    }
}

TEST(DHCPRules, KindsAndLabelsFollowTheType) {
    struct Case {
        const char* type;
        ValueKind kind;
        const char* label;
    };
    const Case cases[] = {
        {"l", ValueKind::kScalar, "&32 Bit Signed Integer:"},
        {"S", ValueKind::kScalar, "&16 Bit Unsigned Integer:"},
        {"b", ValueKind::kScalar, "&8 Bit Signed Integer:"},
        {"t", ValueKind::kScalar, "&String:"},
        {"I", ValueKind::kScalar, "&IP Address:"},
        {"IA", ValueKind::kAddressList, "&Server Name:"},
        {"IIA", ValueKind::kAddressList, "&Server Name:"},
        {"f", ValueKind::kFlag, ""},
    };
    for (const Case& c : cases) {
        CDHCPOption option = Option(c.type);
        EXPECT_EQ(KindOf(option), c.kind) << c.type;
        EXPECT_STREQ(ValueLabel(option), c.label) << c.type;
    }
}

// The suggestion is the lowest free number, case aside: "scope 1" blocks 1, "Scope 2" blocks 2,
// and 3 is taken from the gap although 4 is in use. Ignoring case here is stricter than the
// duplicate test, so a suggested name also passes that one.
TEST(DHCPRules, NewScopeNamesSkipTakenOnesIgnoringCase) {
    CDHCPProxy proxy;
    EXPECT_EQ(NewScopeName(proxy), "Scope 1");
    for (const char* name : {"scope 1", "Scope 2", "Scope 4"})
        proxy.m_scopes.push_back(std::make_unique<CDHCPScope>(Scope(name, "", "")));
    EXPECT_EQ(NewScopeName(proxy), "Scope 3");
    // The duplicate test itself compares exactly: "Office" beside "office" is accepted.
    EXPECT_TRUE(ScopeNameTaken(proxy, "Scope 2", nullptr));
    EXPECT_FALSE(ScopeNameTaken(proxy, "Scope 1", nullptr));
    // The last argument is the scope being edited. Left out of the search, it may keep its own
    // name.
    EXPECT_FALSE(ScopeNameTaken(proxy, "Scope 2", proxy.m_scopes[1].get()));
}

// The first failure is the one reported: a blank name is refused before the unreadable addresses
// beside it. The start may equal the end, which gives a range of one address. A start above the
// end is blamed on the end field.
TEST(DHCPRules, ScopeChecksInOrder) {
    struct Case {
        CDHCPScope scope;
        std::optional<ScopeField> field;
        const char* text;
    };
    const Case cases[] = {
        {Scope("LAN", "10.0.0.9", "10.0.0.10"), std::nullopt, ""},  // octets, not text order
        {Scope("LAN", "10.0.0.9", "10.0.0.9"), std::nullopt, ""},
        {Scope("LAN", " 10.0.0.1 ", "10.0. 0.2", "255.255.255. 0"), std::nullopt, ""},
        {Scope("", "x", "y"), ScopeField::kName, kNameBlank},
        {Scope("LAN", "10.0.0", "10.0.0.2"), ScopeField::kStart, kInvalidAddress},
        {Scope("LAN", "", "10.0.0.2"), ScopeField::kStart, kInvalidAddress},
        {Scope("LAN", "10.0.0.1", "10.0.0.1.1"), ScopeField::kEnd, kInvalidAddress},
        {Scope("LAN", "10.0.0.1", "10.0.0.2", "255.255.255"), ScopeField::kMask, kInvalidAddress},
        {Scope("LAN", "10.0.0.10", "10.0.0.9"), ScopeField::kEnd, kStartAfterEnd},
        {Scope("LAN", "10.0.1.0", "10.0.0.255"), ScopeField::kEnd, kStartAfterEnd},
    };
    for (const Case& c : cases) {
        // CheckScope removes blanks from the addresses in place, so it needs a copy of the
        // constant case.
        CDHCPScope scope(c.scope);
        SCOPED_TRACE(scope.m_firstAddress + " " + scope.m_lastAddress);
        std::optional<ScopeRefusal> refusal = CheckScope(scope);
        ASSERT_EQ(refusal.has_value(), c.field.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->field, *c.field);
            EXPECT_EQ(refusal->refusal.text, c.text);
        }
    }
    CDHCPScope blanks = Scope("LAN", " 10.0.0.1 ", "10.0. 0.2");
    ASSERT_FALSE(CheckScope(blanks));
    EXPECT_EQ(blanks.m_firstAddress, "10.0.0.1");
    EXPECT_EQ(blanks.m_lastAddress, "10.0.0.2");
}

// For a MAC, dashes, dots and blanks are dropped and twelve hexadecimal digits must remain:
// "00-A0-C9-12-34-5" leaves eleven, and "5G" at the end makes twelve characters with one that is
// no digit. A key of separators alone passes. For a name the key need only not be blank. Either
// way a bad key is reported on the name field.
TEST(DHCPRules, ReservationChecksAndMacSpellings) {
    struct Case {
        const char* address;
        const char* key;
        int32_t byName;
        std::optional<ReservationField> field;
        const char* text;
    };
    const Case cases[] = {
        {"10.0.0.5", "00-A0-C9-12-34-56", 0, std::nullopt, ""},
        {"10.0.0.5", "00a0.c912.3456", 0, std::nullopt, ""},
        {"10.0.0.5", "00 a0 c9 12 34 56", 0, std::nullopt, ""},
        {"10.0.0.5", "--..", 0, std::nullopt, ""},  // nothing left to refuse
        {"10.0.0.5", "00-A0-C9-12-34-5", 0, ReservationField::kName, kInvalidMac},
        {"10.0.0.5", "00-A0-C9-12-34-5G", 0, ReservationField::kName, kInvalidMac},
        {"10.0.0.5", "printer", 0, ReservationField::kName, kInvalidMac},
        {"10.0.0.5", "printer", 1, std::nullopt, ""},
        {"10.0.0.5", "", 1, ReservationField::kName, kNameBlank},
        {"", "printer", 1, ReservationField::kAddress, kInvalidAddress},
        {"10.0.0", "printer", 1, ReservationField::kAddress, kInvalidAddress},
        {" 10.0.0.5", "printer", 1, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.key);
        auto reservation = Reservation(c.address, c.key, c.byName);
        std::optional<ReservationRefusal> refusal = CheckReservation(*reservation);
        ASSERT_EQ(refusal.has_value(), c.field.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->field, *c.field);
            EXPECT_EQ(refusal->refusal.text, c.text);
        }
    }
    // Separators are dropped for the check alone; unlike a scope's addresses, the key is not
    // rewritten.
    auto typed = Reservation("10.0.0.5", "00-A0-C9-12-34-56", 0);
    ASSERT_FALSE(CheckReservation(*typed));
    EXPECT_EQ(typed->m_clientKey, "00-A0-C9-12-34-56");  // kept as typed
}

// A reservation is a duplicate when another one has its address, or has the same key of the same
// kind. Either match is enough.
TEST(DHCPRules, DuplicateReservations) {
    CDHCPScope scope = Scope("LAN", "10.0.0.1", "10.0.0.50");
    scope.m_reservations.push_back(Reservation("10.0.0.5", "printer", 1));
    scope.m_reservations.push_back(Reservation("10.0.0.6", "00-a0-c9-12-34-56", 0));
    const CDHCPReservation* printer = scope.m_reservations[0].get();
    struct Case {
        const char* address;
        const char* key;
        int32_t byName;
        const CDHCPReservation* self;
        bool duplicate;
    };
    const Case cases[] = {
        {"10.0.0.5", "other", 1, nullptr, true},
        {"10.0.0.7", "printer", 1, nullptr, true},
        {"10.0.0.7", "printer", 0, nullptr, false},  // a name against a MAC of the same text
        {"10.0.0.7", "PRINTER", 1, nullptr, false},  // exact comparison
        {"10.0.0.7", "00-a0-c9-12-34-56", 0, nullptr, true},
        {"10.0.0.5", "printer", 1, printer, false},  // itself, when edited
        {"10.0.0.6", "printer", 1, printer, true},
    };
    for (const Case& c : cases) {
        auto candidate = Reservation(c.address, c.key, c.byName);
        EXPECT_EQ(IsDuplicateReservation(scope, *candidate, c.self), c.duplicate)
            << c.address << " " << c.key;
    }
}

// The last argument of the record comparisons is the column sorted by. Each pair is chosen so that
// plain text order would give another answer, or so that the first key ties and the next must
// decide.
TEST(DHCPRules, OrdersCompareAddressesByOctet) {
    EXPECT_LT(CompareAddresses("10.0.0.9", "10.0.0.10"), 0);
    EXPECT_GT(CompareAddresses("10.0.1.0", "10.0.0.255"), 0);
    EXPECT_EQ(CompareAddresses("10.0.0.1", "10.0.0.1"), 0);

    CDHCPScope a = Scope("beta", "10.0.0.9", "10.0.0.20");
    CDHCPScope b = Scope("Alpha", "10.0.0.10", "10.0.0.20");
    CDHCPScope c = Scope("gamma", "10.0.0.9", "10.0.0.30");
    EXPECT_GT(CompareScopes(a, b, 0), 0);  // ignoring case
    EXPECT_LT(CompareScopes(a, b, 1), 0);
    EXPECT_LT(CompareScopes(a, c, 1), 0);  // same start: by end
    CDHCPScope d = Scope("alpha", "10.0.0.9", "10.0.0.20");
    EXPECT_GT(CompareScopes(a, d, 1), 0);  // same range: by name
    EXPECT_EQ(ScopeRangeText(a), "10.0.0.9 - 10.0.0.20");

    auto r1 = Reservation("10.0.0.9", "Zed", 1);
    auto r2 = Reservation("10.0.0.10", "zed", 1);
    // Column 0 is the address for reservations, where for scopes it is the name.
    EXPECT_LT(CompareReservations(*r1, *r2, 0), 0);
    EXPECT_LT(CompareReservations(*r1, *r2, 1), 0);  // equal names: by address

    CDHCPOption router(3, "Router", "IA");
    CDHCPOption domain(15, "Domain Name", "t");
    // Option numbers compare as numbers, 3 before 15; as text "15" would come first. Column 1
    // turns the pair round, "Domain Name" before "Router".
    EXPECT_LT(CompareOptions(router, domain, 0), 0);
    EXPECT_LT(CompareOptions(domain, router, 1), 0);
}

// The engine writes its leases into the image it keeps; the program's record reads past them and
// keeps the options that follow. Sent to the engine, the image carries the flag 0 and no lease.
TEST(DHCPRules, ServiceImageWithLeasesKeepsItsOptions) {
    CDHCPProxy engine;
    for (const char* client : {"10.201.0.100", "10.201.0.101"}) {
        auto lease = std::make_unique<CDHCPRequest>();
        lease->m_clientAddress = client;
        engine.m_leases.push_back(std::move(lease));
    }
    engine.m_scopes.push_back(std::make_unique<CDHCPScope>(Scope("LAN", "10.201.0.100", "10.201.0.110")));
    // A new proxy already lists options 3 and 15, so what Find returns is filled in place without
    // a null check.
    CDHCPOption* router = engine.m_globalOptions.Find(3);
    router->m_hasValue = 1;
    router->m_addresses = {Address("10.201.0.1"), Address("10.201.0.2")};
    CDHCPOption* domain = engine.m_globalOptions.Find(15);
    domain->m_hasValue = 1;
    domain->m_text = "example.lan";

    CDHCPProxy program;
    // An address list and a string are both checked after this load, because a reader that lost
    // its place in the leases would garble whatever comes later in the image.
    ASSERT_TRUE(LoadImage(program, ImageOf(engine)));
    EXPECT_EQ(program.m_leases.size(), 2u);
    ASSERT_EQ(program.m_scopes.size(), 1u);
    EXPECT_EQ(program.m_scopes[0]->m_lastAddress, "10.201.0.110");
    EXPECT_EQ(program.m_globalOptions.Find(3)->m_addresses, router->m_addresses);
    EXPECT_EQ(program.m_globalOptions.Find(15)->m_text, "example.lan");
    EXPECT_EQ(program.m_globalOptions.Find(15)->m_hasValue, 1);

    // With this set, the writer leaves the leases out. `program` still holds the two it loaded, so
    // the empty list in `back` shows that writing dropped them.
    program.m_sendingToClient = 1;
    std::string sent = ImageOf(program);
    CDHCPProxy back;
    ASSERT_TRUE(LoadImage(back, sent));
    EXPECT_TRUE(back.m_leases.empty());
    EXPECT_EQ(back.m_globalOptions.Find(15)->m_text, "example.lan");
}
