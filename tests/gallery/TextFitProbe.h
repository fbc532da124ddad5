#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace gallery_test
{

// One text that does not show whole: cut with an ellipsis by its layout, drawn past the
// component's bounds or clip region, or under one of the component's own child controls.
struct TextFault
{
    juce::String component; // the component's name, or its class when it has none
    juce::String text;      // the glyphs as drawn (spaces are not drawn, so they are missing)
    juce::String kind;      // "elided", "clipped" or "covered by a child"
};

// Paints every showing component under (and including) `root` on its own and lists the texts it
// draws that are elided or clipped. Texts that end in an ellipsis of their own are named in
// `completeTexts` (as drawn, without spaces).
std::vector<TextFault> findTextFaults (juce::Component& root, const juce::StringArray& completeTexts);

} // namespace gallery_test
