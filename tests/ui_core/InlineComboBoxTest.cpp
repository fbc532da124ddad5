/*
 * Checks the two inline combo boxes and the look of their popup menu: layout, drawn text,
 * repaints, and how a picked item gets back to the owner. makeScaleCombo builds either type with
 * the same two items and probeStyle's pure colours, so the tests can find caption, value and hover
 * plate in an image by colour alone. Menu tests work directly on what buildPopupMenu returns.
 * Setting the selection in code stays silent, while picking from the menu calls back.
 */
#include "ui_core/InlineComboBox.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/WidgetTestSupport.h"

#include "support/ComponentRendering.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::CompactComboBox;
using ui_core::InlineComboBox;

// Caption, value and hover plate each use one full channel (red, green, blue), which keeps them
// apart even under the wide tolerance of 128 used below.
const juce::Colour captionRed { 0xFFFF0000 };
const juce::Colour valueGreen { 0xFF00FF00 };

ui_core::InlineComboBoxStyle probeStyle()
{
    ui_core::InlineComboBoxStyle style;
    style.labelColour = captionRed;
    style.valueColour = valueGreen;
    style.hoverFillColour = juce::Colour (0xFF0000FF);
    style.hoverFillAlpha = 1.0f;
    return style;
}

// Works for both combo types because they share the constructor, setStyle and addItem. Only item 1
// has a short text; item 2 shows what happens without one. Nothing is selected here, so each test
// sets its own starting id.
template <typename Combo>
std::unique_ptr<Combo> makeScaleCombo()
{
    auto combo = std::make_unique<Combo> ("Scale");
    combo->setStyle (probeStyle());
    combo->addItem ("Linear", 1, "Lin");
    combo->addItem ("Logarithmic", 2);
    return combo;
}

TEST (InlineComboBox, ForAFortyPixelControlTheCaptionAndTextBandsAreThirteenPixelsEach)
{
    InlineComboBox combo ("Clip");
    combo.setSize (100, 40);
    // Padding of 6 leaves 88 x 28. A gap of 2 leaves (28 - 2) / 2 = 13 for each band, so the value
    // starts at 6 + 13 + 2 = 21.
    const auto [caption, text] = combo.captionAndValueBands();
    EXPECT_EQ (caption, juce::Rectangle<float> (6.0f, 6.0f, 88.0f, 13.0f));
    EXPECT_EQ (text, juce::Rectangle<float> (6.0f, 21.0f, 88.0f, 13.0f));
}

TEST (InlineComboBox, ShowsTheShortTextClosedAndTheFullTextInThePopup)
{
    auto combo = makeScaleCombo<InlineComboBox>();
    combo->setSelectedId (1);
    EXPECT_EQ (combo->getShownText(), "Lin");
    combo->setSelectedId (2);
    EXPECT_EQ (combo->getShownText(), "Logarithmic");
    // No item has id 7, so the text must be empty and not that of the earlier selection.
    combo->setSelectedId (7);
    EXPECT_EQ (combo->getShownText(), "");

    combo->setSelectedId (1);
    const auto menu = combo->buildPopupMenu();
    const auto* linear = widget_test::findMenuItem (menu, 1);
    ASSERT_NE (linear, nullptr);
    EXPECT_EQ (linear->text, "Linear");
    EXPECT_TRUE (linear->isTicked);
    EXPECT_TRUE (linear->isEnabled);
    EXPECT_FALSE (widget_test::findMenuItem (menu, 2)->isTicked);
}

TEST (InlineComboBox, DrawsTheCaptionInCapitalsAboveTheValue)
{
    auto combo = makeScaleCombo<InlineComboBox>();
    combo->setSelectedId (2);
    const auto image = halvo_test::renderComponent (*combo, 100, 40);
    const auto [caption, text] = combo->captionAndValueBands();

    // The tolerance of 128 takes in blended glyph edges; growing the bands by 1 pixel below allows
    // for ink that spills over slightly.
    const auto captionPixels = widget_test::boundsOfPixelsNear (image, captionRed, 128);
    const auto valuePixels = widget_test::boundsOfPixelsNear (image, valueGreen, 128);
    ASSERT_FALSE (captionPixels.isEmpty());
    ASSERT_FALSE (valuePixels.isEmpty());
    EXPECT_TRUE (caption.expanded (1.0f).contains (captionPixels.toFloat()));
    EXPECT_TRUE (text.expanded (1.0f).contains (valuePixels.toFloat()));

    // Capitals: the caption's inked width matches "SCALE" in the caption font, not "Scale".
    const auto upper = ui_core::painting::glyphWidth (combo->getStyle().labelFont, "SCALE");
    const auto mixed = ui_core::painting::glyphWidth (combo->getStyle().labelFont, "Scale");
    // The two spellings must differ by more than 3 pixels, otherwise the tolerance of 2.5 below
    // could not tell capitals from mixed case.
    ASSERT_GT (upper - mixed, 3.0f);
    EXPECT_NEAR ((float) captionPixels.getWidth(), upper, 2.5f);
}

TEST (InlineComboBox, CompactComboDrawsOnlyTheValueInTheWholeContentArea)
{
    auto combo = makeScaleCombo<CompactComboBox>();
    combo->setSelectedId (1);
    const auto image = halvo_test::renderComponent (*combo, 100, 40);
    EXPECT_EQ (widget_test::countPixelsNear (image, image.getBounds(), captionRed, 128), 0);
    const auto valuePixels = widget_test::boundsOfPixelsNear (image, valueGreen, 128);
    ASSERT_FALSE (valuePixels.isEmpty());
    // Centred in the whole padded area: the ink straddles the vertical middle.
    EXPECT_LT (valuePixels.getY(), 20);
    EXPECT_GT (valuePixels.getBottom(), 20);
}

