#pragma once

#include "gallery/GalleryRegistry.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeSettings.h"

#include <memory>
#include <vector>

namespace gallery
{

// Puts the variant's hues into the theme, so every table read after it follows them.
inline void applyVariant (const Variant& variant)
{
    constexpr ui_core::theme::ThemeSettings initial {};
    ui_core::theme::applySettings (ui_core::theme::currentSettings, variant.primaryHue, variant.secondaryHue,
                                   initial.primarySaturationScale, initial.secondarySaturationScale,
                                   initial.glowEnabled, initial.glowIntensity);
}

// The editor's window background behind a page's components, which it owns and lays out in a grid
// of equal cells.
class Backdrop : public juce::Component
{
public:
    Backdrop (int cellWidth, int cellHeight, int columns) : cellW (cellWidth), cellH (cellHeight), cols (columns) {}

    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> child)
    {
        auto& ref = *child;
        addAndMakeVisible (ref);
        owned.push_back (std::move (child));
        return ref;
    }

    int widthFor() const { return cols * (cellW + gap) + gap; }
    int heightFor() const { return ((int) owned.size() + cols - 1) / cols * (cellH + gap) + gap; }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::theme::palette()[1]); }

    void resized() override
    {
        for (size_t i = 0; i < owned.size(); ++i)
        {
            const auto column = (int) i % cols;
            const auto row = (int) i / cols;
            owned[i]->setBounds (gap + column * (cellW + gap), gap + row * (cellH + gap), cellW, cellH);
        }
    }

    const std::vector<std::unique_ptr<juce::Component>>& children() const { return owned; }

private:
    static constexpr int gap = 8;
    int cellW, cellH, cols;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// Renders a backdrop at the size its grid needs.
inline void renderBackdrop (Sink& sink, const juce::String& name, Backdrop& backdrop,
                            const std::function<void (juce::Component&)>& prepare = {})
{
    sink.render (name, backdrop, backdrop.widthFor(), backdrop.heightFor(), prepare);
}

} // namespace gallery
