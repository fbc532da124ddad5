/*
 * Checks the layout and painting of a strip that places its items in left, centre and right runs.
 * Most tests build a StripFixture, add boxes through it and compare the resulting bounds and
 * separator positions with sums worked out by hand from the gap, the padding and the widths. Those
 * bounds are read straight after addItem, setStyle or setSize, so the tests also rely on each of
 * these calls running the layout. The painting tests render into an image and compare pixels, and
 * the last one compares a cached shadow with one blurred afresh.
 */
#include "ui_panels/HorizontalStrip.h"
#include "ui_panels/PanelPainting.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

namespace
{
using ui_panels::HorizontalStrip;
using Align = HorizontalStrip::Align;

// The caller gets sole ownership and passes it on to the strip. The height of 10 is a throwaway:
// the layout stretches items to the strip's height, so the tests expect 40 with the default
// fixture.
std::unique_ptr<juce::Component> box (int width)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (width, 10);
    return c;
}

// A strip with a plain style: gap 10, padding 5, no shadow, so numbers are easy to follow.
struct StripFixture
{
    // Only gap and paddingX are set here; the other fields keep the defaults of
    // HorizontalStripStyle. A test that needs more copies getStyle(), changes the copy and sets it
    // again, which keeps the 10 and the 5.
    StripFixture (int width, int height = 40)
    {
        ui_panels::HorizontalStripStyle style;
        style.gap = 10;
        style.paddingX = 5;
        strip.setStyle (style);
        strip.setSize (width, height);
    }

    // The reference points at a component the strip owns, so it is valid only as long as the
    // fixture lives.
    juce::Component& add (int width, bool startsGroup, Align align, bool flexible = false, bool join = false)
    {
        // The order differs from this helper's own: flexible comes before startsGroup here. All
        // three flags are bool, so a mix-up would still compile.
        return strip.addItem (box (width), flexible, startsGroup, align, join);
    }

    HorizontalStrip strip;
};

TEST (HorizontalStrip, ConstructorInstallsTheDefaultStyleAndSize)
{
    HorizontalStrip strip;
    const auto& s = strip.getStyle();
    EXPECT_EQ (strip.getWidth(), 600);
    EXPECT_EQ (strip.getHeight(), 40);
    EXPECT_EQ (s.backgroundColour, juce::Colour (0xFF000000));
    EXPECT_EQ (s.backgroundAlpha, 1.0f);
    EXPECT_EQ (s.borderColour, juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (s.borderAlpha, 0.0f);
    EXPECT_EQ (s.cornerRadius, 8.0f);
    EXPECT_EQ (s.shadowAlpha, 0.08f);
    EXPECT_EQ (s.shadowOffsetY, 1);
    EXPECT_EQ (s.shadowRadius, 2);
    EXPECT_EQ (s.gap, 16);
    EXPECT_EQ (s.paddingX, 12);
    EXPECT_EQ (s.paddingY, 0);
    EXPECT_EQ (s.separatorAlpha, 0.0f);
    EXPECT_EQ (s.separatorWidth, 1.0f);
    EXPECT_EQ (s.separatorInset, 0.25f);
    EXPECT_TRUE (strip.getSeparators().empty());
}

TEST (HorizontalStrip, LeftGroupsPlaceFixedItemsWithGapsAndJoins)
{
    StripFixture f (400);
    auto& a = f.add (30, true, Align::Left);
    // Each x is the previous right edge plus the gap: a ends at 35, so b starts at 45 and, counted
    // as 100 wide, ends at 145. c is joined and starts right there, ending at 165. d opens a new
    // group at 175, and the separator lies half a gap before it, at 175 - 5 = 170.
    auto& b = f.add (0, false, Align::Left); // 0 wide counts as 100
    auto& c = f.add (20, false, Align::Left, false, true);
    auto& d = f.add (40, true, Align::Left);

    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (5, 0, 30, 40));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (45, 0, 100, 40));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (145, 0, 20, 40)); // joined: no gap
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (175, 0, 40, 40));
    ASSERT_EQ (f.strip.getSeparators().size(), 1u);
    EXPECT_FLOAT_EQ (f.strip.getSeparators()[0], 170.0f); // middle of the gap between the groups
}

TEST (HorizontalStrip, HiddenItemsTakeNoSpaceAndOpenNoGroup)
{
    StripFixture f (400);
    auto& a = f.add (30, true, Align::Left);
    auto& hidden = f.add (50, true, Align::Left);
    auto& b = f.add (20, false, Align::Left);
    hidden.setVisible (false);
    // Lays the strip out again with the item hidden. The hidden item was the one that started a
    // group, so b now follows a after a single gap: 5 + 30 + 10 = 45.
    f.strip.resized();

    EXPECT_EQ (a.getX(), 5);
    EXPECT_EQ (b.getX(), 45); // joined a's group: no separator
    EXPECT_TRUE (f.strip.getSeparators().empty());
}

