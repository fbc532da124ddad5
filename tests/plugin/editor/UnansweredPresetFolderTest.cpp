// The user's own preset folder on a mount whose lookups never answer (a network share gone quiet,
// its listing cached): the browser opens at once in the editor, and names the folder as not
// answering; the editor never stands in the folder.
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "service/AppDataPaths.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "gui/PresetPanel.h"
#include "plugin/PresetLoadTestSupport.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

namespace unanswered_preset_folder_test_cases
{

/** The product's folders under a temporary root of their own, the user's preset folder made. */
class UnansweredPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (place.getFile().createDirectory().wasOk());
        ASSERT_TRUE (userFolder.createDirectory().wasOk());
    }

    const juce::TemporaryFile place;
    const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
    const juce::File userFolder = Service::AppDataPaths::userPluginPresets();
};

TEST_F (UnansweredPresetFolder, TheBrowserOpensAtOnceInTheEditorWhileTheUsersOwnFolderDoesNotAnswer)
{
    halvo_test::StalledFolder stalled (userFolder);
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    // As the product runs: nothing waits for a folder.
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    auto processor = std::make_unique<PluginAudioProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    auto& browser = editor->getPresetServices()->getTopLevelController();

    // Opened as the preset name's click opens it, without the click: the strip's search field that
    // takes the name's place would rest under the pointer, and a headless window has no cursor
    // to give it.
    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { browser.open(); }, [&] { stalled.release(); return true; }, std::chrono::seconds (5)))
        << "the open stood in the user's folder";
    EXPECT_TRUE (browser.isOpen);

    const auto notice = juce::String ("The folder ") + userFolder.getFileName() + " does not answer";
    for (int i = 0; i < 500 && browser.getFolderNotice() != notice; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (browser.getFolderNotice(), notice);
    EXPECT_TRUE (stalled.stuckFileWasAsked());
    EXPECT_TRUE (stalled.isMounted()) << "the folder had to be let go";

    editor.reset();
    processor.reset();
}

// The preset in force is a file in the user's folder on a mount whose lookups never answer: an
// arrow press asks nothing about it (what the walks know tells whether it is gone or hidden) and
// steps on to a factory preset, read off the message thread.
TEST_F (UnansweredPresetFolder, AnArrowStepsAtOnceFromAPresetInForceThatDoesNotAnswer)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    const auto factoryPreset = Service::AppDataPaths::factoryPluginPresets().getChildFile ("Factory One.plvpreset");
    ASSERT_TRUE (factoryPreset.getParentDirectory().createDirectory().wasOk());
    preset_load_test::writeFile (factoryPreset, preset_load_test::PresetLoadFixture::savePreset (*processor));
    processor->pluginPresets->scanPresets();

    halvo_test::StalledFolder stalled (userFolder);
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    processor->setPresetInForce (stalled.getStuckFile().getFullPathName());

    halvo_test::HeadlessWindow window (*editor);
    auto& next = editor->getPresetPanel()->getNextButton();
    const auto spot = editor->getLocalPoint (&next, next.getLocalBounds().getCentre()).toFloat();
    ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { window.click (spot, 60); }, [&] { stalled.release(); return true; }, std::chrono::seconds (5)))
        << "the press stood in the user's folder";

    for (int i = 0; i < 500 && processor->currentPresetPath != factoryPreset.getFullPathName(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (processor->currentPresetPath, factoryPreset.getFullPathName());
    EXPECT_TRUE (stalled.isMounted()) << "the folder had to be let go";

    editor.reset();
    processor.reset();
}

} // namespace unanswered_preset_folder_test_cases
