/*
 * Drives the preset drop handler with real files in temporary folders and checks which drags are
 * accepted, where plug-in presets are copied and what ends up loaded. The fixtures build on one
 * another: the first adds a handler over the processor, the next adds a preset library with two
 * browser controllers and hands the handler the plug-in one. A dropped curve preset is loaded from
 * where it lies, while a plug-in preset is first copied under the user preset folder and the copy
 * is loaded. Results are read from the returned outcome, the disk, the undo names and the output
 * gain, which tells one plug-in preset from another. Two tests go through the editor's own drop
 * callbacks instead of the fixture's handler.
 */
#include "../PresetLoadTestSupport.h"

#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/PresetFileDropHandler.h"
#include "service/PresetManager.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/PresetMetadataReader.h"

#include <filesystem>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_file_drop_test_cases {

using namespace preset_load_test;

namespace
{
// Keeps the order of the files, which matters because the last plug-in preset in a drop is the one
// that gets loaded.
juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());
    return paths;
}

// Looks at the folder's direct files only, not at sub-folders. The sort makes the result
// independent of the order in which the file system lists them.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (true);
    return names;
}

// A processor in temporary folders, the editor's drop handler over it, and dropped files made
// from the processor's own saves.
struct DropFixture : PresetLoadFixture
{
    // Dereferences processor while the fixture is being constructed, before SetUp runs, so the
    // base fixture must have created it by then.
    PresetFileDropHandler handler { *processor };
    int presetShownCalls = 0;

    void SetUp() override
    {
        PresetLoadFixture::SetUp();
        // Counts the handler's notifications, so a test can tell one call per drop from one call
        // per file.
        handler.onPresetShown = [this] { ++presetShownCalls; };
    }

    juce::File userPresets() const { return processor->pluginPresets->userDirectory; }

    // A plug-in preset file outside the user folder, told apart by its output gain.
    juce::File pluginPresetFile (const juce::String& name, float outputGain = 0.5f)
    {
        // This changes the live processor and leaves it at the saved gain. A test that wants to
        // prove a later load must move the gain elsewhere first, as several do with 0.9.
        processor->parameters.getParameter ("outputGain")->setValueNotifyingHost (outputGain);
        return writeFile (place.file ("downloads/" + name + ".plvpreset"), savePreset (*processor));
    }

    // Returns the normalised 0 to 1 value, the same scale that setValueNotifyingHost takes, so
    // saved and loaded gains compare directly.
    float outputGain() const { return processor->parameters.getParameter ("outputGain")->getValue(); }
};
} // namespace

TEST (PresetFileDrop, AcceptsOnlyDragsOfPresetFilesInAnyLetterCase)
{
    struct Case
    {
        juce::StringArray paths;
        bool accepted;
    };
    // Every path has to qualify, so one text file spoils the whole drag, and an empty drag is
    // refused. None of these files needs to exist, as the decision rests on the names. Only the
    // last extension counts: ".tfunc.bak" ends in "bak" and is refused.
    const Case cases[] = {
        { { "/a/Lead.tfunc" }, true },
        { { "/a/X.TFUNC", "/b/Bass.PlvPreset" }, true },
        { { "/a/Lead.tfunc", "/a/notes.txt" }, false },
        { {}, false },
        { { "/a/no-extension" }, false },
        { { "/a/v1.tfunc/readme" }, false },           // a dot in a folder name is no extension
        { { "/a/odd\\name.plvpreset" }, true },        // a backslash is part of a file name here
        { { "/a/weird.tfunc\\notes" }, false },
        { { "/a/.tfunc.bak" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetFileDropHandler::acceptsDrag (c.paths), c.accepted) << c.paths.joinIntoString (" | ").toStdString();
}

TEST_F (DropFixture, EditorHighlightsOnlyAcceptedDrags)
{
    // createEditor hands ownership to the caller. The local pointer destroys the editor at the end
    // of the test body, before the fixture lets go of the processor it refers to.
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/a/X.TFUNC" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/a/Lead.tfunc", "/a/readme.txt" }));

    const auto file = curveFile ("Warm", curve (2.0));
    editor->fileDragEnter ({ file.getFullPathName() }, 5, 5);
    EXPECT_TRUE (editor->isFileDragHighlighted());
    // No fileDragExit is sent between enter and drop, so the drop itself has to clear the
    // highlight.
    editor->filesDropped ({ file.getFullPathName() }, 5, 5);
    EXPECT_FALSE (editor->isFileDragHighlighted());
    EXPECT_EQ (processor->currentPresetPath, file.getFullPathName());
}