TEST (HorizontalStrip, FlexibleItemsShareTheFreeWidthOrGetNothing)
{
    struct Case
    {
        int stripWidth;
        // Shares are whole pixels. A width of 301 leaves 291 - 70 = 221, so each item gets 110 and
        // one pixel stays unused. A width of 80 leaves exactly 0, and 40 leaves -40, which must
        // end as a width of 0 and not a negative one.
        int expectedShare;
    };
    // availW = width - 10; fixed 50 and two gaps of 10 leave (availW - 70) for two shares.
    for (const auto& tc : { Case { 300, 110 }, Case { 301, 110 }, Case { 80, 0 }, Case { 40, 0 } })
    {
        StripFixture f (tc.stripWidth);
        f.add (50, true, Align::Left);
        auto& flex1 = f.add (0, false, Align::Left, true);
        auto& flex2 = f.add (0, false, Align::Left, true);
        SCOPED_TRACE (tc.stripWidth);
        EXPECT_EQ (flex1.getWidth(), tc.expectedShare);
        EXPECT_EQ (flex2.getWidth(), tc.expectedShare);
    }
}

TEST (HorizontalStrip, CentreAndRightRunsAndTheirSeparators)
{
    StripFixture f (400);
    auto& left = f.add (50, true, Align::Left);
    auto& centre = f.add (40, true, Align::Centre);
    auto& right = f.add (30, true, Align::Right);

    EXPECT_EQ (left.getX(), 5);
    EXPECT_EQ (right.getX(), 5 + 390 - 30);
    // the centre area runs from 5 + 50 + 10 = 65 to 395 - 30 - 10 = 355
    EXPECT_EQ (centre.getX(), 65 + (290 - 40) / 2);
    ASSERT_EQ (f.strip.getSeparators().size(), 2u);
    // The separators hug the centre group instead of halving the free space. The centre item
    // covers 190 to 230, so they lie half a gap outside it, at 185 and 235; the middle of the
    // space between left and centre would be 122.5.
    EXPECT_FLOAT_EQ (f.strip.getSeparators()[0], 185.0f);
    EXPECT_FLOAT_EQ (f.strip.getSeparators()[1], 235.0f);
}

// Separators of aligned runs are tied to the centre group, so two outer groups alone get none.
// This differs from the collapsed run further down, where neighbouring groups do get one.
TEST (HorizontalStrip, LeftAndRightWithoutCentreHaveNoSeparator)
{
    StripFixture f (400);
    f.add (50, true, Align::Left);
    f.add (50, true, Align::Right);
    EXPECT_TRUE (f.strip.getSeparators().empty());
}

TEST (HorizontalStrip, UnknownAlignmentCountsAsCentre)
{
    StripFixture f (400);
    auto& odd = f.add (40, true, static_cast<Align> (7));
    EXPECT_EQ (odd.getX(), 5 + (390 - 40) / 2);
}

TEST (HorizontalStrip, LeftAndRightThatDoNotFitCollapseIntoOneCentredRun)
{
    // availW 150 for two 100-wide groups: one run in insertion order, overhanging both sides.
    StripFixture f (160);
    auto style = f.strip.getStyle();
    style.gap = 11; // an odd overhang shows the halving rounds toward zero
    f.strip.setStyle (style);
    // Added right before left on purpose: in the collapsed run the insertion order decides, so the
    // right-aligned box ends up on the left at -25 and the left-aligned one follows at -25 + 100 +
    // 11 = 86.
    auto& right = f.add (100, true, Align::Right);
    auto& left = f.add (100, true, Align::Left);

    EXPECT_EQ (right.getX(), 5 - 30); // (150 - 211) / 2 = -30, not -31
    EXPECT_EQ (left.getX(), 5 - 30 + 111);
    ASSERT_EQ (f.strip.getSeparators().size(), 1u);
    EXPECT_FLOAT_EQ (f.strip.getSeparators()[0], (float) (5 - 30 + 111) - 5.5f);
}

