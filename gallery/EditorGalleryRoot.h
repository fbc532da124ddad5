#pragma once

#include "gallery/GalleryRegistry.h"
#include "service/AppDataPaths.h"

#include <functional>

namespace gallery
{

// Runs a page that opens whole editors with the user folders in a temporary root, so it never
// reads or writes the user's presets or settings; the variant's hues go into the theme file the
// editor reads when it opens. The root is deleted afterwards.
inline void withEditorRoot (Sink& sink, const juce::String& name, const std::function<void()>& page)
{
    const auto root = juce::File::createTempFile (name);
    root.createDirectory();
    {
        Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
        if (auto theme = Service::AppDataPaths::openPropertiesFile ("theme-settings"))
        {
            theme->setValue ("primaryHue", sink.variant().primaryHue);
            theme->setValue ("secondaryHue", sink.variant().secondaryHue);
            theme->saveIfNeeded();
        }

        page();
    }
    root.deleteRecursively();
}

} // namespace gallery
