/*
 * Draws the preset browser's small box buttons, its sort menu button and the row of active tag
 * pills, and turns presses on them into controller calls or callbacks. The sort button keeps no
 * copy of the order: it reads the controller's query whenever it paints or builds its menu. The
 * pills do keep a copy, made by refresh, which both painting and hit testing use, so refresh has
 * to run after the query's tags change. Clicks act on the mouse press, not on its release.
 */
#include "gui/PresetBrowserButtons.h"

#include "gui/BrowserText.h"
#include "service/library/PresetBrowserController.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

namespace Gui
{

namespace
{
constexpr float boxRadius = 6.0f;
constexpr int textInset = 8;
// Width kept free for the arrow. idealWidth adds it and paint takes it off the text, so both must
// use the same value.
constexpr int arrowRoom = 14;
} // namespace

//==============================================================================
juce::Colour paintNeutralBox (juce::Graphics& g, juce::Rectangle<int> area, bool hovered)
{
    using namespace ui_core::theme;
    const auto& palette = ui_core::theme::palette();
    const auto bounds = area.toFloat();

    g.setColour (surfaceColours()[0].withAlpha (opacities()[hovered ? 1 : 0]));
    g.fillRoundedRectangle (bounds, radii()[3]);

    // A one-pixel stroke is centred on its path, so the path lies half a pixel inside to cover
    // whole pixels: a 100 by 20 box gets an outline of 99 by 19. The limits at 0 keep a tiny box
    // from giving a negative size.
    const auto outline = juce::Rectangle<float> (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                                 juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                                 juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (hovered ? palette[16] : surfaceColours()[3]);
    g.drawRoundedRectangle (outline, boxRadius, 1.0f);

    // Only returned, not set: the graphics context still holds the outline colour, so callers pass
    // the result to setColour before drawing text.
    return hovered ? palette[9] : palette[8];
}

juce::Colour BrowserBoxButton::paintBox (juce::Graphics& g) const
{
    return paintNeutralBox (g, getLocalBounds(), hovered);
}

void BrowserCaptionButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
    {
        // Run from a copy, because the handler may delete this button or replace onClick while it
        // is still running.
        const auto run = onClick;
        run();
    }
}

void BrowserCaptionButton::paint (juce::Graphics& g)
{
    g.setColour (paintBox (g));
    g.setFont (browser_text::bodyFont());
    g.drawText (caption, juce::Rectangle<int> (textInset, 0, juce::jmax (0, getWidth() - 2 * textInset), getHeight()),
                juce::Justification::centred, true);
}

//==============================================================================
PresetBrowserSortButton::PresetBrowserSortButton (Service::PresetBrowserController& controllerToChange)
    : controller (controllerToChange)
{
}

PresetBrowserSortButton::~PresetBrowserSortButton() = default;

juce::String PresetBrowserSortButton::labelFor (Service::BrowserSortOrder order)
{
    const auto label = Service::sortOrderLabel (order);
    // An order without a label of its own still gets a caption, so the button is never blank.
    return label.isNotEmpty() ? label : juce::String ("A-Z");
}

int PresetBrowserSortButton::menuIdFor (Service::BrowserSortOrder order)
{
    const auto& orders = Service::sortMenuOrders();

    // Ids are the position plus one, since a PopupMenu reports 0 when it is dismissed.
    // applyMenuChoice reverses this: id 3 is orders[2].
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i] == order)
            return (int) i + 1;

    return 0;
}

int PresetBrowserSortButton::idealWidth (int minimumWidth)
{
    const auto font = browser_text::bodyFont();
    // Starts with the default order's label, so that one counts even if the menu does not list it.
    float widest = font.getStringWidthFloat (labelFor (Service::BrowserSortOrder {}));
    for (const auto order : Service::sortMenuOrders())
        widest = juce::jmax (widest, font.getStringWidthFloat (labelFor (order)));
    // Mirrors the space paint takes away. A widest label of 60.3 rounds up to 61 and gives 61 + 16
    // + 14 + 1 = 92; a minimum of 100 would win over that.
    return juce::jmax (minimumWidth, (int) std::ceil (widest) + 2 * textInset + arrowRoom + 1);
}

juce::PopupMenu PresetBrowserSortButton::buildMenu() const
{
    juce::PopupMenu menu;
    const auto current = controller.getQuery().sortOrder;

    for (const auto order : Service::sortMenuOrders())
        menu.addItem (menuIdFor (order), labelFor (order), true, order == current);

    return menu;
}

void PresetBrowserSortButton::applyMenuChoice (int itemId)
{
    const auto& orders = Service::sortMenuOrders();

    if (itemId < 1 || itemId > (int) orders.size())
        return;

    // The controller re-runs nothing for the current order, and re-fetches online rows online.
    controller.setSortOrder (orders[(size_t) itemId - 1]);
    repaint();

    // Runs for every valid id, including the order that was already current.
    if (onSortChanged)
        onSortChanged();
}

