// Style, painting, the layout animation, the resize handle and the rules of which tool
// controls, mode-button states and option buttons show for the active tool.

#include "transfer_function_editor/TransferFunctionPanel.h"

#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_panels/EditorPanel.h"

namespace transfer_function_editor
{

// Pushes the new style and the current theme into the children. Each one is tested for null, so
// the method also runs while only some of them exist.
void TransferFunctionPanel::applyStyle (const Style& newStyle)
{
    style = newStyle;
    // The shadow image has the corner radius, alpha, blur and offset drawn into it, so a style
    // change makes the old one stale even at the same size.
    rebuildShadow();

    if (visualizer != nullptr)
    {
        // Keep the user's display scale across theme changes.
        auto visualizerStyle = ui_core::theme::makeWaveformVisualizerStyle();
        visualizerStyle.logScaleX = visualizerStyle.logScaleY = logScale ? 1 : 0;
        visualizer->setStyle (visualizerStyle);
    }
    if (editorPanel != nullptr)
        editorPanel->setStyle (ui_core::theme::makeEditorPanelStyle());

    const auto accent = ui_core::theme::makeAccentIconButtonStyle();
    for (auto* button : { paintButton.get(), splineButton.get(), equationButton.get(), presetButton.get(), harmonicButton.get(), morphEditButton.get() })
        if (button != nullptr)
            button->setStyle (accent);

    const auto panelStyle = ui_core::theme::makePanelIconButtonStyle();
    for (auto* button : { snapButton.get(), brushButton.get(), brushSizeButton.get(), magicButton.get(), oddSymmetryButton.get() })
        if (button != nullptr)
            button->setStyle (panelStyle);

    const auto popup = ui_core::theme::makeDropdownStyle().popup;
    for (auto* look : { &visualizerMenuLook, &brushMenuLook, &brushSizeMenuLook, &magicMenuLook })
        look->setStyle (popup);

    if (laneMixerPanel != nullptr)
    {
        // The margin keeps the lane mixer on the background's fill, clear of its rounded corners.
        laneMixerPanel->setBackdrop (style.backgroundColour.withAlpha (style.backgroundAlpha));
        laneMixerPanel->refreshTheme();
    }
    if (toolCoordinator != nullptr)
        if (auto* tool = toolCoordinator->getActiveTool())
            tool->refreshTheme();

    // The margin and the lane mixer heights are part of the style, so the children are laid out
    // again before the repaint.
    resized();
    repaint();
}

void TransferFunctionPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Half of each side caps the radius, so a small panel never gets corners larger than itself:
    // with the default radius of 6, a panel 10 pixels high uses 5.
    const float radius = juce::jmin (bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f, style.cornerRadius);

    if (shadowImage.isValid())
    {
        // The fill's opacity decides how much of the shadow has to be drawn, since whatever lies
        // under an opaque fill cannot be seen.
        const auto fill = style.backgroundColour.withAlpha (style.backgroundAlpha);
        if (fill.isOpaque())
        {
            // An opaque background hides the shadow everywhere but in its rounded corners.
            const int corner = juce::jmin ((int) std::ceil (radius) + 1, getWidth(), getHeight());
            // With a radius of 6 each square is 7 by 7 pixels, the extra one covering the smoothed
            // edge of the curve. The limit to width and height keeps the squares inside the image.
            for (const auto& area : { juce::Rectangle<int> (0, 0, corner, corner),
                                      juce::Rectangle<int> (getWidth() - corner, 0, corner, corner),
                                      juce::Rectangle<int> (0, getHeight() - corner, corner, corner),
                                      juce::Rectangle<int> (getWidth() - corner, getHeight() - corner, corner, corner) })
                if (g.clipRegionIntersects (area)) // most repaints reach no corner
                    g.drawImageAt (shadowImage.getClippedImage (area), area.getX(), area.getY());
        }
        else
        {
            // A translucent fill lets the shadow show through everywhere, so the whole image is
            // needed.
            g.drawImageAt (shadowImage, 0, 0);
        }
    }

    // The fill goes on after the shadow, which must stay behind it.
    g.setColour (style.backgroundColour.withAlpha (style.backgroundAlpha));
    ui_core::painting::fillRoundedPanel (g, getLocalBounds(), radius);
}

