#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** The highest number a copy's name is given before the copy is refused. */
constexpr int highestFreeNameNumber = 999;

/** Where a new file called `leafName` can go in `folder` without replacing anything: the name
    itself while nothing of that name exists there, else the first free of "Base 2.ext",
    "Base 3.ext", ... up to highestFreeNameNumber. An empty File when all of them are taken. */
juce::File firstFreeFileName (const juce::File& folder, const juce::String& leafName);

} // namespace Service
