#pragma once

#include "plugin/editor/EditorPointer.h"
#include "plugin/editor/ModulationRings.h"
#include "plugin/editor/ModulatorSlotBinding.h"
#include "plugin/editor/SettingsWidgets.h"
#include "ui_core/GlobalPressWatcher.h"

#include <array>
#include <functional>
#include <memory>

class PluginAudioProcessor;

/**
    The two modulator slots as the settings strip shows them: each chip names its slot's type,
    lights while its modulator is on and opens or closes the slot's panel; its context menu
    switches the type (one step "Change Slot N Type") or clears the slot's destinations. At most
    one slot is active; a fresh press outside the slots' controls closes it, and so does opening
    a chip's menu (one popup at a time).
*/
class ModulatorSlots
{
public:
    enum MenuItem
    {
        audioFollowerItem = 1,
        lfoItem = 2,
        clearDestinationsItem = 3
    };

    ModulatorSlots (PluginAudioProcessor& processor, SettingsWidgets& widgets, juce::LookAndFeel& menuLook,
                    std::function<void()> relayout);
    ~ModulatorSlots();

    // Creates both slot panels (hidden, on top of the editor) and wires the chips.
    void createSlotPanels();

    void setActiveSlot (int slot, bool activate);
    int getActiveSlot() const noexcept { return activeSlot; }
    // Escape: closes the open slot's panel; false when none is open (the key goes on).
    bool closeActiveSlot();
    // A fresh press outside either chip, the open panel, the lane mixer and the six knobs closes
    // the active slot; later ticks of the same press, and presses while a menu is open, do not.
    void dismissOnOutsideClick (const EditorPointerState& pointer);

    bool hasDestinations (int slot) const;
    juce::PopupMenu buildChipMenu (int slot) const;
    void handleChipMenuResult (int slot, int result);
    void showChipMenu (int slot, const juce::MouseEvent& event);

    void setSlotTypeWithUndo (int slot, int type);
    void clearSlotDestinations (int slot);
    void syncSlotType (int slot);
    void updateChipLit (int slot);

    // An LFO, or an envelope follower with an input.
    bool canModulate (int slot) const;

    // Restyles from the current theme: each slot's chip (normal and active looks) and panel, then
    // the depth rings. Only what changed repaints.
    void refreshTheme();

    ModulationRings& getRings() noexcept { return rings; }
    ModulatorSlotBinding* getBinding (int slot) const;

    // Teardown: the slots' drag listeners, then the ring listeners, then the chip callbacks.
    void detachSlotListeners();
    void clearChipCallbacks();

private:
    static bool validSlot (int slot) noexcept { return slot == 0 || slot == 1; }
    int typeOf (int slot) const { return choices[(size_t) slot].type; }
    void updateAvailability();
    bool pressLandsOnSlotControls (const EditorPointerState& pointer) const;
    void closeOnPress (const juce::MouseEvent& press);

    PluginAudioProcessor& processor;
    SettingsWidgets& widgets;
    juce::LookAndFeel& menuLook;
    std::function<void()> relayout;

    ModulationRings rings;
    std::array<std::unique_ptr<ModulatorSlotBinding>, 2> bindings;
    int activeSlot = -1;
    bool buttonWasDown = false;
    // Sees every press in the plug-in's windows while a slot is open, also one that opens a menu
    // at once (the Clip menu) and so is never seen by the tick's poll of the pointer.
    ui_core::GlobalPressWatcher pressWatcher { [this] (const juce::MouseEvent& e) { closeOnPress (e); } };

    // The choices the watchers last reported. The watchers may hear of a change before the
    // tree's raw values show it, so what they report is what counts.
    struct Choices
    {
        int type = -1; // -1: the slot has no type parameter
        int envInput = 0;
        int lfoShape = 0;
    };
    std::array<Choices, 2> choices;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSlots)
};
