#include "engine/core/EngineIdle.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "tests/platform/TempRoot.h"

namespace {

// With an idle time of T, any traffic within T keeps the engine busy; an answer from the cache only
// within T / 2.
TEST(EngineIdleTest, CacheAnswersCountForHalfTheIdleTime) {
    TempRoot root;
    CEngineApp& app = EngineApp();
    app.InitInstance();
    app.Settings().SetInt(PrefetchSettings::kSection, "OkayToPrefetchAfter", 1000);
    app.Settings().Load<PrefetchSettings>();
    EXPECT_TRUE(IsEngineIdle(app.Settings(), app.Traffic()));

    app.Traffic().CountCacheBytesSent(10, false);
    EXPECT_FALSE(IsEngineIdle(app.Settings(), app.Traffic()));
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_TRUE(IsEngineIdle(app.Settings(), app.Traffic()));

    app.Traffic().CountBytesIn(10, false, false, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_FALSE(IsEngineIdle(app.Settings(), app.Traffic()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(IsEngineIdle(app.Settings(), app.Traffic()));
}

}  // namespace
