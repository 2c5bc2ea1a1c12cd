/*
 * Checks DHCP messages in both directions: datagrams built byte by byte are read into a request,
 * and replies built from such a request are compared at their fixed offsets. A reply takes over
 * header fields from the request, so the reply tests read a frame first. Option values are checked
 * apart from the frame, by the type letters that decide their encoding.
 */
#include "engine/dhcp/DHCPMessage.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "shared/records/DHCPOption.h"
#include "shared/records/DHCPRequest.h"

namespace {

// A BOOTP frame of `size` bytes with the cookie (unless told otherwise) and these option bytes.
std::string Frame(std::string_view options, size_t size = 300, bool cookie = true) {
    // The buffer is made large enough for all the options even when the frame is to be shorter;
    // the final substr then cuts it, which can leave an option incomplete at the end.
    std::string frame(std::max(size, dhcp::kOptions + options.size()), '\0');
    frame[0] = 1;
    // A recognizable first hardware byte, looked for again in the reply.
    frame[dhcp::kChaddr] = '\x0a';
    if (cookie) frame.replace(dhcp::kCookie, 4, "\x63\x82\x53\x63", 4);
    frame.replace(dhcp::kOptions, options.size(), options);
    return frame.substr(0, size);
}

// Builds the string byte by byte because the values include zeros, at which a plain literal would
// end.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

}  // namespace

TEST(DHCPMessage, ReadsWhatTheDatagramHoldsAndNothingPastIt) {
    struct Case {
        const char* what;
        std::string datagram;
        bool read;
        int type;
        int packetLength;
        std::vector<std::pair<int, std::string>> options;  // expected received options
    };
    // The host name starts at byte 296 of 300 and claims ten bytes.
    std::string past = Bytes({53, 1, 3}) + std::string(53, '\0') + Bytes({12, 10, 'h', 'o'});
    // Below 300 bytes a datagram is refused. Without the cookie it is still read, but its options
    // are not, so the type stays 0. A type option that is not one byte long keeps its value yet
    // sets no type, and 1,500 bytes are counted as 1,458.
    const Case cases[] = {
        {"short", Frame(Bytes({53, 1, 1, 255}), 299), false, 0, 0, {}},
        {"no cookie", Frame(Bytes({53, 1, 1, 255}), 300, false), true, 0, 300, {{53, ""}}},
        {"pads are one byte",
         Frame(Bytes({0, 0, 0, 53, 1, 3, 0, 12, 2, 'p', 'c', 255})),
         true,
         3,
         300,
         {{53, "\x03"}, {12, "pc"}, {0, ""}}},
        {"option past the end", Frame(past), true, 3, 300, {{12, ""}}},
        {"cut at the datagram", Frame(Bytes({53, 1, 8, 12, 200})), true, 8, 300, {{12, ""}}},
        {"type of another length", Frame(Bytes({53, 2, 1, 1, 255})), true, 0, 300, {{53, "\x01\x01"}}},
        {"1,500 bytes", Frame(Bytes({53, 1, 1, 255}), 1500), true, 1, 1458, {}},
    };
    for (const Case& c : cases) {
        CDHCPRequest request;
        ASSERT_EQ(dhcp::ReadMessage(c.datagram, request), c.read) << c.what;
        if (!c.read) continue;
        EXPECT_EQ(request.m_messageType, c.type) << c.what;
        EXPECT_EQ(request.m_packetLength, c.packetLength) << c.what;
        // Received options are indexed by their code, and one that was not received is an empty
        // string.
        for (const auto& [code, value] : c.options)
            EXPECT_EQ(request.m_receivedOptions[static_cast<size_t>(code)], value) << c.what << " " << code;
    }
}

TEST(DHCPMessage, ReplyHoldsTheAddressAndTheServerFirst) {
    CDHCPRequest request;
    ASSERT_TRUE(dhcp::ReadMessage(Frame(Bytes({53, 1, 1, 255})), request));
    // The constructor writes the message type as the first option, so options added later follow
    // it. Addresses are passed in network order, as inet_addr gives them.
    dhcp::CReplyFrame reply(request, dhcp::kOffer, inet_addr("10.9.0.50"), inet_addr("10.9.0.1"));
    EXPECT_TRUE(reply.AddAddress(54, inet_addr("10.9.0.1")));
    std::string frame = reply.Bytes();
    ASSERT_EQ(frame.size(), 300u);
    EXPECT_EQ(frame[0], 2);
    EXPECT_EQ(frame.substr(dhcp::kYiaddr, 4), Bytes({10, 9, 0, 50}));
    EXPECT_EQ(frame.substr(dhcp::kSiaddr, 4), Bytes({10, 9, 0, 1}));
    EXPECT_EQ(frame[dhcp::kChaddr], '\x0a');
    // Four cookie bytes, three for the type (2, an offer) and six for option 54 make thirteen; the
    // end mark 255 follows directly.
    EXPECT_EQ(frame.substr(dhcp::kCookie, 13), Bytes({99, 130, 83, 99, 53, 1, 2, 54, 4, 10, 9, 0, 1}));
    EXPECT_EQ(static_cast<uint8_t>(frame[dhcp::kCookie + 13]), 255);
}

