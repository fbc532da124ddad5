/*
 * Fills the editor's strip with the audio-stage controls, builds the popups that open above them
 * and connects both to the processor. A user change travels from a widget callback to one of the
 * processor's undoable setters, or from a knob to its parameter, and refresh() carries the
 * settings back into the widgets. The build steps share the widgets struct, a set of plain
 * pointers that later steps, layout and teardown look things up in, so their order matters. On the
 * tick, pointerSource supplies the mouse state that opens and closes popups, and placePopups()
 * positions them from the current strip layout. Several callbacks capture this while the strip and
 * pill belong to the editor, so teardown has to cut them before this object goes.
 */
#include "plugin/editor/SettingsStrip.h"

#include "ui_core/ParameterIds.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorWidgets.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/MainButtonOnly.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_panels/HorizontalStrip.h"

namespace
{
namespace ids = plugin_core::ParameterIds;
using Align = ui_panels::HorizontalStrip::Align;

// Used twice in placePopups(): as the panel's height and as the distance it is raised above the
// mixer display, so that its bottom edge meets the display's top.
constexpr int mixerPopupHeight = 126;
constexpr const char* gainLinkTooltip
    = "Link: input gain changes are compensated by output gain. Output remains independently adjustable.";
constexpr const char* mixerDisplayTooltip = "Mixer controls.";
constexpr const char* pillTooltip = "Click N to toggle Auto-Normalize, L to toggle Gain Link.";

// The desktop pointer as the editor's tick polls it. Reading the live position is a round trip to
// the display server, and several of the tick's duties ask for it: with none of this process's
// windows under the mouse and no button held nothing they check can change, so the position is
// then reported far off every window without asking; otherwise it is read at most once per
// millisecond.
EditorPointerState readPolledDesktopPointer()
{
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == nullptr
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        // The far negative position lies outside every popup and control, so hit tests fail as
        // they would for a mouse that has left. The modal flag is still filled in, because a menu
        // or dialog can be open while the mouse is elsewhere.
        EditorPointerState away;
        away.screenPosition = { -1000000, -1000000 };
        away.modalOpen = juce::Component::getNumCurrentlyModalComponents() > 0;
        return away;
    }

    // The cache is static, so all editors in the process share one read per millisecond. There is
    // no lock, which is enough only while every caller is on the message thread.
    static EditorPointerState lastRead;
    static juce::uint32 lastReadMs = 0;
    static bool hasRead = false;
    const auto now = juce::Time::getMillisecondCounter();
    // hasRead covers the first call, when the counter could happen to equal the initial 0. Testing
    // for a different value, not a larger one, keeps this working when the 32-bit counter wraps.
    if (! hasRead || now != lastReadMs)
    {
        lastRead = readDesktopPointer();
        lastReadMs = now;
        hasRead = true;
    }
    return lastRead;
}

template <typename Widget>
Widget* addToStrip (ui_panels::HorizontalStrip& strip, std::unique_ptr<Widget> widget, bool startsGroup, Align align,
                    bool joinPrevious)
{
    // The raw pointer is taken before the move empties the unique_ptr. Ownership goes to the
    // strip, so the returned pointer is good only as long as the strip keeps the item.
    auto* raw = widget.get();
    strip.addItem (std::move (widget), false, startsGroup, align, joinPrevious);
    return raw;
}

// The height a single-knob popup needs for its caption, knob and insets.
int singleKnobPopupHeight (ui_panels::SingleKnobPanel& panel)
{
    // The inset counts twice, above and below, and the gap once, between caption and knob. A
    // caption of 14, a knob of 40, an inset of 6 and a gap of 4 give 14 + 40 + 12 + 4 = 70.
    const auto& style = panel.getStyle();
    return panel.getCaption().getPreferredHeight() + panel.getKnobSize() + 2 * style.contentInset + style.labelGap;
}
} // namespace

