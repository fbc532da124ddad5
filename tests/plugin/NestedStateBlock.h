#pragma once

#include <juce_core/juce_core.h>

namespace plugin_test
{

// A "PARAMETERS" tree nested `depth` levels deep, written by hand so that building it needs no
// recursion: a reader that recurses per level would overflow the stack on it.
inline juce::MemoryBlock deeplyNestedStateBlock (int depth)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out << "PARAMETERS";
    out.writeByte (0);
    out.writeCompressedInt (0);
    out.writeCompressedInt (1);
    for (int i = 0; i < depth; ++i)
    {
        out << "PARAM";
        out.writeByte (0);
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }
    out.flush();
    return block;
}

} // namespace plugin_test
