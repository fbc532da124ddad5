#include "TextFitProbe.h"

#include "gallery/GalleryRegistry.h"
#include "gallery/GalleryTheme.h"

#include <gtest/gtest.h>

namespace
{
// Texts of the editor that end in an ellipsis of their own (as drawn: without spaces).
const juce::StringArray completeTexts {
    "CustomizeColors...", "CheckforUpdates...", "ManageAccount...", "SearchingOnlinePresets...",
    "Searchingonlinepresets...", "Loading...", "Checkingforupdates...", "Signingin...", "Waitingforsign-in...",
};

// Renders nothing: lists the text faults of every picture's state instead.
class TextFitSink final : public gallery::Sink
{
public:
    TextFitSink (gallery::Variant v, juce::String g) : currentVariant (std::move (v)), group (std::move (g)) {}

    const gallery::Variant& variant() const override { return currentVariant; }

    void render (const juce::String& name, juce::Component& component, int width, int height,
                 const std::function<void (juce::Component&)>& prepare) override
    {
        component.setBounds (0, 0, width, height);
        if (prepare)
            prepare (component);
        // Pictures below the editor's smallest size show it squeezed on purpose.
        if (name.contains ("forced"))
            return;
        for (const auto& fault : gallery_test::findTextFaults (component, completeTexts))
            report << currentVariant.name << "/" << group << "/" << name << ": " << fault.component << " \"" << fault.text
                   << "\" " << fault.kind << "\n";
    }

    juce::String report;

private:
    gallery::Variant currentVariant;
    juce::String group;
};
} // namespace

// Every text of every gallery picture, in both theme variants, shows whole.
TEST (GalleryTextFit, NoTextIsElidedOrClippedInAnyPicture)
{
    const gallery::Variant variants[] = { { "default", 0.011f, 0.086f }, { "hue-teal", 0.5f, 0.62f } };
    juce::String report;
    for (const auto& variant : variants)
    {
        for (const auto& page : gallery::pages())
        {
            TextFitSink sink (variant, page.group);
            page.build (sink);
            report << sink.report;
        }
    }
    gallery::applyVariant ({ "default", 0.011f, 0.086f });
    EXPECT_TRUE (report.isEmpty()) << report;
}