// Builds everything in dependency order. The slots and hover popups are created first, while
// widgets holds little more than the editor's own parts; the calls after them add the strip items,
// panels and knobs. Later steps dereference what earlier ones made without checking, so moving a
// call needs a look at what it reads.
SettingsStrip::SettingsStrip (PluginAudioProcessor& p, Parts parts, std::function<void()> layout)
    : processor (p), relayout (std::move (layout))
{
    widgets.editor = &parts.editor;
    widgets.strip = &parts.strip;
    widgets.pill = &parts.pill;
    widgets.logo = parts.logo;
    widgets.laneMixer = parts.laneMixer;
    // Replaces the header's default with the cached reader, since several tick methods ask for the
    // pointer in quick succession. The owner may still assign another source after construction.
    pointerSource = readPolledDesktopPointer;

    popupMenuLookAndFeel.setStyle (ui_core::theme::makeDropdownStyle().popup);
    slots = std::make_unique<ModulatorSlots> (processor, widgets, popupMenuLookAndFeel, relayout);
    hoverPopups = std::make_unique<HoverPopups> (processor, widgets, relayout);

    addStripItems();
    createKnobPopups();
    // By now widgets holds both chips and the hysteresis and surge knobs.
    slots->createSlotPanels();

    // The lane mixer is optional. Its Morph knob is registered as a modulation target and given a
    // ring, but it gets no parameter binding or drag listener here, which is why
    // detachParameterListeners() does not list it.
    if (widgets.laneMixer != nullptr)
    {
        auto& morphKnob = widgets.laneMixer->getMorphKnob();
        widgets.targetKnobs[modulation_targets::morph] = &morphKnob;
        morphKnob.setDepthRingStyle (ui_core::theme::makeModDepthRingStyle());
    }

    createMixerPopup();

    // The rings start bound to slot 1 and hidden: no slot is active yet.
    slots->getRings().bindToSlot (0);
    slots->getRings().updateAvailability (slots->getActiveSlot(), false);

    // Both buttons are placed in mixerPanel, which createMixerPopup() creates, so this has to come
    // after it.
    createMixerButtons();
    // The lambda looks up pointerSource on each call, so a source assigned later is used here too.
    // An empty source yields a default state in place of a call that would throw.
    hoverPopups->wireMixerPopup ([this] { return pointerSource ? pointerSource() : EditorPointerState {}; });
    mixerPanel->setVisible (false);
    widgets.mixerDisplay->setHighlighted (false);

    wirePill();

    // The indicators start from the current values, so an idle first tick changes nothing.
    slots->getRings().updateIndicators();
}

// The strip, the pill and the widgets in them must still exist at this point, because the calls
// below reach them through plain pointers.
SettingsStrip::~SettingsStrip()
{
    // Idempotent: the editor normally ran these already.
    detachParameterListeners();
    detachModulatorSlotListeners();
    clearWidgetCallbacks();
}

//==============================================================================
// Construction

void SettingsStrip::addStripItems()
{
    auto& strip = *widgets.strip;
    const auto& settings = processor.settings;

    // Combo ids are the setting's index plus one: index 2 is shown as id 3, and picking id 3
    // stores index 2. The value is set before the handler is attached, so the initial selection
    // cannot arrive at the processor as a user change.
    auto* oversampling = addToStrip (strip, editor_widgets::makeOversamplingCombo(), true, Align::Left, false);
    oversampling->setSelectedId (settings.oversampling.get() + 1);
    oversampling->onSelectionChanged = [this] (int id) { processor.setOversamplingIndexWithUndo (id - 1); };
    widgets.oversampling = oversampling;

    auto* dc = addToStrip (strip, editor_widgets::makeDcBlockToggle(), false, Align::Left, true);
    dc->setToggleState (settings.dcBlocking.get(), juce::dontSendNotification);
    dc->onClick = [this, dc] { processor.setDCBlockingEnabledWithUndo (dc->getToggleState()); };
    widgets.dcToggle = dc;

    // A chip's position in this array is its slot number, and placePopups() pairs it with the slot
    // panel at the same position. Envelope is slot 0 and LFO slot 1.
    widgets.chips[0] = addToStrip (strip, editor_widgets::makeEnvelopeChip(), false, Align::Left, true);
    widgets.chips[1] = addToStrip (strip, editor_widgets::makeLfoChip(), false, Align::Left, true);

    auto* hysteresis = addToStrip (strip, editor_widgets::makeHysteresisToggle(), true, Align::Centre, false);
    hysteresis->setToggleState (settings.hysteresis.get(), juce::dontSendNotification);
    hysteresis->onClick = [this, hysteresis] {
        processor.setHysteresisEnabledWithUndo (hysteresis->getToggleState());
        // The panel is built after this button, in createKnobPopups(), so the handler looks it up
        // at click time.
        if (hysteresisPanel != nullptr)
            hysteresisPanel->setActive (hysteresis->getToggleState());
    };
    widgets.hysteresisToggle = hysteresis;

    auto* clip = addToStrip (strip, editor_widgets::makeClipModeCombo(), false, Align::Centre, true);
    clip->setSelectedId ((int) settings.overflowMode.get() + 1);
    clip->onSelectionChanged = [this] (int id) {
        // Ids outside the enum's range, such as 0, are ignored, so the cast below gets a real
        // mode. Surge is taken to be the last enum value; a mode added after it would be refused
        // here until this bound is moved.
        if (id >= 1 && id <= (int) OverflowMode::Surge + 1)
            processor.setOverflowModeWithUndo ((OverflowMode) (id - 1));
    };
    widgets.clipMode = clip;
}

