/*
 * Runs the two modulator chips, their popup panels and their context menus, and tells the depth
 * rings which slot they edit. A parameter change travels from a binding's watcher through the
 * callbacks into `choices`, and from there to the chip's text and light, the panel and the rings.
 * Menu picks go the other way: they set the parameter and let the watcher bring the display up to
 * date. `activeSlot` is the other shared state, -1 while no panel is open, and setActiveSlot is
 * the one place that changes it.
 */
#include "plugin/editor/ModulatorSlots.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorWidgets.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/Rotary3DKnob.h"

// No panel is built here: the bindings stay null and the chips get no handlers until
// createSlotPanels() runs.
ModulatorSlots::ModulatorSlots (PluginAudioProcessor& p, SettingsWidgets& w, juce::LookAndFeel& look,
                                std::function<void()> layout)
    : processor (p), widgets (w), menuLook (look), relayout (std::move (layout)), rings (p, w)
{
}

ModulatorSlots::~ModulatorSlots()
{
    // Stopped first, so that no press can reach closeOnPress during the teardown that follows.
    pressWatcher.watch (false);
    detachSlotListeners();
}

void ModulatorSlots::createSlotPanels()
{
    for (int s = 0; s < 2; ++s)
    {
        ModulatorSlotBinding::Callbacks callbacks;
        // The input decides both the light and whether an envelope slot can modulate, so both are
        // updated.
        callbacks.envInputChanged = [this, s] (int choice) {
            choices[(size_t) s].envInput = choice;
            updateChipLit (s);
            updateAvailability();
        };
        // Only the light follows the shape. canModulate() does not look at it, so an LFO with
        // shape 0 has a dark chip but still counts as able to modulate.
        callbacks.lfoShapeChanged = [this, s] (int choice) {
            choices[(size_t) s].lfoShape = choice;
            updateChipLit (s);
        };
        callbacks.typeChanged = [this, s] (int choice) {
            choices[(size_t) s].type = choice;
            syncSlotType (s);
        };

        bindings[(size_t) s] = std::make_unique<ModulatorSlotBinding> (processor, s, std::move (callbacks));
        auto& panel = bindings[(size_t) s]->getPanel();
        // The binding owns the panel and the widgets hold a plain pointer to it. It must be set
        // before the syncSlotType call below, which finds the panel through it.
        widgets.slotPanels[(size_t) s] = &panel;
        if (widgets.editor != nullptr)
            widgets.editor->addChildComponent (panel);

        // The watchers' first reports came before the binding was stored.
        syncSlotType (s);

        if (auto* chip = widgets.chips[(size_t) s])
        {
            // A click on the open slot's chip closes it; a click on the other chip switches over
            // in one call, without a closed state in between.
            chip->onClick = [this, s] { setActiveSlot (s, activeSlot != s); };
            chip->onRightClick = [this, s] (const juce::MouseEvent& e) { showChipMenu (s, e); };
        }
    }
}

// Null for a slot other than 0 or 1, and before createSlotPanels() has made the bindings.
ModulatorSlotBinding* ModulatorSlots::getBinding (int slot) const
{
    return validSlot (slot) ? bindings[(size_t) slot].get() : nullptr;
}

//==============================================================================
// Focus

void ModulatorSlots::setActiveSlot (int slot, bool activate)
{
    // With `activate` false the slot number does not matter: setActiveSlot (0, false) also closes
    // slot 1.
    const int next = activate ? slot : -1;
    // Nothing changed, so the rings are not bound again and the editor is not laid out again.
    if (next == activeSlot)
        return;
    activeSlot = next;

    for (int s = 0; s < 2; ++s)
    {
        if (auto* panel = widgets.slotPanels[(size_t) s])
            panel->setVisible (activeSlot == s);
        if (auto* chip = widgets.chips[(size_t) s])
            chip->setSelected (activeSlot == s);
    }

    // Closing skips this: the rings learn from updateAvailability, with slot -1, that none is
    // open.
    if (activeSlot >= 0)
        rings.bindToSlot (activeSlot);
    pressWatcher.watch (activeSlot >= 0);
    // Called after the panels' visibility has changed, so the layout sees the new state.
    if (relayout)
        relayout();
    updateAvailability();
}

bool ModulatorSlots::closeActiveSlot()
{
    if (! validSlot (activeSlot))
        return false;
    setActiveSlot (activeSlot, false);
    return true;
}

bool ModulatorSlots::canModulate (int slot) const
{
    // An LFO passes whatever its shape; any other type, also the -1 of a slot without a type
    // parameter, needs an envelope input other than choice 0.
    return validSlot (slot) && (choices[(size_t) slot].type == 1 || choices[(size_t) slot].envInput != 0);
}

