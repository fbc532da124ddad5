/*
 * Drives the editor's preset arrows, its preset browsers and the saving of a lane's curve, and
 * checks the outcome through the strip's label, the lane's stored source path and the files on
 * disk. A base fixture writes three plug-in presets and two curves into the user folders and then
 * opens the editor; the save and lane fixtures build on it. Dialogs and browsers are replaced
 * through callbacks on the editor's own objects, so a test presses a button and reads the result
 * directly. Where the editor reacts through posted messages, the test must pump before it checks.
 */
#include "plugin/editor/EditorTestSupport.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/tools/PresetTool.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_navigation_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace
using transfer_function_editor::EditingTool;

namespace
{
// Rows of a browser that is open, recording what the arrows did to them.
struct FakeRows : BrowserRows
{
    int rows = 0;
    // -1 stands for no selected row, the state a first press of an arrow starts from.
    int selected = -1;
    juce::Array<int> loads;
    int scrolls = 0;

    int getNumRows() const override { return rows; }
    int getSelectedRow() const override { return selected; }
    void selectRow (int row) override { selected = row; }
    // Records the row and reports success without touching the processor, so a test can tell a row
    // load from a step through the real preset list.
    bool loadSelectedRow() override { loads.add (selected); return true; }
    void scrollSelectedRowIntoView() override { ++scrolls; }
};
} // namespace

// Three plug-in presets and two curve presets in the user folders.
struct PresetNavigationTest : EditorFixture
{
    void SetUp() override
    {
        const auto preset = preset_load_test::PresetLoadFixture::savePreset (*processor);
        for (auto name : { "A One", "B Two", "C Three" })
            preset_load_test::writeFile (processor->pluginPresets->userDirectory.getChildFile (juce::String (name) + ".plvpreset"), preset);
        // The second entry is a bare braced list that takes its type from the first, so the first
        // has to stay spelled out as a std::pair. The different drives give the two curves
        // different shapes.
        for (auto [name, drive] : { std::pair { "D Soft", 1.5 }, { "E Hard", 6.0 } })
            preset_load_test::writeFile (processor->transferFunctionPresets->userDirectory.getChildFile (juce::String (name) + ".tfunc"),
                                         preset_load_test::curveBytes (preset_load_test::curve (drive)));
        // Comes last so that the files are already on disk when the editor opens.
        open();
    }

    // Calls the button's handler directly and reads the label without pumping, so the tests built
    // on it require the load and the label to be done when onClick returns.
    juce::String next()
    {
        editor->getPresetPanel()->getNextButton().onClick();
        return presetLabel (*editor);
    }
    juce::String previous()
    {
        editor->getPresetPanel()->getPreviousButton().onClick();
        return presetLabel (*editor);
    }
};

TEST_F (PresetNavigationTest, ArrowsWalkPluginPresetsThenCurvesAndWrapBothWays)
{
    ASSERT_EQ (presetLabel (*editor), "Init");
    juce::StringArray walked;
    // Five presets and six presses: the sixth is the one that shows the wrap back to the first.
    for (int i = 0; i < 6; ++i)
        walked.add (next());
    EXPECT_EQ (walked, (juce::StringArray { "A One", "B Two", "C Three", "D Soft", "E Hard", "A One" }));

    EXPECT_EQ (previous(), "E Hard") << "previous from the first preset wraps to the last curve";
    EXPECT_EQ (previous(), "D Soft") << "the position survives a step onto a curve";
    EXPECT_EQ (processor->transferFunction->laneMixer.numLanes, 1) << "a curve loads as a one-lane preset";
    pump();
    EXPECT_EQ (coordinator().getCurrentTool(), EditingTool::Preset) << "the load brings its tool";
    EXPECT_EQ (coordinator().getPresetTool()->getPresetName(), "D Soft");
    EXPECT_EQ (next(), "E Hard");
    EXPECT_EQ (next(), "A One") << "next from the last curve wraps to the first preset";
}

