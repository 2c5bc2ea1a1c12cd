// The menu link's listener and its connections: the port walk, the dispatch of what a client sends,
// and real links on loopback.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/core/MenuLinkListener.h"
#include "monitor/core/VantorixProfile.h"
#include "platform/Registry.h"
#include "shared/records/FrameReader.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"

namespace {

using Bind = CMenuLinkListener::BindResult;

// The size plus one takes in the NUL that c_str() guarantees, so "5" goes out as a two-byte
// payload.
std::string Frame(const std::string& text) {
    return CFrameReader::Frame(std::string_view(text.c_str(), text.size() + 1));
}

// A client of the link on a real socket: what it receives, as texts.
class LinkClient {
  public:
    // Connecting only starts here. Texts arrive through readyRead, so m_texts fills only while Qt
    // events are processed, as during a wait.
    explicit LinkClient(int port) {
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            QByteArray bytes = m_socket.readAll();
            // TCP may split or join frames at any byte, so one reader lives as long as the client
            // and is fed whatever each read brings.
            m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                          [this](std::string_view payload) {
                              // Without a NUL, find returns npos and substr keeps the whole
                              // payload.
                              m_texts.emplace_back(payload.substr(0, payload.find('\0')));
                              return true;
                          });
        });
    }
    void Send(const std::string& text) {
        std::string frame = Frame(text);
        m_socket.write(frame.data(), static_cast<qint64>(frame.size()));
    }
    // Searches everything received so far, so a text that came before the call also counts. It
    // cannot tell a repeated message from its first arrival.
    bool Got(const std::string& text) {
        return WaitUntil([&] { return std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end(); },
                         5000);
    }
    std::vector<std::string> m_texts;
    QTcpSocket m_socket;

  private:
    CFrameReader m_reader;
};

}  // namespace