std::unique_ptr<ParameterDragListener> SettingsStrip::bindTargetKnob (ui_core::Rotary3DKnob& knob, const char* parameterId,
                                                                      const char* stepName,
                                                                      std::unique_ptr<SliderAttachment>* attachment)
{
    // An unknown parameter leaves the knob without an attachment, but it still gets its listener
    // and ring. The attachment is made before the drag listener, the same order createMixerPopup()
    // keeps for the output gain knob.
    if (processor.parameters.getParameter (parameterId) != nullptr && attachment != nullptr)
        *attachment = std::make_unique<SliderAttachment> (processor.parameters, parameterId, knob);
    // The knob is given only a plain pointer, so the caller must store the returned listener and
    // remove it from the knob before freeing it. detachParameterListeners() does that.
    auto listener = std::make_unique<ParameterDragListener> (processor, parameterId, stepName);
    knob.addListener (listener.get());
    knob.setDepthRingStyle (ui_core::theme::makeModDepthRingStyle());
    return listener;
}

void SettingsStrip::createKnobPopups()
{
    auto& editor = *widgets.editor;

    // The panel is owned here; the editor is only its parent component. addChildComponent() adds
    // it without showing it, so it stays closed until something makes it visible.
    hysteresisPanel = std::make_unique<ui_panels::HysteresisControlsPanel>();
    hysteresisPanel->setStyle (editor_widgets::makeControlPanelStyle());
    hysteresisPanel->setAlwaysOnTop (true);
    editor.addChildComponent (*hysteresisPanel);
    // The toggle's click handler and refresh() pass on later changes, so the starting state has to
    // be set here.
    hysteresisPanel->setActive (processor.settings.hysteresis.get());
    hysteresisListener = bindTargetKnob (hysteresisPanel->getKnob(), ids::hysteresisWidth, "Adjust Hysteresis Width",
                                         &hysteresisAttachment);
    widgets.hysteresisPanel = hysteresisPanel.get();
    // The knob is entered under its modulation target's index. detachParameterListeners() finds it
    // again through the same entry, so a knob bound but not entered would keep a pointer to a
    // freed listener.
    widgets.targetKnobs[modulation_targets::coercivity] = &hysteresisPanel->getKnob();

    surgePanel = std::make_unique<ui_panels::SurgeControlsPanel>();
    surgePanel->setStyle (editor_widgets::makeControlPanelStyle());
    surgePanel->setAlwaysOnTop (true);
    editor.addChildComponent (*surgePanel);
    surgeListener = bindTargetKnob (surgePanel->getKnob(), ids::surgeDuration, "Adjust Surge Duration", &surgeAttachment);
    widgets.surgePanel = surgePanel.get();
    widgets.targetKnobs[modulation_targets::surge] = &surgePanel->getKnob();
}

