/*
 * Checks how an editor panel stacks a header row, a toolbar row and a content area, and how it
 * adopts and releases the components it is lent. The fixture owns both the panel and a pool of
 * plain components, and the tests pass pointers to these and compare the resulting bounds. Handing
 * over a component lays the panel out at once, while setStyle just repaints, so tests that change
 * metrics either set the style first or call resized() afterwards. Expected positions follow from
 * the default style values, which have a test of their own.
 */
#include "ui_panels/EditorPanel.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using ui_panels::EditorPanel;

struct PanelFixture
{
    PanelFixture (int width, int height) { panel.setSize (width, height); }

    // Returns pointers to the first count components of the pool. The pool holds six and the index
    // is not checked, so count must not exceed 6.
    std::vector<juce::Component*> pointers (std::size_t count, std::array<juce::Component, 6>& pool)
    {
        std::vector<juce::Component*> result;
        for (std::size_t i = 0; i < count; ++i)
            result.push_back (&pool[i]);
        return result;
    }

    EditorPanel panel;
    std::array<juce::Component, 6> header;
    std::array<juce::Component, 6> tools;
    juce::Component toolComponent, content;
};

TEST (EditorPanel, DefaultStyleRows)
{
    const ui_panels::EditorPanelStyle s;
    EXPECT_EQ (s.headerHeight, 24);
    EXPECT_EQ (s.rowGap, 2);
    EXPECT_EQ (s.optionRowHeight, 28);
    EXPECT_EQ (s.centreButtonSize, 24);
    EXPECT_EQ (s.sideButtonSize, 24);
    EXPECT_EQ (s.centreButtonGap, 4);
    EXPECT_EQ (s.sideButtonGap, 2);
    EXPECT_EQ (s.sideMargin, 8);
    EXPECT_EQ (s.padding, 6);
}

TEST (EditorPanel, RowsHeaderToolbarAndContent)
{
    PanelFixture f (212, 200);
    f.panel.setHeaderItems (f.pointers (3, f.header));
    f.panel.setToolbarItems (f.pointers (2, f.tools));
    f.panel.setToolbarComponent (&f.toolComponent);
    f.panel.setContentComponent (&f.content);

    // inner width 200; header group 3 x 24 + 2 x 4 = 80 centred: offset 60
    EXPECT_EQ (f.header[0].getBounds(), juce::Rectangle<int> (66, 0, 24, 24));
    EXPECT_EQ (f.header[1].getBounds(), juce::Rectangle<int> (94, 0, 24, 24));
    EXPECT_EQ (f.header[2].getBounds(), juce::Rectangle<int> (122, 0, 24, 24));
    // toolbar row at y 26, 28 high: buttons (50 wide) at the right, nudged down by (28 - 24) / 2
    EXPECT_EQ (f.tools[0].getBounds(), juce::Rectangle<int> (156, 28, 24, 24));
    EXPECT_EQ (f.tools[1].getBounds(), juce::Rectangle<int> (182, 28, 24, 24));
    // The buttons leave 200 - 50 = 150, and the side margin of 8 separates the component from
    // them.
    EXPECT_EQ (f.toolComponent.getBounds(), juce::Rectangle<int> (6, 26, 150 - 8, 28));
    // The content starts where the toolbar row ends, 24 + 2 + 28 = 54, and takes the remaining 146
    // down to the bottom edge.
    EXPECT_EQ (f.content.getBounds(), juce::Rectangle<int> (6, 54, 200, 146));
}

TEST (EditorPanel, HiddenHeaderItemsKeepTheirPlaceHiddenToolButtonsDoNot)
{
    PanelFixture f (212, 100);
    f.panel.setHeaderItems (f.pointers (2, f.header));
    f.panel.setToolbarItems (f.pointers (3, f.tools));
    // Hidden after the handover, because a new juce::Component starts invisible and adoption shows
    // it. The explicit resized() then lays out with the changed flags.
    f.header[0].setVisible (false);
    f.tools[1].setVisible (false);
    f.panel.resized();

    // The hidden first item still counts: the group is 24 + 4 + 24 = 52 wide, and the second item
    // starts 28 after its left edge.
    EXPECT_EQ (f.header[1].getX(), 6 + (200 - 52) / 2 + 28);
    // no tool component: the two visible buttons (50 wide) are centred
    EXPECT_EQ (f.tools[0].getX(), 6 + 75);
    EXPECT_EQ (f.tools[2].getX(), 6 + 75 + 26);
}

