/*
 * Draws the theme itself as gallery pages: the numbered palette, the toggle button in its states,
 * the harmonic balance captions and the scroll bars. A single registered function at the end
 * applies the sink's variant first and then renders each page, since colours are read from the
 * tokens as components are built or painted. Toggles and captions sit on a gallery backdrop, while
 * swatches and scroll bars paint their own background.
 */
#include "gallery/GalleryTheme.h"

#include "ui_components/HarmonicBalanceDisplay.h"
#include "ui_core/CustomScrollBarLookAndFeel.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace theme_gallery_cases {

namespace
{
using namespace ui_core::theme;

// Every palette entry as a numbered swatch, ten to a row.
class PaletteSwatches : public juce::Component
{
public:
    // Side of a square in pixels, also used by the registration below to size the page.
    static constexpr int cell = 44;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette()[1]);
        g.setFont (ui_core::fonts::spaceMono (11.0f));
        for (int i = 0; i < (int) palette().size(); ++i)
        {
            // The remainder gives the column and the quotient the row: entry 37 lands at (308,
            // 132), and the margin of 3 leaves a 38 by 38 square at (311, 135).
            const auto area = juce::Rectangle<int> ((i % 10) * cell, (i / 10) * cell, cell, cell).reduced (3);
            const auto colour = palette()[(size_t) i];
            g.setColour (colour);
            g.fillRect (area);
            // The number is black on bright swatches and white on dark ones, so it stays readable
            // on its own colour.
            g.setColour (colour.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);
            g.drawText (juce::String (i), area, juce::Justification::centred);
        }
    }
};

// A plain reading of the theme for the toggle; the real builder lives with the other style builders.
ui_core::InlineToggleStyle toggleStyle (bool levelBar)
{
    ui_core::InlineToggleStyle style;
    style.textColour = palette()[11];
    style.dotColourOff = palette()[12];
    style.dotColourOn = palette()[45];
    style.barFillColourOff = palette()[12];
    style.barFillColourOn = palette()[45];
    style.hoverFillColour = controlTokens().colours[1];
    style.hoverFillAlpha = 0.6f;
    style.hoverOutlineColour = controlTokens().colours[2];
    style.hoverOutlineAlpha = 0.8f;
    style.font = ui_core::fonts::inter (1, 11.0f).withExtraKerningFactor (0.1f);
    style.showLevelBar = levelBar;
    return style;
}

struct ToggleCase
{
    const char* name;
    // The table below fills these by position, so a change of order here silently changes the
    // cases. Level is given for each case, though it is above zero only in those with a level bar.
    bool on, hover, enabled, levelBar;
    float level;
};

void renderToggles (gallery::Sink& sink)
{
    const ToggleCase cases[] = {
        { "toggle-off", false, false, true, false, 0.0f },      { "toggle-on", true, false, true, false, 0.0f },
        { "toggle-hover", false, true, true, false, 0.0f },     { "toggle-disabled", false, false, false, false, 0.0f },
        { "toggle-bar-off", false, false, true, true, 0.6f },   { "toggle-bar-on", true, false, true, true, 0.6f },
        { "toggle-bar-hover", true, true, true, true, 0.3f },   { "toggle-bar-full", true, false, true, true, 1.0f },
    };
    for (const auto& c : cases)
    {
        // A new backdrop for each case, so hover and toggle state cannot leak into the next page.
        gallery::Backdrop backdrop (96, 40, 1);
        auto& toggle = backdrop.add (std::make_unique<ui_core::InlineToggleButton> (c.name));
        toggle.setButtonText ("GLOW");
        toggle.setStyle (toggleStyle (c.levelBar));
        // Set without notification, since only the look is wanted and no click is being simulated.
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setLevel (c.level);
        toggle.setEnabled (c.enabled);
        gallery::renderBackdrop (sink, c.name, backdrop, [&toggle, c] (juce::Component&) {
            // No real pointer is involved, so the hover is brought about by calling the handler
            // with a made-up event: position zero, one click, not dragged.
            if (c.hover)
                toggle.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                     0.0f, 0.0f, 0.0f, &toggle, &toggle, {}, {}, {}, 1, false));
        });
    }
}

void renderCaptions (gallery::Sink& sink)
{
    // All four captions share one backdrop and so one page; add() returns the new component, which
    // lets the index be set in the same statement.
    gallery::Backdrop backdrop (200, 24, 1);
    for (const int index : { -1, 0, 3, 12 })
        backdrop.add (std::make_unique<ui_components::HarmonicBalanceDisplay>()).setHarmonicIndex (index);
    gallery::renderBackdrop (sink, "harmonic-balance", backdrop);
}

// Scroll bars drawn by the look in their three states, horizontal and vertical.
class ScrollBars : public juce::Component
{
public:
    ScrollBars()
    {
        // One palette entry serves the three thumb states, its opacity rising from 0.3 at rest to
        // 0.5 hovered and 0.7 pressed.
        look.style.thumbColour = palette()[55].withAlpha (0.3f);
        look.style.thumbHoverColour = palette()[55].withAlpha (0.5f);
        look.style.thumbDownColour = palette()[55].withAlpha (0.7f);
        look.style.trackHoverColour = palette()[3].withAlpha (0.3f);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette()[1]);
        // Only an argument the drawing call requires. Position, size and direction are passed
        // separately, so this one bar serves the horizontal drawings too.
        juce::ScrollBar bar (true);
        // Each pair is mouse over, then mouse down: at rest, hovered, pressed.
        const bool states[3][2] = { { false, false }, { true, false }, { true, true } };
        for (int i = 0; i < 3; ++i)
        {
            // Three tracks side by side, 30 pixels apart, each thumb 20 further down than the
            // last: the third is at x 70 with its thumb from 60 to 100 on a track from 10 to 130.
            look.drawScrollbar (g, bar, 10 + i * 30, 10, 8, 120, true, 20 + i * 20, 40, states[i][0], states[i][1]);
            look.drawScrollbar (g, bar, 110, 10 + i * 30, 140, 8, false, 10 + i * 30, 50, states[i][0], states[i][1]);
        }
    }

private:
    ui_core::CustomScrollBarLookAndFeel look;
};

// The variant comes first because the scroll bars take their colours in the constructor, where a
// later change would not reach them.
gallery::Registration themePages { "theme", [] (gallery::Sink& sink) {
                                      gallery::applyVariant (sink.variant());

                                      PaletteSwatches swatches;
                                      // Ten columns by eight rows make 440 by 352 pixels, room for
                                      // 80 swatches; a longer palette needs more rows here to be
                                      // shown in full.
                                      sink.render ("palette", swatches, 10 * PaletteSwatches::cell, 8 * PaletteSwatches::cell);

                                      renderToggles (sink);
                                      renderCaptions (sink);

                                      ScrollBars bars;
                                      sink.render ("scroll-bars", bars, 260, 140);
                                  } };
} // namespace

} // namespace theme_gallery_cases