void SettingsStrip::createMixerPopup()
{
    auto display = std::make_unique<ui_core::MixerDisplay> (processor.parameters);
    display->setStyle (editor_widgets::makeMixerDisplayStyle());
    display->setTooltip (mixerDisplayTooltip);
    // OUT shows the level that plays, which the gain link may offset from Output Gain.
    display->playedOutputGain = [this] { return processor.playedOutputGain(); };
    // Comes after playedOutputGain is set, so that the very first reading already uses the level
    // that plays.
    display->valuesMayHaveChanged();
    display->refreshValues();
    // The local pointer is empty after this move; everything below goes through
    // widgets.mixerDisplay.
    widgets.mixerDisplay = addToStrip (*widgets.strip, std::move (display), true, Align::Right, false);

    mixerPanel = std::make_unique<ui_panels::MixerControlsPanel>();
    mixerPanel->setStyle (editor_widgets::makeControlPanelStyle());
    mixerPanel->setAlwaysOnTop (true);
    widgets.editor->addChildComponent (*mixerPanel);
    widgets.mixerPanel = mixerPanel.get();

    inputGainListener = bindTargetKnob (mixerPanel->getInputKnob(), ids::inputGain, "Adjust Input Gain", &inputGainAttachment);
    {
        // OUT goes through the gain link: its binding in place of a plain attachment, made first
        // so that it ends the host's gesture after the drag listener recorded the step.
        auto& knob = mixerPanel->getOutputKnob();
        outputGainBinding = std::make_unique<OutputGainKnobBinding> (processor, knob);
        // The null attachment tells bindTargetKnob() to leave the parameter alone, since
        // outputGainBinding already connects this knob. A second connection would bypass the gain
        // link.
        outputGainListener = bindTargetKnob (knob, ids::outputGain, "Adjust Output Gain", nullptr);
        // An empty line restores the plain tooltip. Otherwise the link's text comes first and the
        // usual tooltip follows on a second line. The display pointer is captured by value, so the
        // lambda does not depend on this object.
        outputGainBinding->onLinkTextChanged = [display = widgets.mixerDisplay] (const juce::String& line) {
            display->setTooltip (line.isEmpty() ? juce::String (mixerDisplayTooltip) : line + "\n" + mixerDisplayTooltip);
        };
        // A state restored with the link on already plays a level of its own.
        outputGainBinding->onLinkTextChanged (outputGainBinding->getLinkLine());
    }
    mixListener = bindTargetKnob (mixerPanel->getMixKnob(), ids::dryWetMix, "Adjust Dry/Wet Mix", &mixAttachment);
    widgets.targetKnobs[modulation_targets::inputGain] = &mixerPanel->getInputKnob();
    widgets.targetKnobs[modulation_targets::outputGain] = &mixerPanel->getOutputKnob();
    widgets.targetKnobs[modulation_targets::mix] = &mixerPanel->getMixKnob();
}

void SettingsStrip::createMixerButtons()
{
    const bool linked = processor.settings.gainLink.get();
    gainLinkButton = std::make_unique<ui_core::MainButtonOnly<ui_core::IconButton>> ("gainLink");
    gainLinkButton->setStyle (ui_core::theme::makePanelIconButtonStyle());
    gainLinkButton->setIconSvg (ui_core::embeddedSvg ("link.svg").toRawUTF8());
    // The button flips its own state on a click, so the handler below reads the new state and not
    // the old one.
    gainLinkButton->setClickingTogglesState (true);
    gainLinkButton->setTooltip (gainLinkTooltip);
    gainLinkButton->setSize (18, 18);
    // The panel gets a plain pointer; the button stays owned by this object.
    mixerPanel->setLinkButton (gainLinkButton.get());
    gainLinkButton->setToggleState (linked, juce::dontSendNotification);
    mixerPanel->setLinked (linked);
    // Set after the initial state, so that building the editor records no undo step. The handler
    // updates the pill directly; the panel's link drawing and the OUT knob are brought up to date
    // in refresh().
    gainLinkButton->onClick = [this] {
        const bool on = gainLinkButton->getToggleState();
        processor.setGainLinkEnabledWithUndo (on);
        widgets.pill->setGainLinkActive (on);
    };

    normalizeButton = editor_widgets::makeAutoNormalizeButton();
    normalizeButton->setSize (44, 16);
    mixerPanel->setNormalizeButton (normalizeButton.get());
    normalizeButton->setToggleState (processor.settings.autoNormalize.get(), juce::dontSendNotification);
    // The popup button and the pill's N are two views of one setting. Each click handler writes
    // the setting, and this one also updates the pill at once.
    normalizeButton->onClick = [this] {
        const bool on = normalizeButton->getToggleState();
        processor.setAutoEnabledWithUndo (on);
        widgets.pill->setAutoNormalizeActive (on);
    };
}

