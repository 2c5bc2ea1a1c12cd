// Whose listener may carry the engine's menu on a port a desktop program can take.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "engine/core/MonitorMenuLink.h"

TEST(MenuLinkOwner, RootOwnAndListedAccountsOnly) {
    // getpwnam answers in one static record: the uids are copied out.
    const passwd* account = getpwnam("nobody");
    ASSERT_NE(account, nullptr);
    const uint32_t nobody = account->pw_uid;
    account = getpwnam("daemon");
    ASSERT_NE(account, nullptr);
    const uint32_t daemon = account->pw_uid;
    struct Case {
        uint32_t uid;
        const char* users;
        bool allowed;
    };
    const Case cases[] = {
        {0, "", true},
        {static_cast<uint32_t>(geteuid()), "", true},
        {nobody, "", false},
        {nobody, "nobody", true},
        {nobody, "  daemon   nobody ", true},
        {nobody, "daemon", false},
        {daemon, "daemon nobody", true},
        {nobody, "nobodyelse no-such-account", false},
        {nobody, "NOBODY", false},
        {54321, "54321", false},  // names, not numbers
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMonitorMenuLink::OwnerAllowed(c.uid, c.users), c.allowed)
            << c.uid << " '" << c.users << "'";
}
