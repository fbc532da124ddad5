/*
 * Lays out and wires the strip of buttons and the search field that share one row. The child
 * controls hold lambdas that look up the tool's callbacks when used, so the editor can assign or
 * clear those at any time without touching the controls. The name button and the search field
 * occupy the same area, and searchMode decides which one is visible. activate() takes the name
 * from the snapshot and enables the buttons; deactivate() undoes this and drops the callbacks,
 * which therefore have to be set again for the next use.
 */
#include "transfer_function_editor/tools/PresetTool.h"

#include "transfer_function_editor/PresetStepperButtons.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

#include <algorithm>

namespace transfer_function_editor
{

namespace
{
    constexpr const char* noPresetText = "(No Preset)";
    constexpr const char* browseTooltip = "Browse Curve Presets";

    constexpr int maxStripHeight = 32;
    constexpr int leftMargin = 9;
    constexpr int arrowWidth = 25;
    constexpr int arrowHeight = 10;
    constexpr int arrowSpacing = 15;
    constexpr int arrowGap = 4;
    constexpr int rightMargin = 6;
    constexpr int saveSize = 24;
    constexpr int nameGap = 4;

    ui_core::TextButtonStyle presetNameStyle()
    {
        auto style = ui_core::theme::makeTextButtonStyle();
        style.borderOnColour = ui_core::theme::palette()[25];
        return style;
    }

