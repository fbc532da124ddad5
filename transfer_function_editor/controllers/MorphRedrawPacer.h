#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace transfer_function_editor::Controllers
{

/**
    Runs a redraw when asked, at most once per display frame, and never for more than about half
    of the message thread's time: a request that comes sooner than a frame, or than the last
    redraw's own duration, after that redraw ended waits on a timer, and every request meanwhile
    joins it. The redraw reads the latest value it is to draw itself, so the last request always
    lands. Message thread only.
*/
class MorphRedrawPacer : private juce::Timer
{
public:
    static constexpr double frameMilliseconds = 1000.0 / 60.0;

    /** Milliseconds on any steady clock; the default is the high-resolution millisecond counter. */
    using Clock = std::function<double()>;

    explicit MorphRedrawPacer (std::function<void()> redrawToRun, Clock clockToUse = {});
    ~MorphRedrawPacer() override;

    MorphRedrawPacer (const MorphRedrawPacer&) = delete;
    MorphRedrawPacer& operator= (const MorphRedrawPacer&) = delete;

    /** Redraws now when the pace allows it, else once when it does. */
    void request();
    bool isWaiting() const noexcept { return waiting; }

private:
    void timerCallback() override;
    void run();
    void waitUntilAllowed (double now);
    double now() const;

    std::function<void()> redraw;
    Clock clock;
    double nextAllowed = 0.0;
    bool hasRun = false;
    bool waiting = false;
};

} // namespace transfer_function_editor::Controllers
