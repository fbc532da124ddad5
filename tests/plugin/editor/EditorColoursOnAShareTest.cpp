// The colours' settings file on a share that stops answering, or answers each call late: the
// editor opens at once in the colours known (the defaults before the file was ever read), and
// shows the stored ones once the share answers.
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/ThemeCustomisation.h"
#include "service/AppDataPaths.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

namespace editor_colours_on_a_share_test
{

bool pumpUntil (const std::function<bool()>& done, int seconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

TEST (EditorColoursOnAShare, TheEditorOpensAtOnceAndShowsTheStoredColoursOnceTheShareAnswers)
{
    const auto themeBefore = editor_theme::currentThemeValues();
    const ui_core::ThemeOverlayValues defaults;

    struct Case { const char* what; double answerAfterSeconds; };
    for (const auto& c : { Case { "a share that stopped answering", -1.0 }, Case { "a share that answers each call after 2.5 s", 2.5 } })
    {
        SCOPED_TRACE (c.what);
        editor_theme::applyToTheme (defaults);
        const juce::TemporaryFile place;
        const auto backing = place.getFile().getChildFile ("backing");
        ASSERT_TRUE (backing.createDirectory().wasOk());
        ASSERT_TRUE (place.getFile().getChildFile ("share").createDirectory().wasOk());
        const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };

        // The colours' file lies on the share (linked there from the settings folder, whose other
        // files answer).
        using Share = halvo_test::StalledFolder;
        auto share = std::make_unique<Share> (place.getFile().getChildFile ("share"), backing, c.answerAfterSeconds, "",
                                              Share::Lookups::oneAtATime, Share::Writes::refuse);
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();
        const auto fileName = juce::String (editor_theme::settingsName) + ".xml";
        ASSERT_TRUE (Service::AppDataPaths::userFolder().createDirectory().wasOk());
        ASSERT_TRUE (share->getFolder().getChildFile (fileName).createSymbolicLink (Service::AppDataPaths::userFolder().getChildFile (fileName), true));

        // An instance started while the share answered; the colours are stored once it stopped
        // answering, so only a read after that finds them.
        auto processor = std::make_unique<PluginAudioProcessor>();
        share->stopAnswering();
        backing.getChildFile (fileName)
            .replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="primaryHue" val="0.7"/></PROPERTIES>)");

        // The host's UI thread opens the editor.
        std::unique_ptr<PluginProcessorEditor> editor;
        EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor())); },
                                                   [&] { share->release(); return true; }, std::chrono::seconds (3)))
            << "the editor's open waited for the share";
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor_theme::currentThemeValues(), defaults) << "nothing stored is known yet";

        if (c.answerAfterSeconds < 0)
            share->answerAgain();
        EXPECT_TRUE (pumpUntil ([] { return std::abs (editor_theme::currentThemeValues().primaryHue - 0.7f) < 1.0e-4f; }, 60))
            << "the stored colours never showed";

        editor.reset();
        processor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        share.reset();
        for (int i = 0; i < 100 && place.getFile().exists(); ++i)
        {
            place.getFile().deleteRecursively();
            juce::Thread::sleep (50);
        }
    }
    editor_theme::applyToTheme (themeBefore);
}

} // namespace editor_colours_on_a_share_test
