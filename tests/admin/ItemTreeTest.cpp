// The engine's tree as the program builds it: each node's type code (which chooses its view and names
// it in the stored selection), whether it starts collapsed and its 0x800 flag.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/VersionText.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/QtWait.h"

namespace {

// Logs in to a fake engine, flattens the resulting tree into a map by node name and compares the
// listed nodes with fixed values. The type codes are stored in users' profiles, so changing one
// here would break selections already saved.
TEST(ItemTreeTest, EachNodeHasItsTypeCodeAndFlags) {
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, {"127.0.0.1", fake.Port(), "", ""}, "",
                                 trevallo::ProgramVersion());
    connection.Open();
    // The login is three frames. The reply is sent after them, so that the engine's answer does
    // not come before the question.
    ASSERT_TRUE(fake.WaitForFrames(3));
    // The reply carries the same version that the connection was given, and the state must then
    // reach kLoggedIn before the tree is read.
    fake.SendText("36 1 + 1 " + trevallo::ProgramVersion());
    ASSERT_TRUE(WaitUntil([&] { return connection.GetState() == CServerConnection::State::kLoggedIn; }));

    using Node = std::tuple<int32_t, bool, bool>;  // type code, starts collapsed, flag 0x800
    // Keyed by name, so two nodes with the same name would leave just the one visited last.
    std::map<std::string, Node> tree;
    // A std::function, since the lambda has to call itself by name, which a lambda held in auto
    // could not do. It records a node before its children, and captures itself and the tree by
    // reference.
    std::function<void(const CDVMachineItem&)> walk = [&](const CDVMachineItem& item) {
        tree[item.Name()] = {item.TypeCode(), item.StartsCollapsed(), item.HasFlag800()};
        for (size_t i = 0; i < item.ChildCount(); ++i)
            walk(*item.GetChild(i));
    };
    for (size_t i = 0; i < connection.ItemCount(); ++i)
        walk(*connection.GetItem(i));

    // The numbers as written in the profile of a program already in use.
    const std::map<std::string, Node> expected = {
        {"Monitor", {65, false, false}},         {"Activity", {1, false, false}},
        {"Performance", {4, false, false}},      {"Current Users", {7, false, false}},
        {"WWW Site Reports", {5, false, false}}, {"WWW User Reports", {13, false, false}},
        {"Servers", {73, false, true}},          {"Users and Groups", {102, true, true}},
        {"Users", {98, false, false}},           {"Groups", {103, false, false}},
        {"Filtering", {70, true, false}},        {"Site Filter Settings", {51, false, false}},
        {"Ad Database", {52, false, false}},     {"Ad Sites", {53, false, false}},
        {"Banned Sites", {25, false, false}},    {"Approved Sites", {25, false, false}},
        {"Prefetch", {10, true, false}},         {"Don't Prefetch Sites", {25, false, false}},
        {"Storage", {18, true, false}},          {"Don't Cache Sites", {25, false, false}},
        {"Scheduler", {14, false, false}},       {"Administration", {6, true, false}},
        {"Login", {34, false, false}},           {"Dialer", {20, false, false}},
        {"IP Ranges", {37, false, false}},
    };
    // The loop runs over the expected nodes, so a node that is in the tree but not in the table
    // does not fail the test. A new node needs its own row to be covered.
    for (const auto& [name, node] : expected) {
        SCOPED_TRACE(name);
        auto found = tree.find(name);
        // Stops the test before a missing node's end iterator is read.
        ASSERT_NE(found, tree.end());
        EXPECT_EQ(found->second, node);
    }
    // The named codes find the nodes the views are chosen for.
    for (auto [type, name] : {std::pair{item_type::kActivity, "Activity"},
                              {item_type::kCurrentUsers, "Current Users"},
                              {item_type::kPrefetch, "Prefetch"},
                              {item_type::kLogin, "Login"},
                              {item_type::kMonitor, "Monitor"},
                              {item_type::kIPRanges, "IP Ranges"}}) {
        // The lookup goes by type code, which works here because these codes each belong to one
        // node in the table. Code 25 is shared by four site lists and could not pick one of them.
        CDVMachineItem* item = connection.FindItem(type);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->Name(), name);
    }
}

}  // namespace