TEST_F (DropFixture, CurvePresetsLoadAloneOrAsOneLaneEachInOneStep)
{
    const auto good = curveFile ("Good", curve (2.0));
    const auto capitals = writeFile (place.file ("curves/Loud.TFUNC"), curveBytes (curve (5.0)));
    // The length 12 covers the text without its terminating zero.
    const auto corrupt = writeFile (place.file ("curves/Broken.tfunc"), juce::MemoryBlock ("not a preset", 12));
    const auto empty = writeFile (place.file ("curves/Empty.tfunc"), {});
    // Has a valid curve but 0 as the last argument, and the first drop below expects it to be
    // refused along with the corrupt and empty files.
    const auto versionless = curveFile ("Old", curve (1.0), 0);

    // A valid file with invalid ones is a single transfer function, not lanes.
    auto outcome = handler.drop (pathsOf ({ good, corrupt, empty, versionless }));
    EXPECT_EQ (outcome.transferFunctionsLoaded, 1);
    EXPECT_EQ (processor->transferFunction->laneMixer.numLanes, 1);
    // Index 0 is the newest undo step.
    EXPECT_EQ (undoNames (*processor)[0], "Load Transfer Function: Good");
    EXPECT_EQ (presetShownCalls, 1);

    outcome = handler.drop (pathsOf ({ capitals }));
    EXPECT_EQ (outcome.transferFunctionsLoaded, 1);
    EXPECT_EQ (processor->currentPresetPath, capitals.getFullPathName());

    // Taken after two drops, so the checks below measure only what the later drops add.
    const auto depth = undoNames (*processor).size();
    outcome = handler.drop (pathsOf ({ good, capitals, curveFile ("Third", curve (3.0)) }));
    EXPECT_EQ (outcome.transferFunctionsLoaded, 3);
    EXPECT_EQ (processor->transferFunction->laneMixer.numLanes, 3);
    // Three lanes make one undo step, so a single undo takes back the whole drop.
    EXPECT_EQ (undoNames (*processor).size(), depth + 1);
    EXPECT_EQ (undoNames (*processor)[0], "Load 3 Transfer Functions");

    // Only broken files: nothing happens.
    outcome = handler.drop (pathsOf ({ corrupt, empty }));
    EXPECT_EQ (outcome.transferFunctionsLoaded, 0);
    // Still depth + 1: a drop with no valid file adds no undo step.
    EXPECT_EQ (undoNames (*processor).size(), depth + 1);
}

TEST_F (DropFixture, FilesAboveTheSizeCapAreRefusedBeforeTheyAreRead)
{
    const auto file = curveFile ("Big", curve (2.0));
    // Passes under the default cap first, so the refusal below can only come from the lowered cap.
    EXPECT_TRUE (handler.isValidPresetFile (file));
    // Puts the file exactly one byte over the cap.
    handler.maxFileBytes = file.getSize() - 1;
    EXPECT_FALSE (handler.isValidPresetFile (file));
    EXPECT_EQ (handler.drop (pathsOf ({ file })).transferFunctionsLoaded, 0);

    // A sparse file past the real cap is refused on its size alone.
    handler.maxFileBytes = Service::maxPresetFileBytes;
    const auto huge = place.file ("curves/Huge.tfunc");
    ASSERT_TRUE (huge.create());
    // resize_file needs an existing file, hence the create above. Growing it sets the length
    // without writing the content, and the cast comes before the + 1 so the sum is done in the
    // type the call expects.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) Service::maxPresetFileBytes + 1);
    EXPECT_FALSE (handler.isValidPresetFile (huge));
}