// A listed preset file that another program took away is stepped over: an arrow never does
// nothing while another preset can play.
TEST_F (PresetNavigationTest, AnArrowStepsOverAPresetFileThatWentBehindItsBack)
{
    halvo_test::HeadlessWindow window (*editor);
    auto& strip = *editor->getPresetPanel();
    const auto press = [&] (juce::Component& arrow)
    {
        // The window takes a position in the editor's coordinates, so the arrow's own bounds are
        // converted before their centre is used.
        window.click (editor->getLocalArea (&arrow, arrow.getLocalBounds()).getCentre().toFloat(), 60);
        pump (5);
        return presetLabel (*editor);
    };

    ASSERT_EQ (press (strip.getNextButton()), "A One");
    // Deleted only after a first press has landed on A One, so B Two is the very next step
    // forwards and, from C Three, the next one backwards.
    ASSERT_TRUE (processor->pluginPresets->userDirectory.getChildFile ("B Two.plvpreset").deleteFile());
    EXPECT_EQ (press (strip.getNextButton()), "C Three");
    EXPECT_EQ (press (strip.getPreviousButton()), "A One");
    EXPECT_EQ (press (strip.getNextButton()), "C Three");
}

TEST_F (PresetNavigationTest, AfterInitializeNextGivesTheFirstPresetAndPreviousTheLastCurve)
{
    // Two steps reach B Two. If initializing kept that position, the next press would give C Three
    // instead of A One.
    next();
    next();
    processor->initializePreset();
    pump();
    EXPECT_EQ (next(), "A One");

    processor->initializePreset();
    pump();
    EXPECT_EQ (previous(), "E Hard");
}

TEST_F (PresetNavigationTest, WithABrowserOpenTheArrowsMoveItsRowsWithWrap)
{
    FakeRows browser;
    // Once this hook returns rows, the arrows act on them instead of on the preset list. The
    // pointer is borrowed: the rows belong to this test.
    editor->getPresetNavigator().openBrowserRows = [&browser] { return &browser; };

    // No rows: the arrows do nothing at all, not even step the presets.
    next();
    previous();
    EXPECT_EQ (presetLabel (*editor), "Init");
    EXPECT_TRUE (browser.loads.isEmpty());

    browser.rows = 3;
    struct Step
    {
        bool forward;
        int row;
    };
    // With three rows and nothing selected, the selection goes from -1 to 0, 1, 2, wraps to 0,
    // wraps back to 2 and ends at 1.
    for (const auto& s : { Step { true, 0 }, Step { true, 1 }, Step { true, 2 }, Step { true, 0 }, Step { false, 2 }, Step { false, 1 } })
        s.forward ? next() : previous();
    EXPECT_EQ (browser.loads, (juce::Array<int> { 0, 1, 2, 0, 2, 1 }));
    // One scroll for each of the six presses. The count runs from the start of the test, so the
    // two presses over the empty rows must not have scrolled either.
    EXPECT_EQ (browser.scrolls, 6);

    browser.selected = -1;
    previous();
    EXPECT_EQ (browser.selected, 2) << "from no row, previous goes to the last";
    EXPECT_EQ (presetLabel (*editor), "Init") << "the preset list itself was never stepped";
}

