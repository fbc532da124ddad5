#include "JuceGui.h"
#include "dsp_core/LaneMixer.h"
#include "service/AppDataPaths.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetManager.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "service/library/PresetMetadataReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// The preset browser over a library of 5000 presets (2500 of each kind, written with the real
// serializers, the plug-in presets with a default lane mixer and thumbnail) spread over nested
// user, factory and scan folders. Indexing reads every file; the browser re-runs a query on every
// keystroke or tag click, which must answer well within one editor frame (16 ms).

namespace
{
namespace Tf = Service::TransferFunctionPresetSerializer;
namespace Plv = Service::PluginPresetSerializer;

constexpr int presetsPerKind = 2500;

const char* const words[] = { "Warm", "Cold", "Glass", "Tube", "Grit", "Velvet", "Razor", "Dust", "Amber", "Sub",
                              "Lead", "Bass", "Drive", "Fold", "Crush", "Halo", "Iron", "Silk", "Ember", "Storm" };

/** The temporary library, written once per process and removed at exit. */
class BenchLibrary
{
public:
    BenchLibrary()
    {
        root.createDirectory();
        writePresets();

        plugins->extraFolders.add (root.getChildFile ("extra/Plugin Kits"));
        curves->extraFolders.add (root.getChildFile ("extra/Curve Kits"));
    }

    ~BenchLibrary() { root.deleteRecursively(); }

    // Work the other measures start off the message thread (a browser's look at a folder) is
    // waited for.
    const Service::UserFolderWork::ScopedPatience waitForAnswers { 600000 };

    const juce::File root = juce::File::createTempFile ("halvo-library-bench");
    Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };

    std::unique_ptr<Service::PresetManager> plugins = makeManager ("plvpreset", Service::AppDataPaths::factoryPluginPresets(),
                                                                   Service::AppDataPaths::userPluginPresets());
    std::unique_ptr<Service::PresetManager> curves = makeManager ("tfunc", Service::AppDataPaths::factoryTransferFunctionPresets(),
                                                                  Service::AppDataPaths::userTransferFunctionPresets());
    Service::PresetLibraryIndex index { plugins.get(), curves.get(), &Service::PresetMetadataReader::read,
                                        "PLV Presets", "Transfer Functions" };

private:
    static std::unique_ptr<Service::PresetManager> makeManager (const juce::String& extension, const juce::File& factory,
                                                                const juce::File& user)
    {
        return std::make_unique<Service::PresetManager> (nullptr, nullptr, nullptr, nullptr, extension, factory, user);
    }

    /** A third each in the user, factory and scan folders, two levels of sub-folders. */
    static juce::File folderFor (int i, const juce::File& user, const juce::File& factory, const juce::File& extra)
    {
        const auto& base = i % 3 == 0 ? user : (i % 3 == 1 ? factory : extra);
        return base.getChildFile (juce::String ("Group ") + juce::String (i % 12))
                   .getChildFile (juce::String ("Set ") + juce::String (i % 5));
    }