TEST_F (DropFixture, PluginPresetWithNoBrowserIsCopiedIntoTheUserRootUnderAFreeNameAndLoaded)
{
    const auto lead = pluginPresetFile ("Lead", 0.25f);
    // Moves the gain away from the saved 0.25, so reading 0.25 after the drop proves that the
    // preset was loaded.
    processor->parameters.getParameter ("outputGain")->setValueNotifyingHost (0.9f);

    auto outcome = handler.drop (pathsOf ({ lead }));
    ASSERT_EQ (outcome.copies.size(), 1);
    EXPECT_EQ (outcome.copies[0], userPresets().getChildFile ("Lead.plvpreset"));
    EXPECT_EQ (outcome.loadedPreset, outcome.copies[0]);
    EXPECT_NEAR (outputGain(), 0.25f, 1e-6);
    EXPECT_TRUE (lead.existsAsFile()) << "copied, never moved";

    // The same file again, with "Lead.plvpreset" now taken by the first copy. Equal content is not
    // reused or overwritten; the second copy gets the next free number.
    outcome = handler.drop (pathsOf ({ lead }));
    EXPECT_EQ (outcome.loadedPreset, userPresets().getChildFile ("Lead 2.plvpreset"));
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), outcome.loadedPreset);
    // "Lead 2" sorts before "Lead." because a space comes before a dot.
    EXPECT_EQ (namesIn (userPresets()), (juce::StringArray { "Lead 2.plvpreset", "Lead.plvpreset" }));

    // Three at once: all copied, the last loaded.
    const auto a = pluginPresetFile ("A", 0.1f), b = pluginPresetFile ("B", 0.2f), c = pluginPresetFile ("C", 0.3f);
    // Making the three files left the gain at 0.3, which is also the value expected from C, so it
    // has to be moved before the drop.
    processor->parameters.getParameter ("outputGain")->setValueNotifyingHost (0.9f);
    outcome = handler.drop (pathsOf ({ a, b, c }));
    EXPECT_EQ (outcome.copies.size(), 3);
    EXPECT_EQ (outcome.loadedPreset, userPresets().getChildFile ("C.plvpreset"));
    EXPECT_NEAR (outputGain(), 0.3f, 1e-6);
}

TEST_F (DropFixture, UniqueNamesCountUpFromTwoAndGiveUpAfter999)
{
    const auto source = pluginPresetFile ("Pad");
    const auto folder = place.file ("target");
    folder.createDirectory();
    EXPECT_EQ (PresetFileDropHandler::copyIntoFolderWithUniqueName (source, folder), folder.getChildFile ("Pad.plvpreset"));
    EXPECT_EQ (PresetFileDropHandler::copyIntoFolderWithUniqueName (source, folder), folder.getChildFile ("Pad 2.plvpreset"));
    // An empty file is enough to take a number, since only the existence of the name counts. With
    // "Pad", "Pad 2" and "Pad 3" present, the next copy is "Pad 4".
    folder.getChildFile ("Pad 3.plvpreset").create();
    EXPECT_EQ (PresetFileDropHandler::copyIntoFolderWithUniqueName (source, folder), folder.getChildFile ("Pad 4.plvpreset"));
    // Fills 5 to 999. Together with the plain name and 2 to 4 from above, no name is left to try.
    for (int n = 5; n <= 999; ++n)
        folder.getChildFile ("Pad " + juce::String (n) + ".plvpreset").create();
    // A default-constructed File is the sign of failure, so callers must check for it before using
    // the result.
    EXPECT_EQ (PresetFileDropHandler::copyIntoFolderWithUniqueName (source, folder), juce::File());
    // Beside itself in its own folder: number 2.
    EXPECT_EQ (PresetFileDropHandler::copyIntoFolderWithUniqueName (source, source.getParentDirectory()),
               source.getSiblingFile ("Pad 2.plvpreset"));
}