void PresetBrowserSortButton::mouseDown (const juce::MouseEvent&)
{
    // Styled at each press, so the menu follows the current theme. The look-and-feel is a member
    // because the menu is still open after this method has returned.
    popupLookAndFeel.setStyle (ui_core::theme::makeDropdownStyle().popup);
    auto menu = buildMenu();
    menu.setLookAndFeel (&popupLookAndFeel);

    // The button may be deleted while the menu is open; the pointer is then null and the choice is
    // dropped.
    juce::Component::SafePointer<PresetBrowserSortButton> weak (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [weak] (int result)
    {
        if (auto* button = weak.getComponent())
            button->applyMenuChoice (result);
    });
}

void PresetBrowserSortButton::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();
    g.setColour (paintBox (g));
    g.setFont (browser_text::bodyFont());
    g.drawText (labelFor (controller.getQuery().sortOrder),
                juce::Rectangle<int> (textInset, 0, juce::jmax (0, getWidth() - 2 * textInset - arrowRoom), getHeight()),
                juce::Justification::centredLeft, true);

    // At a width of 100 the text runs from 8 to 78 and the arrow is centred at 8 + 84 - 12 + 6 =
    // 86, so it spans 82.5 to 89.5 and stays clear of the text.
    const float w = (float) juce::jmax (0, getWidth() - 2 * textInset);
    const float s = juce::jmin (w, 12.0f);
    const float cx = (float) textInset + w - s + s * 0.5f;
    const float cy = (float) getHeight() * 0.5f;

    juce::Path arrow;
    arrow.addTriangle (cx - 3.5f, cy - 2.5f, cx + 3.5f, cy - 2.5f, cx, cy + 2.5f);
    g.setColour (isHovered() ? palette[54] : palette[55]);
    g.fillPath (arrow);
}

//==============================================================================
PresetBrowserActiveTagPills::PresetBrowserActiveTagPills (Service::PresetBrowserController& controllerToChange)
    : controller (controllerToChange)
{
}

PresetBrowserActiveTagPills::~PresetBrowserActiveTagPills() = default;

void PresetBrowserActiveTagPills::refresh()
{
    pills.clear();
    const auto& tags = controller.getQuery().tags;

    if (tags.isEmpty())
    {
        // Emptied together with the pills, so no old link area is left behind.
        clearAllBounds = {};
        setVisible (false);
        return;
    }

    setVisible (true);
    const auto font = browser_text::smallFont();
    int x = 0;

    for (const auto& tag : tags)
    {
        // The padding holds the 6 pixels before the text and the room for the cross after it. With
        // text widths of 30 and 40 the pills cover 0 to 54 and 58 to 122, and "Clear all" starts
        // at 130, after a double gap.
        const int width = browser_text::singleLineWidth (font, tag) + pillPadding;
        pills.push_back ({ tag, { x, 0, width, pillHeight } });
        x += width + pillGap;
    }

    clearAllBounds = { x + pillGap, 0, browser_text::singleLineWidth (font, "Clear all") + 8, pillHeight };
    repaint();
}

void PresetBrowserActiveTagPills::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();

    if (clearAllBounds.contains (point))
    {
        controller.clearFilters();

        if (onChanged)
            onChanged();

        return;
    }

    // The whole pill removes its tag, not just the cross. The loop must end after a hit, because
    // the pills it walks over may have been replaced by then.
    for (const auto& pill : pills)
    {
        if (pill.bounds.contains (point))
        {
            const auto tag = pill.tag; // the toggle rebuilds the pills
            controller.toggleTag (tag);

            if (onChanged)
                onChanged();

            return;
        }
    }
}

void PresetBrowserActiveTagPills::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();
    g.setFont (browser_text::smallFont());

    for (const auto& pill : pills)
    {
        const auto b = pill.bounds;
        // The cast picks the overload that counts alpha from 0 to 255, so 38 is about 15 percent;
        // the float overload expects 0 to 1.
        g.setColour (palette[11].withAlpha ((juce::uint8) 38));
        g.fillRoundedRectangle (b.toFloat(), 10.0f);

        g.setColour (palette[8]);
        g.drawText (pill.tag, juce::Rectangle<int> (b.getX() + 6, b.getY(), juce::jmax (0, b.getWidth() - 24), b.getHeight()),
                    juce::Justification::centredLeft, true);

        // For a pill 54 wide at x 0 the text box covers 6 to 36 and the cross 43 to 49, from y 8
        // to 14.
        const float left = (float) (b.getRight() - 11);
        const float top = (float) (b.getY() + 8);
        const float right = (float) (b.getRight() - 5);
        const float bottom = top + (float) juce::jmax (0, b.getHeight() - 16);
        g.setColour (palette[11]);
        g.drawLine (left, top, right, bottom, 1.0f);
        g.drawLine (left, bottom, right, top, 1.0f);
    }

    if (! pills.empty())
    {
        g.setColour (palette[11]);
        g.drawText ("Clear all", clearAllBounds, juce::Justification::centredLeft, true);
    }
}

} // namespace Gui
