#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{

/**
    The browser's busy indicator: a turning three-quarter circle with an optional caption under it.
    It appears only when a wait lasts longer than showDelayMs, so quick answers never flash it, and
    it never takes mouse clicks, so the list under it stays usable.

    Each activation gets its own generation number; a delayed show scheduled by an earlier
    activation finds a newer number and does nothing. Without that, switching off and on again
    within the delay would let the first activation's callback show the spinner early.
*/
class LoadingSpinner : public juce::Component,
                       private juce::Timer
{
public:
    static constexpr int showDelayMs = 250;
    static constexpr int frameIntervalMs = 40;
    static constexpr float stepRadians = 0.22f;

    LoadingSpinner();
    ~LoadingSpinner() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    /** On: shown after the delay (at once nothing changes); off: hidden at once. */
    void setActive (bool shouldBeActive);

    bool isActive() const noexcept { return active; }
    bool isShowPending() const noexcept { return pendingShow; }
    float getAngle() const noexcept { return angle; }

    /** min(min(w, h) / 4, 18); nothing is drawn below minimumRadius. */
    static float radiusFor (int width, int height);
    static constexpr float minimumRadius = 2.0f;

    /** The arc's centre in the component, for a caption or none. */
    juce::Point<float> arcCentre() const;

    void paint (juce::Graphics& g) override;

    /** One animation frame, as the 40 ms timer runs it (tests step it directly). */
    void advanceFrame();

    /** The delayed show of the given generation, as its 250 ms call runs it. */
    void runPendingShow (juce::uint64 generation);

    juce::uint64 getGeneration() const noexcept { return generation; }

private:
    void timerCallback() override { advanceFrame(); }
    void schedulePendingShow();

    juce::String text;
    float angle = 0.0f;
    bool active = false;
    bool pendingShow = false;
    juce::uint64 generation = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingSpinner)
};

} // namespace Gui
