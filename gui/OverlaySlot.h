#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Gui
{

/**
    The one owner of an overlay (a dialog's click-catching layer or a context menu) while it is
    open over a window. Whoever shows overlays keeps a slot as a member, so that closing that
    owner closes whatever it still shows.

    Closing is always two steps: the overlay leaves its parent at once (it disappears and stops
    taking clicks) and is deleted from the message loop, held by a shared owner in the posted call.
    A dialog button or menu row that closes its own overlay therefore finishes its click handler
    before it is deleted. An overlay that took the keyboard focus gives it back, when it closes, to
    what had it before (JUCE would hand it to the covered window, where the keys of the browser or
    strip beneath no longer arrive). Message thread only.
*/
class OverlaySlot
{
public:
    OverlaySlot() = default;
    /** Closes the open overlay (deferred as always), leaving the focus where JUCE puts it. */
    ~OverlaySlot();

    /** Shows `overlay` over the whole of `cover` (bounds 0, 0, cover's size, in front of its other
        children) and keeps it; an overlay shown before is closed first. */
    juce::Component& show (std::unique_ptr<juce::Component> overlay, juce::Component& cover);

    /** Closes the open overlay; nothing when none is open. The focus goes back to what had it
        when the overlay was shown, when that still shows. */
    void close();

    /** Closes `overlay` when it is the one this slot holds, else nothing (it was replaced or
        closed already). */
    void closeIfHolding (const juce::Component* overlay);

    juce::Component* get() const noexcept { return current.get(); }
    bool isOpen() const noexcept { return current != nullptr; }

    template <typename OverlayType>
    OverlayType* getAs() const noexcept { return dynamic_cast<OverlayType*> (current.get()); }

private:
    void closeCurrent (bool giveFocusBack);

    std::unique_ptr<juce::Component> current;
    juce::Component::SafePointer<juce::Component> focusBefore;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OverlaySlot)
    JUCE_DECLARE_NON_COPYABLE (OverlaySlot)
};

/** The root of `component`'s parent chain (the component itself when it has no parent). */
juce::Component& topLevelAncestor (juce::Component& component);

} // namespace Gui
