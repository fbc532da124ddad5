#include "gui/LoadingSpinner.h"

#include "support/ComponentRendering.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

using Gui::LoadingSpinner;

namespace
{
// The delayed show is driven by hand: runPendingShow with a generation is what the 250 ms call does.
TEST (LoadingSpinner, ShowsOnlyWhenTheDelayedCallOfTheLatestActivationRuns)
{
    LoadingSpinner spinner;
    spinner.setBounds (0, 0, 200, 100);

    spinner.setActive (true);
    EXPECT_FALSE (spinner.isVisible()) << "never shown at once";
    EXPECT_TRUE (spinner.isShowPending());

    spinner.runPendingShow (spinner.getGeneration());
    EXPECT_TRUE (spinner.isVisible());
    EXPECT_FALSE (spinner.isShowPending());

    spinner.setActive (false);
    EXPECT_FALSE (spinner.isVisible()) << "hidden at once";
}

TEST (LoadingSpinner, OffAndOnAgainWithinTheDelayDoesNotShowEarly)
{
    LoadingSpinner spinner;
    spinner.setActive (true);
    const auto first = spinner.getGeneration();
    spinner.setActive (false);
    spinner.setActive (true);
    ASSERT_NE (first, spinner.getGeneration());

    spinner.runPendingShow (first); // the first activation's call arrives while the second waits
    EXPECT_FALSE (spinner.isVisible());
    EXPECT_TRUE (spinner.isShowPending());

    spinner.runPendingShow (spinner.getGeneration());
    EXPECT_TRUE (spinner.isVisible());
}

TEST (LoadingSpinner, OffBeforeTheDelayNeverShows)
{
    LoadingSpinner spinner;
    spinner.setActive (true);
    const auto generation = spinner.getGeneration();
    spinner.setActive (false);
    spinner.runPendingShow (generation);
    EXPECT_FALSE (spinner.isVisible());
    EXPECT_FALSE (spinner.isShowPending());
}

TEST (LoadingSpinner, DelayedCallAfterDestructionDoesNothing)
{
    auto doomed = std::make_unique<LoadingSpinner>();
    doomed->setActive (true);
    // A witness scheduled after it: once the witness shows, the doomed spinner's call has run too.
    LoadingSpinner witness;
    witness.setActive (true);
    doomed.reset();

    // The real 250 ms calls hold weak references; running them must not touch freed memory (the
    // sanitized build checks that), and the live spinner still gets its own.
    for (int i = 0; i < 40 && ! witness.isVisible(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (LoadingSpinner::showDelayMs / 4);
    EXPECT_TRUE (witness.isVisible()) << "the delayed calls ran";
    EXPECT_FALSE (witness.isShowPending());
}

TEST (LoadingSpinner, TurnsByAFixedStepAndWrapsOnce)
{
    LoadingSpinner spinner;
    spinner.advanceFrame();
    EXPECT_FLOAT_EQ (spinner.getAngle(), 0.22f);

    for (int i = 1; i < 29; ++i)
        spinner.advanceFrame();

    // 29 steps of 0.22 = 6.38 > 2 pi, so one wrap.
    EXPECT_NEAR (spinner.getAngle(), 29 * 0.22f - juce::MathConstants<float>::twoPi, 1.0e-4f);
    EXPECT_GT (spinner.getAngle(), 0.0f);

    spinner.setActive (true);
    spinner.setActive (false);
    const auto kept = spinner.getAngle();
    spinner.setActive (true);
    EXPECT_FLOAT_EQ (spinner.getAngle(), kept) << "the next activation continues from the last angle";
}

TEST (LoadingSpinner, RadiusFollowsTheSmallerSideWithACap)
{
    struct Case { int w, h; float radius; };
    for (const auto& c : { Case { 40, 200, 10.0f }, Case { 400, 300, 18.0f }, Case { 100, 7, 1.75f } })
        EXPECT_FLOAT_EQ (LoadingSpinner::radiusFor (c.w, c.h), c.radius) << c.w << " x " << c.h;
}

TEST (LoadingSpinner, DrawsNothingBelowTheMinimumRadius)
{
    LoadingSpinner spinner;
    spinner.setVisible (true);
    const auto image = halvo_test::renderComponent (spinner, 100, 7);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, image.getBounds()), 0);

    const auto drawn = halvo_test::renderComponent (spinner, 100, 100);
    EXPECT_GT (halvo_test::countOpaquePixels (drawn, drawn.getBounds()), 0);
}

TEST (LoadingSpinner, ACaptionLiftsTheArcBy14AndSitsTenPixelsBelowIt)
{
    LoadingSpinner spinner;
    spinner.setBounds (0, 0, 400, 300);
    const auto plain = spinner.arcCentre();
    spinner.setText ("Searching online presets...");
    const auto captioned = spinner.arcCentre();
    EXPECT_FLOAT_EQ (plain.y - captioned.y, 14.0f);

    spinner.setVisible (true);
    const auto image = halvo_test::renderComponent (spinner, 400, 300);
    const int captionTop = juce::roundToInt (captioned.y + 18.0f + 10.0f);
    EXPECT_GT (halvo_test::countOpaquePixels (image, { 0, captionTop, 400, 18 }), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (image, { 0, captionTop + 18, 400, 300 - captionTop - 18 }), 0);

    // The arc, in the accent of palette entry 54, lies on its circle: its left end at angle 0 + ...
    bool arcSeen = false;
    for (int y = 0; y < 300 && ! arcSeen; ++y)
        arcSeen = halvo_test::coloursClose (image.getPixelAt (200 - 18, y), ui_core::theme::palette()[54], 40);
    EXPECT_TRUE (arcSeen);
}

TEST (LoadingSpinner, NeverTakesMouseClicks)
{
    LoadingSpinner spinner;
    bool self = true, children = true;
    spinner.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
} // namespace