TEST (HorizontalStrip, AWideStripKeepsItsGroupsTogetherAboveTheMaximumGroupGap)
{
    StripFixture f (1600);
    auto& left = f.add (50, true, Align::Left);
    auto& centre = f.add (40, true, Align::Centre);
    auto& right = f.add (30, true, Align::Right);
    // Aligned, the centre box starts at 65 + (1490 - 40) / 2 = 790 while the left one ends at 55.
    // That gap of 735 is far above the 48 set next, which is what makes the groups collapse.
    EXPECT_EQ (left.getX(), 5) << "without a maximum the groups go to the edges";

    f.strip.setMaximumGroupGap (48);
    // One centred run of 50 + 10 + 40 + 10 + 30 = 140 in 1590.
    EXPECT_EQ (left.getX(), 5 + (1590 - 140) / 2);
    EXPECT_EQ (centre.getX(), left.getRight() + 10);
    EXPECT_EQ (right.getX(), centre.getRight() + 10);
    EXPECT_EQ (f.strip.getSeparators().size(), 2u);

    // Narrow enough that the aligned gaps stay under the maximum: aligned again.
    f.strip.setSize (5 + 50 + 40 + 40 + 40 + 30 + 5, 40); // 40 px either side of the centre group
    // In the 210 px strip the centre area runs from 65 to 165, so the centre box covers 95 to 135.
    // It has 40 px on both sides, 55 to 95 and 135 to 175, which is below 48. The collapse is thus
    // decided anew at each layout and does not stick.
    EXPECT_EQ (left.getX(), 5);
    EXPECT_EQ (right.getRight(), f.strip.getWidth() - 5);
}

TEST (HorizontalStrip, CentreOnlyNeverCollapsesAndStaysCentredWhenTooWide)
{
    StripFixture f (100);
    auto& a = f.add (80, true, Align::Centre);
    auto& b = f.add (80, true, Align::Centre);
    // a run 170 wide in an area of 90
    EXPECT_EQ (a.getX(), 5 - 40);
    // The run is 80 + 10 + 80 = 170 wide and (90 - 170) / 2 = -40, so a starts at -35 and b at 55.
    // The overhang is shared by both sides, and the boxes keep their full width.
    EXPECT_EQ (b.getX(), a.getX() + 90);
    EXPECT_EQ (f.strip.getSeparators().size(), 1u); // between the two centre groups only
}

TEST (HorizontalStrip, PaddingYInsetsTheItemsVertically)
{
    StripFixture f (300, 40);
    auto style = f.strip.getStyle();
    style.paddingY = 4;
    f.strip.setStyle (style);
    auto& a = f.add (30, true, Align::Left);
    EXPECT_EQ (a.getY(), 4);
    // The padding is taken off at the top and at the bottom: 40 - 2 * 4 = 32.
    EXPECT_EQ (a.getHeight(), 32);
}

TEST (HorizontalStrip, EqualStyleCostsNoLayoutAndNoRepaint)
{
    StripFixture f (300);
    auto& a = f.add (30, true, Align::Left);
    a.setTopLeftPosition (77, 3); // a layout would move it back

    halvo_test::RepaintCounter counter (f.strip);
    // A separate copy is passed, so the styles have to be compared by value; comparing addresses
    // would not find them equal.
    f.strip.setStyle (ui_panels::HorizontalStripStyle (f.strip.getStyle()));
    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (a.getX(), 77);

    auto changed = f.strip.getStyle();
    // The separator's alpha moves no item, yet the change still has to run the layout, which shows
    // in a going back from 77 to 5.
    changed.separatorAlpha = 0.5f;
    f.strip.setStyle (changed);
    EXPECT_GT (counter.count(), 0);
    EXPECT_EQ (a.getX(), 5);
}

TEST (HorizontalStrip, SeparatorsAreDrawnBetweenTheirInsets)
{
    struct Case
    {
        float inset;
        int firstLitY;  // inclusive
        int lastLitY;   // inclusive
    };
    for (const auto& tc : { Case { 0.25f, 10, 29 }, Case { 0.0f, 0, 39 } })
    {
        StripFixture f (300, 40);
        auto style = f.strip.getStyle();
        style.cornerRadius = 0.0f;
        style.shadowAlpha = 0.0f;
        style.separatorAlpha = 1.0f;
        style.separatorWidth = 2.0f;
        // The inset is a fraction of the height taken off at both ends: 0.25 * 40 = 10, so the
        // line runs from y 10 to y 30 and its last lit row is 29.
        style.separatorInset = tc.inset;
        f.strip.setStyle (style);
        f.add (30, true, Align::Left);
        f.add (30, true, Align::Left);
        ASSERT_EQ (f.strip.getSeparators().size(), 1u);
        const auto x = (int) f.strip.getSeparators()[0];
        EXPECT_EQ (x, 40);

        const auto image = halvo_test::renderComponent (f.strip);
        SCOPED_TRACE (tc.inset);
        for (int y = 0; y < 40; ++y)
        {
            const bool lit = y >= tc.firstLitY && y <= tc.lastLitY;
            EXPECT_EQ (image.getPixelAt (x, y).getBrightness() > 0.5f, lit) << "y " << y;
        }
    }
}

