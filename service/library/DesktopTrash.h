#pragma once

#include <juce_core/juce_core.h>

/**
    The desktop's trash, laid out as every Linux desktop's file manager reads it: a file on the
    home volume goes to $XDG_DATA_HOME/Trash (made when missing), one on another volume to that
    volume's own trash, each with the ".trashinfo" record that lets the file manager put it back.

    Both calls touch the file's folder and may wait as long as its volume does: call them off
    the message thread where that volume may not answer.
*/
namespace Service::DesktopTrash
{

/** True when a trash can take the file: it exists, its folder lets it go and its volume has a
    trash (or one can be made). A false answer means deleting it would be for good. */
bool canTake (const juce::File& file);

/** Moves the file into its trash; false (the file untouched) when no trash takes it. */
bool moveToTrash (const juce::File& file);

} // namespace Service::DesktopTrash
