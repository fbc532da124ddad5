/*
 * Runs the ski game on top of the editor and draws its skier. Starting resets the run, shows the
 * component and starts a timer; each timer step advances the run and asks for a repaint, and paint
 * reads the run's position, pose and tilt. When the run reports its end, the step takes the same
 * stop path as an outside stop. The sprites are recoloured copies of parsed drawings, rebuilt when
 * the theme revision changes.
 */
#include "transfer_function_editor/HalvoSkiGameOverlay.h"

#include "dsp_core/SeamlessTransferFunction.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/visualizer/DisplayWarp.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/IconButton.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/ThemeSettings.h"

namespace transfer_function_editor
{

namespace
{
constexpr const char* spriteFiles[] = { "skier-slow-a.svg", "skier-slow-b.svg", "skier-fast-a.svg", "skier-fast-b.svg" };
constexpr int timerMilliseconds = 33;

// The run indexes the source's curve with its own point count, so the two counts must agree.
static_assert (dsp_core::SeamlessTransferFunction::displayPoints == SkiRun::curvePoints);
} // namespace

HalvoSkiGameOverlay::HalvoSkiGameOverlay (dsp_core::SeamlessTransferFunction& curveSource, TransferFunctionPanel* ownerPanel)
    : run (curveSource.visualizerMixCurve), panel (ownerPanel)
{
    for (size_t i = 0; i < baseSprites.size(); ++i)
        baseSprites[i] = ui_core::parseSvg (ui_core::embeddedSvg (spriteFiles[i]).toRawUTF8());

    setOpaque (false);
    setVisible (false);
    setInterceptsMouseClicks (false, true);
}

HalvoSkiGameOverlay::~HalvoSkiGameOverlay()
{
    stopTimer();
}

void HalvoSkiGameOverlay::startGame()
{
    run.start();
    refreshSpriteColours();
    setVisible (true);
    // Clicks on the editor under the game stop while it runs.
    setInterceptsMouseClicks (true, true);
    startTimer (timerMilliseconds);
    repaint();
}

void HalvoSkiGameOverlay::stopGame()
{
    stopTimer();
    run.stop();
    setVisible (false);
    setInterceptsMouseClicks (false, true);
}

void HalvoSkiGameOverlay::step()
{
    // The run advances by a fixed thirtieth of a second whatever the real gap between callbacks,
    // so late callbacks slow the game instead of lengthening a physics step.
    if (! run.tick (SkiRun::stepSeconds))
    {
        stopGame();
        return;
    }

    refreshSpriteColours();
    repaint();
}

juce::Point<float> HalvoSkiGameOverlay::curveToScreen (double x01, double y01) const
{
    auto* visualizer = panel != nullptr ? panel->getVisualizer() : nullptr;
    if (visualizer == nullptr)
        return {};

    const auto plot = visualizer->getPlotBounds();
    const auto& style = visualizer->getStyle();
    // Both coordinates pass through the display warp that the visualizer's style selects, so the
    // skier follows a logarithmic axis too. y is then inverted because screen y grows downwards:
    // an unwarped 1 lands on the plot's top edge.
    const auto px = plot.getX() + static_cast<float> (ui_core::applyDisplayWarp (x01, style.logScaleX != 0)) * plot.getWidth();
    const auto py = plot.getY() + static_cast<float> (1.0 - ui_core::applyDisplayWarp (y01, style.logScaleY != 0)) * plot.getHeight();
    return getLocalPoint (visualizer, juce::Point<float> (px, py));
}

const juce::Drawable* HalvoSkiGameOverlay::getSprite (bool fast, bool flip) const
{
    // Slow poses are 0 and 1, fast ones 2 and 3: fast without flip gives 2 + 1 = 3.
    const size_t index = (fast ? 2u : 0u) + (flip ? 0u : 1u);
    return sprites[index].get();
}

void HalvoSkiGameOverlay::refreshSpriteColours()
{
    const auto revision = ui_core::theme::currentRevision();
    if (spritesBuilt && revision == spriteRevision)
        return;

    const auto& settings = ui_core::theme::currentSettings;
    const float saturation = juce::jlimit (0.0f, 1.0f, settings.primarySaturationScale * 0.027f);
    darkColour = juce::Colour::fromHSV (settings.primaryHue, saturation, 0.07f, 1.0f);
    lightColour = juce::Colour::fromHSV (settings.primaryHue, saturation, 0.83f, 1.0f);

    for (size_t i = 0; i < sprites.size(); ++i)
    {
        // A drawing that is null leaves its sprite null, and paint then draws nothing for that
        // pose.
        sprites[i].reset();
        if (baseSprites[i] == nullptr)
            continue;
        // replaceColour edits the drawable in place, so each rebuild starts from a fresh copy that
        // still has the pure white and black to look for.
        sprites[i] = baseSprites[i]->createCopy();
        // White first: the dark colour never equals pure white, so the two swaps cannot mix.
        sprites[i]->replaceColour (juce::Colour (0xFFFFFFFF), lightColour);
        sprites[i]->replaceColour (juce::Colour (0xFF000000), darkColour);
    }

    spriteRevision = revision;
    spritesBuilt = true;
}

void HalvoSkiGameOverlay::paint (juce::Graphics& g)
{
    if (run.state == SkiRun::idle)
        return;

    const auto* sprite = getSprite (run.fast, run.flip);
    if (sprite == nullptr)
        return;

    const auto p = curveToScreen (run.x, run.y);
    juce::Graphics::ScopedSaveState state (g);
    // The sprite turns by tilt, as the screen measures angles (clockwise for a positive tilt).
    g.addTransform (juce::AffineTransform::rotation (static_cast<float> (run.tilt), p.x, p.y));
    // The sprite's feet are at its bottom edge, so the skier stands on the curve point.
    sprite->drawWithin (g, { p.x - 32.0f, p.y - 64.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
}

} // namespace transfer_function_editor