void SettingsStrip::wirePill()
{
    auto& pill = *widgets.pill;
    pill.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    pill.setSize (pill.getPreferredWidth(), 14);
    pill.setStyle (editor_widgets::makeIndicatorPillboxStyle());
    pill.setTooltip (pillTooltip);
    pill.setAutoNormalizeActive (processor.settings.autoNormalize.get());
    pill.setGainLinkActive (processor.settings.gainLink.get());
    // The pill's toggles write to the processor without touching the popup's buttons, which take
    // the new state from refresh().
    pill.onAutoNormalizeToggled = [this] (bool on) { processor.setAutoEnabledWithUndo (on); };
    pill.onGainLinkToggled = [this] (bool on) { processor.setGainLinkEnabledWithUndo (on); };
    pill.onMouseEnter = [this] { hoverPopups->openMixerPopupFromPill(); };
    pill.onMouseExit = nullptr; // the display's poll closes the popup
}

//==============================================================================
// Refresh and layout

void SettingsStrip::refresh()
{
    // Button states are set with dontSendNotification, so a value arriving from undo or a restored
    // state is not sent back to the processor as a new user change. Parameter knobs with an
    // attachment are absent here because the attachment keeps them current.
    const auto& settings = processor.settings;
    if (auto* combo = widgets.oversampling)
        combo->setSelectedId (settings.oversampling.get() + 1);
    if (auto* dc = widgets.dcToggle)
        dc->setToggleState (settings.dcBlocking.get(), juce::dontSendNotification);
    if (auto* clip = widgets.clipMode)
        clip->setSelectedId ((int) settings.overflowMode.get() + 1);
    if (auto* toggle = widgets.hysteresisToggle)
        toggle->setToggleState (settings.hysteresis.get(), juce::dontSendNotification);
    if (hysteresisPanel != nullptr)
        hysteresisPanel->setActive (settings.hysteresis.get());
    if (gainLinkButton != nullptr)
        gainLinkButton->setToggleState (settings.gainLink.get(), juce::dontSendNotification);
    if (mixerPanel != nullptr)
        mixerPanel->setLinked (settings.gainLink.get());
    // The link switched, or a restore brought another reference: OUT shows what plays now.
    if (outputGainBinding != nullptr)
        outputGainBinding->refresh();
    if (auto* display = widgets.mixerDisplay)
        display->valuesMayHaveChanged();
    if (normalizeButton != nullptr)
        normalizeButton->setToggleState (settings.autoNormalize.get(), juce::dontSendNotification);
    if (auto* pill = widgets.pill)
    {
        pill->setAutoNormalizeActive (settings.autoNormalize.get());
        pill->setGainLinkActive (settings.gainLink.get());
    }
}

//==============================================================================
// Theme

void SettingsStrip::restyleStripControls()
{
    if (auto* combo = widgets.oversampling)
        combo->setStyle (ui_core::theme::makeInlineComboBoxStyle());
    if (auto* dc = widgets.dcToggle)
        dc->setStyle (ui_core::theme::makeInlineToggleStyle());
    if (auto* clip = widgets.clipMode)
        clip->setStyle (ui_core::theme::makeInlineComboBoxStyle());
    if (auto* toggle = widgets.hysteresisToggle)
        toggle->setStyle (editor_widgets::makeHysteresisToggleStyle());
    // The content inset and label gap in this style feed the popup heights in placePopups(). A
    // theme that changed them would also need the popups placed again.
    if (hysteresisPanel != nullptr)
        hysteresisPanel->setStyle (editor_widgets::makeControlPanelStyle());
    if (surgePanel != nullptr)
        surgePanel->setStyle (editor_widgets::makeControlPanelStyle());
    if (auto* display = widgets.mixerDisplay)
        display->setStyle (editor_widgets::makeMixerDisplayStyle());
    if (normalizeButton != nullptr)
        normalizeButton->setStyle (editor_widgets::makeAutoNormalizeStyle());
    // The chips' type menus.
    popupMenuLookAndFeel.setStyle (ui_core::theme::makeDropdownStyle().popup);
}

