// The satellite link control. No such device exists here: the real control is never created, and
// tests drive the engine's rules with a scripted one.
#pragma once

#include <atomic>
#include <cstdint>

class ISatelliteControl {
  public:
    static constexpr uint32_t kNotCreated = 0x80000000u;
    static constexpr int16_t kConnected = 3;

    virtual ~ISatelliteControl() = default;
    virtual bool IsCreated() const = 0;
    // 0: the link can be used.
    virtual uint32_t CheckConnect() = 0;
    virtual uint32_t Disconnect() = 0;
    // 3 connected, 0 idle.
    virtual int16_t GetState() = 0;
};

class MissingSatelliteControl final : public ISatelliteControl {
  public:
    bool IsCreated() const override { return false; }
    uint32_t CheckConnect() override { return kNotCreated; }
    uint32_t Disconnect() override { return kNotCreated; }
    int16_t GetState() override { return 0; }
};

class FakeSatelliteControl final : public ISatelliteControl {
  public:
    bool IsCreated() const override { return true; }
    uint32_t CheckConnect() override {
        ++checks;
        return checkAnswer.load();
    }
    uint32_t Disconnect() override {
        ++disconnects;
        return 0;
    }
    int16_t GetState() override { return state.load(); }

    std::atomic<uint32_t> checkAnswer{0};
    std::atomic<int16_t> state{0};
    std::atomic<int> checks{0};
    std::atomic<int> disconnects{0};
};
