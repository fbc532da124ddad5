// The panel's popup menus (visualizer, morph gesture, brush, brush size, magic commands), what
// their choices do, and the brush outline the visualizer draws around the paint cursor.

#include "transfer_function_editor/TransferFunctionPanel.h"

#include "dsp_core/CurveOperations.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/controllers/MagicCommands.h"
#include "transfer_function_editor/tools/MorphEditTool.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <algorithm>

namespace transfer_function_editor
{

namespace
{
// The position of a name is the value brushIndex holds for that brush, and the menu id is one
// higher. The same order has to hold in the table inside brushLook and, through the static_cast,
// in Services::BrushType. buildBrushMenu counts to a literal 5, so a name added here also needs
// that bound changed.
constexpr const char* brushNames[] = { "Brush", "Roller", "Spray", "Smudge", "Texture" };
constexpr const char* brushSizeNames[] = { "Small", "Medium", "Large" };

struct MagicItem
{
    // handleMagicCommand switches on this number, so it is tied to the command and not to the row:
    // rows can move freely, as 7 sitting second shows. Zero cannot name a command, because a
    // dismissed menu gives 0 too.
    int id;
    const char* text;
    // Differs from the menu text where the undo list needs other words: "Shift Left 5%" is
    // recorded as "Shift Left".
    const char* undoName;
};

// In menu order; id 0 marks a separator.
constexpr MagicItem magicItems[] = {
    { 1, "Invert (Vertical)", "Invert" },
    { 7, "Invert (Horizontal)", "Invert Horizontal" },
    { 2, "Remove DC (Instantaneous)", "Remove DC (Instantaneous)" },
    { 3, "Remove DC (Steady State)", "Remove DC (Steady State)" },
    { 4, "Normalize", "Normalize" },
    { 5, "Smooth", "Smooth" },
    { 6, "Smoother", "Smoother" },
    { 8, "Linearize", "Linearize" },
    { 0, nullptr, nullptr },
    { 10, "Shift Left 5%", "Shift Left" },
    { 11, "Shift Right 5%", "Shift Right" },
    { 12, "Shift to Zero Crossing", "Shift to Zero Crossing" },
    { 0, nullptr, nullptr },
    { 9, "Render Mix", "Render Mix" },
};

// Anchors the menu to a one-pixel square at the pointer, in screen coordinates, so that it opens
// where the user clicked instead of along an edge of the large target component.
juce::PopupMenu::Options optionsAtMouse (juce::Component* target)
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    return juce::PopupMenu::Options().withTargetComponent (target).withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 });
}
} // namespace

juce::PopupMenu buildMagicCommandsMenu()
{
    juce::PopupMenu menu;
    for (const auto& item : magicItems)
    {
        if (item.id == 0)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text);
    }
    return menu;
}

// Searches the same rows that build the menu, so a command and its undo name cannot drift apart.
// An id that matches no row gives an empty string, and so does 0, because separators are skipped.
juce::String magicCommandUndoName (int itemId)
{
    for (const auto& item : magicItems)
        if (item.id != 0 && item.id == itemId)
            return item.undoName;
    return {};
}

BrushLook brushLook (int index)
{
    static constexpr BrushLook looks[] = {
        { "paintbrush.svg", "Brush: Standard" },
        { "paint-roller.svg", "Brush: Roller (smoothing)" },
        { "spray-can.svg", "Brush: Spray (Perlin waves)" },
        { "smudge.svg", "Brush: Smudge (uniform noise)" },
        { "texture.svg", "Brush: Texture (Perlin noise)" },
    };
    // Clamping keeps the lookup inside the table for an index from elsewhere: -1 gives the
    // standard brush and 9 gives Texture. The upper bound is written out, so it has to grow with
    // the table.
    return looks[std::clamp (index, 0, 4)];
}