void TransferFunctionPanel::rebuildShadow()
{
    // Dropping the old image first means that an early return leaves it invalid, and paint() then
    // skips the shadow.
    shadowImage = {};
    if (style.shadowAlpha <= 0.0f || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const float radius = juce::jmin (bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f, style.cornerRadius);
    juce::Path shape;
    shape.addRoundedRectangle (bounds, radius);

    // The image starts transparent and is exactly as large as the panel, so paint() can cut
    // corners out of it using panel coordinates. Blur that falls outside the bounds is lost.
    shadowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g (shadowImage);
    juce::DropShadow (juce::Colour (0xFF000000).withAlpha (style.shadowAlpha), style.shadowRadius, { 0, style.shadowOffsetY })
        .drawForPath (g, shape);
}

//==============================================================================
// Animation

void TransferFunctionPanel::animateLayoutTo (int targetMixer, int targetTool)
{
    // Starting from the present heights lets a new target arrive in the middle of an animation
    // without a jump.
    fromMixer = mixerHeight;
    // A minimum below 1 means no limit. With a minimum of 100, a target of 66 becomes 100 while
    // 120 stays as it is.
    toMixer = (minimumMixerHeight >= 1 && targetMixer < minimumMixerHeight) ? minimumMixerHeight : targetMixer;
    fromTool = toolAreaHeight;
    // Without a valid lane the tool area closes, whatever height the caller asked for.
    toTool = controller.hasValidSelectedLane() ? targetTool : 0;
    progress = 0.0;
    startTimer (panel_layout::animationIntervalMs);
}

void TransferFunctionPanel::stepAnimation()
{
    progress = panel_layout::advanceProgress (progress);
    mixerHeight = panel_layout::interpolate (fromMixer, toMixer, progress);
    toolAreaHeight = panel_layout::interpolate (fromTool, toTool, progress);

    // The last step assigns the targets themselves, so the final heights do not depend on rounding
    // in the interpolation, and the timer stops.
    if (progress >= 1.0)
    {
        mixerHeight = toMixer;
        toolAreaHeight = toTool;
        stopTimer();
    }

    // Layout comes before the callback, so a listener that reads the children's bounds sees those
    // of this step.
    resized();
    if (onLayoutChanged)
        onLayoutChanged();
}

void TransferFunctionPanel::animateToDefaultLayout()
{
    // Scan mode uses the compact strip, 66 pixels high instead of 120 in the default style.
    const bool scan = laneMixerPanel != nullptr && laneMixerPanel->isScanMode();
    animateLayoutTo (scan ? style.compactLaneMixerHeight : style.laneMixerHeight,
                     controller.hasValidSelectedLane() ? getDefaultToolAreaHeight() : 0);
}

// Reaches the default heights in one go. A running animation is cancelled and progress set to 1,
// so isAnimating() reports false; onLayoutChanged is not called from here.
void TransferFunctionPanel::snapToDefaultLayout()
{
    const bool scan = laneMixerPanel != nullptr && laneMixerPanel->isScanMode();
    mixerHeight = scan ? style.compactLaneMixerHeight : style.laneMixerHeight;
    toolAreaHeight = controller.hasValidSelectedLane() ? getDefaultToolAreaHeight() : 0;
    stopTimer();
    progress = 1.0;
    resized();
}

// Opens the tool area when a lane becomes selected and closes it when none is. The saved mixer
// height doubles as the sign that the tool area has already been opened for a selection.
void TransferFunctionPanel::layOutForLaneSelection()
{
    if (controller.hasValidSelectedLane())
    {
        if (laneSelectSavedMixerHeight.has_value())
            return; // moved from one lane to another

        laneSelectSavedMixerHeight = mixerHeight;
        const int tool = getDefaultToolAreaHeight();
        // The tool area takes its room from the mixer, but not below the compact height. With a
        // tool height of 100, a mixer of 300 goes to 200, while one of 120 stops at 66 instead of
        // 20.
        int target = juce::jmax (style.compactLaneMixerHeight, mixerHeight - tool);
        if (minimumMixerHeight > 0)
            target = juce::jmax (target, minimumMixerHeight);
        animateLayoutTo (target, tool);
        return;
    }

    // A handle drag discards the saved height. The mixer then takes over the tool area's room, so
    // 150 and 100 become 250.
    const int target = laneSelectSavedMixerHeight.value_or (mixerHeight + toolAreaHeight);
    // Cleared so that the next selection saves the height afresh instead of returning early.
    laneSelectSavedMixerHeight.reset();
    animateLayoutTo (target, 0);
}

//==============================================================================
// Resize handle

void TransferFunctionPanel::beginHandleDrag()
{
    // A drag during an animation jumps to the end heights first, so it starts from settled values
    // and no later timer step overwrites them.
    if (progress < 1.0)
    {
        mixerHeight = toMixer;
        toolAreaHeight = toTool;
        progress = 1.0;
    }
    stopTimer();
    // The user is now choosing the heights, so the ones kept for a later restore no longer apply.
    laneSelectSavedMixerHeight.reset();
    laneBrowserSavedToolHeight.reset();
    dragStartMixerHeight = mixerHeight;
    dragStartToolHeight = toolAreaHeight;
}

void TransferFunctionPanel::dragHandle (int dy)
{
    // The offset dy counts from the start of the drag, not from the previous call: from 120,
    // offsets of 30 and then 40 give 150 and then 160, limits permitting.
    const auto m = metrics();

    // While the lane browser is open the handle changes the tool area's height, otherwise the
    // mixer's.
    if (laneBrowserOpen)
    {
        const int height = panel_layout::clampDragged (dragStartToolHeight + dy, panel_layout::toolDragMinimum (m),
                                                       panel_layout::toolDragMaximum (m, getHeight()));
        // An unchanged height, as when the mouse moves on past a limit, skips the layout and the
        // callback.
        if (height == toolAreaHeight)
            return;
        toolAreaHeight = height;
    }
    else
    {
        const int maximum = panel_layout::mixerHeightLimit (m, getHeight(), toolAreaHeight);
        const int height = panel_layout::clampDragged (dragStartMixerHeight + dy, panel_layout::mixerDragMinimum (m, minimumMixerHeight), maximum);
        if (height == mixerHeight)
            return;
        mixerHeight = height;
    }

    resized();
    if (onLayoutChanged)
        onLayoutChanged();
}

//==============================================================================
// Editor-area overlay

void TransferFunctionPanel::setEditorAreaOverlay (juce::Component* overlay)
{
    // The overlay is held as a plain pointer and not owned. Its owner must replace it or pass null
    // here before destroying it, because the next call still looks at the old one.
    if (editorPanel == nullptr || overlay == editorAreaOverlay)
        return;

    // The parent is checked because the old overlay may have been moved to another component in
    // the meantime.
    if (editorAreaOverlay != nullptr && editorAreaOverlay->getParentComponent() == editorPanel.get())
        editorPanel->removeChildComponent (editorAreaOverlay);

    editorAreaOverlay = overlay;
    if (overlay != nullptr && overlay->getParentComponent() != editorPanel.get())
        editorPanel->addAndMakeVisible (overlay);

    // The editor panel is laid out first, since the overlay's top edge is read from its content
    // area.
    editorPanel->resized();
    placeEditorAreaOverlay();
}

void TransferFunctionPanel::placeEditorAreaOverlay()
{
    // Over the content, the full width of the panel; the tool's row stays uncovered, so the preset
    // tool's search field (in place of its name button) shows the query typed into the browser.
    if (editorAreaOverlay == nullptr || editorPanel == nullptr)
        return;
    // Only the top edge moves: in an editor panel of 400 by 200 with content starting at 30, the
    // overlay gets 400 by 170.
    editorAreaOverlay->setBounds (editorPanel->getLocalBounds().withTop (editorPanel->getContentArea().getY()));
    // False brings the overlay forward without taking the keyboard focus.
    editorAreaOverlay->toFront (false);
}

//==============================================================================
// Mode visibility

void TransferFunctionPanel::refreshEditingModeUi()
{
    const bool hasLane = controller.hasValidSelectedLane();
    const auto tool = activeTool();

    for (auto mode : { EditingTool::Paint, EditingTool::Spline, EditingTool::Equation, EditingTool::Preset, EditingTool::Harmonic })
    {
        auto* button = getModeButton (mode);
        if (button == nullptr)
            continue;
        if (hasLane)
        {
            // One shared group keeps a single mode button on at a time. The states are set without
            // notification, so refreshing the buttons does not act like a click and switch tools.
            button->setRadioGroupId (1, juce::dontSendNotification);
            button->setEnabled (true);
            button->setToggleState (mode == tool, juce::dontSendNotification);
        }
        else
        {
            // Out of the radio group, so all can be off; still enabled, so a click selects lane 0.
            button->setRadioGroupId (0, juce::dontSendNotification);
            button->setToggleState (false, juce::dontSendNotification);
            button->setEnabled (true);
        }
    }

    updateModeComponentsVisibility();
    updateOptionButtonVisibility();

    if (laneMixerPanel != nullptr)
    {
        laneMixerPanel->refresh();
        // The callback is optional and must be set before it can be called.
        if (laneMixerPanel->getMixerMode)
            laneMixerPanel->setMixerModeDisplay (laneMixerPanel->getMixerMode());
    }
    repaint();
    resized();
}

void TransferFunctionPanel::updateModeComponentsVisibility()
{
    if (toolCoordinator == nullptr)
        return;

    // Everything is detached first and only the active tool attached again, so no earlier tool
    // stays on screen, also when no lane is selected.
    for (auto mode : { EditingTool::Paint, EditingTool::Harmonic, EditingTool::Spline, EditingTool::Equation, EditingTool::Preset })
        if (auto* tool = toolCoordinator->getTool (mode); tool != nullptr && tool->getParentComponent() == this)
            removeChildComponent (tool);

    if (editorPanel != nullptr && editorPanel->getToolbarComponent() != nullptr)
        editorPanel->setToolbarComponent (nullptr);

    if (controller.hasValidSelectedLane())
    {
        const auto tool = activeTool();
        auto* component = toolCoordinator->getTool (tool);

        // The spline tool becomes a direct child of this panel, while the harmonic, equation and
        // preset tools go into the editor panel's toolbar. Paint attaches no component here.
        if (tool == EditingTool::Spline && component != nullptr)
        {
            if (component->getParentComponent() != this)
                addAndMakeVisible (*component);
            component->setVisible (true);
            if (auto* spline = toolCoordinator->getSplineTool())
            {
                // The tool keeps this callback, so it holds a pointer that turns null if the panel
                // is deleted.
                juce::Component::SafePointer<TransferFunctionPanel> safeThis (this);
                spline->onRightClick = [safeThis] (const juce::MouseEvent& e)
                {
                    if (safeThis != nullptr)
                        safeThis->showVisualizerContextMenu (e);
                };
            }
        }
        else if ((tool == EditingTool::Harmonic || tool == EditingTool::Equation || tool == EditingTool::Preset) && component != nullptr && editorPanel != nullptr)
        {
            component->setVisible (true);
            editorPanel->setToolbarComponent (component);
        }
    }

    repaint();
}

void TransferFunctionPanel::updateOptionButtonVisibility()
{
    const bool hasLane = controller.hasValidSelectedLane();
    const auto tool = activeTool();
    // Paint shows the brush, brush size and magic buttons, spline shows snap and morph edit, and
    // both show odd symmetry. Without a lane both flags are false and all of these are hidden.
    const bool paint = hasLane && tool == EditingTool::Paint;
    const bool spline = hasLane && tool == EditingTool::Spline;

    if (brushButton != nullptr)
        brushButton->setVisible (paint);
    if (brushSizeButton != nullptr)
        brushSizeButton->setVisible (paint);
    if (magicButton != nullptr)
        magicButton->setVisible (paint);
    if (snapButton != nullptr)
    {
        snapButton->setVisible (spline);
        // Snap is enabled for spline and disabled for the other tools, except that paint leaves
        // its enabled state untouched.
        if (spline)
            snapButton->setEnabled (true);
        else if (! paint)
            snapButton->setEnabled (false);
    }
    if (oddSymmetryButton != nullptr)
        oddSymmetryButton->setVisible (paint || spline);
    if (morphEditButton != nullptr)
    {
        morphEditButton->setVisible (spline);
        morphEditButton->setEnabled (spline);
        // Morph editing belongs to the spline tool, so leaving that tool or losing the lane ends
        // it.
        if (! spline)
            turnMorphEditOff();
    }

    // Runs after the switch-off above, so the overlay follows the final morph-edit state.
    updateMorphEditOverlay();
    if (editorPanel != nullptr)
        editorPanel->resized();
    updateBrushOutline();
}

} // namespace transfer_function_editor
