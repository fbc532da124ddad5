// The factory library kept in assets/factory: every preset loads through the product's readers,
// the browser lists it with its name, tags and description, and a first start (empty user
// folder) can step through it and restore it.

#include "PresetLoadTestSupport.h"

#include "ui_core/ParameterIds.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PresetNavigator.h"
#include "service/FactoryOverrideStore.h"
#include "service/library/PresetLibraryIndex.h"

#include <algorithm>
#include <cmath>

using namespace preset_load_test;
namespace plv = Service::PluginPresetSerializer;

namespace
{
// Points into the source tree through a path set at build time, so the tests read the presets as
// they are kept in the project.
const juce::File factoryAssets = juce::File (HALVO_SOURCE_DIR).getChildFile ("assets/factory");

// One row the browser must show. The name and the type together find it, and the folder and the
// comma-separated tags are then compared. The table holds 9 curve presets and 5 plug-in presets;
// the tests below repeat those counts as literals, so adding a preset means changing both places.
struct Expected
{
    Service::PresetType type;
    const char* folder; // as the browser's folder label gives it
    const char* name;
    const char* tags;
};

// What the browser must list: the shapes and the plug-in features the library demonstrates.
const std::vector<Expected> expectedRows {
    { Service::PresetType::TransferFunction, "Clipping", "Soft Clip", "Soft Clip, Saturation" },
    { Service::PresetType::TransferFunction, "Clipping", "Hard Clip", "Hard Clip, Fuzz" },
    { Service::PresetType::TransferFunction, "Clipping", "Asymmetric Tube", "Tube, Asymmetrical, Even Harmonics" },
    { Service::PresetType::TransferFunction, "Folding", "Foldback", "Wavefolding, Experimental" },
    { Service::PresetType::TransferFunction, "Folding", "Full-Wave Rectifier", "Rectifier, Even Harmonics" },
    { Service::PresetType::TransferFunction, "Folding", "Staircase", "Quantization, Crush" },
    { Service::PresetType::TransferFunction, "Harmonics", "Chebyshev 2nd", "Polynomial, Even Harmonics, Maths" },
    { Service::PresetType::TransferFunction, "Harmonics", "Chebyshev 3rd", "Polynomial, Odd Harmonics, Maths" },
    { Service::PresetType::TransferFunction, "Harmonics", "Chebyshev 5th", "Polynomial, Odd Harmonics, Maths" },
    { Service::PresetType::Plugin, "", "Morph Blend", "Blend, Soft Clip, Wavefolding" },
    { Service::PresetType::Plugin, "", "LFO Scan", "Scan, LFO, Modulated, Waveshaper" },
    { Service::PresetType::Plugin, "", "Series Chain", "Series, Tube, Crush" },
    { Service::PresetType::Plugin, "", "Tape Hysteresis", "Hysteresis, Tape, Saturation" },
    { Service::PresetType::Plugin, "", "Envelope Drive", "Envelope, Modulated, Overdrive" },
};

/** A first start: an empty user folder and the factory library installed in the common folder. */
class FactoryLibraryTest : public ::testing::Test
{
public:
    // The members are built before this body runs, so the processor already exists when the
    // factory files arrive. Tests that read a preset list must therefore scan first. The result is
    // kept in a flag because a fatal ASSERT cannot be used in a constructor; each test asserts it
    // instead.
    FactoryLibraryTest()
    {
        installed = factoryAssets.copyDirectoryTo (Service::AppDataPaths::commonFolder());
    }

    // Searches the subfolders too, which is needed for curve presets that are sorted into folders
    // such as Clipping and Folding.
    juce::Array<juce::File> factoryFiles (const char* wildcard) const
    {
        return Service::AppDataPaths::commonFolder().findChildFiles (juce::File::findFiles, true, wildcard);
    }

    // Gives the value in the parameter's own units instead of the host's 0 to 1 range, so a choice
    // can be compared with its index. An id that is unknown, or not a ranged parameter, gives NaN,
    // which fails the EXPECT_EQ and EXPECT_GT checks made on it.
    float parameter (const char* id) const
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->parameters.getParameter (id));
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : std::nanf ("");
    }

    // Must stay the first member: members are built in order and destroyed in reverse, so the
    // isolated place exists before the processor and outlasts it.
    IsolatedPlace place;
    bool installed = false;
    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
};
} // namespace

