// Sharing control on a scripted runner: what Enable and Disable leave in the kernel and in the
// sharing key, and what they refuse.
#include "monitor-engine/IcsController.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/link/FakeSharingRunner.h"
#include "tests/platform/TempRoot.h"

namespace {

// Checks a controller's effects in two places: the registry key, shared by all controllers of a
// test, and a fake runner standing for the kernel's table and forwarding switch. Make copies the
// fixture's runner into a new controller, and from then on changes happen in that copy, seen
// through m_live. To carry kernel state over to a second controller, a test copies the live runner
// back before the first controller goes. The last test checks the generated table script and the
// interface names it may contain.
std::optional<std::string> KeyValue(const char* name) {
    return registry::GetString(Hive::LocalMachine, CIcsController::kKey, name);
}

class IcsControllerTest : public ::testing::Test {
  protected:
    // A controller over the runner's state, as a second process would see it.
    std::unique_ptr<CIcsController> Make() {
        auto runner = std::make_unique<FakeSharingRunner>(m_runner);
        // Not an owner: the pointer is valid only while this controller lives, and the next Make
        // points it at another runner.
        m_live = runner.get();
        return std::make_unique<CIcsController>(std::move(runner),
                                                [this](const std::string& text) { m_log.push_back(text); });
    }
    static IcsBlock Block(int32_t on, const std::string& external, const std::string& internal) {
        IcsBlock block;
        // Word 0 is the on/off switch; the other words are the same in all tests.
        block.words = {on, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        block.externalAdapter = external;
        block.internalAdapter = internal;
        return block;
    }

    TempRoot m_root;
    FakeSharingRunner m_runner;
    FakeSharingRunner* m_live = nullptr;
    std::vector<std::string> m_log;
};

TEST_F(IcsControllerTest, OnAndOffFollowWhatTheRunnerDid) {
    struct Case {
        const char* what;
        IcsBlock block;
        bool refuseLoad;
        uint32_t result;
        bool enabled;  // word 0, "Enabled" and the table
        bool logged;
    } cases[] = {
        {"on", Block(1, "eth0", "eth1"), false, ISharingControl::kConfigOk, true, false},
        {"nft refuses", Block(1, "eth0", "eth1"), true, CIcsController::kRefused, false, true},
        {"unknown Internet adapter", Block(1, "nosuch", "eth1"), false, CIcsController::kRefused, false,
         true},
        {"no home adapter", Block(1, "eth0", ""), false, CIcsController::kRefused, false, true},
        {"one interface on both sides", Block(1, "eth0", "eth0"), false, CIcsController::kRefused, false,
         true},
    };
    for (const Case& c : cases) {
        // Key, runner and log start afresh for each case, so that a success in one cannot hide a
        // refusal in the next.
        registry::DeleteKey(Hive::LocalMachine, CIcsController::kKey);
        m_runner = FakeSharingRunner();
        m_runner.refuseLoad = c.refuseLoad;
        m_log.clear();
        auto sharing = Make();
        EXPECT_EQ(sharing->SetConfiguration(c.block), c.result) << c.what;
        IcsBlock read;
        // Reading must succeed after a refusal as well, and then show sharing as off.
        EXPECT_EQ(sharing->GetConfiguration(read), ISharingControl::kConfigOk) << c.what;
        EXPECT_EQ(read.words[0], c.enabled) << c.what;
        // A refused first switch-on may leave the value unwritten, which counts as "0".
        EXPECT_EQ(KeyValue("Enabled").value_or("0"), c.enabled ? "1" : "0") << c.what;
        EXPECT_EQ(m_live->table.has_value(), c.enabled) << c.what;
        EXPECT_EQ(m_live->forwarding, c.enabled) << c.what;
        EXPECT_EQ(!m_log.empty(), c.logged) << c.what;
        if (c.enabled) {
            EXPECT_EQ(*m_live->table, "eth0");
            EXPECT_EQ(read.externalAdapter, "eth0");
            EXPECT_EQ(KeyValue("ExternalAdapterReg"), "eth0");
            EXPECT_EQ(KeyValue("InternalAdapter"), "eth1");
        }
    }
}

TEST_F(IcsControllerTest, AnUnknownAdapterLeavesSharingAsItWas) {
    auto sharing = Make();
    ASSERT_EQ(sharing->SetConfiguration(Block(1, "eth0", "eth1")), ISharingControl::kConfigOk);
    // The runner does not know eth9. The refusal has to come before anything is loaded or saved,
    // which is why loads stays at 1 below and the key still names eth0.
    EXPECT_EQ(sharing->SetConfiguration(Block(1, "eth9", "eth1")), CIcsController::kRefused);
    EXPECT_EQ(m_live->table, "eth0");
    EXPECT_EQ(KeyValue("ExternalAdapter"), "eth0");
    EXPECT_EQ(m_live->loads, 1);
}

TEST_F(IcsControllerTest, ForwardingIsRestoredOnlyWhenEnableChangedIt) {
    // With false, Disable must turn forwarding off again; with true, it was on beforehand and must
    // stay on.
    for (bool before : {false, true}) {
        registry::DeleteKey(Hive::LocalMachine, CIcsController::kKey);
        m_runner = FakeSharingRunner();
        m_runner.forwarding = before;
        {
            auto sharing = Make();
            ASSERT_EQ(sharing->SetConfiguration(Block(1, "eth0", "eth1")), ISharingControl::kConfigOk);
            // By now forwarding is on because of the first call. If this call saved that as the
            // earlier value, Disable would leave it on in the false case.
            ASSERT_EQ(sharing->Enable(), ISharingControl::kConfigOk)
                << "a second Enable keeps the first value";
            // Has to happen inside the block: the live runner is destroyed along with its
            // controller.
            m_runner = *m_live;
        }
        // Another process (the host's -uninstall) switches it off.
        auto other = Make();
        // This controller never enabled anything itself, so it can know the earlier forwarding
        // value only from what the first one left behind.
        EXPECT_EQ(other->Disable(), ISharingControl::kConfigOk);
        EXPECT_FALSE(m_live->table);
        EXPECT_EQ(m_live->forwarding, before) << "forwarding was " << before;
        EXPECT_EQ(KeyValue("Enabled"), "0");
        // Without the table, nothing changes and it succeeds.
        m_live->forwarding = true;
        EXPECT_EQ(other->Disable(), ISharingControl::kConfigOk);
        EXPECT_TRUE(m_live->forwarding);
    }
}

TEST_F(IcsControllerTest, RefusedSwitchOffKeepsSharingOn) {
    auto sharing = Make();
    ASSERT_EQ(sharing->SetConfiguration(Block(1, "eth0", "eth1")), ISharingControl::kConfigOk);
    // Set on the live copy, since changing m_runner would no longer reach this controller.
    m_live->refuseDelete = true;
    EXPECT_EQ(sharing->Disable(), CIcsController::kRefused);
    IcsBlock read;
    sharing->GetConfiguration(read);
    EXPECT_EQ(read.words[0], 1);
    EXPECT_EQ(KeyValue("Enabled"), "1");
    EXPECT_TRUE(m_live->forwarding);
    // The one line comes from the refused Disable; the successful switch-on logged nothing.
    EXPECT_EQ(m_log.size(), 1u);
}

TEST_F(IcsControllerTest, AdaptersAndStatistics) {
    auto sharing = Make();
    EXPECT_EQ(sharing->GetAdapterDescriptions(), (std::vector<std::string>{"eth0", "eth1", "ppp0"}));
    EXPECT_EQ(sharing->GetOtherAdapterDescriptions(), (std::vector<std::string>{"eth0", "eth1"}))
        << "a point-to-point device is no home adapter";
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, CIcsController::kKey)) << "made by a read";
    // Switched off, the block still saves its adapter names, and the statistics text below is
    // taken from the external one.
    sharing->SetConfiguration(Block(0, "ppp0", "eth1"));
    IcsStatsBlock statistics;
    // Filled with non-zero values so that the zeros expected below must have been written by the
    // call.
    statistics.words = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(sharing->GetStatistics(statistics), 0u);
    EXPECT_EQ(statistics.words, (std::array<int32_t, 6>{}));
    EXPECT_EQ(statistics.text, "ppp0");

