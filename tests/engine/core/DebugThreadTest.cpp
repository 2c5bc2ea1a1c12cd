// The debug assistant made by class name in a running engine: its two status lines come at once
// and again after the refresh, nothing makes it otherwise, and the engine stops as fast with it.
#include "engine/core/DebugThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/engine/services/EngineUnderTest.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_linesLock;
std::condition_variable g_linesCame;
std::vector<std::string> g_lines;

void OnStatus(int32_t, int32_t, const char* text) {
    std::lock_guard lock(g_linesLock);
    g_lines.push_back(text);
    g_linesCame.notify_all();
}

// Lines that are `label` and a number, nothing else.
size_t Count(std::string_view label) {
    size_t n = 0;
    for (std::string_view line : g_lines)
        n += line.starts_with(label) && line.size() > label.size() &&
             line.find_first_not_of("0123456789", label.size()) == std::string_view::npos;
    return n;
}

// Until both lines came `times` times each, or the time has passed.
bool WaitForLines(size_t times, std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_linesLock);
    return g_linesCame.wait_for(
        lock, timeout, [&] { return Count("Sockets used: ") >= times && Count("Known sockets: ") >= times; });
}

// How long the engine takes to stop, with or without the debug assistant made in it.
Clock::duration RunAndStop(bool withDebugThread) {
    {
        std::lock_guard lock(g_linesLock);
        g_lines.clear();
    }
    EngineApp().SetStatusCallback(OnStatus);
    auto engine = std::make_unique<test::CEngineUnderTest>();
    if (withDebugThread) {
        const CRuntimeClass* cls = CRuntimeClass::FromName("CDebugThread");
        EXPECT_NE(cls, nullptr);
        // The engine owns what this makes.
        EXPECT_NE(cls ? cls->CreateObject() : nullptr, nullptr);
        EXPECT_TRUE(WaitForLines(1, std::chrono::seconds(6)));
        EXPECT_TRUE(WaitForLines(2, std::chrono::seconds(12))) << "no refresh";
    } else {
        EXPECT_FALSE(WaitForLines(1, std::chrono::seconds(1))) << "made by the engine's own start";
    }
    // Just after a refresh: a thread that slept between refreshes would hold the stop for seconds.
    Clock::time_point start = Clock::now();
    engine.reset();
    Clock::duration took = Clock::now() - start;
    EngineApp().SetStatusCallback(nullptr);
    return took;
}

TEST(DebugThread, StatusLinesUntilTheEngineStops) {
    ASSERT_NE(CRuntimeClass::FromName("CDebugThread"), nullptr) << "not linked into the engine";
    Clock::duration without = RunAndStop(false);
    Clock::duration with = RunAndStop(true);
    using std::chrono::milliseconds;
    // Loose: a stop the thread held would add most of the 5 s refresh.
    EXPECT_LT(with, without + milliseconds(2500))
        << std::chrono::duration_cast<milliseconds>(with).count() << " ms with the thread, "
        << std::chrono::duration_cast<milliseconds>(without).count() << " ms without";
}

}  // namespace
