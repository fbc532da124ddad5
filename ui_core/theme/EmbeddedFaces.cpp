#include "ui_core/theme/EmbeddedFaces.h"

#include <HalvoAssets.h>

#include <array>
#include <mutex>

namespace ui_core::theme
{
namespace
{
struct FaceData
{
    const char* data;
    int size;
};

FaceData dataOf (Face face)
{
    switch (face)
    {
        case Face::interRegular: return { HalvoAssets::InterRegular_otf, HalvoAssets::InterRegular_otfSize };
        case Face::interMedium: return { HalvoAssets::InterMedium_otf, HalvoAssets::InterMedium_otfSize };
        case Face::interSemiBold: return { HalvoAssets::InterSemiBold_otf, HalvoAssets::InterSemiBold_otfSize };
        case Face::interBold: return { HalvoAssets::InterBold_otf, HalvoAssets::InterBold_otfSize };
        case Face::spaceMonoRegular: return { HalvoAssets::SpaceMonoRegular_ttf, HalvoAssets::SpaceMonoRegular_ttfSize };
        case Face::spaceMonoBold: return { HalvoAssets::SpaceMonoBold_ttf, HalvoAssets::SpaceMonoBold_ttfSize };
        case Face::nunitoRegular: return { HalvoAssets::NunitoRegular_ttf, HalvoAssets::NunitoRegular_ttfSize };
        case Face::nunitoMedium: return { HalvoAssets::NunitoMedium_ttf, HalvoAssets::NunitoMedium_ttfSize };
        case Face::nunitoSemiBold: return { HalvoAssets::NunitoSemiBold_ttf, HalvoAssets::NunitoSemiBold_ttfSize };
        case Face::nunitoBold: return { HalvoAssets::NunitoBold_ttf, HalvoAssets::NunitoBold_ttfSize };
    }
    return { HalvoAssets::InterRegular_otf, HalvoAssets::InterRegular_otfSize };
}

struct FaceSlot
{
    std::once_flag created;
    juce::Typeface::Ptr typeface;
};
} // namespace

juce::Typeface::Ptr embeddedTypeface (Face face)
{
    // Deliberately never freed: fonts copied into style records may outlive any static destructor
    // order, and the font engine must not be torn down under them at exit.
    static auto* slots = new std::array<FaceSlot, faceCount>();

    auto& slot = (*slots)[static_cast<std::size_t> (face)];
    std::call_once (slot.created, [&slot, face] {
        const auto bytes = dataOf (face);
        slot.typeface = juce::Typeface::createSystemTypefaceFor (bytes.data, static_cast<size_t> (bytes.size));
    });
    return slot.typeface;
}

} // namespace ui_core::theme
