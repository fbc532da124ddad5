#pragma once

#include "service/SettingsWriter.h"
#include "service/AppDataPaths.h"
#include "service/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Shared pieces of the preset-strip and dialog tests: a plain parent of the editor's size, a
// message-loop pump, and a plug-in preset manager over fresh temporary folders (which also hold
// the settings files while a test runs).
namespace gui_test
{

inline constexpr int editorWidth = 530;
inline constexpr int editorHeight = 615;

inline void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Lets the settings writer land what was handed to it, and what it says reach the message thread.
inline void settleSettingsWrites()
{
    Service::SettingsWriter::waitUntilIdle (10000);
    pumpMessages();
}

// Stands in for the editor window: the top-level component overlays are added to.
struct EditorStandIn : juce::Component
{
    EditorStandIn()
    {
        setSize (editorWidth, editorHeight);
        setVisible (true);
    }
};

class PresetFolders
{
public:
    PresetFolders()
        : root (juce::File::createTempFile ("halvo-gui-test")),
          created (root.createDirectory()),
          roots (root.getChildFile ("user"), root.getChildFile ("common")),
          manager ([this] (juce::MemoryBlock& out) { out.replaceAll (state.getData(), state.getSize()); },
                   [this] (const void*, int, const juce::File& file)
                   {
                       currentPath = file.getFullPathName();
                       return true;
                   },
                   [this] { return currentPath; },
                   [this] (const juce::String& path) { currentPath = path; },
                   "plvpreset", Service::AppDataPaths::factoryPluginPresets(), Service::AppDataPaths::userPluginPresets())
    {
        manager.metadataLoader = [this] (const void*, int) { return loadedMetadata; };
    }

    ~PresetFolders()
    {
        Service::SettingsWriter::waitUntilIdle (10000);
        root.deleteRecursively();
    }

    juce::File userFolder() const { return manager.userDirectory; }
    juce::File factoryFolder() const { return manager.factoryDirectory; }

    juce::File writeUserPreset (const juce::String& fileName)
    {
        auto file = userFolder().getChildFile (fileName);
        file.replaceWithText ("preset bytes");
        return file;
    }

    juce::File root;
    bool created;
    Service::AppDataPaths::ScopedRoots roots;
    juce::MemoryBlock state { "state", 5 };
    juce::String currentPath;
    Service::PresetManager::LoadMetadata loadedMetadata;
    Service::PresetManager manager;
};

} // namespace gui_test
