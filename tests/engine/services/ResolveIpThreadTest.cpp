/*
 * Starts one resolver thread for each host, waits for its result and then for its exit; a failed
 * lookup still signals and leaves an empty address.
 */
#include "engine/services/ResolveIpThread.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveIpThreadTest, HandsTheAddressOverAndEnds) {
    struct Case {
        const char* host;
        const char* address;
    };
    for (const Case& c :
         {Case{"localhost", "127.0.0.1"}, Case{"10.2.3.4", "10.2.3.4"}, Case{"no-such-host.invalid", ""}}) {
        // Neither a result nor empty, so a thread that writes nothing is noticed.
        std::string address = "unset";
        CEvent done(FALSE, TRUE);
        auto* thread = new CResolveIpThread(c.host, &address, &done);
        // Taken before the start, so the later wait needs no thread pointer.
        std::shared_ptr<CEvent> exited = thread->GetExitEvent();
        ASSERT_TRUE(thread->CreateThread());
        ASSERT_TRUE(done.Lock(10000));
        EXPECT_EQ(address, c.address) << c.host;
        EXPECT_TRUE(exited->Lock(5000));
    }
}

}  // namespace