// Four buttons need 4 x 24 + 3 x 4 = 108 but have 60, so the row starts at the padding and runs
// out during the third button. Widths stop at 0 and do not go negative.
TEST (EditorPanel, NarrowPanelGivesTheLastButtonsWhatIsLeft)
{
    PanelFixture f (12 + 60, 100); // room for two and a half buttons
    f.panel.setHeaderItems (f.pointers (4, f.header));
    const std::array<int, 4> widths { 24, 24, 4, 0 }; // 60 = 24 + 4 + 24 + 4 + 4
    for (std::size_t i = 0; i < widths.size(); ++i)
        EXPECT_EQ (f.header[i].getWidth(), widths[i]) << i;
    EXPECT_EQ (f.header[0].getX(), 6);
}

TEST (EditorPanel, ShortRowsStillOffsetButtonsWithinTheRow)
{
    auto style = ui_panels::EditorPanelStyle();
    style.centreButtonSize = 16; // offset (24 - 16) / 2 = 4
    PanelFixture f (212, 10);
    // The style comes before the items, because setting it would not move items already laid out.
    f.panel.setStyle (style);
    f.panel.setHeaderItems (f.pointers (1, f.header));
    f.panel.setContentComponent (&f.content);
    // The offset uses the styled row height of 24, not the 10 pixels that exist, so the button
    // starts at 4.
    EXPECT_EQ (f.header[0].getY(), 4);
    EXPECT_EQ (f.header[0].getHeight(), 6); // row height 10 less the offset
    EXPECT_EQ (f.content.getHeight(), 0);
}

TEST (EditorPanel, ReplacingComponentsAdoptsAndReleasesThem)
{
    PanelFixture f (212, 200);
    f.panel.setContentComponent (&f.content);
    EXPECT_EQ (f.content.getParentComponent(), &f.panel);
    EXPECT_TRUE (f.content.isVisible());

    // Odd bounds that no layout would produce, so any layout run by the next call would overwrite
    // them.
    f.content.setBounds (1, 2, 3, 4);
    f.panel.setContentComponent (&f.content); // the same pointer: nothing, not even a layout
    EXPECT_EQ (f.content.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    f.panel.setToolbarComponent (&f.toolComponent);
    f.panel.setContentComponent (nullptr);
    EXPECT_EQ (f.content.getParentComponent(), nullptr);
    EXPECT_EQ (f.panel.getContentComponent(), nullptr);
    // without content the tool component keeps the whole toolbar row
    EXPECT_EQ (f.toolComponent.getBounds(), juce::Rectangle<int> (6, 26, 200, 28));
}

TEST (EditorPanel, SetStyleRepaintsWithoutLayingOut)
{
    PanelFixture f (212, 200);
    f.panel.setContentComponent (&f.content);
    halvo_test::RepaintCounter counter (f.panel);
    auto style = ui_panels::EditorPanelStyle();
    // The padding has changed, yet the content stays at x 6 until resized() runs.
    style.padding = 20;
    f.panel.setStyle (style);
    EXPECT_GT (counter.count(), 0);
    EXPECT_EQ (f.content.getX(), 6);
    f.panel.resized();
    EXPECT_EQ (f.content.getX(), 20);
}

TEST (EditorPanel, PaintsFillAndOutline)
{
    EditorPanel panel;
    auto style = ui_panels::EditorPanelStyle();
    style.fillColour = juce::Colour (0xFF3060A0);
    style.borderColour = juce::Colours::white;
    style.borderAlpha = 1.0f;
    style.borderWidth = 2.0f;
    // Without the shadow, any alpha at the corner pixel could come just from the fill or the
    // border.
    style.shadowAlpha = 0.0f;
    panel.setStyle (style);
    const auto image = halvo_test::renderComponent (panel, 100, 60);
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (50, 30), juce::Colour (0xFF3060A0)));
    // The 2 pixel white border covers the top edge, so this pixel is near full brightness.
    EXPECT_GT (image.getPixelAt (50, 0).getBrightness(), 0.9f);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // outside the rounded corner
}

} // namespace
