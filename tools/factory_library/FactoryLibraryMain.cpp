// Writes the factory library (curve presets and plug-in presets) into a folder, through the
// product's own preset writers:
//   halvo_factory_library <output folder>
// The folder receives "Transfer Functions" and "Pellucite Vivuzedude", laid out as the factory
// folders are installed. scripts/make-factory-library.sh runs it into assets/factory.

#include "tools/factory_library/FactoryCurves.h"

#include "ui_core/ParameterIds.h"
#include "plugin/PluginAudioProcessor.h"
#include "service/AppDataPaths.h"
#include "service/AtomicFileWriter.h"
#include "service/PluginPresetSerializer.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/library/PresetFileUtils.h"

#include <cstdlib>
#include <iostream>

namespace
{
using namespace factory_library;
using MixerMode = dsp_core::LaneMixer::MixerMode;

const juce::String artist { "Halvo Instruments" };

/** One lane of a plug-in preset: its curve, its name and its weights. */
struct LaneSpec
{
    juce::String name;
    Shape shape;
    // The defaults serve lanes listed with just a name and a shape, as in the Scan and Series
    // presets: full amplitude and no blend depth.
    double amplitude = 1.0;
    double blendDepth = 0.0;
};

// The entries in pluginPresets() fill this struct by position, so the order of the members is part
// of the format of that list. A new member belongs at the end with a default, as hysteresis is:
// only the tape preset spells it out, and the other entries stop before it.
struct PluginPreset
{
    juce::String folder;
    juce::String name;
    juce::String tags;
    juce::String description;
    MixerMode mode = MixerMode::Blend;
    std::vector<LaneSpec> lanes;
    /** Parameter values in their own units, by parameter id. */
    std::vector<std::pair<const char*, float>> parameters;
    bool hysteresis = false;
};

// The identity curve, used for the lanes named "Clean", which pass x through unshaped.
double linear (double x) { return x; }

// Two-lane Blend presets give their lanes mirrored weights: one starts at amplitude 1 with depth
// -1, the other at 0 with depth 1. The parameter list keeps bare id pointers, not copies of the
// text, so the ids must outlive the returned presets.
std::vector<PluginPreset> pluginPresets()
{
    namespace ids = plugin_core::ParameterIds;
    // A slot and its depths share an index: the LFO in slots[0] reaches Morph through depths[0],
    // the envelope in slots[1] through depths[1]. Moving a modulator to another slot means
    // changing both.
    const auto& lfo = ids::slots[0];
    const auto& envelope = ids::slots[1];
    return {
        { "", "Morph Blend", "Blend, Soft Clip, Wavefolding",
          "Blend mode: Morph fades a soft clip out and a foldback in.",
          MixerMode::Blend,
          { { "Soft Clip", shapes::softClip, 1.0, -1.0 }, { "Foldback", shapes::foldback, 0.0, 1.0 } },
          { { ids::morph, 0.3f } } },
        { "", "LFO Scan", "Scan, LFO, Modulated, Waveshaper",
          "Scan mode: a slow triangle LFO sweeps Morph through four shapes, clean to folded.",
          MixerMode::Scan,
          { { "Clean", linear }, { "Soft Clip", shapes::softClip }, { "Chebyshev 3rd", [] (double x) { return shapes::chebyshev (3, x); } },
            { "Foldback", shapes::foldback } },
          { { ids::morph, 0.0f }, { lfo.type, 1.0f }, { lfo.lfoShape, 2.0f }, { lfo.lfoRate, 0.25f },
            { ids::depths[0].morph, 1.0f } } },
        { "", "Series Chain", "Series, Tube, Crush",
          "Series mode: a tube stage feeds a staircase, one curve after the other.",
          MixerMode::Series,
          { { "Asymmetric Tube", shapes::asymmetricTube }, { "Staircase", shapes::staircase } },
          {} },
        { "", "Tape Hysteresis", "Hysteresis, Tape, Saturation",
          "A soft clip with the magnetic hysteresis stage: tape-like smear on transients.",
          MixerMode::Blend,
          { { "Soft Clip", shapes::softClip } },
          { { ids::hysteresisWidth, 0.6f } },
          true },
        { "", "Envelope Drive", "Envelope, Modulated, Overdrive",
          "The envelope follower opens Morph as you play harder: clean when soft, hard clipped when loud.",
          MixerMode::Blend,
          { { "Clean", linear, 1.0, -1.0 }, { "Hard Clip", shapes::hardClip, 0.0, 1.0 } },
          { { ids::morph, 0.0f }, { envelope.type, 0.0f }, { envelope.envInput, 1.0f }, { envelope.envGain, 12.0f },
            { ids::depths[1].morph, 1.0f } } },
    };
}

// Creates the preset's folder as a side effect, so the caller can write to the result at once. The
// name goes into the path unescaped, so a slash in a preset name would be taken as a subfolder.
juce::File presetFile (const juce::File& library, const juce::String& folder, const juce::String& name, const char* extension)
{
    const auto parent = folder.isEmpty() ? library : library.getChildFile (folder);
    parent.createDirectory();
    return parent.getChildFile (name + extension);
}

// The order matters: the metadata goes into a file that must already exist, and a failed write
// skips that step.
bool writeWithMetadata (const juce::File& file, const juce::MemoryBlock& bytes, const juce::String& name,
                        const juce::String& tags, const juce::String& description)
{
    Service::BrowserMetadata metadata;
    metadata.name = name;
    metadata.tags = tags;
    metadata.description = description;
    metadata.author = artist;
    return Service::AtomicFileWriter::write (file, bytes) && Service::PresetFileUtils::updateMetadata (file, metadata);
}

bool writeCurvePresets (const juce::File& library)
{
    bool ok = true;
    for (const auto& preset : curvePresets())
    {
        // The table length has to be the serializer's own. Lanes of a plug-in preset are sampled
        // at LaneMixer::tableSize instead.
        const auto table = sampleShape (preset.shape, Service::TransferFunctionPresetSerializer::tableSamples);
        const auto written = Service::TransferFunctionPresetSerializer::serialize (table, artist);
        const auto file = presetFile (library, preset.folder, preset.name, ".tfunc");
        // Testing written.ok first keeps the bytes of a failed serialisation from reaching the
        // disk.
        if (! written.ok || ! writeWithMetadata (file, written.data, preset.name, preset.tags, preset.description))
        {
            std::cerr << "could not write " << file.getFullPathName() << ": " << written.error << "\n";
            // The loop carries on after a failure, so one run reports each preset that could not
            // be written.
            ok = false;
        }
    }
    return ok;
}

// Takes the value in the parameter's own units, such as 12 for the envelope gain, and normalises
// it, since setValueNotifyingHost expects 0 to 1. An unknown id is only reported; the exit code
// does not reflect it.
void setParameter (PluginAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        std::cerr << "unknown parameter " << id << "\n";
}

void applyLanes (dsp_core::LaneMixer& mixer, const std::vector<LaneSpec>& lanes)
{
    // Removing from the end keeps the indices of the remaining lanes. Both loops also stop when
    // the mixer refuses a change, as they would otherwise never end.
    while (mixer.numLanes > (int) lanes.size() && mixer.removeLane (mixer.numLanes - 1))
    {
    }
    while (mixer.numLanes < (int) lanes.size() && mixer.addLane() >= 0)
    {
    }

    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const auto index = (int) i;
        mixer.setLaneCurve (index, sampleShape (lanes[i].shape, dsp_core::LaneMixer::tableSize));
        auto& lane = mixer.lanes[i];
        lane.contentType = dsp_core::LaneMixer::Painted;
        lane.contentName = lanes[i].name; // names the curve: a lane loaded with another follows it
        mixer.setLaneAmplitude (index, lanes[i].amplitude);
        mixer.setLaneBlendDepth (index, lanes[i].blendDepth);
    }
    // contentType and contentName were written straight into the lane's fields, so the mixer is
    // told once, after the last lane is complete.
    mixer.notifyContentChanged();
}

