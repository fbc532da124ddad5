#pragma once

// What the state tests of the VST3 host test share: loading the built bundle through JUCE's own
// VST3 hosting, the plug-in's block inside the host's state, and the message loops of both sides.
// The process set-up (JUCE, isolated user folders, X atoms) is the host test's own.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own dispatch step (Linux), declared for a build without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace host_state
{

inline juce::PluginDescription describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String (HALVO_VST3_BUNDLE));
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription (describeBundle(), 48000.0, 512, error);
}

inline juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

/** The component chunk of a host state: the plug-in's block with the VST3 wrapper's trailer (its
    private data, the data's size and the marker "JUCEPrivateData") behind it. */
inline juce::MemoryBlock componentChunk (const juce::MemoryBlock& host)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (host.getData(), (int) host.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return chunk;
}

/** The plug-in's own block inside a component chunk (the chunk itself when it has no trailer). */
inline juce::MemoryBlock pluginBlock (const juce::MemoryBlock& chunk)
{
    const juce::String marker ("JUCEPrivateData");
    const auto markerSize = (size_t) marker.length();
    if (chunk.getSize() < markerSize + 16
        || std::memcmp (static_cast<const char*> (chunk.getData()) + chunk.getSize() - markerSize, marker.toRawUTF8(), markerSize) != 0)
        return chunk;

    juce::int64 privateSize = 0;
    std::memcpy (&privateSize, static_cast<const char*> (chunk.getData()) + chunk.getSize() - markerSize - 8, 8);
    if (privateSize < 0 || (size_t) privateSize + markerSize + 16 > chunk.getSize())
        return chunk;
    return juce::MemoryBlock (chunk.getData(), chunk.getSize() - markerSize - 16 - (size_t) privateSize);
}

/** The host's state with its component chunk replaced, byte for byte. */
inline juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& host, const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (host.getData(), (int) host.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllTextElements();
    element->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** The trees of a plug-in block read one after another; the reading stops at the first it cannot read. */
inline std::vector<juce::ValueTree> treesOf (const juce::MemoryBlock& block)
{
    std::vector<juce::ValueTree> trees;
    juce::MemoryInputStream in (block, false);
    while (! in.isExhausted())
    {
        auto tree = juce::ValueTree::readFromStream (in);
        if (! tree.isValid())
            break;
        trees.push_back (tree);
    }
    return trees;
}

inline juce::MemoryBlock blockOf (const std::vector<juce::ValueTree>& trees)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    for (const auto& tree : trees)
        tree.writeToStream (out);
    out.flush();
    return block;
}

/** Runs the host's message loop (which carries the plug-in's messages while its editor is open). */
inline void pumpMessages (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

/** Dispatches whatever the host's message loop holds now, without waiting. */
inline void dispatchPending()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Runs `work` on a thread of its own while this thread, the host's message thread, keeps
    dispatching (the hosting side of a call takes the host's message-manager lock). */
inline void runOnHostThread (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread host ([&] {
        work();
        done = true;
    });
    while (! done)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
    host.join();
}

/** The plug-in's editor in a top-level window, as a host's plug-in window holds it. While it is
    open, the plug-in's message loop runs on the host's message thread (the host's run loop). */
class OpenEditor
{
public:
    explicit OpenEditor (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessages (200);
    }

    ~OpenEditor()
    {
        if (editor == nullptr)
            return;
        pumpMessages (100);
        window.setVisible (false);
        window.removeChildComponent (editor.get());
        window.removeFromDesktop();
        pumpMessages (100);
        editor.reset();
        pumpMessages (50);
    }

    bool isOpen() const { return editor != nullptr && window.getPeer() != nullptr; }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (OpenEditor)
};

} // namespace host_state
