/*
 * Arranges owned controls in a row and paints the bar behind them. Adding an item or changing the
 * style, maximum gap or size leads to layOut(), which groups the visible items, sorts the groups
 * by alignment into runs, and uses measure(), shareFor() and widthFor() to see whether the runs
 * fit side by side. place() then sets the bounds, either run by run or for all groups as one
 * centred run. The separator positions gathered on the way are kept for paint().
 */
#include "ui_panels/HorizontalStrip.h"

#include "ui_core/PaintHelpers.h"
#include "ui_panels/PanelPainting.h"

namespace ui_panels
{

namespace
{
HorizontalStrip::Align normalised (HorizontalStrip::Align align)
{
    return align == HorizontalStrip::Align::Left || align == HorizontalStrip::Align::Right
               ? align
               : HorizontalStrip::Align::Centre;
}
} // namespace

HorizontalStrip::HorizontalStrip()
{
    setSize (600, 40);
}

HorizontalStrip::~HorizontalStrip() = default;

// The component must not be null: it is dereferenced before being moved into the list. The
// returned reference survives a regrowth of the list, since the object itself stays where it is.
juce::Component& HorizontalStrip::addItem (std::unique_ptr<juce::Component> component, bool flexible, bool startsGroup,
                                           Align align, bool joinPrevious)
{
    auto& ref = *component;
    addAndMakeVisible (ref);
    items.push_back ({ std::move (component), flexible, startsGroup, align, joinPrevious });
    layOut();
    return ref;
}

void HorizontalStrip::setStyle (const HorizontalStripStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // A square strip with an opaque background covers every pixel of itself.
    setOpaque (style.cornerRadius <= 0.0f && ui_core::withStyleAlpha (style.backgroundColour, style.backgroundAlpha).isOpaque());
    layOut();
    repaint();
}

void HorizontalStrip::setMaximumGroupGap (int pixels)
{
    if (pixels == maximumGroupGap)
        return;
    maximumGroupGap = juce::jmax (0, pixels);
    layOut();
    repaint();
}

void HorizontalStrip::resized()
{
    layOut();
}

// place() writes the 100 back as the real width, so later layouts read the same number.
int HorizontalStrip::fixedWidthOf (const Item& item) const
{
    const auto width = item.component->getWidth();
    return width == 0 ? 100 : width;
}

HorizontalStrip::Measure HorizontalStrip::measure (const Run& run) const
{
    Measure m;
    for (std::size_t g = 0; g < run.size(); ++g)
    {
        if (g > 0)
            m.gaps += style.gap;
        const auto& members = run[g]->members;
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            // joinPrevious counts within a group; on a group's first item it has no effect.
            if (i > 0 && ! members[i]->joinPrevious)
                m.gaps += style.gap;
            if (members[i]->flexible)
                ++m.flex;
            else
                m.fixed += fixedWidthOf (*members[i]);
        }
    }
    return m;
}

// Whole pixels for one flexible item, 0 when nothing is free. Width 500 with gaps 32, fixed 200
// and three flexible items leaves 268, so 89 each; the odd pixel stays unused and widthFor()
// reports 499.
int HorizontalStrip::shareFor (const Measure& m, int width)
{
    const auto free = width - m.gaps - m.fixed;
    return m.flex > 0 && free > 0 ? free / m.flex : 0;
}

// May exceed the given width when gaps and fixed items alone are too wide; layOut() relies on that
// to notice an overflow.
int HorizontalStrip::widthFor (const Measure& m, int width)
{
    return shareFor (m, width) * m.flex + m.gaps + m.fixed;
}

void HorizontalStrip::place (const Run& run, int x, int share)
{
    const auto availH = juce::jmax (0, getHeight() - 2 * style.paddingY);
    for (std::size_t g = 0; g < run.size(); ++g)
    {
        // x already includes the gap after the previous group. An item at 12 of width 100 with gap
        // 16 puts x at 128 and the separator at 120.
        if (g > 0)
            separators.push_back ((float) x - (float) style.gap / 2.0f);
        const auto& members = run[g]->members;
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            const auto& item = *members[i];
            const auto width = item.flexible ? share : fixedWidthOf (item);
            item.component->setBounds (x, style.paddingY, width, availH);
            x += width;
            // The gap also follows a group's last item, so a separator lands mid-gap.
            const bool nextJoins = i + 1 < members.size() && members[i + 1]->joinPrevious;
            if (! nextJoins)
                x += style.gap;
        }
    }
}

