#pragma once

#include "service/library/BrowserQuery.h"
#include "ui_core/ComboBoxPopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{

/** Draws the browser's neutral box (plate and outline, brighter while hovered) over the bounds
    and returns the text colour for that state. */
juce::Colour paintNeutralBox (juce::Graphics& g, juce::Rectangle<int> bounds, bool hovered);

/** The box look shared by Init, OK and the sort button: a rounded plate, an outline and a text
    colour that brighten while the pointer is over the box. */
class BrowserBoxButton : public juce::Component
{
public:
    std::function<void()> onClick;

    // The hover look follows the enter and exit events, so it repaints only when it changes.
    void mouseEnter (const juce::MouseEvent&) override { setHovered (true); }
    void mouseExit (const juce::MouseEvent&) override { setHovered (false); }
    bool isHovered() const noexcept { return hovered; }

protected:
    /** Draws the plate and outline; returns the text colour for the hover state. */
    juce::Colour paintBox (juce::Graphics& g) const;

private:
    void setHovered (bool isNowHovered)
    {
        if (isNowHovered == hovered)
            return;
        hovered = isNowHovered;
        repaint();
    }

    bool hovered = false;
};

/** A box that runs onClick on the mouse press and shows a fixed centred caption. */
class BrowserCaptionButton : public BrowserBoxButton
{
public:
    explicit BrowserCaptionButton (juce::String captionToShow) : caption (std::move (captionToShow)) {}

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    juce::String caption;
};

class PresetBrowserInitButton : public BrowserCaptionButton,
                                public juce::SettableTooltipClient
{
public:
    PresetBrowserInitButton() : BrowserCaptionButton ("Init") {}
};

class PresetBrowserOkButton : public BrowserCaptionButton
{
public:
    PresetBrowserOkButton() : BrowserCaptionButton ("OK") {}
};

/**
    Shows the query's sort order and changes it through a menu. Picking the order that is already
    current runs nothing; online a new order re-fetches the community rows, locally it re-runs the
    query.
*/
class PresetBrowserSortButton : public BrowserBoxButton,
                                public juce::SettableTooltipClient
{
public:
    explicit PresetBrowserSortButton (Service::PresetBrowserController& controllerToChange);
    ~PresetBrowserSortButton() override;

    /** Run after the user picked an order. */
    std::function<void()> onSortChanged;

    /** The menu: ids 1 to 5 in menu order, the current order ticked. */
    juce::PopupMenu buildMenu() const;
    /** What the menu's result does; ids outside 1 to 5 (a dismissed menu) do nothing. */
    void applyMenuChoice (int itemId);

    static juce::String labelFor (Service::BrowserSortOrder order);
    /** The menu id of an order, 0 for none. */
    static int menuIdFor (Service::BrowserSortOrder order);
    /** Wide enough for the longest sort label beside the arrow, at least `minimumWidth`, so the
        button keeps one width whichever order is chosen. */
    static int idealWidth (int minimumWidth);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    Service::PresetBrowserController& controller;
    ui_core::ComboBoxPopupLookAndFeel popupLookAndFeel;
};

/**
    The selected tags as removable pills with a "Clear all" link after them. Rebuilt from the
    query by refresh; hidden while no tag is selected. The 4-px gaps between pills are dead.
*/
class PresetBrowserActiveTagPills : public juce::Component
{
public:
    static constexpr int pillHeight = 22;
    static constexpr int pillGap = 4;
    static constexpr int pillPadding = 24;

    struct Pill
    {
        juce::String tag;
        juce::Rectangle<int> bounds;
    };

    explicit PresetBrowserActiveTagPills (Service::PresetBrowserController& controllerToChange);
    ~PresetBrowserActiveTagPills() override;

    std::function<void()> onChanged;

    void refresh();

    const std::vector<Pill>& getPills() const noexcept { return pills; }
    juce::Rectangle<int> getClearAllBounds() const noexcept { return clearAllBounds; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    Service::PresetBrowserController& controller;
    std::vector<Pill> pills;
    juce::Rectangle<int> clearAllBounds;
};

} // namespace Gui
