#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Service
{

class PresetManager;

/**
    What the preset strip says plays, from the plug-in-preset manager's current state: the one
    rule for its text. The preset file in force reads as its title (as the browser shows it),
    marked while the file was deleted, the factory preset hidden or the file is missing; a preset that plays without a
    file (a previewed community preset) reads as its name, marked as a preview until it is kept;
    nothing in force reads "Init". The saved state's preset path is the same manager's current
    path, so a restart names what the strip named.
*/
namespace PresetInForce
{
inline constexpr const char* deletedMark = " (deleted)";
inline constexpr const char* hiddenMark = " (hidden)";
inline constexpr const char* previewMark = " (preview)";
inline constexpr const char* missingMark = " (missing)";

/** The title a preset file is listed with; empty when it has none. */
using TitleOf = std::function<juce::String (const juce::File&)>;

/** The name a preset file is shown with without a title: the file name up to its last dot (the
    whole name when it has none), "Init" for an empty path. */
juce::String fileLabel (const juce::File& presetFile);

/** The strip's text for the manager's preset in force. */
juce::String stripLabel (const PresetManager& manager, const TitleOf& titleOf);
} // namespace PresetInForce

} // namespace Service