// Options beyond the 64-byte area go to the file field, then the server-name field, announced by
// option 52; one that fits nowhere is left out, and nothing is written past a field.
TEST(DHCPMessage, ReplyOptionsOverflowIntoFileThenServerName) {
    CDHCPRequest request;
    ASSERT_TRUE(dhcp::ReadMessage(Frame(""), request));
    // The 64-byte area includes the cookie, leaving 60 bytes. The type takes 3 and option 15 takes
    // 42, so 15 remain, too few for the 102 of option 17. That fills the 128-byte file field so
    // far that option 18, with 52, has to go to the 64-byte server-name field.
    dhcp::CReplyFrame reply(request, dhcp::kAck, 0, 0);
    std::string forty(40, 'x'), hundred(100, 'y'), fifty(50, 'z');
    EXPECT_TRUE(reply.Add(15, forty));     // option area
    EXPECT_TRUE(reply.Add(17, hundred));   // file field
    EXPECT_TRUE(reply.Add(18, fifty));     // server-name field
    EXPECT_FALSE(reply.Add(14, hundred));  // nowhere
    std::string frame = reply.Bytes();
    ASSERT_EQ(frame.size(), 300u);
    std::string area = frame.substr(dhcp::kOptions);
    EXPECT_EQ(area.substr(0, 5), Bytes({53, 1, 5, 15, 40}));
    // Option 52 is written behind the last option of the area. Its value is a sum: 1 for the file
    // field and 2 for the server name, so 3 when both hold options.
    EXPECT_EQ(area.substr(45, 4), Bytes({52, 1, 3, 255}));
    EXPECT_EQ(frame.substr(dhcp::kFile, 2), Bytes({17, 100}));
    EXPECT_EQ(static_cast<uint8_t>(frame[dhcp::kFile + 102]), 255);
    EXPECT_EQ(frame.substr(dhcp::kServerName, 2), Bytes({18, 50}));
    EXPECT_EQ(static_cast<uint8_t>(frame[dhcp::kServerName + 52]), 255);
}

TEST(DHCPMessage, OptionValuesInTheirTypesWireForm) {
    struct Case {
        const char* type;
        std::function<void(CDHCPOption&)> set;
        std::string wire;
    };
    // Numbers go out with the high byte first, and any flag other than zero as 1. Text gets a
    // closing zero and is cut to 254 characters, since an option's length byte can count no more
    // than 255.
    const Case cases[] = {
        {"l", [](CDHCPOption& o) { o.m_signed32 = -2; }, Bytes({255, 255, 255, 254})},
        {"L", [](CDHCPOption& o) { o.m_unsigned32 = 0x01020304; }, Bytes({1, 2, 3, 4})},
        {"S", [](CDHCPOption& o) { o.m_unsigned16 = 1500; }, Bytes({0x05, 0xdc})},
        {"B", [](CDHCPOption& o) { o.m_unsigned8 = 64; }, Bytes({64})},
        {"f", [](CDHCPOption& o) { o.m_further = 7; }, Bytes({1})},
        {"t", [](CDHCPOption& o) { o.m_text = "lan"; }, std::string("lan\0", 4)},
        {"t", [](CDHCPOption& o) { o.m_text = std::string(300, 'a'); }, std::string(254, 'a') + '\0'},
        {"IA",
         [](CDHCPOption& o) {
             o.m_addresses = {inet_addr("10.0.0.1"), inet_addr("10.0.0.2")};
         },
         Bytes({10, 0, 0, 1, 10, 0, 0, 2})},
        {"IIA",
         [](CDHCPOption& o) {
             // This type holds addresses in pairs, so the third one, which has no partner, is not
             // sent.
             o.m_addresses = {inet_addr("10.0.0.0"), inet_addr("255.0.0.0"), 1};
         },
         Bytes({10, 0, 0, 0, 255, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        CDHCPOption option(1, "test", c.type);
        c.set(option);
        // The option is already filled here but not yet marked, which shows that m_hasValue and
        // not the content decides whether it is sent.
        EXPECT_EQ(dhcp::OptionValue(option), "") << c.type << ": no value, nothing sent";
        option.m_hasValue = 1;
        EXPECT_EQ(dhcp::OptionValue(option), c.wire) << c.type;
    }
}
