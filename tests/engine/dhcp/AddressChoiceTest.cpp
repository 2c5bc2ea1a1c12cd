// Address choice over a service record: which candidates a search yields, what a client may have
// without one, how leases and offers block addresses, and which option set a reply carries.
#include "engine/dhcp/AddressChoice.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "engine/rules/IPMaskList.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/IPMask.h"

namespace {

uint32_t Host(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return ntohl(address.s_addr);
}

class AddressChoiceTest : public testing::Test {
  protected:
    void SetUp() override {
        // Exclude casts a scope's m_exclusions to CIPMaskList, the type this hook creates, so the
        // hook has to be set before a test builds its first scope.
        SetProxyEngineHooks({nullptr, nullptr, [] { return std::unique_ptr<CObject>(new CIPMaskList()); }});
    }

    // The reference stays good when later calls grow m_scopes, because the vector moves only the
    // owning pointers and not the scopes themselves.
    CDHCPScope& AddScope(const char* first, const char* last, const char* mask = "255.255.255.0") {
        auto scope = std::make_unique<CDHCPScope>();
        scope->m_firstAddress = first;
        scope->m_lastAddress = last;
        scope->m_subnetMask = mask;
        m_proxy.m_scopes.push_back(std::move(scope));
        return *m_proxy.m_scopes.back();
    }
    static void Exclude(CDHCPScope& scope, const char* first, const char* last) {
        static_cast<CIPMaskList*>(scope.m_exclusions.get())->Add(std::make_unique<CIPMask>(first, last));
    }
    static void Reserve(CDHCPScope& scope, const char* key, const char* address) {
        auto reservation = std::make_unique<CDHCPReservation>();
        reservation->m_clientKey = key;
        reservation->m_address = address;
        scope.m_reservations.push_back(std::move(reservation));
    }
    // A client whose hardware address ends in `last`.
    static CDHCPRequest Client(uint8_t last) {
        CDHCPRequest request;
        const uint8_t mac[6] = {0x02, 0xaa, 0xbb, 0xcc, 0xdd, last};
        // Byte 28 is where a BOOTP header holds the client's hardware address. Client(7) therefore
        // carries 02aabbccdd07, the address that a reservation key such as "02-AA-BB-CC-DD-07" is
        // matched with.
        std::copy(mac, mac + 6, request.m_packet.begin() + 28);
        return request;
    }
    // Message type 1 (discover) stands for a client that has only been offered the address, 3
    // (request) for one whose lease was acknowledged. The two block an address for different
    // lengths of time.
    void Lease(uint8_t client, const char* address, int32_t messageType, int64_t ageSeconds) {
        auto lease = std::make_unique<CDHCPRequest>(Client(client));
        lease->SetGrantedAddress(htonl(Host(address)));
        lease->m_messageType = messageType;
        // Setting the start back lets a test age a lease at once instead of waiting.
        lease->m_leaseStart = CTime::GetCurrentTime() - CTimeSpan(ageSeconds);
        m_proxy.m_leases.push_back(std::move(lease));
    }
    // Every candidate a search yields, in order.
    std::vector<uint32_t> Candidates(std::set<uint32_t> held = {}) {
        dhcp::CAddressChoice choice(m_proxy, m_served);
        dhcp::Cursor cursor;
        std::vector<uint32_t> found;
        // The cursor carries the position from one call to the next, so each call goes on behind
        // the last candidate; an empty result ends the search. The held addresses are in host
        // order, like the candidates.
        while (auto grant = choice.NextCandidate(cursor, held))
            found.push_back(grant->address);
        return found;
    }

