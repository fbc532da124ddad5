/*
 * Finds embedded SVG text by original file name with a linear search over the resource table.
 */
#include "ui_core/EmbeddedDrawings.h"

#include <HalvoAssets.h>

namespace ui_core
{

juce::String embeddedSvg (const juce::String& fileName)
{
    if (! fileName.endsWithIgnoreCase (".svg"))
        return {};

    for (int i = 0; i < HalvoAssets::namedResourceListSize; ++i)
    {
        // This comparison is case-sensitive, unlike the suffix test above.
        if (fileName != HalvoAssets::originalFilenames[i])
            continue;
        int size = 0;
        // The two name arrays run in parallel: the index found by file name gives the resource
        // name that the lookup needs.
        const auto* data = HalvoAssets::getNamedResource (HalvoAssets::namedResourceList[i], size);
        return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
    }
    return {};
}

juce::StringArray logoLayerFileNames()
{
    return { "logo-layer-0.svg", "logo-layer-1.svg", "logo-layer-2.svg",
             "logo-layer-3.svg", "logo-layer-4.svg", "logo-layer-5.svg" };
}

} // namespace ui_core
