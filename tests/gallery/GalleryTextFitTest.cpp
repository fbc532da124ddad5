#include "TextFitProbe.h"

#include "gallery/GalleryRegistry.h"
#include "gallery/GalleryTheme.h"

#include <gtest/gtest.h>

namespace
{
// Texts of the editor that end in an ellipsis of their own (as drawn: without spaces).
const juce::StringArray completeTexts {
    "AddFolder...",         "AdjustSlotN...",       "CheckforUpdates...",         "Checkingforupdates...",
    "Connecting...",        "CustomizeColors...",   "LoadingfromHalvoCommunity...", "ManageAccount...",
    "Previewing...",        "Requestingcode...",    "Searchname,author,tag...",   "Searchtags...",
    "Searchingonlinepresets...", "Waitingforapproval...",
};

// Pictures that show a widget's own rule for a text too long for it, on purpose: the picture's
// "group/name" start and the component drawing the cut text.
struct Demonstration
{
    const char* picture;
    const char* component;
};
const Demonstration demonstrationsOfTheCut[] = {
    { "buttons/text-", "A preset name far too long to fit" },    // a preset name is the user's, of any length
    { "buttons/chips", "a very long source name" },
    { "panels/strip-", "block" },                                 // the strip's collapse into a run
    { "widgets2-combos/compact-hover-ellipsis", "CompactComboBox" },
    { "widgets2-tooltip/tooltip-long-", "TooltipDisplayPanel" }, // the status line shortens a long text
    // OUT's hint with the link on: its first line, the level that plays, whole; the knob's
    // description after it cut where the line ends.
    { "editor/editor-510x500-gain-link-out-knob-hover", "TooltipDisplayPanel" },
    { "editor/editor-530x615-gain-link-out-knob-hover", "TooltipDisplayPanel" },
    { "lane-mixer/typed-and-curve-names", "LaneLabelButton" },   // a lane's name is cut by its column; its hover text holds it whole
};

bool isDemonstration (const juce::String& picture, const gallery_test::TextFault& fault)
{
    for (const auto& d : demonstrationsOfTheCut)
        if (picture.startsWith (d.picture) && fault.component.contains (d.component))
            return true;
    return false;
}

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
            if (! isDemonstration (group + "/" + name, fault))
                report << currentVariant.name << "/" << group << "/" << name << ": " << fault.component << " \"" << fault.text
                   << "\" " << fault.kind << "\n";
    }

    juce::String report;

private:
    gallery::Variant currentVariant;
    juce::String group;
};
} // namespace

// The probe itself: a label cut by its layout, and a text drawn past the component's edge.
TEST (GalleryTextFit, TheProbeFindsElidedAndClippedTexts)
{
    struct Painter : juce::Component
    {
        std::function<void (juce::Graphics&)> draw;
        void paint (juce::Graphics& g) override { draw (g); }
    };
    Painter root, elided, clipped, fits, ownEllipsis;
    root.setSize (400, 100);
    root.draw = [] (juce::Graphics&) {};
    for (auto* c : { &elided, &clipped, &fits, &ownEllipsis })
        root.addAndMakeVisible (c);
    elided.setBounds (0, 0, 40, 20);
    elided.draw = [] (juce::Graphics& g) { g.setFont (14.0f); g.drawText ("Delete Preset", 0, 0, 40, 20, juce::Justification::centred, true); };
    clipped.setBounds (0, 30, 200, 20);
    clipped.draw = [] (juce::Graphics& g) { g.setFont (14.0f); g.drawSingleLineText ("Below", 4, 28); };
    fits.setBounds (0, 60, 200, 20);
    fits.draw = [] (juce::Graphics& g) { g.setFont (14.0f); g.drawText ("Delete", 0, 0, 200, 20, juce::Justification::centred, true); };
    ownEllipsis.setBounds (200, 0, 200, 20);
    ownEllipsis.draw = [] (juce::Graphics& g) { g.setFont (14.0f); g.drawText ("Add Folder...", 0, 0, 200, 20, juce::Justification::centred, true); };
    elided.setName ("elided");
    clipped.setName ("clipped");

    const auto faults = gallery_test::findTextFaults (root, completeTexts);
    ASSERT_EQ (faults.size(), 2u);
    EXPECT_EQ (faults[0].component, "elided");
    EXPECT_EQ (faults[0].kind, "elided");
    EXPECT_EQ (faults[1].component, "clipped");
    EXPECT_EQ (faults[1].kind, "clipped");
    EXPECT_EQ (faults[1].text, "Below");
}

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
