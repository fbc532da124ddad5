/*
 * Turns the manager's current preset path into display text. An empty path yields the unsaved name
 * or "Init"; otherwise the title lookup is tried first, the file name fills in for an empty title,
 * and at most one state mark is appended.
 */
#include "service/PresetInForce.h"

#include "service/PresetManager.h"

namespace Service::PresetInForce
{

juce::String fileLabel (const juce::File& presetFile)
{
    if (presetFile.getFullPathName().isEmpty())
        return "Init";
    const auto name = presetFile.getFileName();
    // Only the last dot cuts: "Warm.v2.abc" gives "Warm.v2".
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

juce::String stripLabel (const PresetManager& manager, const TitleOf& titleOf)
{
    const auto file = manager.getCurrentPresetFile();

    if (file.getFullPathName().isEmpty())
        return manager.unsavedName.isNotEmpty() ? manager.unsavedName + previewMark : juce::String ("Init");

    // A file that has not answered yet is named by its path alone.
    auto title = titleOf && ! manager.currentFileUnanswered ? titleOf (file) : juce::String();
    if (title.isEmpty())
        title = fileLabel (file);

    // The first state that holds wins, so the order of these checks decides which single mark
    // shows.
    if (manager.isCurrentDeleted())
        return title + deletedMark;
    if (manager.isCurrentHidden())
        return title + hiddenMark;
    if (manager.isCurrentMissing())
        return title + missingMark;
    return title;
}

} // namespace Service::PresetInForce