TEST (HorizontalStrip, InsetAboveHalfDrawsNoSeparatorAndEmptyStripDrawsOnlyItsBackground)
{
    StripFixture f (300, 40);
    auto style = f.strip.getStyle();
    style.cornerRadius = 0.0f;
    style.shadowAlpha = 0.0f;
    style.backgroundColour = juce::Colour (0xFF204060);
    style.separatorAlpha = 1.0f;
    style.separatorInset = 0.8f; // drawn as 0.5: a zero-length line
    f.strip.setStyle (style);
    const auto empty = halvo_test::renderComponent (f.strip);
    EXPECT_TRUE (halvo_test::coloursClose (empty.getPixelAt (150, 20), juce::Colour (0xFF204060)));

    f.add (30, true, Align::Left);
    f.add (30, true, Align::Left);
    const auto image = halvo_test::renderComponent (f.strip);
    // Rows 10 and 30 would show an inset used unclamped: 0.8 * 40 = 32 gives a line from 32 back
    // up to 8, crossing both. The background stays below the threshold too, as its largest channel
    // is 0x60, about 0.38.
    EXPECT_LT (image.getPixelAt (40, 10).getBrightness(), 0.5f);
    EXPECT_LT (image.getPixelAt (40, 30).getBrightness(), 0.5f);
}

TEST (HorizontalStrip, OwnsItsComponents)
{
    juce::Component::SafePointer<juce::Component> watched;
    {
        HorizontalStrip strip;
        watched = &strip.addItem (box (20), false, true, Align::Left);
        EXPECT_TRUE (watched->isVisible());
        EXPECT_EQ (watched->getParentComponent(), &strip);
    }
    // The SafePointer turns null when its component is deleted, so this proves that the strip's
    // destructor deleted the item.
    EXPECT_EQ (watched.getComponent(), nullptr);
}

// The kept shadow against the shadow blurred afresh, painted one after the other through the same
// cache as shapes, radii and offsets change (a shadow kept past its shape would show).
TEST (HorizontalStrip, TheKeptShadowIsTheShadowOfTheShapeShown)
{
    struct Case
    {
        juce::Rectangle<float> bounds;
        float corner;
        float alpha;
        int radius, offsetY;
    };
    // The order matters, because each row is painted with what the row before left in the cache.
    // The steps change the alpha, then the size, the radius, the offset, and last the position
    // together with the corner.
    const Case cases[] = {
        { { 10.0f, 10.0f, 120.0f, 30.0f }, 6.0f, 0.5f, 3, 1 },
        { { 10.0f, 10.0f, 120.0f, 30.0f }, 6.0f, 0.9f, 3, 1 },
        { { 10.0f, 10.0f, 150.0f, 40.0f }, 6.0f, 0.9f, 3, 1 },
        { { 10.0f, 10.0f, 150.0f, 40.0f }, 6.0f, 0.9f, 5, 1 },
        { { 10.0f, 10.0f, 150.0f, 40.0f }, 6.0f, 0.9f, 5, 3 },
        { { 12.0f, 11.0f, 150.0f, 40.0f }, 2.0f, 0.9f, 5, 3 },
    };
    for (const float scale : { 1.0f, 1.5f })
    {
        // Lives across all the cases of one scale, since a fresh cache per case would have nothing
        // stale to show. Each scale starts with an empty one.
        ui_panels::CachedDropShadow kept;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.bounds.toString() + " radius " + juce::String (c.radius) + " at " + juce::String (scale));
            juce::Path shape;
            shape.addRoundedRectangle (c.bounds, c.corner);
            const auto paintWith = [scale] (auto&& paintShadow) {
                // Each painting gets its own cleared image, so nothing but the shadow can make the
                // two differ.
                juce::Image image (juce::Image::ARGB, (int) (200 * scale), (int) (80 * scale), true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                paintShadow (g);
                return image;
            };
            const auto expected = paintWith ([&] (juce::Graphics& g) { ui_panels::paintDropShadow (g, shape, c.alpha, c.radius, c.offsetY); });
            const auto shown = paintWith ([&] (juce::Graphics& g) { kept.paint (g, shape, c.alpha, c.radius, c.offsetY); });
            EXPECT_EQ (halvo_test::largestChannelDifference (shown, expected), 0);
        }
    }
}

} // namespace