void HorizontalStrip::layOut()
{
    separators.clear();
    if (items.empty())
        return;

    const auto availW = juce::jmax (0, getWidth() - 2 * style.paddingX);

    std::vector<Group> groups;
    for (const auto& item : items)
    {
        if (! item.component->isVisible())
            continue;
        // The first visible item opens a group in any case. When a group's opening item is hidden,
        // its followers join the group before, if there is one, and take that group's alignment.
        if (groups.empty() || item.startsGroup)
            groups.push_back ({ normalised (item.align), {} });
        groups.back().members.push_back (&item);
    }

    // Runs hold pointers into groups, so they are filled only after it has stopped growing; a
    // later push_back could leave them dangling.
    Run left, centre, right, all;
    for (const auto& group : groups)
    {
        all.push_back (&group);
        (group.align == Align::Left ? left : group.align == Align::Right ? right : centre).push_back (&group);
    }

    const auto leftM = measure (left), centreM = measure (centre), rightM = measure (right);
    // Both sides are measured against the whole width, so a flexible item there claims nearly all
    // of it, and with a neighbouring group the total usually overflows into the single run below.
    const auto leftW = left.empty() ? 0 : widthFor (leftM, availW);
    const auto rightW = right.empty() ? 0 : widthFor (rightM, availW);

    const auto centreStart = style.paddingX + (left.empty() ? 0 : leftW + style.gap);
    const auto centreEnd = style.paddingX + availW - (right.empty() ? 0 : rightW + style.gap);
    const auto centreAvail = juce::jmax (0, centreEnd - centreStart);
    const auto centreW = centre.empty() ? 0 : widthFor (centreM, centreAvail);

    const auto needed = leftW + centreW + rightW + (! centre.empty() && ! right.empty() ? style.gap : 0)
                        + (! left.empty() && (! centre.empty() || ! right.empty()) ? style.gap : 0);

    // The free room the aligned layout would leave between neighbouring groups.
    const auto centreX = centreStart + (centreAvail - centreW) / 2;
    const auto widestGap = [&]
    {
        // The bools add up to the number of empty runs; with two or more empty there are no
        // neighbours to be apart.
        if (left.empty() + centre.empty() + right.empty() >= 2)
            return 0;
        const auto leftEnd = style.paddingX + leftW;
        const auto rightStart = style.paddingX + availW - rightW;
        if (centre.empty())
            return rightStart - leftEnd;
        return juce::jmax (left.empty() ? 0 : centreX - leftEnd, right.empty() ? 0 : rightStart - (centreX + centreW));
    }();
    const bool spreadTooFar = maximumGroupGap > 0 && widestGap > maximumGroupGap;

    // Centre groups alone are already one centred run, so they need no fallback.
    if ((needed > availW || spreadTooFar) && (! left.empty() || ! right.empty()))
    {
        // The groups keep the order in which their items were added, whatever their alignment.
        const auto allM = measure (all);
        const auto width = widthFor (allM, availW);
        place (all, style.paddingX + (availW - width) / 2, shareFor (allM, availW));
        return;
    }

    if (! left.empty())
        place (left, style.paddingX, shareFor (leftM, availW));

    if (! centre.empty())
    {
        place (centre, centreX, shareFor (centreM, centreAvail));
        // place() sets separators between groups of one run, so those on either side of the centre
        // run are added here.
        if (! left.empty() || ! right.empty())
        {
            separators.push_back ((float) centreX - (float) style.gap / 2.0f);
            separators.push_back ((float) (centreX + centreW) + (float) style.gap / 2.0f);
        }
    }

    if (! right.empty())
        place (right, style.paddingX + availW - rightW, shareFor (rightM, availW));
}

void HorizontalStrip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path outline;
    if (style.cornerRadius > 0.0f)
        outline.addRoundedRectangle (bounds, style.cornerRadius);
    else
        outline.addRectangle (bounds);

    shadow.paint (g, outline, style.shadowAlpha, style.shadowRadius, style.shadowOffsetY);

    // A transparent background is left out: filling it would still build the outline's edges
    // against the clip in every repaint beneath a glow or a chip's meter. A square one is filled
    // as a rectangle, which covers the same whole pixels.
    if (const auto background = ui_core::withStyleAlpha (style.backgroundColour, style.backgroundAlpha); ! background.isTransparent())
    {
        g.setColour (background);
        // Square corners must fill the full bounds, because setStyle() declares the strip opaque
        // under the same corner test.
        if (style.cornerRadius > 0.0f)
            g.fillPath (outline);
        else
            g.fillRect (getLocalBounds());
    }

    if (style.borderAlpha > 0.0f)
    {
        g.setColour (ui_core::withStyleAlpha (style.borderColour, style.borderAlpha));
        g.strokePath (outline, outlineStroke (style.borderWidth));
    }

    if (style.separatorAlpha > 0.0f && ! separators.empty())
    {
        const auto height = (float) getHeight();
        // At height 40 an inset of 0.25 runs the line from 10 to 30; at the upper limit of 0.5 its
        // length is zero.
        const auto inset = height * juce::jlimit (0.0f, 0.5f, style.separatorInset);
        g.setColour (ui_core::withStyleAlpha (style.separatorColour, style.separatorAlpha));
        for (const auto x : separators)
            g.drawLine (x, inset, x, height - inset, style.separatorWidth);
    }
}

} // namespace ui_panels
