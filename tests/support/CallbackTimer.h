#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace test_support
{

// A timer that runs a function on each callback.
struct CallbackTimer final : juce::Timer
{
    explicit CallbackTimer (std::function<void()> f) : onTick (std::move (f)) {}
    ~CallbackTimer() override { stopTimer(); }
    void timerCallback() override { onTick(); }
    std::function<void()> onTick;
};

} // namespace test_support
