/*
 * Probes the folder for one candidate name after another, creating nothing, so the returned name
 * is not reserved.
 */
#include "service/FreeFileName.h"

namespace Service
{

juce::File firstFreeFileName (const juce::File& folder, const juce::String& leafName)
{
    if (auto wanted = folder.getChildFile (leafName); ! wanted.exists())
        return wanted;

    // Splits at the last dot, unless it leads the name: "a.tar.gz" becomes "a.tar 2.gz", ".env"
    // becomes ".env 2".
    const auto dot = leafName.lastIndexOfChar ('.');
    const auto base = dot > 0 ? leafName.substring (0, dot) : leafName;
    const auto extension = dot > 0 ? leafName.substring (dot) : juce::String();

    for (int n = 2; n <= highestFreeNameNumber; ++n)
        if (auto numbered = folder.getChildFile (base + " " + juce::String (n) + extension); ! numbered.exists())
            return numbered;

    return {};
}

} // namespace Service
