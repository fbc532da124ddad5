/*
 * Runs the ski overlay over a real panel and a real processor's curve, with the tests calling
 * step() themselves until a run ends. The fixture stacks overlay and panel in one parent at the
 * same origin, so their screen points compare directly. The curve is the processor's live display
 * table, which the tests overwrite to see the overlay follow it. The rendering tests draw the
 * overlay alone and count opaque pixels around the skier's feet.
 */
#include "PanelTestSupport.h"

#include "support/ComponentRendering.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "ui_core/theme/ThemeSettings.h"

namespace
{

using namespace panel_test;
using transfer_function_editor::HalvoSkiGameOverlay;
using transfer_function_editor::SkiRun;

struct SkiFixture : PanelFixture
{
    SkiFixture()
    {
        // The editor's layering: the overlay covers the editor, here the panel's parent.
        parent.setSize (530, 525);
        parent.addAndMakeVisible (*panel);
        // The overlay gets the panel as a raw pointer and is added after it, so it lies on top;
        // addChildComponent leaves it invisible until a game starts.
        overlay = std::make_unique<HalvoSkiGameOverlay> (curve(), panel.get());
        parent.addChildComponent (*overlay);
        overlay->setBounds (parent.getLocalBounds());

        auto& y = curve().visualizerMixCurve;
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = -1.0 + 2.0 * (double) i / (double) (y.size() - 1); // the identity line
    }

    ~SkiFixture() override
    {
        // The overlay was given the panel's pointer, and the base class destroys the panel later,
        // so the overlay goes first.
        overlay.reset();
        parent.removeAllChildren();
    }

    dsp_core::SeamlessTransferFunction& curve() { return *processor.transferFunction; }

