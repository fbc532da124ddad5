/*
 * Runs the registered pages once per theme variant and writes the pictures they render to PNG
 * files. For each page that passes the filter, main makes a new sink; the page calls back into the
 * sink's render for every picture, and the sink counts what it wrote and what failed. Main adds up
 * those counts for the closing message and the exit code.
 */
#include "gallery/GalleryRegistry.h"
#include "service/UserFolderWork.h"

#include <iostream>

namespace gallery
{
namespace
{
class PngSink final : public Sink
{
public:
    PngSink (juce::File outputRoot, Variant variantToUse, juce::String groupName)
        : root (std::move (outputRoot)), currentVariant (std::move (variantToUse)), group (std::move (groupName))
    {
    }

    const Variant& variant() const override { return currentVariant; }

    void render (const juce::String& name, juce::Component& component, int width, int height,
                 const std::function<void (juce::Component&)>& prepare) override
    {
        component.setBounds (0, 0, width, height);
        if (prepare)
            prepare (component);

        // The bounds are read after prepare has run, so a size it changed is the size of the
        // picture. Scale 1.0 gives one pixel per component unit.
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        const auto file = root.getChildFile (currentVariant.name).getChildFile (group).getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // A FileOutputStream appends to a file that exists, so without this a second run would add
        // its PNG behind the old one.
        file.deleteFile();

        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // A failed picture is counted and reported, and the page goes on with its next one.
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::cerr << "gallery: could not write " << file.getFullPathName() << "\n";
            ++failures;
            return;
        }
        ++written;
    }

    int written = 0;
    int failures = 0;

private:
    juce::File root;
    Variant currentVariant;
    juce::String group;
};
} // namespace
} // namespace gallery

// Usage: halvo_gallery <output folder> [group filter]
int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the components and images that need JUCE
    // running.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Each picture shows a list once its folders' walks and reads have landed (a folder held on
    // purpose ends the wait in time).
    const Service::UserFolderWork::ScopedPatience waitForAnswers { 2000 };

    // An absolute argv[1] is used as it is, because getChildFile returns absolute paths unchanged.
    const juce::File outputRoot = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                           : juce::File::getCurrentWorkingDirectory().getChildFile ("gallery");
    const juce::String filter = argc > 2 ? juce::String (argv[2]) : juce::String();

    const gallery::Variant variants[] = { { "default", 0.011f, 0.086f }, { "hue-teal", 0.5f, 0.62f } };

    int written = 0;
    int failures = 0;
    for (const auto& variant : variants)
    {
        for (const auto& page : gallery::pages())
        {
            // A case-sensitive substring match: "menu" selects the group "editor-menus", "Menu"
            // does not.
            if (filter.isNotEmpty() && ! page.group.contains (filter))
                continue;
            gallery::PngSink sink (outputRoot, variant, page.group);
            page.build (sink);
            written += sink.written;
            failures += sink.failures;
        }
    }

    std::cout << "gallery: " << written << " pictures under " << outputRoot.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
