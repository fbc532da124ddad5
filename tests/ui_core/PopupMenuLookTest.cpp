#include "ui_core/ComboBoxPopupLookAndFeel.h"
#include "ui_core/PopupMenuLook.h"
#include "ui_core/theme/PanelStyleBuilders.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace popup_menu_look_test_cases {

namespace
{
using namespace ui_core;

PopupMenuStyle probeStyle()
{
    auto style = theme::makeDropdownStyle().popup;
    style.backgroundColour = juce::Colour (0xFF202020);
    style.borderColour = juce::Colour (0xFF606060);
    style.textColour = juce::Colour (0xFFF0F0F0);
    style.highlightedTextColour = juce::Colour (0xFFF0F0F0);
    style.highlightedBackgroundColour = juce::Colour (0xFF2060E0);
    return style;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A JUCE popup menu opened inside a parent component (no desktop window), drawn by the popup look:
// "Linear" highlighted, "Exponential" ticked.
class OpenMenu
{
public:
    explicit OpenMenu (const PopupMenuStyle& style)
    {
        parent.setSize (400, 300);
        parent.addAndMakeVisible (target);
        target.setBounds (20, 20, 160, 24);
        look.setStyle (style);

        juce::PopupMenu menu;
        menu.setLookAndFeel (&look);
        menu.addItem (1, "Linear");
        menu.addItem (2, "Exponential", true, true);
        menu.addItem (3, "Sine");
        menu.showMenuAsync (juce::PopupMenu::Options()
                                .withParentComponent (&parent)
                                .withTargetComponent (&target)
                                .withMinimumWidth (160)
                                .withInitiallySelectedItem (1));
    }

    ~OpenMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::Component* window() const
    {
        for (auto* child : parent.getChildren())
            if (child != &target)
                return child;
        return nullptr;
    }

    juce::Component parent, target;
    ComboBoxPopupLookAndFeel look;
};

// A popup menu places itself on a display, even inside a parent component (the suite runs under
// a virtual X server when there is no display).
#define SKIP_WITHOUT_A_DISPLAY()                                                                                    \
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)                                   \
    GTEST_SKIP() << "no display"

TEST (PopupMenuLook, JuceMenusUseTheOverlayMenusRowsAndInset)
{
    SKIP_WITHOUT_A_DISPLAY();
    const auto style = probeStyle();
    OpenMenu open (style);
    auto* window = open.window();
    ASSERT_NE (window, nullptr);

    ASSERT_EQ (window->getNumChildComponents(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto row = window->getChildComponent (i)->getBounds();
        EXPECT_EQ (row.getHeight(), popup_look::rowHeight) << i;
        EXPECT_EQ (row.getWidth(), window->getWidth()) << "JUCE's items span the menu; the look insets the row";
        EXPECT_EQ (row.getY(), popup_look::menuInset + i * popup_look::rowHeight) << i;
    }
    EXPECT_EQ (window->getHeight(), 3 * popup_look::rowHeight + 2 * popup_look::menuInset);
}

TEST (PopupMenuLook, RoundedCornersHighlightInsideTheOutlineAndTickInsideThePadding)
{
    SKIP_WITHOUT_A_DISPLAY();
    const auto style = probeStyle();
    OpenMenu open (style);
    auto* window = open.window();
    ASSERT_NE (window, nullptr);
    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    const int w = image.getWidth();

    // The corners show what is behind the menu: rounded, not a square list.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
    EXPECT_LT (image.getPixelAt (w - 1, 0).getAlpha(), 128);

    // The highlighted first row fills its middle but never the outline or the inset around it.
    EXPECT_TRUE (near (image.getPixelAt (w / 2, popup_look::menuInset + popup_look::rowHeight / 2 - 8), style.highlightedBackgroundColour));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < popup_look::menuInset; ++y)
            EXPECT_FALSE (near (image.getPixelAt (x, y), style.highlightedBackgroundColour, 40)) << x << "," << y;
    for (int y = 0; y < popup_look::menuInset + popup_look::rowHeight; ++y)
        for (int x : { 0, 1, 2, w - 3, w - 2, w - 1 })
            EXPECT_FALSE (near (image.getPixelAt (x, y), style.highlightedBackgroundColour, 40)) << x << "," << y;

    // The tick of the second row starts after the item padding, counted from the menu's edge.
    const int top = popup_look::menuInset + popup_look::rowHeight, bottom = top + popup_look::rowHeight;
    int firstInk = w;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < w / 2; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                firstInk = juce::jmin (firstInk, x);
    EXPECT_GE (firstInk, style.itemPaddingX);
    EXPECT_LT (firstInk, style.itemPaddingX + popup_look::tickColumnWidth (style)) << "the tick, before the text";
}

TEST (PopupMenuLook, ItemSizesFollowTheStyle)
{
    ComboBoxPopupLookAndFeel look;
    const auto style = probeStyle();
    look.setStyle (style);

    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ("Exponential", false, 0, width, height);
    EXPECT_EQ (height, popup_look::rowHeight);
    EXPECT_GE (width, (int) style.font.getStringWidthFloat ("Exponential") + style.itemPaddingX + popup_look::tickColumnWidth (style));
    EXPECT_EQ (look.getPopupMenuBorderSize(), popup_look::menuInset);
    EXPECT_EQ (look.getPopupMenuFont(), style.font);
}

} // namespace

} // namespace popup_menu_look_test_cases
