/*
 * Checks how the combo turns its two public fields, `division` and `flavor`, into a value text and
 * into a menu, and how picks from that menu come back through its callbacks. Menus are built
 * without being shown, and the helpers find or pick items by id, so no popup or mouse is involved.
 * The last test renders the combo and measures its ink.
 */
#include "ui_components/LfoDivFlavorCombo.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/WidgetTestSupport.h"

#include "support/ComponentRendering.h"

#include <gtest/gtest.h>

namespace
{
using ui_components::LfoDivFlavorCombo;

TEST (LfoDivFlavorCombo, ValueTextJoinsDivisionAndFlavorWithoutABlank)
{
    struct Case { int division; int flavor; const char* text; };
    // Each index is looked up by itself and the two texts are joined. Flavor 1 adds nothing, 2
    // adds "T" and 3 adds a dot. An index outside its range adds an empty part: division 0 with
    // flavor 2 leaves just "T", and flavor 4 leaves a bare "1/4".
    const Case cases[] = {
        { 1, 1, "1/16" }, { 2, 2, "1/8T" }, { 3, 2, "1/4T" }, { 4, 3, "1/2." }, { 5, 3, "Bar." },
        { 6, 2, "2 BarT" }, { 7, 3, "4 Bar." }, { 7, 1, "4 Bar" }, { 0, 2, "T" }, { 8, 1, "" }, { 3, 4, "1/4" },
    };
    LfoDivFlavorCombo combo ("Rate");
    EXPECT_EQ (combo.division, 3);
    EXPECT_EQ (combo.flavor, 1);
    for (const auto& c : cases)
    {
        combo.division = c.division;
        combo.flavor = c.flavor;
        EXPECT_EQ (combo.getValueText(), c.text) << c.division << "/" << c.flavor;
    }
}

TEST (LfoDivFlavorCombo, MenuHasTheFlavorSubMenuFirstThenTheSevenDivisions)
{
    LfoDivFlavorCombo combo ("Rate");
    combo.division = 6;
    combo.flavor = 3;
    const auto menu = combo.buildHierarchicalMenu();

    // The menu is flattened to one string per top-level entry, with "-" for a separator and
    // brackets round a submenu, so a single comparison covers order, kind and text.
    std::vector<juce::String> topLevel;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        topLevel.push_back (item.isSeparator ? "-" : item.subMenu != nullptr ? "[" + item.text + "]" : item.text);
    }
    EXPECT_EQ (topLevel, (std::vector<juce::String> { "[Flavor]", "-", "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" }));

    // Item ids are 100 plus the flavor and 200 plus the division. With division 6 and flavor 3,
    // just 206 and 103 may carry a tick.
    struct Case { int id; const char* text; bool ticked; };
    const Case cases[] = {
        { 101, "Straight", false }, { 102, "Triplet", false }, { 103, "Dotted", true },
        { 201, "1/16", false }, { 205, "Bar", false }, { 206, "2 Bar", true }, { 207, "4 Bar", false },
    };
    for (const auto& c : cases)
    {
        // Ids 101 to 103 sit inside the Flavor submenu, so this lookup has to descend below the
        // top level.
        const auto* item = widget_test::findMenuItem (menu, c.id);
        ASSERT_NE (item, nullptr) << c.id;
        EXPECT_EQ (item->text, c.text);
        EXPECT_EQ (item->isTicked, c.ticked) << c.id;
        EXPECT_TRUE (item->isEnabled);
    }
}

TEST (LfoDivFlavorCombo, OutOfRangeDivisionTicksNoDivision)
{
    LfoDivFlavorCombo combo ("Rate");
    // The divisions end at 7, so 9 matches no item; building the menu must cope with it and leave
    // 201 to 207 unticked.
    combo.division = 9;
    const auto menu = combo.buildHierarchicalMenu();
    for (int id = 201; id <= 207; ++id)
        EXPECT_FALSE (widget_test::findMenuItem (menu, id)->isTicked);
}

TEST (LfoDivFlavorCombo, PicksReportIndicesAndRepeatForTheTickedItem)
{
    LfoDivFlavorCombo combo ("Rate");
    std::vector<int> divisions, flavors;
    combo.onSelectionChanged = [&] (int index) { divisions.push_back (index); };
    combo.onFlavorChanged = [&] (int index) { flavors.push_back (index); };

    // The menu is rebuilt for each pick, so the second 202 meets an item that is already ticked.
    // It must still be reported, which is why both lists hold the index twice.
    EXPECT_TRUE (widget_test::pickMenuItem (combo.buildHierarchicalMenu(), 202));
    EXPECT_TRUE (widget_test::pickMenuItem (combo.buildHierarchicalMenu(), 202));
    EXPECT_TRUE (widget_test::pickMenuItem (combo.buildHierarchicalMenu(), 102));
    EXPECT_TRUE (widget_test::pickMenuItem (combo.buildHierarchicalMenu(), 102));
    EXPECT_EQ (divisions, (std::vector<int> { 2, 2 }));
    EXPECT_EQ (flavors, (std::vector<int> { 2, 2 }));
    // The picks also changed the combo's own fields: division 2 and flavor 2 read as "1/8T".
    EXPECT_EQ (combo.getValueText(), "1/8T");
}

TEST (LfoDivFlavorCombo, ActionsReachingADestroyedComboDoNothing)
{
    auto combo = std::make_unique<LfoDivFlavorCombo> ("Rate");
    int calls = 0;
    combo->onSelectionChanged = [&] (int) { ++calls; };
    combo->onFlavorChanged = [&] (int) { ++calls; };
    const auto menu = combo->buildHierarchicalMenu();
    // The menu outlives the combo here. Its items can still be picked, so their actions must
    // notice that the combo has gone before they touch it; `calls` is a local and can still be
    // read afterwards.
    combo.reset();
    EXPECT_TRUE (widget_test::pickMenuItem (menu, 203));
    EXPECT_TRUE (widget_test::pickMenuItem (menu, 101));
    EXPECT_EQ (calls, 0);
}

TEST (LfoDivFlavorCombo, DrawsTheCaptionUpperCasedAndDimsWhenDisabled)
{
    ui_core::InlineComboBoxStyle style;
    style.labelColour = juce::Colour (0xFFFF0000);
    style.valueColour = juce::Colour (0xFF00FF00);
    for (const bool enabled : { true, false })
    {
        LfoDivFlavorCombo combo ("rate");
        combo.setStyle (style);
        combo.setEnabled (enabled);
        const auto image = halvo_test::renderComponent (combo, 100, 40);
        const auto [caption, text] = combo.captionAndValueBands();
        // 102 is 40 percent of the full alpha of 255, and it applies to the caption and the value
        // alike.
        const auto expectedAlpha = enabled ? 255 : 102;
        EXPECT_NEAR (widget_test::maximumAlpha (image, caption.toNearestInt()), expectedAlpha, 2);
        EXPECT_NEAR (widget_test::maximumAlpha (image, text.toNearestInt()), expectedAlpha, 2);
        // The caption was given as "rate", so ink as wide as the glyphs of "RATE" shows that it is
        // upper-cased when drawn.
        const auto captionInk = widget_test::boundsOfPixelsNear (image, style.labelColour, 60);
        EXPECT_NEAR ((float) captionInk.getWidth(), ui_core::painting::glyphWidth (style.labelFont, "RATE"), 2.5f);
    }
}

} // namespace