    void writePresets()
    {
        std::mt19937 random (42);
        const auto tagPool = Service::PresetLibraryIndex::getSoundCharacterTags (Service::PresetType::Plugin);
        const auto pick = [&random] (int count) { return static_cast<int> (random() % static_cast<unsigned> (count)); };

        const auto makeText = [&]
        {
            juce::StringArray tags;

            for (int t = 0; t < 3; ++t)
                tags.addIfNotAlreadyThere (tagPool[pick (tagPool.size())]);

            return std::array<juce::String, 4> { juce::String (words[pick (20)]) + " " + words[pick (20)],
                                                 juce::String ("A ") + words[pick (20)] + " sound",
                                                 tags.joinIntoString (", "), juce::String ("Artist ") + juce::String (pick (50)) };
        };

        const auto write = [] (const juce::File& file, juce::ValueTree tree, const std::array<juce::String, 4>& text)
        {
            auto meta = tree.getChildWithName (Tf::Ids::metadata);
            meta.setProperty (Tf::Ids::name, text[0], nullptr);
            meta.setProperty (Tf::Ids::description, text[1], nullptr);
            meta.setProperty (Tf::Ids::tags, text[2], nullptr);
            meta.setProperty (Tf::Ids::artist, text[3], nullptr);

            juce::MemoryBlock bytes;
            {
                juce::MemoryOutputStream out (bytes, false);
                tree.writeToStream (out);
            }
            file.getParentDirectory().createDirectory();
            file.replaceWithData (bytes.getData(), bytes.getSize());
        };

        dsp_core::LaneMixer mixer;
        const auto pluginBytes = Plv::serialize (mixer, juce::ValueTree (Plv::Ids::parameters), Plv::SettingsValues(), "", "", "");
        const auto pluginTree = juce::ValueTree::readFromData (pluginBytes.data.getData(), pluginBytes.data.getSize());

        std::vector<double> table (Tf::tableSamples);
        for (size_t s = 0; s < table.size(); ++s)
            table[s] = std::tanh (3.0 * (-1.0 + 2.0 * static_cast<double> (s) / (table.size() - 1)));
        const auto curveBytes = Tf::serialize (table, "");
        const auto curveTree = juce::ValueTree::readFromData (curveBytes.data.getData(), curveBytes.data.getSize());

        for (int i = 0; i < presetsPerKind; ++i)
        {
            const auto name = juce::String ("Preset ") + juce::String (i);
            write (folderFor (i, plugins->userDirectory, plugins->factoryDirectory, root.getChildFile ("extra/Plugin Kits"))
                       .getChildFile (name + ".plvpreset"),
                   pluginTree.createCopy(), makeText());
            write (folderFor (i, curves->userDirectory, curves->factoryDirectory, root.getChildFile ("extra/Curve Kits"))
                       .getChildFile (name + ".tfunc"),
                   curveTree.createCopy(), makeText());
        }
    }
};

size_t rescanUntilFilledIn (Service::PresetLibraryIndex& index, BenchLibrary& lib);

BenchLibrary& library()
{
    static BenchLibrary instance;
    static const auto firstScan = rescanUntilFilledIn (instance.index, instance);
    juce::ignoreUnused (firstScan);
    return instance;
}

/** Runs the index's rescan as the product does (nothing waits for the folder work: the walks,
    the files' lookups and the reads run off this thread, four reads at once, and their answers
    come through the message loop) until every row is filled in and no work is under way. */
size_t rescanUntilFilledIn (Service::PresetLibraryIndex& index, BenchLibrary& lib)
{
    halvo_bench::ensureJuceGui();
    const Service::UserFolderWork::ScopedPatience asTheProductRuns { 0 };
    const auto relist = [&index] { index.refreshRows(); };
    lib.plugins->onFolderAnswered = relist;
    lib.curves->onFolderAnswered = relist;
    index.onRowsChanged = nullptr;

    index.rescan();
    const auto filledIn = [&index]
    {
        return std::none_of (index.items().begin(), index.items().end(), [] (const auto& row) { return row.detailsPending; });
    };
    // The answers' posts are taken once no work is under way, then once more for what they began.
    for (int settled = 0; settled < 2;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        settled = Service::UserFolderWork::underWay() == 0 && filledIn() ? settled + 1 : 0;
    }

    lib.plugins->onFolderAnswered = nullptr;
    lib.curves->onFolderAnswered = nullptr;
    return index.items().size();
}

/** A repeat rescan of the unchanged library (warm): what the browser does on every open. Every
    folder is walked and every file looked up again; no file is read. */
void BM_LibraryRescan (benchmark::State& state)
{
    auto& lib = library();
    size_t rows = 0;

    for (auto _ : state)
        rows = rescanUntilFilledIn (lib.index, lib);

    state.counters["rows"] = static_cast<double> (rows);
}
BENCHMARK (BM_LibraryRescan)->Unit (benchmark::kMillisecond)->UseRealTime();

/** The first scan of a new index (cold): as above, and every file read for its row. */
void BM_LibraryFirstScan (benchmark::State& state)
{
    auto& lib = library();
    size_t rows = 0;

    for (auto _ : state)
    {
        Service::PresetLibraryIndex fresh { lib.plugins.get(), lib.curves.get(), &Service::PresetMetadataReader::read,
                                            "PLV Presets", "Transfer Functions" };
        rows = rescanUntilFilledIn (fresh, lib);
        benchmark::DoNotOptimize (fresh.items().data());
    }

    state.counters["rows"] = static_cast<double> (rows);
}
BENCHMARK (BM_LibraryFirstScan)->Unit (benchmark::kMillisecond)->UseRealTime();