    juce::Component parent;
    std::unique_ptr<HalvoSkiGameOverlay> overlay;
};

TEST_F (SkiFixture, IdleOverlayIsHiddenAndLetsClicksThrough)
{
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_FALSE (overlay->isRunning());
    bool self = true, children = false;
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST_F (SkiFixture, CurvePointsMapOntoTheVisualizersPlot)
{
    // The plot bounds are relative to the visualizer; adding its position gives panel coordinates,
    // which equal the overlay's.
    const auto plot = visualizer().getPlotBounds() + visualizer().getPosition().toFloat();
    const auto centre = overlay->curveToScreen (0.5, 0.5);
    EXPECT_NEAR (centre.x, plot.getCentreX(), 0.01f);
    EXPECT_NEAR (centre.y, plot.getCentreY(), 0.01f);
    const auto topRight = overlay->curveToScreen (1.0, 1.0);
    EXPECT_NEAR (topRight.x, plot.getRight(), 0.01f);
    EXPECT_NEAR (topRight.y, plot.getY(), 0.01f);

    // The display warp applies: with Log the quarter point moves, the centre stays.
    panel->setDisplayScale (true);
    EXPECT_NEAR (overlay->curveToScreen (0.5, 0.5).x, plot.getCentreX(), 0.01f);
    // Without the warp a quarter would land a quarter of the way across the plot; more than a
    // pixel of difference proves the warp.
    EXPECT_GT (std::abs (overlay->curveToScreen (0.25, 0.5).x - (plot.getX() + 0.25f * plot.getWidth())), 1.0f);

    HalvoSkiGameOverlay orphan (curve(), nullptr);
    EXPECT_EQ (orphan.curveToScreen (0.5, 0.5), juce::Point<float>());
}

TEST_F (SkiFixture, TheOverlayReadsTheLiveDisplayCurve)
{
    // Heights run from 0 to 1 while the table runs from -1 to 1: at 0.75 the identity line holds
    // 0.5, and (0.5 + 1) / 2 = 0.75. A table of zeros gives 0.5.
    EXPECT_NEAR (overlay->curveHeightAt (0.75), 0.75, 1e-9);
    curve().visualizerMixCurve.fill (0.0);
    EXPECT_NEAR (overlay->curveHeightAt (0.75), 0.5, 1e-12) << "no copy: the feed's updates are seen at once";
}

TEST_F (SkiFixture, AGameRunsToTheLeftEndThenHidesItself)
{
    overlay->startGame();
    EXPECT_TRUE (overlay->isVisible());
    bool self = false, children = false;
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self) << "clicks on the editor stop while the game runs";

    int steps = 0;
    // The cap turns a run that does not end into a failed test instead of a hang.
    while (overlay->isRunning() && steps < 4000)
    {
        overlay->step();
        ++steps;
    }
    EXPECT_FALSE (overlay->isRunning());
    EXPECT_FALSE (overlay->isVisible());
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_LT (steps * SkiRun::stepSeconds, SkiRun::maxRunSeconds + SkiRun::endingSeconds + 0.1);
}

TEST_F (SkiFixture, StoppingDuringTheEndingHidesAtOnce)
{
    overlay->startGame();
    // Forcing the state skips the run. One step must leave the ending on screen, so that
    // stopGame() is what hides it.
    overlay->getRun().state = SkiRun::ending;
    overlay->step();
    ASSERT_TRUE (overlay->isVisible());
    overlay->stopGame();
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_FALSE (overlay->isRunning());
}

TEST_F (SkiFixture, SpritesAreRecolouredFromTheThemeAndDrawnAtTheSkier)
{
    overlay->startGame();
    const auto& theme = ui_core::theme::currentSettings;
    const float s = juce::jlimit (0.0f, 1.0f, theme.primarySaturationScale * 0.027f);
    EXPECT_EQ (overlay->getDarkColour(), juce::Colour::fromHSV (theme.primaryHue, s, 0.07f, 1.0f));
    EXPECT_EQ (overlay->getLightColour(), juce::Colour::fromHSV (theme.primaryHue, s, 0.83f, 1.0f));
    for (bool fast : { false, true })
        for (bool flip : { false, true })
            EXPECT_NE (overlay->getSprite (fast, flip), nullptr);

    const auto image = halvo_test::renderComponent (*overlay);
    const auto p = overlay->curveToScreen (overlay->getRun().x, overlay->getRun().y).toInt();
    // The skier's point is at the feet, so the box is centred on it sideways and lies above it.
    const juce::Rectangle<int> spriteArea (p.x - 32, p.y - 64, 64, 64);
    EXPECT_GT (halvo_test::countOpaquePixels (image, spriteArea.getIntersection (image.getBounds()), 200), 20);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, 0, 40, 40 }, 1), 0) << "transparent away from the skier";

    // A theme change gives new colours on the next step.
    const auto saved = theme;
    // The settings are shared and theme refers to them, so saved has to be a copy, and the old
    // values go back at the end for later tests. A saturation scale of 20 gives 20 * 0.027 = 0.54,
    // enough for the new hue to show even in the dark colour.
    ui_core::theme::applySettings (ui_core::theme::currentSettings, 0.5f, saved.secondaryHue, 20.0f, saved.secondarySaturationScale,
                                   saved.glowEnabled, saved.glowIntensity);
    overlay->step();
    EXPECT_NE (overlay->getDarkColour(), juce::Colour::fromHSV (saved.primaryHue, s, 0.07f, 1.0f));
    ui_core::theme::applySettings (ui_core::theme::currentSettings, saved.primaryHue, saved.secondaryHue, saved.primarySaturationScale,
                                   saved.secondarySaturationScale, saved.glowEnabled, saved.glowIntensity);
}

// The sprite turns by the run's tilt, around the skier's feet: a positive tilt turns it clockwise
// on screen, so its upper part swings to the right.
TEST_F (SkiFixture, TheSpriteTurnsByTheTilt)
{
    overlay->startGame();
    auto& run = overlay->getRun();
    run.x = 0.5; // mid-plot, where the whole sprite fits at any tilt
    run.y = 0.5;
    // Averages the x of the pixels with alpha above 100 in a box above the feet. The feet stay
    // put, so a shift of the mean comes from the turn.
    const auto centreOfInk = [this, &run] (double tilt)
    {
        run.tilt = tilt;
        const auto image = halvo_test::renderComponent (*overlay);
        const auto p = overlay->curveToScreen (run.x, run.y).toInt();
        double sum = 0.0;
        int count = 0;
        for (int y = p.y - 80; y < p.y; ++y)
            for (int x = p.x - 80; x < p.x + 80; ++x)
                if (image.getBounds().contains (x, y) && image.getPixelAt (x, y).getAlpha() > 100)
                {
                    sum += x;
                    ++count;
                }
        EXPECT_GT (count, 20) << tilt;
        return count > 0 ? sum / count : 0.0;
    };
    const auto upright = centreOfInk (0.0);
    EXPECT_GT (centreOfInk (0.6), upright + 5.0);
    EXPECT_LT (centreOfInk (-0.6), upright - 5.0);
}

} // namespace
