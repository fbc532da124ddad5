#pragma once

#include "ui_core/theme/Typography.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui::browser_text
{

/** The fonts of the browser's texts: rows, buttons and fields use the body text, captions,
    counts and tags the small text. */
inline juce::Font bodyFont() { return ui_core::theme::makeFont (ui_core::theme::textStyles::bodyText).font; }
inline juce::Font smallFont() { return ui_core::theme::makeFont (ui_core::theme::textStyles::smallText).font; }

/** The width of a text set on one line without a width limit, rounded up. Layout code and tests
    measure with this one call so that both agree to the pixel. */
inline int singleLineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

} // namespace Gui::browser_text
