#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A desktop window without a native one: a top-level component whose peer draws nothing and opens
// nothing, so that JUCE's own input paths (ComponentPeer::handleKeyPress and handleMouseEvent,
// keyboard focus, key listeners, global mouse listeners) run headless in unit tests exactly as
// they run for a window a host shows.
namespace halvo_test
{

class HeadlessPeer final : public juce::ComponentPeer
{
public:
    /** `nativeWindow`, when given, is a real window that is never shown, handed out as the
        peer's own: JUCE shows the mouse cursor there when a component asks for another one. */
    HeadlessPeer (juce::Component& component, int styleFlags, void* nativeWindow = nullptr)
        : juce::ComponentPeer (component, styleFlags), nativeHandle (nativeWindow)
    {
    }

    void* getNativeHandle() const override { return nativeHandle; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> localPos, bool) const override { return bounds.withZeroOrigin().contains (localPos); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

private:
    juce::Rectangle<int> bounds;
    void* nativeHandle;
};

/** Holds `content` (not owned) at its size as the only child of a headless desktop window. */
class HeadlessWindow final : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content) : held (&content)
    {
        setBounds (0, 0, juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
        content.setTopLeftPosition (0, 0);
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override
    {
        if (held != nullptr)
            removeChildComponent (held.getComponent());
        removeFromDesktop();
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new HeadlessPeer (*this, styleFlags); }

    /** A key press as the window's peer receives it: to the focused component (or the window when
        none has focus), then through its key listeners and up its parents until one takes it. */
    bool press (const juce::KeyPress& key)
    {
        auto* peer = getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    /** A mouse event in window coordinates as the peer receives it, `timeMs` on the peer's clock:
        JUCE's mouse source finds the component under it and derives clicks and drags itself. */
    void mouse (juce::Point<float> position, juce::ModifierKeys mods, juce::int64 timeMs)
    {
        if (movesSystemPointer)
            juce::Desktop::setMousePosition (localPointToGlobal (position).roundToInt());
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, timeMs);
    }

    /** A press and release of `button` at `position`, held `heldMilliseconds`, moving nowhere. */
    void click (juce::Point<float> position, int heldMilliseconds = 0,
                juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        const auto start = nextTime();
        mouse (position, {}, start);
        mouse (position, button, start);
        clock = start + heldMilliseconds;
        mouse (position, {}, clock);
    }

    /** A press and release of the left button at `position`, `afterMilliseconds` after the event
        before, held `heldMilliseconds`: presses as quick as a hand's in a row (JUCE counts them as
        one multiple click). */
    void clickSoon (juce::Point<float> position, int afterMilliseconds, int heldMilliseconds)
    {
        clock += afterMilliseconds;
        mouse (position, {}, clock);
        mouse (position, juce::ModifierKeys::leftButtonModifier, clock);
        clock += heldMilliseconds;
        mouse (position, {}, clock);
    }

    /** Two presses and releases at `position`, as quick as a hand's double click;
        `betweenThePresses` runs after the first release. */
    void doubleClick (juce::Point<float> position, const std::function<void()>& betweenThePresses = [] {})
    {
        const auto start = nextTime();
        const auto left = juce::ModifierKeys::leftButtonModifier;
        mouse (position, {}, start);
        mouse (position, left, start + 10);
        mouse (position, {}, start + 70);
        betweenThePresses();
        mouse (position, left, start + 150);
        clock = start + 210;
        mouse (position, {}, clock);
    }

    /** As a hand moves the pointer, no button held: from `from` to `to` in 16 ms mouse ticks. */
    void glide (juce::Point<float> from, juce::Point<float> to)
    {
        constexpr int ticks = 5;
        auto time = nextTime();

        for (int i = 0; i <= ticks; ++i, time += 16)
            mouse (from + (to - from) * ((float) i / (float) ticks), {}, time);

        clock = time;
    }

    /** As a hand clicks: the pointer glides from `from` to `position`, is pressed there for
        `heldMilliseconds` and released. It keeps still while pressed: JUCE's buttons ask the
        system where the pointer is during a drag, and a headless window has no pointer there. */
    void glideAndClick (juce::Point<float> from, juce::Point<float> position, int heldMilliseconds = 80,
                        juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        glide (from, position);
        mouse (position, button, clock);
        clock += heldMilliseconds;
        mouse (position, {}, clock);
    }

    /** As a hand drags: pressed at `from` (where the pointer has glided to), moved to `to` in
        eight 16 ms mouse ticks with the button held, and released there. */
    void drag (juce::Point<float> from, juce::Point<float> to,
               juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        constexpr int ticks = 8;
        glide (from, from);
        mouse (from, button, clock += 16);
        for (int i = 1; i <= ticks; ++i)
            mouse (from + (to - from) * ((float) i / (float) ticks), button, clock += 16);
        mouse (to, {}, clock += 16);
    }

    /** Moves the X server's own pointer along with each event, for code that asks the system
        where the pointer is (a hover poll, getMouseXYRelative). The server's one pointer is
        shared by every test process on it: a suite that sets this runs alone (see
        cmake/HalvoListTestSuites.cmake). */
    bool movesSystemPointer = false;

    /** A turn of the wheel at `position`, no button held, as the peer receives it: `deltaY` is
        what JUCE's X11 peer reports for a notch away from the user (50 / 256), negative towards. */
    void wheel (juce::Point<float> position, float deltaY = 50.0f / 256.0f)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        mouse (position, {}, nextTime());
        if (auto* peer = getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, clock += 16, details);
    }

private:
    juce::int64 nextTime() { return clock += 1000; }

    juce::Component::SafePointer<juce::Component> held;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

/** A key as JUCE's X11 peer reports it. With Ctrl, a letter arrives as its unshifted key symbol
    (lower case; upper case with Shift) and types a control character; without Ctrl it types
    itself. `letter` is given in lower case. */
inline juce::KeyPress x11Letter (char letter, juce::ModifierKeys mods = {})
{
    const bool shift = mods.isShiftDown();
    const auto symbol = (int) (shift ? juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letter) : (juce::juce_wchar) letter);
    const auto typed = mods.isCtrlDown() ? (juce::juce_wchar) (letter & 0x1f) : (juce::juce_wchar) symbol;
    return juce::KeyPress (symbol, mods, typed);
}

/** Makes this process JUCE's active application, as a host's focused window does: a menu
    opened by a click closes itself at its first look at the pointer when no window of the
    process holds the keyboard focus. A real window takes the focus and goes at once, so no window
    left behind can lose the focus to one of another process on the same X server. */
inline bool becomeTheActiveApplication()
{
    for (int attempt = 0; attempt < 20 && ! juce::Process::isForegroundProcess(); ++attempt)
    {
        juce::Component focusHolder;
        focusHolder.setBounds (0, 0, 1, 1);
        focusHolder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        focusHolder.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (auto* peer = focusHolder.getPeer())
            peer->grabFocus();
    }
    return juce::Process::isForegroundProcess();
}

} // namespace halvo_test
