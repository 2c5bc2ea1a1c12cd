// The time the link's timers count in: the steady clock, or one a test moves by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class ILinkClock {
  public:
    virtual ~ILinkClock() = default;
    virtual int64_t NowMs() = 0;
    // Waits `ms` of this clock's time.
    virtual void SleepMs(int64_t ms) = 0;
};

class SteadyLinkClock final : public ILinkClock {
  public:
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(int64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Moves only when told; a sleep moves it by the time slept.
class FakeLinkClock final : public ILinkClock {
  public:
    int64_t NowMs() override { return m_now.load(); }
    void SleepMs(int64_t ms) override { m_now += ms; }
    void Advance(int64_t ms) { m_now += ms; }

  private:
    std::atomic<int64_t> m_now{1000000};
};