TEST_F (FactoryLibraryTest, TheBrowserListsEveryPresetWithItsNameTagsAndDescription)
{
    ASSERT_TRUE (installed) << factoryAssets.getFullPathName();
    Service::PresetLibraryIndex library (processor->pluginPresets.get(), processor->transferFunctionPresets.get(),
                                         &EditorPresetServices::readLibraryMetadata,
                                         EditorPresetServices::pluginLibraryName,
                                         EditorPresetServices::transferFunctionLibraryName);
    // The rows are read only after this scan, which takes in the files copied by the fixture.
    library.rescan();

    const auto& rows = library.items();
    // Together with the search below this rules out extra rows: 14 rows, and 14 different entries
    // each found among them. It does not end the test, so on a mismatch the loop still names a
    // missing preset.
    EXPECT_EQ (rows.size(), expectedRows.size()) << "the library holds exactly the listed presets";

    const auto characterTags = [] (Service::PresetType type) { return Service::PresetLibraryIndex::getSoundCharacterTags (type); };
    for (const auto& expected : expectedRows)
    {
        SCOPED_TRACE (expected.name);
        // Matched by name and type, since curve and plug-in presets share this one list.
        const auto row = std::find_if (rows.begin(), rows.end(), [&] (const Service::BrowserItem& r)
                                       { return r.name == expected.name && r.type == expected.type; });
        // Stops the test before the end iterator would be dereferenced.
        ASSERT_NE (row, rows.end());
        EXPECT_TRUE (row->isFactory);
        EXPECT_EQ (row->folder, juce::String (expected.folder));
        // The expected text is split by the index's own parser, so "Soft Clip, Saturation" is
        // compared as separate tags and not as one string.
        EXPECT_EQ (row->tags, Service::PresetLibraryIndex::parseTags (expected.tags));
        for (const auto& tag : row->tags)
            EXPECT_TRUE (characterTags (expected.type).contains (tag)) << tag << " is not a tag the browser offers";
        EXPECT_EQ (row->author, "Halvo Instruments");
        EXPECT_GT (row->description.length(), 20) << "a sentence saying what the preset does";
        EXPECT_TRUE (row->description.endsWithChar ('.'));
        // The plug-in preset test below relies on this, as it builds its paths from the shown name
        // plus the extension.
        EXPECT_EQ (row->file.getFileNameWithoutExtension(), juce::String (expected.name)) << "the file is named as it is shown";
    }
}

TEST_F (FactoryLibraryTest, EveryCurvePresetLoadsAsAFiniteCurveInsideFullScale)
{
    ASSERT_TRUE (installed);
    const auto files = factoryFiles ("*.tfunc");
    // A fixed count also keeps the loop below from passing without having looked at a single file.
    ASSERT_EQ (files.size(), 9);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto read = tfunc::deserialize (bytes.getData(), (int) bytes.getSize(), tfunc::tableSamples);
        ASSERT_TRUE (read.ok) << read.error;
        // The small tolerance allows for rounding at full scale: 1.0000005 passes, 1.00001 does
        // not.
        EXPECT_TRUE (std::all_of (read.table.begin(), read.table.end(), [] (double y) { return std::isfinite (y) && std::abs (y) <= 1.0 + 1e-6; }));
        const auto [low, high] = std::minmax_element (read.table.begin(), read.table.end());
        // The distance between the highest and lowest output: a curve from 0 to 1 gives 1, a
        // constant one gives 0.
        EXPECT_GT (*high - *low, 0.5) << "a shape, not a flat line";
        // The stored files must carry the version the product writes now, so raising that version
        // means saving the factory curves again.
        EXPECT_EQ (tfunc::readFormatVersion (bytes.getData(), (int) bytes.getSize()), tfunc::writtenFormatVersion);

        // The checks above read the bytes directly; this sends the same file through the
        // processor's own loading as well.
        EXPECT_TRUE (processor->loadTransferFunctionFile (file));
    }
}