TEST (InlineComboBox, DisabledDrawsTextsAtFortyPercentAndNoHoverPlate)
{
    struct Case { bool enabled; bool disableParentOnly; };
    // Enabled, disabled itself, and disabled only through its parent. The last case fails if the
    // combo looks at its own flag alone.
    for (const auto& c : { Case { true, false }, Case { false, false }, Case { false, true } })
    {
        juce::Component parent;
        auto combo = makeScaleCombo<InlineComboBox>();
        combo->setSelectedId (1);
        parent.addAndMakeVisible (*combo);
        // Hover comes before disabling, so the plate has to vanish although no mouse exit was
        // sent.
        combo->mouseEnter (widget_test::mouseEvent (*combo, { 50.0f, 20.0f }));
        if (! c.enabled)
            (c.disableParentOnly ? static_cast<juce::Component&> (parent) : *combo).setEnabled (false);

        const auto image = halvo_test::renderComponent (*combo, 100, 40);
        // Forty percent of 255 is 102. The plate is probed at x 3, left of the text bands that
        // start at 6, so no glyph can cover it.
        const auto expectedAlpha = c.enabled ? 255 : 102;
        // The hover plate (opaque blue) shows only when enabled.
        EXPECT_EQ (halvo_test::coloursClose (image.getPixelAt (3, 20), juce::Colour (0xFF0000FF), 4), c.enabled);
        if (! c.enabled)
        {
            const auto [caption, text] = combo->captionAndValueBands();
            EXPECT_NEAR (widget_test::maximumAlpha (image, caption.toNearestInt()), expectedAlpha, 2);
            EXPECT_NEAR (widget_test::maximumAlpha (image, text.toNearestInt()), expectedAlpha, 2);
        }
    }
}

TEST (InlineComboBox, SetSelectedIdRepaintsOnlyOnChangeAndNeverCallsBack)
{
    auto combo = makeScaleCombo<InlineComboBox>();
    int calls = 0;
    combo->onSelectionChanged = [&] (int) { ++calls; };
    // Attached after style and items are set, so only the selection calls count: a new id costs
    // one repaint, the same id none.
    auto& repaints = widget_test::RepaintCounter::attach (*combo);

    combo->setSelectedId (1);
    EXPECT_EQ (repaints.count(), 1);
    combo->setSelectedId (1);
    EXPECT_EQ (repaints.count(), 1);
    combo->setSelectedId (2);
    EXPECT_EQ (repaints.count(), 2);
    EXPECT_EQ (calls, 0);
}

TEST (InlineComboBox, PickingCallsBackEveryTimeAlsoForTheTickedItem)
{
    auto combo = makeScaleCombo<InlineComboBox>();
    combo->setSelectedId (1);
    std::vector<int> picks;
    combo->onSelectionChanged = [&] (int id) { picks.push_back (id); };

    // Item 1 is already selected and picking it still calls back, unlike setSelectedId, which is
    // silent.
    EXPECT_TRUE (widget_test::pickMenuItem (combo->buildPopupMenu(), 1));
    EXPECT_TRUE (widget_test::pickMenuItem (combo->buildPopupMenu(), 2));
    EXPECT_EQ (picks, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (combo->getSelectedId(), 2);

    combo->onSelectionChanged = nullptr;
    EXPECT_TRUE (widget_test::pickMenuItem (combo->buildPopupMenu(), 1));
    EXPECT_EQ (combo->getSelectedId(), 1);
}

TEST (InlineComboBox, AnItemPickedAfterTheComboIsGoneDoesNothing)
{
    auto combo = makeScaleCombo<InlineComboBox>();
    int calls = 0;
    combo->onSelectionChanged = [&] (int) { ++calls; };
    // The menu outlives the combo here, so an item's action must not rely on the combo still being
    // there when it runs.
    const auto menu = combo->buildPopupMenu();
    combo.reset();
    EXPECT_TRUE (widget_test::pickMenuItem (menu, 2));
    EXPECT_EQ (calls, 0);
}

TEST (InlineComboBox, EqualStyleCostsNoRepaintAndPopupColoursFollowTheStyle)
{
    InlineComboBox combo ("Mode");
    auto& repaints = widget_test::RepaintCounter::attach (combo);
    auto style = probeStyle();
    combo.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);
    combo.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);

    // A change in the popup part alone makes the style unequal and costs one repaint, though the
    // closed control's own colours stay the same.
    style.popup.backgroundColour = juce::Colour (0xFF102030);
    style.popup.font = juce::Font (19.0f);
    combo.setStyle (style);
    EXPECT_EQ (repaints.count(), 2);

    // The menu's look is the control's popup look, carrying the popup style.
    ui_core::ComboBoxPopupLookAndFeel look;
    look.setStyle (style.popup);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF102030));
    EXPECT_EQ (look.getPopupMenuFont(), juce::Font (19.0f));
}

TEST (ComboBoxPopupLookAndFeel, KeepsTheV4ColoursUntilAStyleIsSet)
{
    ui_core::ComboBoxPopupLookAndFeel look;
    // A plain V4 look supplies the expected colour, so the check follows JUCE's default instead of
    // a copied value.
    juce::LookAndFeel_V4 reference;
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), reference.findColour (juce::PopupMenu::backgroundColourId));
    EXPECT_EQ (look.getPopupMenuFont(), juce::Font (14.0f));

    ui_core::PopupMenuStyle style;
    style.textColour = juce::Colour (0xFF112233);
    style.highlightedTextColour = juce::Colour (0xFF445566);
    style.highlightedBackgroundColour = juce::Colour (0x20778899);
    look.setStyle (style);
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xFF112233));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xFF445566));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x20778899));
}

} // namespace
