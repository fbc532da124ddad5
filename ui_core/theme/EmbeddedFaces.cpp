#include "ui_core/theme/EmbeddedFaces.h"

#include <HalvoAssets.h>

#include <array>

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

// The typefaces made so far. Freed when JUCE shuts down (the last plug-in instance of a loaded
// module, or the app's end), so a host that loads and unloads the module keeps no copy of the
// fonts; a font still holding one keeps it, and the font engine with it, alive.
class FaceCache final : private juce::DeletedAtShutdown
{
public:
    ~FaceCache() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (Face face)
    {
        const juce::ScopedLock hold (lock);
        auto& typeface = typefaces[static_cast<std::size_t> (face)];
        if (typeface == nullptr)
        {
            const auto bytes = dataOf (face);
            typeface = juce::Typeface::createSystemTypefaceFor (bytes.data, static_cast<size_t> (bytes.size));
        }
        return typeface;
    }

    JUCE_DECLARE_SINGLETON (FaceCache, false)

private:
    juce::CriticalSection lock;
    std::array<juce::Typeface::Ptr, faceCount> typefaces;
};

JUCE_IMPLEMENT_SINGLETON (FaceCache)
} // namespace

juce::Typeface::Ptr embeddedTypeface (Face face)
{
    return FaceCache::getInstance()->get (face);
}

} // namespace ui_core::theme
