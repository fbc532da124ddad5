/*
 * Supplies what preset-loading tests need: isolated folders, made-up curve files, text snapshots
 * of a processor and a ready fixture. Test data runs from a table of samples through the
 * serializer's bytes to a file under the temporary root, and from there into the processor by the
 * fixture's load helpers. A test can take a fingerprint before a load and compare it with one
 * taken after the load, an undo or a redo. The isolated place has to exist before the processor is
 * made and outlive it, and posted work shows up once the message loop has been pumped.
 */
#pragma once

#include "plugin/AutomationSlot.h"
#include "plugin/PluginAudioProcessor.h"
#include "service/AppDataPaths.h"
#include "service/PluginPresetSerializer.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/auth/SecretServiceStore.h"
#include "service/auth/SessionSecretStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace preset_load_test
{

namespace tfunc = Service::TransferFunctionPresetSerializer;

/** Temporary application-data roots and a session-only secret store, so a processor made in a
    test touches neither the user's folders nor the user's keyring. */
class IsolatedPlace
{
public:
    // createTempFile only picks an unused name, so createDirectory has to make the folder. Members
    // initialise in declaration order: the folder exists before the redirected roots point into
    // it.
    IsolatedPlace()
        : root (juce::File::createTempFile ("halvo-preset-load-test")),
          created (root.createDirectory()),
          roots (root.getChildFile ("user"), root.getChildFile ("common")),
          secrets ([] { return std::make_unique<Service::SessionSecretStore>(); })
    {
    }

    // This body runs before the members are destroyed, so the folder goes while the redirection is
    // still in force. Destroy processors using the place first.
    ~IsolatedPlace() { root.deleteRecursively(); }

    juce::File file (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

    const juce::File root;

private:
    // Holds the result of createDirectory, and its position between root and roots is what makes
    // that call run at the right moment.
    bool created;
    Service::AppDataPaths::ScopedRoots roots;
    Service::ScopedSecretStoreFactory secrets;
};

// Dividing by tanh(drive) brings the ends to -1 and 1, and the scale by 1 - |offset| keeps the
// shifted curve in that range for offsets from -1 to 1. With offset 0.25 and a positive drive it
// runs from -0.75 + 0.25 = -0.5 to 0.75 + 0.25 = 1. A drive of 0 would divide 0 by 0.
inline std::vector<double> curve (double drive, double offset = 0.0)
{
    std::vector<double> table ((size_t) tfunc::tableSamples);
    for (int i = 0; i < tfunc::tableSamples; ++i)
    {
        const double x = -1.0 + 2.0 * i / (tfunc::tableSamples - 1);
        table[(size_t) i] = std::tanh (drive * x) / std::tanh (drive) * (1.0 - std::abs (offset)) + offset;
    }
    return table;
}

// The default version without a name gives the serializer's bytes untouched. Otherwise the tree is
// parsed back, patched and rewritten: another version number changes that property alone, while
// the samples stay encoded as the serializer wrote them.
inline juce::MemoryBlock curveBytes (const std::vector<double>& table, int formatVersion = tfunc::writtenFormatVersion,
                                     const juce::String& presetName = {})
{
    auto written = tfunc::serialize (table, "Tester");
    if (formatVersion == tfunc::writtenFormatVersion && presetName.isEmpty())
        return written.data;

    auto tree = tfunc::parseTree (written.data.getData(), (int) written.data.getSize());
    tree.setProperty (tfunc::Ids::formatVersion, formatVersion, nullptr);
    if (presetName.isNotEmpty())
        tree.setProperty ("presetName", presetName, nullptr);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // The stream grows the block beyond what is written; flushing trims it to the exact size
    // before it is returned.
    out.flush();
    return block;
}

inline juce::File writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

/** Everything a user could see or hear of the processor, as text, to compare states exactly. */
struct Fingerprint
{
    juce::String lanes, parameters, settings, paths;

    bool operator== (const Fingerprint& other) const
    {
        return lanes == other.lanes && parameters == other.parameters && settings == other.settings && paths == other.paths;
    }
};

// Lets a failed comparison print readable text. Lanes are left out and parameters cut to 400
// characters, so two unequal fingerprints can print alike.
inline std::ostream& operator<< (std::ostream& os, const Fingerprint& f)
{
    return os << "settings " << f.settings << "\npaths " << f.paths << "\nparameters " << f.parameters.substring (0, 400);
}

inline Fingerprint fingerprint (PluginAudioProcessor& processor)
{
    Fingerprint f;
    auto lanes = processor.transferFunction->laneMixer.toValueTree();
    // Custom names join the root as name0, name1 and so on, so renaming a lane changes the text.
    for (int k = 0; k < processor.transferFunction->laneMixer.numLanes; ++k)
        lanes.setProperty ("name" + juce::String (k), processor.transferFunction->laneMixer.lanes[(size_t) k].customName, nullptr);
    f.lanes = lanes.toXmlString();

    // Values are normalised and rounded to six decimals, so smaller differences don't count.
    // Automation slots are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && dynamic_cast<AutomationSlot*> (parameter) == nullptr)
            f.parameters << ranged->paramID << "=" << juce::String (ranged->getValue(), 6) << " ";

    // A flag that is off still writes a dash, which keeps each flag at its own place in the text.
    const auto& s = processor.settings;
    f.settings << s.oversampling << (s.dcBlocking ? " dc" : " -") << " ov" << (int) s.overflowMode.get()
               << (s.gainLink ? " link" : " -") << (s.hysteresis ? " hyst" : " -") << (s.autoNormalize ? " auto" : " -")
               << " mode" << processor.editingMode;

    f.paths << processor.currentPresetPath << "|"
            << (processor.controller != nullptr ? processor.controller->getPresetSourcePath() : juce::String());
    return f;
}

inline juce::StringArray undoNames (PluginAudioProcessor& processor)
{
    return processor.undoCoordinator->getUndoManager().getUndoDescriptions();
}

// Call this on the message thread: work posted to it, such as the lane part of a restore made on
// another thread, waits until messages are dispatched.
inline void pumpMessages (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Moves the processor away from every default a load touches. */
inline void makeStateNonDefault (PluginAudioProcessor& processor)
{
    processor.setOversamplingIndex (2);
    processor.setOverflowMode (OverflowMode::Mirror);
    processor.setHysteresisEnabled (true);
    processor.setDCBlockingEnabled (false);
    // setValueNotifyingHost takes a normalised value from 0 to 1, not the parameter's own units.
    if (auto* gain = processor.parameters.getParameter ("inputGain"))
        gain->setValueNotifyingHost (0.8f);
    if (auto* mix = processor.parameters.getParameter ("dry_wet_mix"))
        mix->setValueNotifyingHost (0.3f);
    processor.controller->setLaneCustomName (0, "Mine");
    processor.controller->setSelectedLane (2);
    processor.editingMode = 2;
    processor.currentPresetPath = "/somewhere/else.plvpreset";
}

/** A processor in an isolated place. */
struct PresetLoadFixture : ::testing::Test
{
    // Declared before the processor, so it is set up first and torn down last; swapping the two
    // would let the processor start with the real folders and keyring.
    IsolatedPlace place;
    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
    int presetLoadedCalls = 0;

    void SetUp() override
    {
        processor->onPresetLoaded = [this] { ++presetLoadedCalls; };
    }

    juce::File curveFile (const juce::String& name, const std::vector<double>& table, int version = tfunc::writtenFormatVersion,
                          const juce::String& presetName = {})
    {
        return writeFile (place.file ("curves/" + name + ".tfunc"), curveBytes (table, version, presetName));
    }

    bool loadCurve (const juce::File& file) { return processor->loadTransferFunctionFile (file); }
    bool loadCurves (const juce::Array<juce::File>& files) { return processor->loadTransferFunctionsIntoLanes (files); }
    // Passes bytes and file separately, so the content comes from memory and not from a read of
    // the file.
    bool managerLoadCurve (const juce::MemoryBlock& bytes, const juce::File& file)
    {
        return processor->restoreTransferFunctionWithUndo (bytes.getData(), (int) bytes.getSize(), file);
    }

    static juce::MemoryBlock savePreset (PluginAudioProcessor& p)
    {
        juce::MemoryBlock out;
        p.savePluginPreset (out);
        return out;
    }

    // Static, like savePreset, so a test can save from one processor and load into another. An
    // empty file with a name stands for a preset that has no file.
    static bool loadPreset (PluginAudioProcessor& p, const juce::MemoryBlock& bytes, const juce::File& file, const juce::String& name = {})
    {
        return p.loadPluginPreset (bytes.getData(), (int) bytes.getSize(), file, name);
    }

    void undo() { processor->undoCoordinator->getUndoManager().undo(); }
    void redo() { processor->undoCoordinator->getUndoManager().redo(); }
};

} // namespace preset_load_test