TEST_F (PresetNavigationTest, AnOpenPresetBrowserIsSteppedThroughItsRowsAndLoadsThem)
{
    // Declared before the controller, which takes its address, so it is also destroyed after it.
    Service::PresetLibraryIndex index (processor->pluginPresets.get(), processor->transferFunctionPresets.get(), {}, "Plug-in", "Curves");
    Service::PresetBrowserController browser (&index, processor->pluginPresets.get(), processor->transferFunctionPresets.get(),
                                              Service::PresetBrowserController::Kind::PluginPresets);
    browser.onLoadPresetFile = [this] (const juce::File& file) { return processor->pluginPresets->loadPreset (file); };
    browser.onCloseRequested = [] {};
    editor->getPresetNavigator().topLevelBrowser = [&browser] { return &browser; };

    // The preset menu opens and closes it.
    editor->getPresetPanel()->getPresetMenu().onClick();
    ASSERT_TRUE (browser.isOpen);
    // Three rows and not five: this kind of browser leaves the two curves out.
    ASSERT_EQ (browser.getResults().size(), 3u);

    EXPECT_EQ (next(), "A One");
    // Wraps within the browser's three rows, from row 0 to row 2. Stepping the whole preset list
    // would have given E Hard here.
    EXPECT_EQ (previous(), "C Three");
    EXPECT_EQ (browser.getSelectedIndex(), 2);

    // A load from elsewhere moves the selection to its row.
    processor->pluginPresets->loadPreset (processor->pluginPresets->userDirectory.getChildFile ("B Two.plvpreset"));
    pump();
    EXPECT_EQ (browser.getSelectedIndex(), 1);

    editor->getPresetPanel()->getPresetMenu().onClick();
    EXPECT_FALSE (browser.isOpen);
    // The load above left B Two playing, so the step continues from there.
    EXPECT_EQ (next(), "C Three") << "closed, the arrows step the preset list again";
}

//==============================================================================
// Saving the selected lane's curve

struct CurveSaveTest : PresetNavigationTest
{
    juce::File folder() { return processor->transferFunctionPresets->userDirectory; }

    // The Preset tool is active; the dialogs answer with `chosen` and `replace`.
    void prepare()
    {
        // The lane comes before the tool, because selecting a lane can switch to that lane's own
        // tool and leave the Preset tool again.
        controller().setSelectedLane (0);
        coordinator().requestTool (EditingTool::Preset);
        auto& dialogs = editor->getCurvePresetSaver().dialogs;
        dialogs.chooseFile = [this] (const juce::String& title, const juce::File& start, const juce::String& pattern, auto answer)
        {
            ++chooserCalls;
            EXPECT_EQ (title, "Save Curve Preset");
            EXPECT_EQ (start, folder());
            EXPECT_EQ (pattern, "*.tfunc");
            answer (chosen);
        };
        dialogs.confirmOverwrite = [this] (const juce::File& existing, auto answer)
        {
            asked.add (existing.getFileName());
            answer (replace);
        };
    }

    // Goes through the tool's own callback, so prepare() has to run first to make the Preset tool
    // active.
    void save() { coordinator().getPresetTool()->onSave(); }

    std::vector<double> savedTable (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return Service::TransferFunctionPresetSerializer::deserialize (bytes.getData(), (int) bytes.getSize(), 16384).table;
    }

    // Empty means the user cancelled the file dialog.
    std::optional<juce::File> chosen;
    bool replace = false;
    int chooserCalls = 0;
    juce::StringArray asked;
};

TEST_F (CurveSaveTest, WritesTheSelectedLaneWithTheExtensionForcedAndMakesItTheLaneSource)
{
    prepare();
    chosen = folder().getChildFile ("Mine");
    save();

    const auto written = folder().getChildFile ("Mine.tfunc");
    ASSERT_TRUE (written.existsAsFile());
    const auto& lane = controller().getLaneMixer().lanes[0];
    EXPECT_EQ (savedTable (written).size(), 16384u);
    // Compared within a tolerance, since the table has been through the file format and back.
    EXPECT_LT (curveDistance (savedTable (written), lane.table), 1.0e-6);
    EXPECT_EQ (lane.presetSourcePath, written.getFullPathName());
    EXPECT_EQ (coordinator().getPresetTool()->getPresetName(), "Mine");
    EXPECT_TRUE (asked.isEmpty()) << "a new file needs no question";
}