BrushLook brushSizeLook (int index)
{
    static constexpr BrushLook looks[] = {
        { "stroke-thin.svg", "Size: Small" },
        { "stroke-medium.svg", "Size: Medium" },
        { "stroke-thick.svg", "Size: Large" },
    };
    return looks[std::clamp (index, 0, 2)];
}

// Turns the brush's radius parameter into one of five fixed outline sizes. The tests run from the
// largest limit down and the first match wins: 250 fails the test for 400, passes the one for 200
// and gives 25, while 31 passes none and gives 8. Reordering them would let a small limit catch
// large radii.
int brushOutlineRadiusFor (int r)
{
    if (r >= 400) return 35;
    if (r >= 200) return 25;
    if (r >= 100) return 15;
    if (r >= 32) return 12;
    return 8;
}

// The one route by which this panel's menus open. The handler gets the panel as an argument
// instead of capturing it, so it can only run after the check that the panel still exists.
template <typename Menu, typename Handler>
void TransferFunctionPanel::showMenuAsync (Menu menu, juce::LookAndFeel& look, juce::Component* target, Handler handler)
{
    menu.setLookAndFeel (&look);
    // The choice arrives after this call has returned. A SafePointer turns null when its component
    // is deleted, where a captured this would be left dangling.
    juce::Component::SafePointer<TransferFunctionPanel> safeThis (this);
    std::function<void (int)> onResult = [safeThis, handler] (int result)
    {
        // The panel may be gone by the time the user chooses; a dismissed menu gives 0.
        if (safeThis != nullptr && result != 0)
            handler (*safeThis, result);
    };

    // When set, menuPresenter takes the place of the real popup. It is handed the same wrapped
    // callback, so the checks for a deleted panel and for result 0 hold on this route too.
    if (menuPresenter)
    {
        menuPresenter (menu, std::move (onResult));
        return;
    }

    // The visualizer's menus open at the pointer; the button menus attach to their button.
    const bool atMouse = target == visualizer.get();
    const auto options = atMouse ? optionsAtMouse (target) : juce::PopupMenu::Options().withTargetComponent (target);
    menu.showMenuAsync (options, std::move (onResult));
}

//==============================================================================
// Visualizer menu

juce::PopupMenu TransferFunctionPanel::buildVisualizerMenu()
{
    // The ticks are worked out from the current settings, so the menu is built afresh for each
    // opening. One handler receives the ids of all the submenus, which is why they use separate
    // ranges: 1 to 4, 100 to 102, and 200 to 201.
    const auto& grid = controller.getGridSnap();

    juce::PopupMenu gridSize;
    // Exact comparison of doubles works here because setGridSize stores the very step values
    // compared below, with 0.0 standing for no grid. A size that equals none of them leaves all
    // four items unticked.
    gridSize.addItem (4, "No Grid", true, grid.gridSize == 0.0);
    gridSize.addItem (1, "Coarse", true, grid.gridSize == grid.coarseStep);
    gridSize.addItem (2, "Fine", true, grid.gridSize == grid.fineStep);
    gridSize.addItem (3, "Ultrafine", true, grid.gridSize == grid.ultrafineStep);

    juce::PopupMenu strength;
    strength.addItem (101, "Faint", true, ! gridStrong);
    strength.addItem (102, "Strong", true, gridStrong);

    juce::PopupMenu scale;
    scale.addItem (200, "Linear", true, ! logScale);
    scale.addItem (201, "Log", true, logScale);

    juce::PopupMenu menu;
    menu.addSubMenu ("Grid Size", gridSize);
    menu.addSubMenu ("Grid Strength", strength);
    menu.addSubMenu ("Display Scale", scale);
    menu.addSeparator();
    menu.addItem (100, "Show Sum Curve", controller.hasValidSelectedLane(), showSumCurve);
    return menu;
}

void TransferFunctionPanel::showVisualizerContextMenu (const juce::MouseEvent&)
{
    showMenuAsync (buildVisualizerMenu(), visualizerMenuLook, visualizer.get(),
                   [] (TransferFunctionPanel& panel, int id) { panel.handleVisualizerMenuResult (id); });
}

