#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

/**
    Decides where the status line takes its text from. The sources are asked in a fixed order and
    the first that answers decides, also with an empty text (the status line then shows the
    tooltip of the component under the mouse). A source that is not set, or gives no answer,
    passes to the next. Keeps no state between calls.
*/
class StatusLineSources
{
public:
    StatusLineSources() = default;

    enum class Source
    {
        loadNotice, // a preset that could not be loaded: said over everything while it holds
        hysteresisPopup,
        surgePopup,
        mixerPopup,
        slot1Panel,
        slot2Panel,
        pluginBrowser,
        laneBrowser,
        laneMixer,
        activeTool,
        readout,
        count
    };

    /** An answer (possibly empty), or nothing to pass on to the next source. */
    using Answer = std::optional<juce::String>;
    using SourceFunction = std::function<Answer()>;
    using ComponentGetter = std::function<juce::Component*()>;
    using TextGetter = std::function<juce::String()>;

    void set (Source source, SourceFunction function) { sources[(size_t) source] = std::move (function); }
    bool isSet (Source source) const noexcept { return static_cast<bool> (sources[(size_t) source]); }
    void clear();

    /** The provider the status line polls. */
    juce::String text() const;

    /** The window the status line belongs to (the editor). A browser shows only while it is
        inside it and visible through every parent up to it; a panel taken out of the window, or
        left without a parent, is not showing however its own flag is set. Without a window a
        browser must be showing on the desktop. */
    void setWindow (juce::Component* windowToWatch) { window = windowToWatch; }
    bool isShowingInWindow (const juce::Component& component) const;

    /** Where the mouse is, in screen coordinates; the desktop's main mouse by default. */
    std::function<juce::Point<int>()> mouseScreenPosition;
    juce::Point<int> mousePosition() const;
    /** Whether the mouse may be over a window of this process. Reading the live pointer is a
        round trip to the display server, which the status line's poll must not make while the
        pointer is elsewhere: with the default position, false while no window of the process
        lies under the mouse. Always true with a position of one's own. */
    bool mayBeOverOurWindows() const;
    bool isMouseInside (const juce::Component& component) const;
    /** Whether nothing in front of `component` in its window catches the mouse where it is:
        false where a card, dialog or menu laid over it would take the mouse instead. */
    bool isUncoveredUnderMouse (const juce::Component& component) const;

    //==============================================================================
    // The kinds of source the editor has. popup and browser ask this object where the mouse is,
    // so what they return must not outlive it.

    /** A floating popup or slot panel, asked while it is visible: its active tooltip (the control
        being dragged) when not empty, an empty answer while the mouse is inside it (so the
        tooltip under the mouse shows), otherwise no answer. */
    SourceFunction popup (ComponentGetter component, TextGetter activeTooltip) const;

    /** A browser overlay, asked while it is showing (and, when mouseMustBeInside, while the mouse
        is over it): always its status text. */
    SourceFunction browser (ComponentGetter component, TextGetter statusText, bool mouseMustBeInside) const;

    /** A text that answers only when not empty. */
    static SourceFunction whenNotEmpty (TextGetter text);

    /** A text that always answers. */
    static SourceFunction always (TextGetter text);

private:
    std::array<SourceFunction, (size_t) Source::count> sources;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE (StatusLineSources)
};