void ModulatorSlots::updateAvailability()
{
    // With no slot open, canModulate (-1) returns false before it indexes `choices`.
    rings.updateAvailability (activeSlot, canModulate (activeSlot));
}

// The caller must have checked that a slot is open, since `activeSlot` is used as an index here.
bool ModulatorSlots::pressLandsOnSlotControls (const EditorPointerState& pointer) const
{
    // Chips count as inside because they toggle the slot themselves: if the press closed the slot,
    // the click that follows would find it closed and open it again.
    for (auto* chip : widgets.chips)
        if (pointerIsOver (chip, pointer))
            return true;
    if (pointerIsOver (widgets.slotPanels[(size_t) activeSlot], pointer))
        return true;
    if (pointerIsOver (widgets.laneMixer, pointer))
        return true;
    for (auto* knob : widgets.targetKnobs)
        if (pointerIsOver (knob, pointer))
            return true;
    return false;
}

void ModulatorSlots::dismissOnOutsideClick (const EditorPointerState& pointer)
{
    // With no open slot the button is taken as up, so tracking starts afresh once one opens.
    if (! validSlot (activeSlot) || widgets.slotPanels[(size_t) activeSlot] == nullptr
        || widgets.chips[(size_t) activeSlot] == nullptr)
    {
        buttonWasDown = false;
        return;
    }

    const bool down = pointer.anyButtonDown;
    // A press while a chip's menu is open belongs to the menu.
    if (pointer.modalOpen || ! down || buttonWasDown)
    {
        // The state is recorded even while a menu is open, so a button still held when the menu
        // goes away is not taken for a fresh press. Over ticks of up, down, down, up, only the
        // second gets past this test.
        buttonWasDown = down;
        return;
    }

    buttonWasDown = true;
    if (! pressLandsOnSlotControls (pointer))
        setActiveSlot (activeSlot, false);
}

// Applies the same hit test as the polled dismissOnOutsideClick. Both may see one press; whichever
// comes second finds no active slot and returns.
void ModulatorSlots::closeOnPress (const juce::MouseEvent& press)
{
    if (! validSlot (activeSlot) || widgets.editor == nullptr || press.originalComponent == nullptr)
        return;
    // A press in a menu's own window belongs to that menu (the panel's own lists open such menus).
    if (press.originalComponent->getTopLevelComponent() != widgets.editor->getTopLevelComponent())
        return;

    EditorPointerState pointer;
    pointer.screenPosition = press.getScreenPosition();
    pointer.anyButtonDown = true;
    if (! pressLandsOnSlotControls (pointer))
        setActiveSlot (activeSlot, false);
}

//==============================================================================
// Chips and their menu

bool ModulatorSlots::hasDestinations (int slot) const
{
    if (! validSlot (slot))
        return false;
    // Any depth other than zero counts, so -0.3 is a destination just as 0.3 is. Ids the tree
    // lacks are skipped.
    for (int i = 0; i < modulation_targets::count; ++i)
        if (const auto* depth = processor.parameters.getRawParameterValue (modulation_targets::depthId (slot, i)))
            if (depth->load() != 0.0f)
                return true;

    // Lane depths are kept by the curve controller, not among the six target parameters, so they
    // are asked for separately.
    if (auto* controller = processor.controller.get())
        for (int lane = 0; lane < controller->getLaneMixer().numLanes; ++lane)
            if (controller->getLaneModulationDepth (lane, slot) != 0.0)
                return true;
    return false;
}

juce::PopupMenu ModulatorSlots::buildChipMenu (int slot) const
{
    juce::PopupMenu menu;
    if (! validSlot (slot) || widgets.chips[(size_t) slot] == nullptr)
        return menu;
    // A type of -1 ticks neither entry.
    const int type = typeOf (slot);
    menu.addItem (audioFollowerItem, "Audio Follower", true, type == 0);
    menu.addItem (lfoItem, "LFO", true, type == 1);
    menu.addSeparator();
    menu.addItem (clearDestinationsItem, "Clear All Destinations", hasDestinations (slot), false);
    return menu;
}

void ModulatorSlots::handleChipMenuResult (int slot, int result)
{
    switch (result)
    {
        case audioFollowerItem: setSlotTypeWithUndo (slot, 0); break;
        case lfoItem: setSlotTypeWithUndo (slot, 1); break;
        case clearDestinationsItem: clearSlotDestinations (slot); break;
        default: break; // dismissed
    }
}