void TransferFunctionPanel::handleVisualizerMenuResult (int itemId)
{
    const auto& grid = controller.getGridSnap();
    switch (itemId)
    {
        case 1: setGridSize (grid.coarseStep, "Set Grid: Coarse"); break;
        case 2: setGridSize (grid.fineStep, "Set Grid: Fine"); break;
        case 3: setGridSize (grid.ultrafineStep, "Set Grid: Ultrafine"); break;
        case 4: setGridSize (0.0, "Set Grid: None"); break;
        case 100:
            // The flag flips first, so that setMixCurve already runs with the new value when it is
            // given the stored curve again.
            showSumCurve = ! showSumCurve;
            setMixCurve (mixCurve);
            if (visualizer != nullptr)
                visualizer->repaint();
            break;
        case 101:
        case 102:
            // Both ids share this branch, and the id alone decides: 102 gives strong lines at 3.0,
            // 101 faint ones at 1.0. Choosing the ticked item again therefore changes nothing,
            // unlike the sum curve item, which toggles.
            gridStrong = itemId == 102;
            if (visualizer != nullptr)
                visualizer->setGridStrength (gridStrong ? 3.0f : 1.0f);
            break;
        case 200: setDisplayScale (false); break;
        case 201: setDisplayScale (true); break;
        default: break;
    }
}

// The transaction opens before the size is written, so that the old size belongs to the state undo
// returns to. The event goes out only for a real change, and carries the snap switch and the
// lane's symmetry along unchanged.
void TransferFunctionPanel::setGridSize (double size, const juce::String& undoName)
{
    controller.beginTransaction();
    auto& grid = controller.getGridSnap();
    if (size != grid.gridSize)
    {
        grid.gridSize = size;
        controller.settingsChanged.emit ({ grid.snapEnabled, size, selectedLaneOddSymmetry() });
    }
    // Committing an unchanged state records nothing.
    controller.commitTransaction (undoName);
}

void TransferFunctionPanel::setDisplayScale (bool logarithmic)
{
    // Stored even when there is no visualizer yet, because buildVisualizerMenu takes its tick from
    // this flag.
    logScale = logarithmic;
    if (visualizer != nullptr)
    {
        // Works on a copy of the whole style, so that everything but the two axis switches stays
        // as it was.
        auto copy = visualizer->getStyle();
        copy.logScaleX = copy.logScaleY = logarithmic ? 1 : 0;
        visualizer->setStyle (copy);
    }
    if (toolCoordinator != nullptr && toolCoordinator->getCurrentTool() == EditingTool::Spline)
        if (auto* spline = toolCoordinator->getSplineTool())
            spline->setLogScale (logarithmic, logarithmic);
    // The morph-edit overlay maps the mouse through the same warp as the display it lies over.
    if (morphEditTool != nullptr)
        morphEditTool->setLogScale (logarithmic, logarithmic);
}

//==============================================================================
// Morph-gesture menu

bool TransferFunctionPanel::hasRemovableMorphGesture (int lane, int anchorIndex) const
{
    // Checked before the menu opens and again when the choice arrives. The negative test has to
    // come before the cast to size_t, which would turn -1 into a huge index.
    const auto& mixer = controller.getLaneMixer();
    if (! mixer.isValidLaneIndex (lane) || anchorIndex < 0)
        return false;
    const auto& anchors = mixer.lanes[static_cast<size_t> (lane)].anchors;
    return anchorIndex < static_cast<int> (anchors.size()) && anchors[static_cast<size_t> (anchorIndex)].hasMorphGesture();
}

