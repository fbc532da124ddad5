#pragma once

// A host's parameter changes for one block, as the plug-in's own VST3 process call takes them:
// one queue of (offset, normalised value) points per parameter, in the order they were added; and
// that process call behind a hosted instance.

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces, to call the plug-in's process with points of our own.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vst3_queues
{
using namespace Steinberg;

// One parameter's points for one block: the host's (filled before the call) or the plug-in's
// (added during it).
class PointQueue final : public Vst::IParamValueQueue
{
public:
    explicit PointQueue (Vst::ParamID parameter, std::vector<std::pair<int32, double>> blockPoints = {})
        : id (parameter), points (std::move (blockPoints)) {}

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives with the test's block
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        std::tie (offset, value) = points[(size_t) index];
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultTrue;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

// The queues of one process call, by index; the plug-in adds queues only to its output changes.
class ParameterChanges : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        if (! takesQueues)
            return nullptr;
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        if (queues.size() == queues.capacity())
            return nullptr;
        index = (int32) queues.size();
        return &queues.emplace_back (id);
    }

    std::vector<PointQueue> queues;

protected:
    explicit ParameterChanges (bool pluginAddsQueues) : takesQueues (pluginAddsQueues)
    {
        if (takesQueues)
            queues.reserve (512); // no reallocation while the plug-in holds a queue
    }

private:
    const bool takesQueues;
};

// The host's parameter changes for one block.
class BlockChanges final : public ParameterChanges
{
public:
    BlockChanges() : ParameterChanges (false) {}
};

// The plug-in's own VST3 audio processor behind a hosted instance (a reference the caller
// releases), or null.
inline Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& plugin)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Vst::IComponent*> (client.getIComponentPtr());
        }
        Vst::IComponent* component = nullptr;
    } found;
    plugin.getExtensions (found);
    Vst::IAudioProcessor* processor = nullptr;
    if (found.component != nullptr)
        found.component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
    return processor;
}


// The plug-in's output parameter changes of one process call.
class OutputChanges final : public ParameterChanges
{
public:
    OutputChanges() : ParameterChanges (true) {}

    // The last value of each parameter the plug-in reported.
    std::map<Vst::ParamID, double> lastValues() const
    {
        std::map<Vst::ParamID, double> values;
        for (const auto& queue : queues)
            if (! queue.points.empty())
                values[queue.id] = queue.points.back().second;
        return values;
    }

    // The last value reported for `id`, if any.
    std::optional<double> lastValueOf (Vst::ParamID id) const
    {
        const auto values = lastValues();
        const auto found = values.find (id);
        return found != values.end() ? std::optional<double> (found->second) : std::nullopt;
    }
};

} // namespace vst3_queues
