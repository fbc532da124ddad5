#pragma once

#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/EditorTestSupport.h"
#include "service/library/PresetBrowserController.h"
#include "support/HeadlessWindow.h"

#include <algorithm>

namespace editor_test
{

/** What the plug-in presets' browser lists, in its order: the names its rows show, and their
    files' paths. */
struct BrowserListing
{
    juce::StringArray names, paths;

    /** Opened as a hand opens it (a click on the strip's preset name), read once it lists `rows`
        rows with every row's details read (fifteen seconds at most; empty when it never does),
        and closed with Escape. */
    static BrowserListing read (PluginProcessorEditor& editor, halvo_test::HeadlessWindow& window, size_t rows)
    {
        auto& browser = editor.getPresetServices()->getTopLevelController();
        auto& name = editor.getPresetPanel()->getPresetMenu().getPresetButton();
        window.click (editor.getLocalArea (&name, name.getLocalBounds()).getCentre().toFloat(), 60);
        pump (5);
        EXPECT_TRUE (browser.isOpen) << "the click on the preset's name opens the browser";

        const auto allRead = [&]
        {
            const auto& listed = browser.getResults();
            return listed.size() == rows && std::none_of (listed.begin(), listed.end(), [] (const auto& row) { return row.detailsPending; });
        };
        for (int i = 0; i < 3000 && ! allRead(); ++i)
            pump (5);

        BrowserListing listing;
        if (allRead())
        {
            for (const auto& row : browser.getResults())
            {
                listing.names.add (row.name);
                listing.paths.add (row.file.getFullPathName());
            }
        }
        window.press (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (5);
        EXPECT_FALSE (browser.isOpen) << "Escape closes the browser";
        return listing;
    }

    /** The rows in the order the next arrow reaches them from the first row: the second on, the
        first last. */
    BrowserListing fromTheFirstRound() const
    {
        auto round = *this;
        round.names.move (0, round.names.size() - 1);
        round.paths.move (0, round.paths.size() - 1);
        return round;
    }
};

} // namespace editor_test
