#pragma once

#include "service/AppDataPaths.h"
#include "service/FactoryOverrideStore.h"
#include "service/FileCreationTime.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/PresetMetadataReader.h"
#include "service/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace juce
{
/** Readable failure messages for lists of names and tags. */
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "[" << strings.joinIntoString (" | ") << "]";
}

inline void PrintTo (const Array<File>& files, std::ostream* os)
{
    StringArray paths;

    for (const auto& f : files)
        paths.add (f.getFullPathName());

    PrintTo (paths, os);
}
} // namespace juce

namespace library_test
{

namespace Tf = Service::TransferFunctionPresetSerializer;
namespace Plv = Service::PluginPresetSerializer;

/** What a test preset carries; empty texts are stored as empty. */
struct PresetText
{
    juce::String name, description, tags, artist;
};

inline juce::int64 utcMs (int year, int month, int day)
{
    return juce::Time (year, month - 1, day, 0, 0, 0, 0, false).toMilliseconds();
}

inline juce::ValueTree parse (const juce::MemoryBlock& bytes)
{
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

inline juce::ValueTree readTree (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return parse (bytes);
}

inline void writeTree (const juce::File& file, const juce::ValueTree& tree)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = presets_test::toBytes (tree);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

inline void setMetadata (juce::ValueTree& root, const PresetText& text)
{
    auto meta = root.getChildWithName (Tf::Ids::metadata);
    meta.setProperty (Tf::Ids::name, text.name, nullptr);
    meta.setProperty (Tf::Ids::description, text.description, nullptr);
    meta.setProperty (Tf::Ids::tags, text.tags, nullptr);
    meta.setProperty (Tf::Ids::artist, text.artist, nullptr);
}

/** A ".tfunc" file written by the serializer, its metadata filled in, its creation time stamped. */
inline void writeTransferFunction (const juce::File& file, const PresetText& text, juce::int64 createdMs)
{
    const auto written = Tf::serialize (std::vector<double> (Tf::tableSamples, 0.25), text.artist);
    ASSERT_TRUE (written.ok);

    auto root = parse (written.data);
    setMetadata (root, text);
    writeTree (file, root);
    ASSERT_TRUE (Service::FileCreationTime::stamp (file, createdMs)) << "the file system keeps no creation stamps";
}

/** A ".plvpreset" file written by the serializer. numLanes -1 leaves out the "LaneMixer" child. */
inline void writePluginPreset (const juce::File& file, const PresetText& text, int numLanes, int mixerMode,
                               const juce::String& createdAt)
{
    juce::ValueTree laneMixer (Plv::Ids::laneMixer);
    laneMixer.setProperty (Plv::Ids::numLanes, numLanes, nullptr);
    laneMixer.setProperty (Plv::Ids::mixerMode, mixerMode, nullptr);

    const auto written = Plv::serializeParts (laneMixer, {}, juce::ValueTree (Plv::Ids::parameters), {},
                                              text.artist, text.description, text.tags);
    ASSERT_TRUE (written.ok);

    auto root = parse (written.data);
    setMetadata (root, text);
    root.getChildWithName (Plv::Ids::metadata).setProperty (Plv::Ids::createdAt, createdAt, nullptr);

    if (numLanes < 0)
        root.removeChild (root.getChildWithName (Plv::Ids::laneMixer), nullptr);

    writeTree (file, root);
}

/**
    A library over temporary user, factory and extra folders (the application-data roots point into
    a temporary folder), with presets of both kinds:

    plug-in presets ("PLV Presets")                      transfer functions ("Transfer Functions")
      user    Warm Drive            "User"                 user    Soft Knee       "User"
      user    Bass/Sub Growl        "User/Bass"            user    Bass/Deep       "User/Bass"
      user    Bassline/Acid Line    "User/Bassline"        factory Tape Sat        ""
      factory Classic Amp           ""                     extra   Curves/Fold     "Curves"
      factory Heavy/Metal/crusher   "Heavy/Metal"          extra   Curves/Odd/Odd Fold "Curves/Odd"
              (shown as "Crusher Deluxe" by an override)
      factory Gone (hidden by an override)
      extra   Shared Kits/Kit One   "Shared Kits"
*/
class LibraryFixture
{
public:
    LibraryFixture()
    {
        writeLibrary();
        plugins->extraFolders.add (sharedKits);
        curves->extraFolders.add (curvesFolder);
    }

    presets_test::TempFolders temp;

    const juce::File userPlugins = Service::AppDataPaths::userPluginPresets();
    const juce::File factoryPlugins = Service::AppDataPaths::factoryPluginPresets();
    const juce::File userCurves = Service::AppDataPaths::userTransferFunctionPresets();
    const juce::File factoryCurves = Service::AppDataPaths::factoryTransferFunctionPresets();
    const juce::File sharedKits = temp.file ("extra/Shared Kits");
    const juce::File curvesFolder = temp.file ("extra/Curves");

    std::unique_ptr<Service::PresetManager> plugins = makeManager ("plvpreset", factoryPlugins, userPlugins);
    std::unique_ptr<Service::PresetManager> curves = makeManager ("tfunc", factoryCurves, userCurves);

    Service::PresetLibraryIndex index { plugins.get(), curves.get(), &Service::PresetMetadataReader::read,
                                        "PLV Presets", "Transfer Functions" };

    juce::File warmDrive() const { return userPlugins.getChildFile ("Warm Drive.plvpreset"); }
    juce::File subGrowl() const { return userPlugins.getChildFile ("Bass/Sub Growl.plvpreset"); }
    juce::File classicAmp() const { return factoryPlugins.getChildFile ("Classic Amp.plvpreset"); }
    juce::File crusher() const { return factoryPlugins.getChildFile ("Heavy/Metal/crusher.v2.plvpreset"); }
    juce::File gone() const { return factoryPlugins.getChildFile ("Gone.plvpreset"); }
    juce::File softKnee() const { return userCurves.getChildFile ("Soft Knee.tfunc"); }
    juce::File tapeSat() const { return factoryCurves.getChildFile ("Tape Sat.tfunc"); }

    static juce::String keyOf (const juce::File& file, const juce::File& factory)
    {
        return Service::FactoryOverrideStore::makeKey (file, factory, factory.getFileName());
    }

    /** The names of rows in order. */
    template <typename Rows>
    static juce::StringArray namesOf (const Rows& rows)
    {
        juce::StringArray names;

        for (const auto& row : rows)
            names.add (row.name);

        return names;
    }

    /** "Glow.tfunc" ("Upper Glow") and "glow.tfunc" ("Lower Glow") in the user curves folder:
        two files only where the file system keeps letter case apart (check that first). */
    std::pair<juce::File, juce::File> writeCurvesDifferingOnlyInCase() const
    {
        const auto upper = userCurves.getChildFile ("Glow.tfunc");
        const auto lower = userCurves.getChildFile ("glow.tfunc");
        writeTransferFunction (upper, { "Upper Glow", "", "", "" }, utcMs (2024, 1, 1));
        writeTransferFunction (lower, { "Lower Glow", "", "", "" }, utcMs (2024, 1, 2));
        return { upper, lower };
    }

    const Service::BrowserItem* rowNamed (const juce::String& name) const
    {
        for (const auto& row : index.items())
            if (row.name == name)
                return &row;

        return nullptr;
    }

private:
    static std::unique_ptr<Service::PresetManager> makeManager (const juce::String& extension, const juce::File& factory,
                                                                const juce::File& user)
    {
        return std::make_unique<Service::PresetManager> (nullptr, nullptr, nullptr, nullptr, extension, factory, user);
    }

    void writeLibrary()
    {
        writePluginPreset (warmDrive(), { "", "Smooth tube warmth", "Tube, Saturation", "Ana" }, 3, 1,
                           "2023-01-10T10:00:00.000Z");
        writePluginPreset (subGrowl(), { "Sub Growl", "", " Fuzz , ,Fuzz, fuzz", "Bo" }, 1, 0,
                           "2023-03-01T00:00:00.000Z");
        writePluginPreset (userPlugins.getChildFile ("Bassline/Acid Line.plvpreset"), { "Acid Line", "", "Preamp", "" },
                           2, 0, "2023-02-01T00:00:00.000Z");
        writePluginPreset (classicAmp(), { "Classic Amp", "Vintage stack", "Amp", "" }, 4, 2, "2022-06-01T00:00:00.000Z");
        // No creation text: the row falls back to the file's creation time.
        writePluginPreset (crusher(), { "", "Loud", "Crush, Grit", "" }, -1, 0, "");
        ASSERT_TRUE (Service::FileCreationTime::stamp (crusher(), utcMs (2021, 1, 1)));
        writePluginPreset (gone(), { "Gone", "", "", "" }, 1, 0, "2020-01-01T00:00:00.000Z");
        writePluginPreset (sharedKits.getChildFile ("Kit One.plvpreset"), { "Kit One", "", "Experimental", "" }, 2, 1,
                           "2023-01-10T10:00:00.000Z");

        writeTransferFunction (softKnee(), { "Soft Knee", "", "Soft Clip, Tube", "ana" }, utcMs (2023, 5, 1));
        writeTransferFunction (userCurves.getChildFile ("Bass/Deep.tfunc"), { "", "", "Even Harmonics", "" },
                               utcMs (2020, 1, 1));
        writeTransferFunction (tapeSat(), { "Tape Sat", "", "Tape", "" }, utcMs (2019, 1, 1));
        writeTransferFunction (curvesFolder.getChildFile ("Fold.tfunc"), { "Fold", "", "Wavefolding", "" },
                               utcMs (2022, 1, 1));
        writeTransferFunction (curvesFolder.getChildFile ("Odd/Odd Fold.tfunc"),
                               { "Odd Fold", "", "Odd Harmonics, Wavefolding", "" }, utcMs (2022, 1, 1));

        Service::FactoryOverrideStore::write (keyOf (gone(), factoryPlugins), { true, {}, {}, {} });
        Service::FactoryOverrideStore::write (keyOf (crusher(), factoryPlugins), { false, "Crusher Deluxe", {}, {} });
    }
};

} // namespace library_test