void ModulatorSlots::showChipMenu (int slot, const juce::MouseEvent& event)
{
    // Without a type parameter there is nothing to switch, so no menu opens.
    if (! validSlot (slot) || typeOf (slot) < 0 || widgets.chips[(size_t) slot] == nullptr)
        return;

    // One popup at a time: the open slot's panel gives way to the menu.
    setActiveSlot (activeSlot, false);

    auto menu = buildChipMenu (slot);
    menu.setLookAndFeel (&menuLook);
    const auto at = event.getScreenPosition();
    // The editor owns this object: while the editor lives, so does `this`.
    juce::Component::SafePointer<juce::Component> editor (widgets.editor);
    // Returns at once and the lambda runs later, so it holds the slot by value and checks that the
    // editor still exists. A result of 0 means the menu was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (widgets.chips[(size_t) slot])
                            .withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                        [this, editor, slot] (int result) {
                            if (editor != nullptr && result != 0)
                                handleChipMenuResult (slot, result);
                        });
}

void ModulatorSlots::setSlotTypeWithUndo (int slot, int type)
{
    if (! validSlot (slot) || (type != 0 && type != 1))
        return;
    const juce::String id = plugin_core::ParameterIds::slots[(size_t) slot].type;
    auto* parameter = processor.parameters.getParameter (id);
    // Picking the type already set changes nothing and leaves no empty undo step.
    if (parameter == nullptr || typeOf (slot) == type)
        return;

    const float before = parameter->getValue();
    // The gesture pair lets the host treat the change as one complete user edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) type));
    parameter->endChangeGesture();
    // The end value is read back from the parameter, so the step holds what was actually stored.
    // The chip and panel are not touched here: the type watcher reports the change and
    // syncSlotType follows.
    processor.pushApvtsParamUndo (id, before, parameter->getValue(), "Change Slot " + juce::String (slot + 1) + " Type");
}

void ModulatorSlots::clearSlotDestinations (int slot)
{
    // The parameters and the lanes go back together on undo.
    if (validSlot (slot))
        processor.clearModulationDestinationsWithUndo (slot);
}

void ModulatorSlots::syncSlotType (int slot)
{
    auto* chip = widgets.chips[(size_t) slot];
    const int type = typeOf (slot);
    // While the type is still -1, the chip keeps the text it has.
    if (chip == nullptr || type < 0)
        return;
    const bool isLfo = type != 0;
    chip->setButtonText (isLfo ? "LFO" : "Env");
    chip->repaint();
    // Null during the watcher's first report, which is why createSlotPanels() syncs once more
    // afterwards.
    if (auto* panel = widgets.slotPanels[(size_t) slot])
        panel->setShowsLfo (isLfo);
    // The type selects which choice the light shows, so it is worked out again here.
    updateChipLit (slot);
    updateAvailability();
}

void ModulatorSlots::updateChipLit (int slot)
{
    auto* chip = widgets.chips[(size_t) slot];
    if (chip == nullptr)
        return;
    const auto& c = choices[(size_t) slot];
    // Choice 0 means off in both lists. With envInput 2 and lfoShape 0 the chip is lit as an
    // envelope and goes dark when the slot becomes an LFO.
    chip->setOn ((c.type == 1 ? c.lfoShape : c.envInput) != 0);
}

//==============================================================================
// Theme

void ModulatorSlots::refreshTheme()
{
    for (int s = 0; s < 2; ++s)
    {
        if (auto* chip = widgets.chips[(size_t) s])
        {
            chip->setInactiveStyle (editor_widgets::makeModSourceChipStyle());
            chip->setStyle (editor_widgets::makeActiveModSourceChipStyle());
        }
        // Null until createSlotPanels() has run; the chips can be restyled before that.
        if (auto* binding = bindings[(size_t) s].get())
        {
            auto& panel = binding->getPanel();
            panel.setStyle (editor_widgets::makeControlPanelStyle());
            panel.refreshStyles();
        }
    }
    rings.refreshTheme();
}

//==============================================================================
// Teardown

void ModulatorSlots::detachSlotListeners()
{
    // Only the listeners go; the bindings and their panels stay until this object is destroyed.
    for (auto& binding : bindings)
        if (binding != nullptr)
            binding->detachDragListeners();
    rings.detach();
}

void ModulatorSlots::clearChipCallbacks()
{
    for (auto* chip : widgets.chips)
        if (chip != nullptr)
        {
            // The handlers capture `this`, so once they are null a click no longer reaches this
            // object. The destructor does not do this, so it is a teardown call of its own.
            chip->onClick = nullptr;
            chip->onRightClick = nullptr;
        }
}
