#include "plugin/PresetCreditReader.h"

#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
#include "service/TransferFunctionPresetSerializer.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace plugin_core
{

namespace
{
PresetCreditReader::Credit creditOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! Service::readPresetFile (file, bytes))
        return {};

    if (file.hasFileExtension ("tfunc"))
    {
        const auto meta = Service::TransferFunctionPresetSerializer::readMetadata (bytes.getData(), (int) bytes.getSize());
        return { meta.artist, meta.description };
    }
    const auto meta = Service::PluginPresetSerializer::readMetadata (bytes.getData(), (int) bytes.getSize());
    return { meta.artist, meta.description };
}
} // namespace

PresetCreditReader::~PresetCreditReader()
{
    // Only a read: its answer has nobody left to take it.
    letGoOfLastRead();
}

void PresetCreditReader::letGoOfLastRead()
{
    // A file that answers is read within a moment: that read is given the moment to end, so a
    // host that closes the plug-in right after a restore can still unload the module (a thread
    // left behind keeps it loaded). One still waiting in the file system is left to it.
    for (int waited = 0; waited < endWaitMs && ! thread.hasEnded(); ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    thread.leaveBehind (Service::LeftBehindThreads::AtExit::abandon);
}

void PresetCreditReader::read (const juce::File& file, std::function<void (const Credit&)> deliver)
{
    letGoOfLastRead();
    thread.start ([file, deliver = std::move (deliver)]
    {
        juce::MessageManager::callAsync ([deliver, credit = creditOf (file)] { deliver (credit); });
    });
}

} // namespace plugin_core