TEST_F (FactoryLibraryTest, EveryPluginPresetLoadsAndShowsTheFeatureItIsNamedFor)
{
    ASSERT_TRUE (installed);
    namespace ids = plugin_core::ParameterIds;
    using Mode = dsp_core::LaneMixer::MixerMode;

    // The mode and the lane count are compared for every preset; check is optional and holds what
    // is particular to one of them.
    struct Case
    {
        const char* name;
        Mode mode;
        int lanes;
        std::function<void (const FactoryLibraryTest&)> check;
    };

    // The checks capture nothing and get the fixture as an argument. They reach its members
    // through a base class reference, which works because those members are public. Slots and
    // depths count from 0 here, so slots[0] is the slot called 1 in the messages.
    const std::vector<Case> cases {
        { "Morph Blend", Mode::Blend, 2, [] (const FactoryLibraryTest& t)
          {
              const auto& mixer = t.processor->transferFunction->laneMixer;
              EXPECT_LT (mixer.lanes[0].blendDepth.load(), 0.0) << "Morph fades the first lane out";
              EXPECT_GT (mixer.lanes[1].blendDepth.load(), 0.0) << "and the second in";
          } },
        { "LFO Scan", Mode::Scan, 4, [] (const FactoryLibraryTest& t)
          {
              EXPECT_EQ (t.parameter (ids::slots[0].type), 1.0f) << "slot 1 is an LFO";
              EXPECT_NE (t.parameter (ids::slots[0].lfoShape), 0.0f) << "the LFO is not off";
              EXPECT_GT (t.parameter (ids::depths[0].morph), 0.5f) << "it sweeps Morph";
          } },
        { "Series Chain", Mode::Series, 2, nullptr },
        { "Tape Hysteresis", Mode::Blend, 1, [] (const FactoryLibraryTest& t)
          { EXPECT_TRUE (t.processor->settings.hysteresis.get()); } },
        { "Envelope Drive", Mode::Blend, 2, [] (const FactoryLibraryTest& t)
          {
              EXPECT_EQ (t.parameter (ids::slots[1].type), 0.0f) << "slot 2 is the envelope follower";
              EXPECT_NE (t.parameter (ids::slots[1].envInput), 0.0f) << "listening to an input";
              EXPECT_GT (t.parameter (ids::depths[1].morph), 0.5f) << "it drives Morph";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = Service::AppDataPaths::factoryPluginPresets().getChildFile (juce::String (c.name) + ".plvpreset");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Parsing the bytes on their own first tells a damaged file apart from a failure while the
        // preset is applied.
        EXPECT_TRUE (plv::deserialize (bytes.getData(), (int) bytes.getSize()).ok);

        // Clears what the previous case left. Otherwise a preset that sets no mode could pass on
        // an old value: Envelope Drive expects Blend, as does Tape Hysteresis just before it.
        processor->initializePreset();
        ASSERT_TRUE (processor->pluginPresets->loadPreset (file));
        const auto& mixer = processor->transferFunction->laneMixer;
        EXPECT_EQ (mixer.mixerMode.load(), (int) c.mode);
        EXPECT_EQ (mixer.numLanes, c.lanes);
        EXPECT_EQ (processor->currentPresetPath, file.getFullPathName());
        // Series Chain has no check of its own, and calling an empty std::function would throw.
        if (c.check)
            c.check (*this);
    }
}

TEST_F (FactoryLibraryTest, AFirstStartStepsThroughTheFactoryPresetsAndRestoresHiddenOnes)
{
    ASSERT_TRUE (installed);
    auto& presets = *processor->pluginPresets;
    presets.scanPresets();
    // A copy, so its entries stay usable after the later scans change what the manager lists.
    const auto list = presets.getPresetList();
    ASSERT_EQ (list.size(), 5);

    // With no preset loaded yet, the first step forward lands on index 0. The calls then go 0, 1,
    // 0 and back past the start to 4, which leaves the last plug-in preset loaded for the
    // navigator below.
    EXPECT_EQ (presets.loadNextPreset(), 0);
    EXPECT_EQ (processor->currentPresetPath, list[0].file.getFullPathName());
    EXPECT_EQ (presets.loadNextPreset(), 1);
    EXPECT_EQ (processor->currentPresetPath, list[1].file.getFullPathName());
    EXPECT_EQ (presets.loadPreviousPreset(), 0);
    EXPECT_EQ (presets.loadPreviousPreset(), list.size() - 1) << "wraps to the last";

    auto& curves = *processor->transferFunctionPresets;
    curves.scanPresets();
    const auto curveList = curves.getPresetList();
    EXPECT_EQ (curveList.size(), 9);

    // The preset strip's arrows (no browser open): the plug-in presets, then the curve presets.
    PresetNavigator navigator (*processor);
    int stepped = 0;
    // The counter is captured by reference and declared before the callback is set, so it can be
    // read after the steps.
    navigator.onPresetStepped = [&stepped] { ++stepped; };
    navigator.stepPreset (+1); // from the last plug-in preset onto the first curve
    EXPECT_EQ (processor->currentPresetPath, curveList[0].file.getFullPathName());
    navigator.stepPreset (-1);
    EXPECT_EQ (processor->currentPresetPath, list.getLast().file.getFullPathName());
    // Loaded directly to stand on the very first entry, from which a step back has to pass the
    // start of the combined list.
    ASSERT_TRUE (presets.loadPreset (list[0].file));
    navigator.stepPreset (-1);
    EXPECT_EQ (processor->currentPresetPath, curveList.getLast().file.getFullPathName()) << "wraps to the last curve";
    // Three calls of stepPreset give three callbacks; the direct loadPreset in between adds none.
    EXPECT_EQ (stepped, 3);

    // Deleting a factory preset hides it; "Restore factory presets" brings it back.
    const auto factory = Service::AppDataPaths::factoryPluginPresets();
    // The key is made with the factory folder's name as the library name. restoreLibrary below is
    // given the same name, and the two must agree for the override to be found again.
    const auto key = Service::FactoryOverrideStore::makeKey (list[2].file, factory, factory.getFileName());
    Service::FactoryOverrideStore::Override hidden;
    hidden.hidden = true;
    Service::FactoryOverrideStore::write (key, hidden);
    // Writing the override does not touch the list already scanned; it takes a new scan to drop
    // the entry, from 5 to 4.
    presets.scanPresets();
    EXPECT_EQ (presets.getPresetList().size(), 4);

    // Only the override was written and the preset file stayed where it was, so clearing it and
    // scanning again brings the count back to 5 without another copy.
    Service::FactoryOverrideStore::restoreLibrary (factory.getFileName());
    presets.scanPresets();
    EXPECT_EQ (presets.getPresetList().size(), 5);
}