void SettingsStrip::restyleModulatorSlots()
{
    slots->refreshTheme();
}

void SettingsStrip::restyleMixerControls()
{
    if (mixerPanel != nullptr)
        mixerPanel->setStyle (editor_widgets::makeControlPanelStyle());
    if (gainLinkButton != nullptr)
        gainLinkButton->setStyle (ui_core::theme::makePanelIconButtonStyle());
}

juce::Rectangle<int> SettingsStrip::inEditor (const juce::Component* component) const
{
    // getBounds() is relative to the parent, so the conversion starts from the parent and not from
    // the component itself. A widget at (10, 5) in a strip at (0, 400) comes out at (10, 405). The
    // component must have a parent: with none, JUCE would read the bounds as screen coordinates.
    return widgets.editor->getLocalArea (component->getParentComponent(), component->getBounds());
}

void SettingsStrip::placePopups()
{
    // Hidden popups are skipped here and below, so their bounds may be out of date until this
    // method runs again after they are shown.
    if (mixerPanel != nullptr && mixerPanel->isVisible() && widgets.mixerDisplay != nullptr)
    {
        const auto a = inEditor (widgets.mixerDisplay);
        // With the display's top at 420 the panel starts at 420 - 126 = 294. With the top at 100
        // the result would be -26, so it is held at 0 and the panel then overlaps the display.
        mixerPanel->setBounds (a.getX(), std::max (0, a.getY() - mixerPopupHeight), a.getWidth(), mixerPopupHeight);
    }

    // The single-knob popups take the mixer panel's knob size so that the knobs match. It is
    // settled before any height below is computed, because singleKnobPopupHeight() includes it.
    const int knobSize = mixerPanel != nullptr ? mixerPanel->getKnobSize() : ui_panels::SingleKnobPanel::defaultKnobSize;
    // The casts give both list entries the same base pointer type, which the braced list needs to
    // compile.
    for (auto* panel : { (ui_panels::SingleKnobPanel*) hysteresisPanel.get(), (ui_panels::SingleKnobPanel*) surgePanel.get() })
        if (panel != nullptr)
            panel->setKnobSize (knobSize);

    // The Clip selector only grows: wide enough for the surge popup's knob above it.
    if (auto* clip = widgets.clipMode; clip != nullptr && surgePanel != nullptr)
    {
        // A knob of 40 with an inset of 8 on each side needs 56: a selector 50 wide grows to 56,
        // one 70 wide is left alone. Once it is wide enough, later calls skip the strip's layout,
        // so repeated placement settles.
        const int needed = knobSize + 2 * surgePanel->getStyle().contentInset;
        if (clip->getWidth() < needed)
        {
            clip->setSize (needed, clip->getHeight());
            // Lays the strip out again with the wider selector. The positions read below must come
            // after this, or those popups would sit above where their controls used to be.
            widgets.strip->resized();
        }
    }

    if (hysteresisPanel != nullptr && hysteresisPanel->isVisible() && widgets.hysteresisToggle != nullptr)
    {
        const auto a = inEditor (widgets.hysteresisToggle);
        const int h = singleKnobPopupHeight (*hysteresisPanel);
        hysteresisPanel->setBounds (a.getX(), std::max (0, a.getY() - h), a.getWidth(), h);
    }

    // Both slot panels share one anchor: the right edge of the second chip and the top of the DC
    // toggle. Unlike the popups, they are anchored even while hidden, so they are in place when
    // they open.
    if (widgets.dcToggle != nullptr && widgets.chips[1] != nullptr)
    {
        const auto dc = inEditor (widgets.dcToggle);
        const int right = inEditor (widgets.chips[1]).getRight();
        for (int s = 0; s < 2; ++s)
            if (auto* panel = widgets.slotPanels[(size_t) s]; panel != nullptr && widgets.chips[(size_t) s] != nullptr)
                panel->setAnchor (right, std::max (0, dc.getY() - ui_panels::ModulatorSlotPanel::height), 0);
    }

    if (surgePanel != nullptr && surgePanel->isVisible() && widgets.clipMode != nullptr)
    {
        // The popup takes the selector's width, which the step above made large enough for the
        // knob and its insets.
        const auto a = inEditor (widgets.clipMode);
        const int h = singleKnobPopupHeight (*surgePanel);
        surgePanel->setBounds (a.getX(), std::max (0, a.getY() - h), a.getWidth(), h);
    }
}