TEST (PresetFileDrop, FolderLabelsTurnIntoUserSubFoldersThatNeverLeaveIt)
{
    const juce::File user ("/presets/user");
    struct Case
    {
        const char* label;
        // An empty optional means that the label names no user folder, which differs from "User",
        // the root itself.
        std::optional<juce::File> expected;
    };
    // The first part must be exactly "User", including its capital. Parts such as ".." and empty
    // ones are refused outright: from /presets/user, "User/../../etc" would otherwise lead to
    // /etc, and "User/Bass/../.." to /presets.
    const Case cases[] = {
        { "User", user },
        { "User/Bass", user.getChildFile ("Bass") },
        { "User/Bass/Deep", user.getChildFile ("Bass").getChildFile ("Deep") },
        { "Bass", std::nullopt },              // a factory folder
        { "", std::nullopt },
        { "user/Bass", std::nullopt },
        { "User/../../etc", std::nullopt },
        { "User/Bass/../..", std::nullopt },
        { "User//Bass", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetFileDropHandler::userFolderForLabel (c.label, user), c.expected) << c.label;
}

//==============================================================================
// With real browser controllers over the processor's preset folders

struct BrowserDropFixture : DropFixture
{
    // Declared ahead of both controllers because they take its address, and members are built in
    // the order of declaration.
    Service::PresetLibraryIndex library { processor->pluginPresets.get(), processor->transferFunctionPresets.get(),
                                          &Service::PresetMetadataReader::read, "Presets", "Transfer Functions" };
    Service::PresetBrowserController pluginBrowser { &library, processor->pluginPresets.get(),
                                                     processor->transferFunctionPresets.get(),
                                                     Service::PresetBrowserController::Kind::PluginPresets };
    Service::PresetBrowserController laneBrowser { &library, processor->pluginPresets.get(),
                                                   processor->transferFunctionPresets.get(),
                                                   Service::PresetBrowserController::Kind::TransferFunctions };
    juce::Array<juce::File> browserLoads, laneLoads;

    void SetUp() override
    {
        DropFixture::SetUp();
        // The handler gets functions that return the browser and library. Only the plug-in browser
        // is passed, so laneBrowser stays unknown to the handler.
        handler.browsers = PresetFileDropHandler::browsersOver ([this] { return &pluginBrowser; }, [this] { return &library; });
        // Records the file and then really loads it, so tests can check both who asked for the
        // load and its effect on the processor.
        pluginBrowser.onLoadPresetFile = [this] (const juce::File& f) {
            browserLoads.add (f);
            return processor->pluginPresets->loadPreset (f);
        };
        // Only records and reports success. A plug-in preset wrongly sent to the lane would show
        // up in laneLoads.
        laneBrowser.onLoadTransferFunctionFile = [this] (const juce::File& f) { laneLoads.add (f); return true; };
    }
};

TEST_F (BrowserDropFixture, OpenBrowserOnAUserFolderFilesTheCopyThereAndSelectsItThroughItsSearch)
{
    writeFile (userPresets().getChildFile ("Bass/Existing.plvpreset"), savePreset (*processor));
    pluginBrowser.open();
    pluginBrowser.setFolderFilter (Service::PresetType::Plugin, "User/Bass");
    // Hides every item, so the new copy can be selected only if the drop gets past this search.
    pluginBrowser.setSearchText ("zzz nothing matches");
    ASSERT_TRUE (pluginBrowser.getResults().empty());

    const auto outcome = handler.drop (pathsOf ({ pluginPresetFile ("Growl", 0.4f) }));
    const auto expected = userPresets().getChildFile ("Bass/Growl.plvpreset");
    EXPECT_EQ (outcome.loadedPreset, expected);
    ASSERT_NE (pluginBrowser.getSelectedItem(), nullptr);
    EXPECT_EQ (pluginBrowser.getSelectedItem()->file, expected);
    // Exactly one entry: the browser did the load, once, and with the copy rather than the dropped
    // file.
    EXPECT_EQ (browserLoads, juce::Array<juce::File> { expected });
    EXPECT_NEAR (outputGain(), 0.4f, 1e-6);
}

TEST_F (BrowserDropFixture, FolderMissingIsCreatedAFactoryFolderGivesTheUserRoot)
{
    struct Case
    {
        const char* label;
        juce::String expectedRelative;
    };
    // The nested user label must create both folder levels. The factory label and the empty one
    // map to no user folder, so the copy falls back to the user root.
    for (const auto& c : { Case { "User/Leads/Bright", "Leads/Bright/Solo.plvpreset" }, Case { "Factory Bass", "Solo.plvpreset" },
                           Case { "", "Solo.plvpreset" } })
    {
        SCOPED_TRACE (c.label);
        // Frees the name "Solo" for each round. Without this the third case would find the second
        // one's copy in the root and produce "Solo 2.plvpreset".
        userPresets().deleteRecursively();
        pluginBrowser.open();
        if (juce::String (c.label).isNotEmpty())
            pluginBrowser.setFolderFilter (Service::PresetType::Plugin, c.label);
        const auto outcome = handler.drop (pathsOf ({ pluginPresetFile ("Solo") }));
        EXPECT_EQ (outcome.loadedPreset, userPresets().getChildFile (c.expectedRelative));
    }
}

TEST_F (BrowserDropFixture, WithOnlyTheCurveBrowserOpenAPluginPresetGoesToItsOwnFolderAndIsItselfLoaded)
{
    laneBrowser.open();
    // If this label were used for the plug-in preset, the copy would land in a "Curves" folder,
    // which the check below rules out.
    laneBrowser.setFolderFilter (Service::PresetType::TransferFunction, "User/Curves");
    const auto keys = pluginPresetFile ("Keys", 0.6f);
    processor->parameters.getParameter ("outputGain")->setValueNotifyingHost (0.9f);
    const auto outcome = handler.drop (pathsOf ({ keys }));

    const auto expected = userPresets().getChildFile ("Keys.plvpreset");
    EXPECT_EQ (outcome.loadedPreset, expected);
    EXPECT_FALSE (userPresets().getChildFile ("Curves").exists());
    EXPECT_TRUE (laneLoads.isEmpty()) << "the curve browser loads nothing into the lane";
    // The plug-in browser is closed, so the preset is loaded without going through its callback.
    EXPECT_TRUE (browserLoads.isEmpty());
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), expected);
    EXPECT_NEAR (outputGain(), 0.6f, 1e-6);
    // The library must know the copy even though no plug-in browser was open to show it.
    EXPECT_TRUE (std::any_of (library.items().begin(), library.items().end(),
                              [&expected] (const Service::BrowserItem& item) { return item.file == expected; }))
        << "the library lists the new copy";
}