    // Affects only controllers made from here on; the existing one keeps its own copy.
    m_runner.usable = false;
    auto missing = Make();
    EXPECT_FALSE(missing->IsUsable());
    EXPECT_EQ(missing->Enable(), ISharingControl::kNotUsable);
    EXPECT_EQ(missing->GetStatistics(statistics), ISharingControl::kNotUsable);
}

TEST(SharingTableScript, OneTransactionThatReplacesOurTable) {
    // Deleting a table that does not exist would fail the load, so it is added first; adding an
    // existing one is harmless. The delete then drops old rules, and a repeated load does not pile
    // them up.
    EXPECT_EQ(SharingTableScript("eth0"),
              "add table ip quobrel_sharing\n"
              "delete table ip quobrel_sharing\n"
              "table ip quobrel_sharing {\n"
              "\tchain postrouting {\n"
              "\t\ttype nat hook postrouting priority srcnat; policy accept;\n"
              "\t\toifname \"eth0\" counter masquerade\n"
              "\t}\n"
              "}\n");
    // The name ends up between quotes in the script, so quotes and blanks are refused. Length is
    // tested at the edge: 16 characters fail here and 15 pass below, as Linux keeps names in 16
    // bytes including the final null.
    for (const char* bad : {"", "a\"b", "a b", "0123456789abcdef", "..", "x/y", "tab\there"})
        EXPECT_FALSE(IsInterfaceName(bad)) << bad;
    for (const char* good : {"eth0", "veth-home.1", "wlp2s0", "0123456789abcde"})
        EXPECT_TRUE(IsInterfaceName(good)) << good;
}

}  // namespace