//==============================================================================
// Tick

void SettingsStrip::tickLogoHold()
{
    logoHold.update();
}

void SettingsStrip::tickSlotClickAway()
{
    // An empty pointerSource turns the pointer-driven ticks off. With the default source, calls
    // within the same millisecond share one desktop read.
    if (pointerSource)
        slots->dismissOnOutsideClick (pointerSource());
}

void SettingsStrip::tickHysteresisPopup()
{
    if (pointerSource)
        hoverPopups->updateHysteresisPopup (pointerSource());
}

void SettingsStrip::tickIndicators()
{
    // Needs no pointer, so the rings keep following the modulation even when pointerSource is
    // empty.
    slots->getRings().updateIndicators();
}

void SettingsStrip::tickSurgePopup()
{
    if (pointerSource)
        hoverPopups->updateSurgePopup (pointerSource());
}

//==============================================================================
// Teardown

void SettingsStrip::detachParameterListeners()
{
    // Pairs each knob with the member that owns its drag listener. The panels are still alive
    // here, so the knob pointers are valid. A new knob bound through bindTargetKnob() needs a row
    // in this table.
    const std::pair<ui_core::Rotary3DKnob*, std::unique_ptr<ParameterDragListener>*> knobListeners[] = {
        { widgets.targetKnobs[modulation_targets::coercivity], &hysteresisListener },
        { widgets.targetKnobs[modulation_targets::surge], &surgeListener },
        { widgets.targetKnobs[modulation_targets::inputGain], &inputGainListener },
        { widgets.targetKnobs[modulation_targets::outputGain], &outputGainListener },
        { widgets.targetKnobs[modulation_targets::mix], &mixListener },
    };
    for (auto& [knob, listener] : knobListeners)
    {
        // The listener is removed before it is freed, because the knob would otherwise call a dead
        // object on the next drag. On a repeated call the listener is already null and the row
        // does nothing.
        if (knob != nullptr && *listener != nullptr)
            knob->removeListener (listener->get());
        listener->reset();
    }
    // Follows the removal of the knob's drag listener, while mixerPanel still holds the knob. The
    // plain attachments stay until the members are destroyed; each is declared after its panel and
    // so is destroyed before the knob it is tied to.
    outputGainBinding.reset();
    if (slots != nullptr)
        slots->getRings().detach();
}

void SettingsStrip::detachModulatorSlotListeners()
{
    if (slots != nullptr)
        slots->detachSlotListeners();
}

void SettingsStrip::clearWidgetCallbacks()
{
    // The hover wiring goes first, while the display and the mixer panel are both still there.
    if (hoverPopups != nullptr)
        hoverPopups->unwireMixerPopup();
    if (auto* combo = widgets.oversampling)
        combo->onSelectionChanged = nullptr;
    if (auto* dc = widgets.dcToggle)
        dc->onClick = nullptr;
    if (auto* clip = widgets.clipMode)
        clip->onSelectionChanged = nullptr;
    if (auto* toggle = widgets.hysteresisToggle)
        toggle->onClick = nullptr;
    if (gainLinkButton != nullptr)
        gainLinkButton->onClick = nullptr;
    if (mixerPanel != nullptr)
        mixerPanel->setLinked (false);
    if (normalizeButton != nullptr)
        normalizeButton->onClick = nullptr;
    if (slots != nullptr)
        slots->clearChipCallbacks();
    // The pill belongs to the editor and can outlast this object, so all four of its callbacks are
    // emptied; two of them reach the processor and one reaches hoverPopups through this.
    if (auto* pill = widgets.pill)
    {
        pill->onAutoNormalizeToggled = nullptr;
        pill->onGainLinkToggled = nullptr;
        pill->onMouseEnter = nullptr;
        pill->onMouseExit = nullptr;
    }
}

void SettingsStrip::stopLogoHold()
{
    logoHold.stop();
}