void TransferFunctionPanel::showMorphEditContextMenu (const juce::MouseEvent& e, int anchorIndex)
{
    const int lane = controller.getSelectedLane();
    if (! hasRemovableMorphGesture (lane, anchorIndex))
    {
        showVisualizerContextMenu (e);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, "Remove morph gesture");
    // Lane and anchor are captured by value, so the command acts on the gesture that was clicked
    // even if another lane gets selected while the menu is open.
    showMenuAsync (menu, visualizerMenuLook, visualizer.get(),
                   [lane, anchorIndex] (TransferFunctionPanel& panel, int id) { panel.handleMorphGestureMenuResult (id, lane, anchorIndex); });
}

void TransferFunctionPanel::handleMorphGestureMenuResult (int itemId, int lane, int anchorIndex)
{
    // The lane or the gesture may have gone while the menu was open.
    if (itemId != 1 || ! hasRemovableMorphGesture (lane, anchorIndex))
        return;

    // The controller's own edit: one "Remove Morph Gesture" step, then Morph re-applied to the
    // spline lanes. Wrapping it in a second edit would record the step twice.
    controller.clearMorphGesture (lane, anchorIndex);
}

//==============================================================================
// Brushes

juce::PopupMenu TransferFunctionPanel::buildBrushMenu() const
{
    juce::PopupMenu menu;
    // Ids start at 1 because showMenuAsync drops result 0. The handlers subtract the one again:
    // choosing id 4 sets brushIndex to 3, Smudge.
    for (int i = 0; i < 5; ++i)
        menu.addItem (i + 1, brushNames[i], true, i == brushIndex);
    return menu;
}

juce::PopupMenu TransferFunctionPanel::buildBrushSizeMenu() const
{
    juce::PopupMenu menu;
    for (int i = 0; i < 3; ++i)
        menu.addItem (i + 1, brushSizeNames[i], true, i == brushSizeIndex);
    return menu;
}

void TransferFunctionPanel::showBrushMenu()
{
    showMenuAsync (buildBrushMenu(), brushMenuLook, brushButton.get(),
                   [] (TransferFunctionPanel& panel, int id) { panel.handleBrushMenuResult (id); });
}

void TransferFunctionPanel::showBrushSizeMenu()
{
    showMenuAsync (buildBrushSizeMenu(), brushSizeMenuLook, brushSizeButton.get(),
                   [] (TransferFunctionPanel& panel, int id) { panel.handleBrushSizeMenuResult (id); });
}

// Copies the panel's choices into the controller's brush settings. createStrategy is given no
// type, so brushType has to be stored before it is called. With includeStrategy false, the type
// and the existing strategy are left alone and only the size preset is applied.
void TransferFunctionPanel::pushBrushChoice (bool includeStrategy)
{
    auto& brush = controller.getBrushSettings();
    if (includeStrategy)
    {
        brush.brushType = static_cast<Services::BrushType> (brushIndex);
        brush.createStrategy();
        brush.applySizePreset (brush.brushSize);
    }
    brush.applySizePreset (static_cast<Services::BrushSize> (brushSizeIndex));
}

void TransferFunctionPanel::updateBrushButtons()
{
    const auto brush = brushLook (brushIndex);
    brushButton->setIconSvg (ui_core::embeddedSvg (brush.iconFile).toRawUTF8());
    brushButton->setTooltip (brush.tooltip);
    brushButton->repaint();

    const auto size = brushSizeLook (brushSizeIndex);
    brushSizeButton->setIconSvg (ui_core::embeddedSvg (size.iconFile).toRawUTF8());
    brushSizeButton->setTooltip (size.tooltip);
    brushSizeButton->repaint();
}

void TransferFunctionPanel::handleBrushMenuResult (int itemId)
{
    if (itemId < 1 || itemId > 5)
        return;
    brushIndex = static_cast<std::uint8_t> (itemId - 1);
    updateBrushButtons();
    auto& brush = controller.getBrushSettings();
    brush.brushType = static_cast<Services::BrushType> (brushIndex);
    brush.createStrategy();
    brush.applySizePreset (brush.brushSize);
    // Comes last because the outline is computed from the radius in the brush settings, which
    // should by then belong to the new brush.
    updateBrushOutline();
}