bool writePluginPresets (const juce::File& library)
{
    bool ok = true;
    for (const auto& preset : pluginPresets())
    {
        // A fresh processor per preset: nothing of one preset leaks into the next.
        PluginAudioProcessor processor;
        processor.setMixerMode (preset.mode);
        applyLanes (processor.transferFunction->laneMixer, preset.lanes);
        for (const auto& [id, value] : preset.parameters)
            setParameter (processor, id, value);
        processor.setHysteresisEnabled (preset.hysteresis);

        // The state is copied at this point, so the mode, lanes, parameters and hysteresis must
        // all be set before it. Description and tags go in here and again into the file's browser
        // metadata below.
        const auto written = Service::PluginPresetSerializer::serialize (
            processor.transferFunction->laneMixer, processor.parameters.copyState(),
            Service::PluginPresetSerializer::settingsValuesOf (processor.settings), artist, preset.description, preset.tags);
        const auto file = presetFile (library, preset.folder, preset.name, ".plvpreset");
        if (! written.ok || ! writeWithMetadata (file, written.data, preset.name, preset.tags, preset.description))
        {
            std::cerr << "could not write " << file.getFullPathName() << ": " << written.error << "\n";
            ok = false;
        }
    }
    return ok;
}
} // namespace

// Exits with 2 on wrong usage, 1 if a preset could not be written and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: halvo_factory_library <output folder>\n";
        return 2;
    }

    // The processor reads settings and the account store: keep it off the user's own files and
    // keyring while the library is made.
    const auto scratch = juce::File::createTempFile ("halvo-factory");
    // createTempFile only picks an unused name; the folder itself is made here.
    scratch.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvo-factory-no-bus", 1);

    // Declared outside the block so that the result outlives it. The block ends JUCE and the
    // redirected roots before the scratch folder they use is deleted.
    bool ok = false;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // A relative argument is resolved against the working directory: "assets/factory" run from
        // /work becomes /work/assets/factory. An absolute path is taken as it is.
        const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
        const Service::AppDataPaths::ScopedRoots roots (scratch, scratch.getChildFile ("common"));

        const auto curves = output.getChildFile (Service::AppDataPaths::transferFunctionFolderName);
        const auto plugins = output.getChildFile (Service::AppDataPaths::pluginPresetFolderName);
        // Regenerated whole: a preset dropped from the list must not linger in the folder.
        curves.deleteRecursively();
        // Only the two library folders are cleared; anything else in the output folder stays.
        plugins.deleteRecursively();

        // If a curve preset fails, the plug-in presets are not attempted, and their folder has
        // already been emptied by then.
        ok = writeCurvePresets (curves) && writePluginPresets (plugins);
    }
    scratch.deleteRecursively();
    return ok ? 0 : 1;
}