    // Runs a callback that may be replaced or cleared while it runs.
    void call (const std::function<void()>& callback)
    {
        if (callback)
        {
            // The copy keeps the captured state alive until it returns. Without it, a callback
            // that leads to deactivate(), which nulls the member, would destroy the function while
            // it runs.
            auto copy = callback;
            copy();
        }
    }
} // namespace

PresetTool::PresetTool (Controllers::CurveEditorController& controllerToUse)
    : EditingToolBase (controllerToUse),
      previousButton (makePreviousPresetButton()),
      nextButton (makeNextPresetButton())
{
    previousButton->onClick = [this] { call (onPrevious); };
    nextButton->onClick = [this] { call (onNext); };

    presetNameButton.setText (noPresetText);
    presetNameButton.setTooltip (browseTooltip);
    presetNameButton.onClick = [this] { call (onBrowse); };

    saveButton.setIconSvg (ui_core::embeddedSvg ("save.svg").toRawUTF8());
    saveButton.setTooltip ("Save Transfer Function");
    saveButton.onClick = [this] { call (onSave); };

    searchEditor.setTextToShowWhenEmpty ("Search name, author, tag...", ui_core::theme::palette()[11]);
    searchEditor.onTextChange = [this]
    {
        if (onSearchTextChanged)
        {
            // Copied for the same reason as in call(), which takes no argument and so cannot serve
            // here.
            auto copy = onSearchTextChanged;
            copy (searchEditor.getText());
        }
    };
    // Added hidden; setSearchMode() shows it.
    addChildComponent (searchEditor);

    applyStyles();

    addAndMakeVisible (*previousButton);
    addAndMakeVisible (*nextButton);
    addAndMakeVisible (presetNameButton);
    addAndMakeVisible (saveButton);
}

PresetTool::~PresetTool() = default;

void PresetTool::applyStyles()
{
    // Styles are values built from the theme at this moment, so a theme change reaches the
    // controls only when this runs again.
    previousButton->setStyle (ui_core::theme::makeToolIconButtonStyle());
    nextButton->setStyle (ui_core::theme::makeToolIconButtonStyle());
    presetNameButton.setStyle (presetNameStyle());
    saveButton.setStyle (ui_core::theme::makePanelIconButtonStyle());
    searchEditor.setStyle (ui_core::theme::makeTextEditorStyle());
}

void PresetTool::refreshTheme()
{
    applyStyles();
    repaint();
}

void PresetTool::resized()
{
    const int w = getWidth();
    // Height beyond 32 is left unused, so the row stays at the top of a taller component.
    const int h = std::min (getHeight(), maxStripHeight);

    // Each width is capped by what is left, so a narrow strip gives zero rather than negative
    // sizes. For a 200 x 32 strip, m is 9 and a is 25, and the arrows sit at y 3 and 18; 25 is the
    // height of the pair, 15 spacing plus 10 for the lower arrow.
    const int m = std::min (w, leftMargin);
    const int a = std::min (w - m, arrowWidth);
    previousButton->setBounds (m, (h - 25) / 2, arrowWidth, arrowHeight);
    nextButton->setBounds (m, (h - 25) / 2 + arrowSpacing, arrowWidth, arrowHeight);

    const int g = std::min (w - m - a, arrowGap);
    const int x0 = m + a + g;
    const int r = w - x0;
    // Continuing with width 200: x0 is 38, r is 162 and rInner is 156, so the save button starts
    // at x 170 and the name area is 128 wide, ending 4 pixels before it.
    const int rInner = r - std::min (r, rightMargin);
    const int saveW = std::min (rInner, saveSize);

    saveButton.setBounds (x0 + rInner - saveW, (h - saveSize) / 2, saveSize, saveSize);

    const juce::Rectangle<int> nameArea (x0, 0, std::max (rInner - saveW - nameGap, 0), h);
    presetNameButton.setBounds (nameArea);
    searchEditor.setBounds (nameArea);
}

void PresetTool::activate (const Snapshot& before)
{
    // A snapshot without a valid selected lane leaves the previous name on the button.
    if (before.selectedLane >= 0 && before.selectedLane < (int) before.lanes.size())
        setPresetName (presetNameFromPath (before.lanes[(size_t) before.selectedLane].presetSourcePath));

    setButtonsEnabled (true);
}

void PresetTool::deactivate()
{
    // Leaves search mode first, so the strip shows the name button when it is next activated.
    if (searchMode)
    {
        searchMode = false;
        searchEditor.setVisible (false);
        presetNameButton.setVisible (true);
        resized();
    }

    onSearchTextChanged = nullptr;
    searchEditor.onEscapePressed = nullptr;
    searchEditor.onUpPressed = nullptr;
    searchEditor.onDownPressed = nullptr;

    setButtonsEnabled (false);

    onPrevious = nullptr;
    onNext = nullptr;
    onBrowse = nullptr;
    onSave = nullptr;
}

void PresetTool::setButtonsEnabled (bool enabled)
{
    previousButton->setEnabled (enabled);
    nextButton->setEnabled (enabled);
    presetNameButton.setEnabled (enabled);
    saveButton.setEnabled (enabled);
}

void PresetTool::setSearchMode (bool on)
{
    // Without this, a repeated request to open would wipe the text already typed.
    if (on == searchMode)
        return;

    searchMode = on;
    if (on)
    {
        presetNameButton.setVisible (false);
        searchEditor.setText ({}, false);
        searchEditor.setVisible (true);
        // JUCE expects a component to be on screen before it takes the keyboard focus.
        if (isShowing())
            searchEditor.grabKeyboardFocus();
    }
    else
    {
        searchEditor.setVisible (false);
        presetNameButton.setVisible (true);
    }
    resized();
}

void PresetTool::setOnSearchTextChanged (std::function<void (const juce::String&)> callback)
{
    onSearchTextChanged = std::move (callback);
}

void PresetTool::setSearchArrowKeyCallbacks (std::function<void()> onUp, std::function<void()> onDown)
{
    searchEditor.onUpPressed = std::move (onUp);
    searchEditor.onDownPressed = std::move (onDown);
}

void PresetTool::setSearchEscapeCallback (std::function<void()> onEscape)
{
    searchEditor.onEscapePressed = std::move (onEscape);
}

void PresetTool::setPresetName (const juce::String& name)
{
    // The stored name stays empty when there is no preset; only the button shows the placeholder,
    // so the tooltip and getPresetName() can still tell the difference.
    presetName = name;
    presetNameButton.setText (name.isEmpty() ? juce::String (noPresetText) : name);
    updatePresetButtonTooltip();
}

void PresetTool::setPresetAuthor (const juce::String& author)
{
    presetAuthor = author;
    updatePresetButtonTooltip();
}

void PresetTool::updatePresetButtonTooltip()
{
    // The name is tested first, so an author without a name is not shown. Both setters call this,
    // so they may come in either order.
    if (presetName.isEmpty())
        presetNameButton.setTooltip (browseTooltip);
    else if (presetAuthor.isEmpty())
        presetNameButton.setTooltip ("Curve Preset: " + presetName);
    else
        presetNameButton.setTooltip ("Curve Preset: " + presetName + " by " + presetAuthor);
}

} // namespace transfer_function_editor
