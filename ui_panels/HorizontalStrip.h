#pragma once

#include "ui_panels/PanelPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ui_panels
{

struct HorizontalStripStyle
{
    juce::Colour backgroundColour { 0xFF000000 };
    float backgroundAlpha = 1.0f;
    juce::Colour borderColour { 0xFFFFFFFF };
    float borderAlpha = 0.0f; // 0 draws no outline
    float borderWidth = 1.0f;
    float cornerRadius = 8.0f; // 0 or less: square corners
    float shadowAlpha = 0.08f; // of black; 0 draws no shadow
    int shadowOffsetY = 1;
    int shadowRadius = 2;
    int gap = 16;      // between items and between groups
    int paddingX = 12;
    int paddingY = 0;
    juce::Colour separatorColour { 0xFFFFFFFF };
    float separatorAlpha = 0.0f; // 0 draws no separators
    float separatorWidth = 1.0f;
    float separatorInset = 0.25f; // fraction of the height kept free above and below a separator

    bool operator== (const HorizontalStripStyle&) const = default;
};

/**
    A bar owning a row of controls laid out in groups aligned left, centre or right. Fixed items
    keep their own width (100 when it is 0); flexible items share what is left. When the left and
    right groups do not fit beside the centre ones, everything is laid out as one centred run.
    Hiding an item's component and calling resized() takes it out of the layout.
*/
class HorizontalStrip : public juce::Component
{
public:
    enum class Align : std::uint8_t
    {
        Left = 0,
        Centre = 1,
        Right = 2
    };

    struct Item
    {
        std::unique_ptr<juce::Component> component;
        bool flexible = false;
        bool startsGroup = false;
        Align align = Align::Left; // of the group this item opens; values past Right count as Centre
        bool joinPrevious = false; // no gap before this item within its group
    };

    HorizontalStrip();
    ~HorizontalStrip() override;

    // Takes ownership, shows the component on top of earlier ones and lays the strip out. Size
    // fixed-width components before adding them: the strip sets only their x, y and height.
    juce::Component& addItem (std::unique_ptr<juce::Component> component, bool flexible, bool startsGroup,
                              Align align, bool joinPrevious = false);

    void setStyle (const HorizontalStripStyle& newStyle);

    // Above this much free room between two neighbouring groups, every group is laid out as one
    // centred run instead, so a wide strip keeps its groups together. 0 (the default) never does.
    void setMaximumGroupGap (int pixels);
    const HorizontalStripStyle& getStyle() const noexcept { return style; }

    const std::vector<Item>& getItems() const noexcept { return items; }
    // x positions of the group separators of the last layout.
    const std::vector<float>& getSeparators() const noexcept { return separators; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Group
    {
        Align align;
        std::vector<const Item*> members;
    };
    using Run = std::vector<const Group*>;

    struct Measure
    {
        int gaps = 0;
        int fixed = 0;
        int flex = 0;
    };

    void layOut();
    Measure measure (const Run& run) const;
    static int shareFor (const Measure& m, int width);
    static int widthFor (const Measure& m, int width);
    void place (const Run& run, int x, int share);
    int fixedWidthOf (const Item& item) const;

    HorizontalStripStyle style;
    CachedDropShadow shadow;
    int maximumGroupGap = 0;
    std::vector<Item> items;
    std::vector<float> separators;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalStrip)
};

} // namespace ui_panels