TEST_F (CurveSaveTest, AnExistingFileIsReplacedOnlyAfterTheUserAgrees)
{
    prepare();
    const auto target = folder().getChildFile ("D Soft.tfunc");
    const auto before = savedTable (target);
    // The lane's curve must differ clearly from the file's. Otherwise a file left alone and a file
    // overwritten would look the same below.
    ASSERT_GT (curveDistance (before, controller().getLaneMixer().lanes[0].table), 0.01);

    chosen = folder().getChildFile ("D Soft"); // the forced extension lands on the existing file
    replace = false;
    save();
    // The question names the file that would really be replaced, with its extension, and not the
    // name as it was chosen.
    EXPECT_EQ (asked, juce::StringArray { "D Soft.tfunc" });
    EXPECT_EQ (savedTable (target), before) << "the file was left alone";
    // A refused save must not make the file the lane's source either.
    EXPECT_TRUE (controller().getLaneMixer().lanes[0].presetSourcePath.isEmpty());

    replace = true;
    save();
    // The list keeps the refused question too: one from each save makes two.
    EXPECT_EQ (asked.size(), 2);
    EXPECT_LT (curveDistance (savedTable (target), controller().getLaneMixer().lanes[0].table), 1.0e-6);
    EXPECT_EQ (controller().getLaneMixer().lanes[0].presetSourcePath, target.getFullPathName());
}

TEST_F (CurveSaveTest, CancelOrNoSelectedLaneWritesNothing)
{
    prepare();
    const auto filesBefore = folder().findChildFiles (juce::File::findFiles, false).size();
    chosen.reset();
    save();
    EXPECT_EQ (chooserCalls, 1);

    controller().setSelectedLane (-1);
    // A usable answer is ready, so only the missing lane can stop this save.
    chosen = folder().getChildFile ("Nothing.tfunc");
    // Calls the saver directly, so the check does not depend on the Preset tool still being there
    // without a lane.
    editor->getCurvePresetSaver().saveSelectedLaneCurve();
    EXPECT_EQ (chooserCalls, 1) << "no lane, no dialog";
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), filesBefore);
}

//==============================================================================
// The Preset tool's arrows and the lane browser

struct LanePresetTest : PresetNavigationTest
{
    // Member initializers run before SetUp, so the processor must exist once the base fixture is
    // constructed. The preset files are written later, in SetUp, after this index has been built.
    Service::PresetLibraryIndex index { processor->pluginPresets.get(), processor->transferFunctionPresets.get(), {}, "Plug-in", "Curves" };
    Service::PresetBrowserController browser { &index, processor->pluginPresets.get(), processor->transferFunctionPresets.get(),
                                               Service::PresetBrowserController::Kind::TransferFunctions };
    int closes = 0;

    void SetUp() override
    {
        // Has to run first: it writes the preset files and opens the editor that the hooks below
        // are set on.
        PresetNavigationTest::SetUp();
        browser.onCloseRequested = [this] { ++closes; };
        // Passes the file along with its bytes, and returns whether the lane took them.
        browser.onLoadTransferFunctionFile = [this] (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            return editor->loadTransferFunctionIntoSelectedLane (bytes.getData(), bytes.getSize(), file);
        };
        editor->getPresetNavigator().laneBrowser = [this] { return &browser; };
        controller().setSelectedLane (0);
        coordinator().requestTool (EditingTool::Preset);
    }

    // Looks the tool up and checks its callbacks at each call, so wiring lost after a change of
    // lane or tool shows up here. A function that returns a value cannot use ASSERT, hence EXPECT.
    transfer_function_editor::PresetTool& tool()
    {
        auto& t = *coordinator().getPresetTool();
        EXPECT_TRUE (t.onNext && t.onPrevious && t.onBrowse && t.onSave) << "the Preset tool is wired";
        return t;
    }
    juce::String laneSource() { return juce::File (controller().getLaneMixer().lanes[0].presetSourcePath).getFileNameWithoutExtension(); }
};