// WalkPorts gets a callback in place of a real bind, so this test opens no socket. A port in use
// moves the walk on by one, 731 wrapping to 712; a refused port moves it 10000 higher, where the
// same window and wrap apply.
TEST(MenuLinkPorts, WalkTheWindowAndMoveUpWhenRefused) {
    struct Case {
        const char* what;
        int32_t start;
        std::map<int32_t, Bind> refusals;  // ports that do not listen, and why
        int32_t port;
        std::vector<int32_t> tried;
    };
    // The whole low window, 712 to 731, for the walk that finds nothing.
    std::map<int32_t, Bind> allTaken;
    for (int32_t p = 712; p <= 731; ++p)
        allTaken[p] = Bind::kInUse;
    std::map<int32_t, Bind> lowRefused;
    for (int32_t p = 1; p < 1024; ++p)
        lowRefused[p] = Bind::kRefused;
    // With the low ports refused as well, a start at 725 jumps to 10725, passes seven taken ports
    // up to 10731 and wraps to 10712: nine tries in all.
    std::map<int32_t, Bind> lowRefusedHighTaken = lowRefused;
    for (int32_t p = 10725; p <= 10731; ++p)
        lowRefusedHighTaken[p] = Bind::kInUse;
    const Case cases[] = {
        {"712 free", 712, {}, 712, {712}},
        {"712 taken", 712, {{712, Bind::kInUse}}, 713, {712, 713}},
        {"from 725 the wrap",
         725,
         {{725, Bind::kInUse},
          {726, Bind::kInUse},
          {727, Bind::kInUse},
          {728, Bind::kInUse},
          {729, Bind::kInUse},
          {730, Bind::kInUse},
          {731, Bind::kInUse}},
         712,
         {725, 726, 727, 728, 729, 730, 731, 712}},
        {"no right to low ports", 712, lowRefused, 10712, {712, 10712}},
        {"no right, the high window wraps",
         725,
         lowRefusedHighTaken,
         10712,
         {725, 10725, 10726, 10727, 10728, 10729, 10730, 10731, 10712}},
        {"a stored high port stays", 10715, {}, 10715, {10715}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> tried;
        int32_t port = CMenuLinkListener::WalkPorts(c.start, [&](int32_t p) {
            tried.push_back(p);
            auto found = c.refusals.find(p);
            // A port missing from the map listens, so each case names only its failures.
            return found == c.refusals.end() ? Bind::kListening : found->second;
        });
        EXPECT_EQ(port, c.port) << c.what;
        // The order of tries is compared too, so a skipped or repeated port fails even when the
        // final port is right.
        EXPECT_EQ(tried, c.tried) << c.what;
    }
    std::vector<int32_t> tried;
    // With every port in use the result is 0, which stands for no port.
    EXPECT_EQ(CMenuLinkListener::WalkPorts(712,
                                           [&](int32_t p) {
                                               tried.push_back(p);
                                               return allTaken.count(p) ? Bind::kInUse : Bind::kListening;
                                           }),
              0);
    // 731 - 712 + 1 = 20: the walk stops after one lap instead of going round again.
    EXPECT_EQ(tried.size(), 20u);
}

TEST(MenuLinkPorts, ATakenPortMovesOnAndIsStoredForBoth) {
    TempRoot root;
    TestApplication();
    // This test's own network: 712 is free for root, taken here on purpose.
    QTcpServer taken;
    // Ports below 1024 usually need special rights on Linux, so without them the test is skipped,
    // not failed.
    if (!taken.listen(QHostAddress::LocalHost, 712)) GTEST_SKIP() << "cannot bind 712 here";
    CMenuLinkListener listener;
    ASSERT_TRUE(listener.Open(712));
    EXPECT_EQ(listener.Port(), 713);
    EXPECT_EQ(vantorix::AppPort(), 713);
    // The port is stored under a second key besides the one AppPort() reads, and both must agree.
    EXPECT_EQ(registry::GetDword(Hive::CurrentUser, vantorix::kEngineMenuKey, "AppPort"), 713u);

    // None free: the value goes from both keys.
    std::vector<std::unique_ptr<QTcpServer>> blockers;
    // 712 is held by `taken` and 713 by the first listener, which must stay alive; these eighteen
    // ports complete the window of twenty.
    for (int port = 714; port <= 731; ++port) {
        blockers.push_back(std::make_unique<QTcpServer>());
        blockers.back()->listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    CMenuLinkListener none;
    EXPECT_FALSE(none.Open(712));
    EXPECT_FALSE(
        registry::GetValue(Hive::CurrentUser, "Software\\Quobrel Software\\Vantorix\\Setup", "AppPort"));
    EXPECT_FALSE(registry::GetValue(Hive::CurrentUser, vantorix::kEngineMenuKey, "AppPort"));
}

TEST(MenuLinkDispatch, ItemsNameAndControls) {
    // No socket is attached; the test hands bytes straight to Receive.
    CMenuLinkConnection link(nullptr);
    int states = 0, connects = 0, disconnects = 0;
    QObject::connect(&link, &CMenuLinkConnection::stateAsked, [&] { ++states; });
    QObject::connect(&link, &CMenuLinkConnection::connectAsked, [&] { ++connects; });
    QObject::connect(&link, &CMenuLinkConnection::disconnectAsked, [&] { ++disconnects; });
    // A leading number selects the action: 1 gives the name, 2 adds an item as command, flags and
    // text, 5 completes the list, and 6, 7 and 8 account for the three signals. The unknown 99
    // must change nothing.
    std::string stream = Frame("1 Proxy  Engine") + Frame("2 0 0 Open") + Frame("2 -1335 2048 ") +
                         Frame("2 1 4096 Status") + Frame("2 30 0 Beyond the range") +
                         Frame("2 5 16 Popup becomes plain") + Frame("2 6 2147483648 Radio") +
                         Frame("2 7 -2147483648 Radio too") + Frame("2 8 9 Grey check") + Frame("2") +
                         Frame("6") + Frame("7") + Frame("8") + Frame("99 nothing") + Frame("5");
    // Cut to single bytes: every message is whole once its last byte came.
    for (char byte : stream) {
        // Checked before every byte, the last one included: items stay unpublished until the
        // closing "5" is whole.
        EXPECT_FALSE(link.HasItems());
        link.Receive(std::string_view(&byte, 1));
    }
    ASSERT_TRUE(link.HasItems());
    EXPECT_EQ(link.Name(), "Proxy  Engine");
    struct Want {
        int32_t command;
        int32_t flags;
        std::string text;
    };
    // Nine items go in and eight come out, since command 30 is dropped. Command -1335 becomes -1,
    // flags 2048 and 16 are cleared, while 4096, 9 and the top bit survive. 2147483648 and
    // -2147483648 end as the same 32 bits. A bare "2" gives command 0 with no flags or text.
    const Want want[] = {{0, 0, "Open"},
                         {-1, 0, ""},
                         {1, 0x1000, "Status"},
                         {5, 0, "Popup becomes plain"},
                         {6, static_cast<int32_t>(0x80000000u), "Radio"},
                         {7, static_cast<int32_t>(0x80000000u), "Radio too"},
                         {8, 9, "Grey check"},
                         {0, 0, ""}};
    ASSERT_EQ(link.Items().size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(link.Items()[i].command, want[i].command) << i;
        EXPECT_EQ(link.Items()[i].flags, want[i].flags) << i;
        EXPECT_EQ(link.Items()[i].text, want[i].text) << i;
    }
    EXPECT_EQ(states, 1);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(disconnects, 1);

    // A new list replaces the complete one only at its end; a clear starts it over.
    link.Receive(Frame("2 3 0 Half") + Frame("3") + Frame("2 4 0 New"));
    // Still the old eight items: "3" and the new item touch only the list being built.
    EXPECT_EQ(link.Items().size(), std::size(want));
    link.Receive(Frame("5"));
    // One item, not two, because "3" discarded "Half" before "New" was added.
    ASSERT_EQ(link.Items().size(), 1u);
    EXPECT_EQ(link.Items()[0].text, "New");

    // A client cannot grow the list without bound.
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += Frame("2 1 0 Again");
    link.Receive(many + Frame("5"));
    // The surplus is dropped while the link stays usable: the closing "5" still publishes a list,
    // cut at kMaxItems.
    EXPECT_EQ(link.Items().size(), CMenuLinkConnection::kMaxItems);
}

TEST(MenuLinkDispatch, ABadFrameEndsTheLink) {
    // The explicit length of 4 is needed because the bytes contain NULs, at which a plain literal
    // would end. No payload follows, so four bytes alone must end the link.
    for (std::string bytes : {std::string("\x00\x00\x00\x00", 4), std::string("\xff\xff\xff\xff", 4),
                              std::string("\x01\x00\x01\x00", 4)}) {
        CMenuLinkConnection link(nullptr);
        bool closed = false;
        // Connected before Receive, since `closed` is expected during that call and no event loop
        // runs afterwards.
        QObject::connect(&link, &CMenuLinkConnection::closed, [&] { closed = true; });
        link.Receive(bytes);
        EXPECT_TRUE(closed);
    }
}

TEST(MenuLinkListen, ClientsOnRealLinks) {
    TempRoot root;
    TestApplication();
    int port = 0;
    CMenuLinkListener listener;
    ASSERT_TRUE(listener.Open(20712));
    // Open may settle on a later port than the one asked for, so clients use the port it reports.
    port = listener.Port();
    // Set before any client connects, so "6 2" shows that a newcomer is told the current state.
    listener.SetState(2);

    LinkClient first(port), second(port);
    // Each is asked for its name and items at once, and told the state after its first flush.
    ASSERT_TRUE(first.Got("1"));
    ASSERT_TRUE(first.Got("3"));
    ASSERT_TRUE(second.Got("6 2"));
    ASSERT_TRUE(WaitUntil([&] { return listener.Connections().size() == 2; }));

    second.Send("1 Proxy");
    second.Send("2 0 0 Open");
    second.Send("2 -1 2048 ");
    second.Send("2 1 4096 Status");
    second.Send("5");
    // The five sends arrive in order, so once the items are published the name is in place too.
    ASSERT_TRUE(WaitUntil([&] { return listener.Connections()[1]->HasItems(); }));
    EXPECT_EQ(listener.Connections()[1]->Name(), "Proxy");

    // Status of the second client is command 1155: choosing it sends "4 1" to that client only.
    listener.ItemChosen((1155 - 1124) / 30, (1155 - 1124) % 30);
    EXPECT_TRUE(second.Got("4 1"));
    first.Send("6");
    listener.SetState(17);
    EXPECT_TRUE(first.Got("6 17"));
    // The second client did not ask, so a state change goes to clients unrequested.
    EXPECT_TRUE(second.Got("6 17"));
    // This count must come after the wait for "6 17". That text was sent later than the choice,
    // and TCP keeps order, so a stray "4 1" would already be here.
    EXPECT_EQ(std::count(first.m_texts.begin(), first.m_texts.end(), "4 1"), 0);

    // A client that goes is taken out of the list.
    first.m_socket.abort();
    EXPECT_TRUE(WaitUntil([&] { return listener.Connections().size() == 1; }));
    // The second client has moved from index 1 to 0: an index holds only until an earlier client
    // leaves.
    EXPECT_EQ(listener.Connections()[0]->Name(), "Proxy");
}

TEST(MenuLinkListen, AtMostTwentyClients) {
    TempRoot root;
    TestApplication();
    CMenuLinkListener listener;
    ASSERT_TRUE(listener.Open(20712));
    std::vector<std::unique_ptr<LinkClient>> clients;
    for (int i = 0; i < 20; ++i)
        clients.push_back(std::make_unique<LinkClient>(listener.Port()));
    ASSERT_TRUE(WaitUntil([&] { return listener.Connections().size() == 20; }));
    LinkClient extra(listener.Port());
    // connectToHost has already left UnconnectedState, so returning to it means the attempt has
    // ended.
    EXPECT_TRUE(WaitUntil([&] { return extra.m_socket.state() == QAbstractSocket::UnconnectedState; }));
    // The extra client is not even sent the "1" that an accepted one gets at once.
    EXPECT_TRUE(extra.m_texts.empty());
    EXPECT_EQ(listener.Connections().size(), 20u);
}