/** The browser's main case: typed search words plus selected tags, sorted. */
void BM_LibraryQuerySearchTagsSort (benchmark::State& state)
{
    auto& lib = library();
    const Service::BrowserQuery query { .text = "a warm", .tags = { "PLV" }, .sortOrder = Service::BrowserSortOrder::Newest };
    size_t rows = 0;

    for (auto _ : state)
    {
        const auto results = lib.index.query (query);
        rows = results.size();
        benchmark::DoNotOptimize (results.data());
    }

    state.counters["rows"] = static_cast<double> (rows);
}
BENCHMARK (BM_LibraryQuerySearchTagsSort)->Unit (benchmark::kMicrosecond);

/** Worst case for a query: nothing filtered out, all 5000 rows copied and sorted, into a list
    that is reused from one query to the next as the browser's list is. */
void BM_LibraryQueryAllRowsLogical (benchmark::State& state)
{
    auto& lib = library();
    const Service::BrowserQuery query { .sortOrder = Service::BrowserSortOrder::Logical };
    std::vector<Service::BrowserItem> results;

    for (auto _ : state)
    {
        lib.index.query (query, results);
        benchmark::DoNotOptimize (results.data());
    }
}
BENCHMARK (BM_LibraryQueryAllRowsLogical)->Unit (benchmark::kMicrosecond);

/** The same into a new list each time (the form that returns its result). */
void BM_LibraryQueryAllRowsLogicalNewList (benchmark::State& state)
{
    auto& lib = library();
    const Service::BrowserQuery query { .sortOrder = Service::BrowserSortOrder::Logical };

    for (auto _ : state)
        benchmark::DoNotOptimize (lib.index.query (query).data());
}
BENCHMARK (BM_LibraryQueryAllRowsLogicalNewList)->Unit (benchmark::kMicrosecond);

void BM_LibraryCountTags (benchmark::State& state)
{
    auto& lib = library();
    const Service::BrowserQuery query { .text = "a", .tags = { "Tube" } };

    for (auto _ : state)
        benchmark::DoNotOptimize (lib.index.countTags (query).data());
}
BENCHMARK (BM_LibraryCountTags)->Unit (benchmark::kMicrosecond);

void BM_LibraryFolderTree (benchmark::State& state)
{
    auto& lib = library();
    const Service::BrowserQuery query { .text = "warm" };

    for (auto _ : state)
        benchmark::DoNotOptimize (lib.index.buildFolderTree (query).roots.data());
}
BENCHMARK (BM_LibraryFolderTree)->Unit (benchmark::kMicrosecond);

/** One keystroke in the browser's search field: the query, the selection kept, the observers. */
void BM_BrowserControllerKeystroke (benchmark::State& state)
{
    auto& lib = library();
    Service::PresetBrowserController controller (&lib.index, lib.plugins.get(), lib.curves.get(),
                                                 Service::PresetBrowserController::Kind::PluginPresets);
    controller.setSearchText ("warm");
    controller.setSelectedIndex (0);
    bool toggle = false;

    for (auto _ : state)
    {
        controller.setSearchText (toggle ? "warm" : "warm g");
        toggle = ! toggle;
        benchmark::DoNotOptimize (controller.getResults().data());
    }
}
BENCHMARK (BM_BrowserControllerKeystroke)->Unit (benchmark::kMicrosecond);

/** Changing the sort order of an unfiltered plug-in browser: all 2500 of its rows re-listed. */
void BM_BrowserControllerSortAllRows (benchmark::State& state)
{
    auto& lib = library();
    Service::PresetBrowserController controller (&lib.index, lib.plugins.get(), lib.curves.get(),
                                                 Service::PresetBrowserController::Kind::PluginPresets);
    controller.setSortOrder (Service::BrowserSortOrder::Newest);
    controller.setSelectedIndex (10);
    bool toggle = false;

    for (auto _ : state)
    {
        controller.setSortOrder (toggle ? Service::BrowserSortOrder::Newest : Service::BrowserSortOrder::Logical);
        toggle = ! toggle;
        benchmark::DoNotOptimize (controller.getResults().data());
    }

    state.counters["rows"] = static_cast<double> (controller.getResults().size());
}
BENCHMARK (BM_BrowserControllerSortAllRows)->Unit (benchmark::kMicrosecond);

} // namespace