TEST_F (LanePresetTest, ArrowsFillTheRowsWithoutShowingThemAndStepFromTheLanesOwnPreset)
{
    tool().onNext();
    EXPECT_FALSE (browser.isOpen) << "filling the rows leaves no browser open";
    // The one close request comes from filling the rows. The later presses find them filled, so
    // the count is still one at the end of the test.
    EXPECT_EQ (closes, 1);
    ASSERT_EQ (browser.getResults().size(), 2u);
    // The lane has no preset of its own yet, so the first press takes row 0.
    EXPECT_EQ (laneSource(), "D Soft");
    EXPECT_EQ (undoNames (*processor).strings.getLast(), "Load Preset into Lane");

    tool().onNext();
    EXPECT_EQ (laneSource(), "E Hard");
    tool().onNext();
    EXPECT_EQ (laneSource(), "D Soft") << "wraps";
    tool().onPrevious();
    EXPECT_EQ (laneSource(), "E Hard") << "wraps backwards";

    // Another lane steps from its own preset, not from the browser's last row. Selecting it
    // switches to its own tool; back on the Preset tool the arrows are wired again.
    controller().setSelectedLane (1);
    coordinator().requestTool (EditingTool::Preset);
    // The browser's last row is E Hard, and this lane is given D Soft. Stepping from the lane's
    // preset gives E Hard, while stepping from the browser's row would wrap to D Soft.
    controller().getLaneMixer().lanes[1].presetSourcePath = processor->transferFunctionPresets->userDirectory.getChildFile ("D Soft.tfunc").getFullPathName();
    tool().onNext();
    EXPECT_EQ (juce::File (controller().getLaneMixer().lanes[1].presetSourcePath).getFileNameWithoutExtension(), "E Hard");
    EXPECT_EQ (closes, 1);
}

TEST_F (LanePresetTest, TheLaneBrowserClosesWhenTheLaneOrThePresetToolGoes)
{
    tool().onBrowse();
    ASSERT_TRUE (browser.isOpen);

    // Leaving the tool only posts the close, so the browser is still open until the messages are
    // pumped.
    coordinator().requestTool (EditingTool::Paint);
    EXPECT_TRUE (browser.isOpen) << "closed after the current event";
    pump();
    EXPECT_FALSE (browser.isOpen);
    EXPECT_EQ (closes, 1);

    // Back to Preset: its buttons work again.
    coordinator().requestTool (EditingTool::Preset);
    tool().onBrowse();
    ASSERT_TRUE (browser.isOpen);
    controller().setSelectedLane (-1);
    pump();
    EXPECT_FALSE (browser.isOpen);
    EXPECT_EQ (closes, 2);

    // A close posted just before the editor goes reaches nothing.
    tool().onBrowse();
    // No lane is selected at this point, so one is selected first to make losing it a real change
    // that posts a close.
    controller().setSelectedLane (0);
    controller().setSelectedLane (-1);
    // The editor goes while the close is still waiting. The browser belongs to the fixture and
    // outlives it, so its state can be checked after the pump.
    close();
    pump();
    EXPECT_TRUE (browser.isOpen);
}

TEST_F (LanePresetTest, BytesThatAreNotACurvePresetChangeNothing)
{
    // Both the table and the number of undo steps are taken beforehand, because a refused load
    // must leave no undo step behind either.
    const auto before = controller().getLaneMixer().lanes[0].table;
    const auto steps = undoNames (*processor).size();
    const char junk[] = "not a preset";
    EXPECT_FALSE (editor->loadTransferFunctionIntoSelectedLane (junk, sizeof (junk), juce::File ("/tmp/junk.tfunc")));
    // No data at all is refused in the same way as unreadable data.
    EXPECT_FALSE (editor->loadTransferFunctionIntoSelectedLane (nullptr, 0, {}));
    EXPECT_EQ (controller().getLaneMixer().lanes[0].table, before);
    EXPECT_EQ (undoNames (*processor).size(), steps);
}

} // namespace preset_navigation_test_cases
