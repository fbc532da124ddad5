/*
 * Maps family and weight to an embedded face and builds JUCE fonts on it. `faceFor` makes the
 * choice for `typeface` and `makeFont`; the two functions in `ui_core::fonts` pick their face
 * directly and share only `fontOn`.
 */
#include "ui_core/theme/Typography.h"

#include "ui_core/theme/EmbeddedFaces.h"

namespace ui_core::theme
{
namespace
{
juce::Font fontOn (Face face, float height, float kerning = 0.0f)
{
    juce::Font font (embeddedTypeface (face));
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    return font;
}

Face faceFor (FontFamily family, FontWeight weight)
{
    // Values outside the enums match no case and drop through to Inter Regular. Inter itself ends
    // there too, whatever the weight, and Space Mono tells only bold from the rest.
    switch (family)
    {
        case FontFamily::spaceMono:
            switch (weight)
            {
                case FontWeight::bold: return Face::spaceMonoBold;
                case FontWeight::medium:
                case FontWeight::regular:
                case FontWeight::semiBold: return Face::spaceMonoRegular;
            }
            break;
        case FontFamily::nunito:
            switch (weight)
            {
                case FontWeight::bold: return Face::nunitoBold;
                case FontWeight::medium: return Face::nunitoMedium;
                case FontWeight::regular: return Face::nunitoRegular;
                case FontWeight::semiBold: return Face::nunitoSemiBold;
            }
            break;
        case FontFamily::inter: break;
    }
    return Face::interRegular;
}
} // namespace

juce::Typeface::Ptr typeface (FontFamily family, FontWeight weight)
{
    return embeddedTypeface (faceFor (family, weight));
}

StyledFont makeFont (const TextStyle& style)
{
    // Button text of size 16 and line height 24 becomes 17.12 and 25.68. Kerning stays unscaled
    // because it is a proportion of the font height.
    const auto factor = style.family == FontFamily::nunito ? 1.07f : 1.0f;
    return { fontOn (faceFor (style.family, style.weight), factor * style.size, style.kerning),
             factor * style.lineHeight,
             style.kerning,
             style.flag };
}

} // namespace ui_core::theme

namespace ui_core::fonts
{

juce::Font inter (std::uint8_t weight, float height)
{
    using ui_core::theme::Face;
    // This numbering is not that of `FontWeight`: there bold is 0, which would give Regular here.
    const auto face = weight == 1 ? Face::interMedium : weight == 2 ? Face::interSemiBold : weight == 3 ? Face::interBold : Face::interRegular;
    return ui_core::theme::fontOn (face, height);
}

juce::Font spaceMono (float height)
{
    return ui_core::theme::fontOn (ui_core::theme::Face::spaceMonoRegular, height);
}

} // namespace ui_core::fonts