    CDHCPProxy m_proxy;
    // Address and mask are in network order here, unlike the candidates and the addresses passed
    // to Confirm.
    dhcp::ServedNet m_served{htonl(Host("10.0.0.1")), htonl(Host("255.255.255.0"))};
};

TEST_F(AddressChoiceTest, SearchSkipsWhatIsNeverOrNotNowFree) {
    CDHCPScope& scope = AddScope("10.0.0.250", "10.0.1.2", "255.255.0.0");
    Exclude(scope, "10.0.0.252", "10.0.0.252");
    Reserve(scope, "02aabbccdd09", "10.0.0.253");
    Lease(1, "10.0.0.254", 3, 0);
    Lease(2, "10.0.1.1", 3, 0);
    // .0 of every /24 is left out; .255 inside a /16 is a host; a held candidate waits.
    EXPECT_EQ(Candidates({Host("10.0.0.250")}),
              (std::vector<uint32_t>{Host("10.0.0.251"), Host("10.0.0.255"), Host("10.0.1.2")}));
}

TEST_F(AddressChoiceTest, WithoutScopesTheServedSubnetButItsOwnAddress) {
    // A disabled scope counts as no scope, so its range neither limits the search nor adds to it.
    AddScope("10.0.0.5", "10.0.0.9").m_enabled = 0;
    std::vector<uint32_t> found = Candidates();
    // Of the 256 addresses in the /24, .0, .255 and the server's own .1 are left out.
    ASSERT_EQ(found.size(), 253u);
    EXPECT_EQ(found.front(), Host("10.0.0.2"));
    EXPECT_EQ(found.back(), Host("10.0.0.254"));
}

TEST_F(AddressChoiceTest, ExpiredLeasesAndStaleOffersFreeTheirAddress) {
    AddScope("10.0.0.10", "10.0.0.13");
    Lease(1, "10.0.0.10", 1, CDHCPRequest::kOfferHoldSeconds + 1);  // an offer nobody took up
    Lease(2, "10.0.0.11", 1, 5);                                    // an offer still standing
    Lease(3, "10.0.0.12", 3, 100000);                               // acknowledged long ago for a minute
    // The lease time is kept in network order, as on the wire. Sixty seconds against an age of
    // 100,000 makes this acknowledged lease long expired; the index is that of the third Lease
    // call above.
    m_proxy.m_leases[2]->m_leaseTime = htonl(60);
    EXPECT_EQ(Candidates(), (std::vector<uint32_t>{Host("10.0.0.10"), Host("10.0.0.12"), Host("10.0.0.13")}));
}

TEST_F(AddressChoiceTest, ConfirmGrantsOnlyWhatTheClientMayHave) {
    CDHCPScope& scope = AddScope("10.0.0.10", "10.0.0.20");
    Exclude(scope, "10.0.0.15", "10.0.0.15");
    Reserve(scope, "02-AA-BB-CC-DD-07", "10.0.0.17");
    dhcp::CAddressChoice choice(m_proxy, m_served);
    struct Case {
        const char* what;
        uint8_t client;
        const char* address;
        bool inSubnet;
        bool granted;
    } cases[] = {
        {"in the range", 1, "10.0.0.12", false, true},
        {"excluded", 1, "10.0.0.15", true, false},
        {"reserved for another", 1, "10.0.0.17", true, false},
        {"the reservation's own client", 7, "10.0.0.17", false, true},
        {"a reserved client asks for another address", 7, "10.0.0.12", true, false},
        {"outside the scopes, in the subnet", 1, "10.0.0.100", true, true},
        {"outside the scopes, not searched", 1, "10.0.0.100", false, false},
        {"the subnet's broadcast", 1, "10.0.0.255", true, false},
        {"the server's own", 1, "10.0.0.1", true, false},
        {"another subnet", 1, "10.9.0.5", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choice.Confirm(Client(c.client), Host(c.address), c.inSubnet).has_value(), c.granted)
            << c.what;
    // Outside the scopes the lease is unlimited and DNS is not offered while scopes are in use.
    auto outside = choice.Confirm(Client(1), Host("10.0.0.100"), true);
    // Stops the test here if nothing was granted, since the next lines read through the optional.
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->leaseSeconds, CDHCPRequest::kUnlimitedLease);
    EXPECT_FALSE(outside->offerDns);
}

TEST_F(AddressChoiceTest, TheMostSpecificOptionWithAValueWins) {
    // Each option is chosen on its own, not a whole set at a time: 15 comes from the scope because
    // the reservation has no value for it, while 42 comes from the reservation and hides the
    // global one.
    CDHCPOptions global, scope, reservation;
    global.Find(15)->m_hasValue = 1, global.Find(15)->m_text = "global.test";
    global.Find(42)->m_hasValue = 1, global.Find(42)->m_addresses = {1};
    scope.Find(15)->m_hasValue = 1, scope.Find(15)->m_text = "scope.test";
    reservation.Find(42)->m_hasValue = 1, reservation.Find(42)->m_addresses = {2};
    auto merged = dhcp::MergeOptions(&reservation, &scope, global);
    // The merged set is handed out as const; the cast is there to call Find on it, and the test
    // only reads.
    auto& options = const_cast<CDHCPOptions&>(*merged);
    EXPECT_EQ(options.Find(15)->m_text, "scope.test");
    EXPECT_EQ(options.Find(42)->m_addresses, std::vector<uint32_t>{2});
    // An option without a value at any level is still found in the result, but stays marked as
    // having none.
    EXPECT_FALSE(options.Find(3)->m_hasValue);
}

}  // namespace
