#pragma once

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/ThemeCustomisation.h"
#include "service/AppDataPaths.h"
#include "service/SettingsWriter.h"

#include <gtest/gtest.h>

namespace settings_editor_test
{

inline void pump (int milliseconds = 5)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    for (int i = 0; i < 1000 && ! predicate(); ++i)
        pump();
    return predicate();
}

/** A processor and its editor over a settings folder of its own. The theme is process-wide, so
    whatever a test previews or applies is put back afterwards. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
    {
        root.createDirectory();
    }

    ~EditorFixture() override
    {
        editor.reset();
        pump();
        editor_theme::applyToTheme (themeBefore);
        Service::SettingsWriter::waitUntilIdle (10000);
        root.deleteRecursively();
    }

    PluginProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        return *editor;
    }

    // Members, so that a test's unqualified call finds these before any namespace's free pump
    // that another test file of the same unity batch brings into scope.
    static void pump (int milliseconds = 5) { settings_editor_test::pump (milliseconds); }
    /** Lets the settings writer land what was handed to it and its answer reach the message thread. */
    static void pumpWrites()
    {
        Service::SettingsWriter::waitUntilIdle (10000);
        pump();
    }
    template <typename Predicate>
    static bool pumpUntil (Predicate predicate) { return settings_editor_test::pumpUntil (predicate); }

    juce::File themeFile() const { return Service::AppDataPaths::propertiesFile (editor_theme::settingsName); }

    /** Replaces the theme file with exactly these keys and values. */
    void writeThemeFile (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        themeFile().deleteFile();
        auto file = Service::AppDataPaths::openPropertiesFile (editor_theme::settingsName);
        for (const auto& [key, value] : values)
            file->setValue (key, value);
        file->saveIfNeeded();
    }

    juce::File root = juce::File::createTempFile ("halvo-editor-test");
    Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
    const ui_core::ThemeOverlayValues themeBefore = editor_theme::currentThemeValues();
    PluginAudioProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
};

} // namespace settings_editor_test