void TransferFunctionPanel::handleBrushSizeMenuResult (int itemId)
{
    if (itemId < 1 || itemId > 3)
        return;
    brushSizeIndex = itemId - 1;
    updateBrushButtons();
    pushBrushChoice (false);
    updateBrushOutline();
}

void TransferFunctionPanel::updateBrushOutline()
{
    if (visualizer == nullptr)
        return;

    // The outline belongs to the paint tool and to brushes 1 to 4; the standard brush, index 0,
    // shows none. It therefore needs updating when the tool, the brush or the size changes.
    const bool outline = activeTool() == EditingTool::Paint && brushIndex >= 1 && brushIndex <= 4;
    visualizer->setBrushOutlineVisible (outline);
    if (! outline)
        return;

    // A visualizer without any width yet gets radius 0. Otherwise the outline follows the stepped
    // sizes, not the raw parameter: 100 gives 15 and 99 gives 12.
    const int radius = visualizer->getWidth() < 1 ? 0 : brushOutlineRadiusFor (controller.getBrushSettings().parameters.radius);
    visualizer->setBrushOutlineRadius (radius);
    visualizer->repaint();
}

//==============================================================================
// Magic commands

void TransferFunctionPanel::showMagicCommandsMenu()
{
    showMenuAsync (buildMagicCommandsMenu(), magicMenuLook, magicButton.get(),
                   [] (TransferFunctionPanel& panel, int id) { panel.handleMagicCommand (id); });
}

// Commands split into two groups: some are carried out by magicCommands, the rest edit the table
// in applyInlineMagicCommand. The lane check here covers both, and the inline route relies on it,
// since it indexes the lanes without a check of its own.
void TransferFunctionPanel::handleMagicCommand (int itemId)
{
    if (! controller.hasValidSelectedLane() || magicCommands == nullptr)
        return;

    switch (itemId)
    {
        case 1: magicCommands->invertVertical(); break;
        case 2: magicCommands->removeDcInstantaneous(); break;
        case 3: magicCommands->removeDcSteadyState(); break;
        case 12: magicCommands->shiftToZeroCrossing(); break;
        case 9: magicCommands->renderMix(); break;
        case 4: case 5: case 6: case 7: case 8: case 10: case 11: applyInlineMagicCommand (itemId); break;
        default: break;
    }
}

void TransferFunctionPanel::applyInlineMagicCommand (int itemId)
{
    auto& mixer = controller.getLaneMixer();
    auto& lane = mixer.lanes[static_cast<size_t> (controller.getSelectedLane())];

    // The transaction opens before the table is touched and before the lock is taken. The lock
    // then lasts to the end of the function, so it also covers the content type, the notification
    // and the commit.
    controller.beginTransaction();

    // Offline processing copies the lanes under this lock.
    const auto lock = mixer.lockContent();
    auto& table = lane.table;
    switch (itemId)
    {
        // Mirrors the curve left to right: entry i trades places with entry n - 1 - i.
        case 7: std::reverse (table.begin(), table.end()); break;
        case 4: dsp_core::curve_ops::normalizePeak (table); break;
        // Smooth and Smoother run the same routine and differ only in this number, 100 against
        // 300.
        case 5: dsp_core::curve_ops::smooth (table, 100); break;
        case 6: dsp_core::curve_ops::smooth (table, 300); break;
        case 8: dsp_core::curve_ops::linearize (table); break;
        case 10: dsp_core::curve_ops::warpHorizontal (table, 0.0, -0.05); break;
        case 11: dsp_core::curve_ops::warpHorizontal (table, 0.0, 0.05); break;
        default: break;
    }

    // The samples no longer follow from what the lane held before, such as a harmonic, so it
    // counts as painted. The controller also picks the tool from this value when the lane is
    // selected.
    lane.contentType = dsp_core::LaneMixer::Painted;
    mixer.notifyContentChanged();

    controller.commitTransaction (magicCommandUndoName (itemId));
}

} // namespace transfer_function_editor