TEST_F (DropFixture, EditorDropIntoItsOpenBrowserLandsInTheBrowsedUserFolderAndIsSelected)
{
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    // Belongs to the editor, so the reference is valid only while the editor lives. The fixture's
    // own handler plays no part in this test.
    auto& browser = editor->getPresetServices()->getTopLevelController();
    writeFile (userPresets().getChildFile ("Bass/Existing.plvpreset"), savePreset (*processor));
    browser.open();
    browser.setFolderFilter (Service::PresetType::Plugin, "User/Bass");
    // Stops here if the filter did not take, since the folder checks below would then mean
    // nothing.
    ASSERT_EQ (browser.getQuery().folder, "User/Bass");

    const auto dropped = pluginPresetFile ("Wobble", 0.35f);
    processor->parameters.getParameter ("outputGain")->setValueNotifyingHost (0.9f);
    editor->filesDropped ({ dropped.getFullPathName() }, 10, 10);

    const auto expected = userPresets().getChildFile ("Bass/Wobble.plvpreset");
    EXPECT_TRUE (expected.existsAsFile());
    ASSERT_NE (browser.getSelectedItem(), nullptr);
    EXPECT_EQ (browser.getSelectedItem()->file, expected);
    EXPECT_NEAR (outputGain(), 0.35f, 1e-6);
    EXPECT_EQ (processor->pluginPresets->getCurrentPresetFile(), expected);

    // With only the lane browser open, a plug-in preset lands in the user root all the same.
    browser.isOpen = false;
    browser.onCloseRequested();
    editor->getPresetServices()->getLaneController().open();
    editor->getPresetServices()->getLaneController().setFolderFilter (Service::PresetType::TransferFunction, "User/Bass");
    editor->filesDropped ({ dropped.getFullPathName() }, 10, 10);
    EXPECT_TRUE (userPresets().getChildFile ("Wobble.plvpreset").existsAsFile());
    // The first drop left "Wobble.plvpreset" in Bass, so a second copy sent there by mistake would
    // be named "Wobble 2". The root has no such file yet, which is why the copy there keeps the
    // plain name.
    EXPECT_FALSE (userPresets().getChildFile ("Bass/Wobble 2.plvpreset").exists());
}

} // namespace preset_file_drop_test_cases
