// Picks of presets whose files lie on a network share that stops answering, or answers each call
// late: what the user does meanwhile stands, the arrows step on past such a file in the browser's
// order, and quick presses land exactly as many steps on. The share is a real FUSE mount
// (StalledFolder), used as a scan folder beside the user's own preset folder.
#include "gui/PresetBrowserPanel.h"
#include "plugin/editor/BrowserListing.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/HostTransport.h"
#include "plugin/editor/LaneToolPick.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "plugin/editor/SettingsStrip.h"
#include "plugin/editor/SettingsWidgets.h"
#include "service/PluginPresetSerializer.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "service/presets/PresetTestSupport.h"
#include "support/HeadlessWindow.h"
#include "support/LoopbackServer.h"
#include "support/StalledFolder.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <optional>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_picks_on_a_share_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace

namespace
{
namespace plv = Service::PluginPresetSerializer;

/** A share that stops answering until it is told to answer again, or one that answers each call
    of what it holds after a delay. */
struct ShareKind
{
    const char* name;
    double delaySeconds; // below zero: never, until answerAgain
};

std::string nameOf (const ::testing::TestParamInfo<ShareKind>& info) { return info.param.name; }
void PrintTo (const ShareKind& kind, std::ostream* out) { *out << kind.name; }

/** Pumps until the predicate holds, fifteen seconds at most (or `slices` of 5 ms); whether it holds. */
template <typename Predicate>
bool settles (Predicate predicate, int slices = 3000)
{
    for (int i = 0; i < slices && ! predicate(); ++i)
        pump (5);
    return predicate();
}

/** The bytes with the preset's own name (the name the browser lists it by) set to `name`. */
juce::MemoryBlock named (const juce::MemoryBlock& bytes, const juce::String& name)
{
    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    tree.getOrCreateChildWithName (plv::Ids::metadata, nullptr).setProperty (plv::Ids::name, name, nullptr);
    return presets_test::toBytes (tree);
}
} // namespace

/** The user's own preset folder, a scan folder on the share (served from a backing folder), a
    processor listing both and its editor in a headless window, nothing waiting for a folder. */
class PresetPicksOnAShare : public ::testing::TestWithParam<ShareKind>
{
protected:
    preset_load_test::IsolatedPlace place;
    const juce::File backing = place.file ("Share backing");
    std::unique_ptr<halvo_test::StalledFolder> share;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::unique_ptr<halvo_test::HeadlessWindow> window;
    std::optional<Service::UserFolderWork::ScopedPatience> noWaiting;
    juce::MemoryBlock good;
    community_test::LoopbackServer community;

    /** Presets named in `local` go into the user's folder, those in `shared` onto the share;
        a preset's own name is its file's unless given as "file=name". False when the test cannot
        go on (it failed, or skips for want of FUSE). */
    bool start (const juce::StringArray& local, const juce::StringArray& shared)
    {
        if (! backing.createDirectory().wasOk())
        {
            ADD_FAILURE() << "cannot make the share's backing folder";
            return false;
        }
        ::setenv ("HALVO_BASE_URL", community.baseUrl().toRawUTF8(), 1);
        processor = std::make_unique<PluginAudioProcessor>();
        good = preset_load_test::PresetLoadFixture::savePreset (*processor);
        const auto write = [this] (const juce::File& folder, const juce::String& entry)
        {
            const auto file = entry.upToFirstOccurrenceOf ("=", false, false);
            const auto name = entry.fromFirstOccurrenceOf ("=", false, false);
            preset_load_test::writeFile (folder.getChildFile (file + ".plvpreset"), name.isEmpty() ? good : named (good, name));
        };
        for (const auto& entry : local)
            write (folder(), entry);
        for (const auto& entry : shared)
            write (backing, entry);

        share = std::make_unique<halvo_test::StalledFolder> (place.file ("Network Share"), backing, GetParam().delaySeconds, "");
        if (! share->isMounted())
        {
            [this] { GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot(); }();
            return false;
        }
        processor->pluginPresets->extraFolders.add (share->getFolder());
        processor->pluginPresets->scanPresets(); // listed while every file answers

        // The community lists one preset, "Shared".
        if (! community.isRunning())
        {
            ADD_FAILURE() << "the loopback server did not start";
            return false;
        }
        community.reset (R"({"presets": [
            {"slug": "shared", "title": "Shared", "description": "", "author": "Cy", "type": "preset", "fileSize": 10,
             "downloadCount": 1, "createdAt": "2024-04-01T08:00:00Z", "updatedAt": "2024-05-01T10:00:00Z", "status": "active",
             "tags": []}],
            "downloads": {"shared": {"contentBase64": ")" + juce::Base64::toBase64 (good.getData(), good.getSize()) + R"("}}})");

        noWaiting.emplace (0); // from now on as the product runs
        editor = openEditor (*processor);
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        const juce::Point<float> statusSpot ((float) editor->getWidth() / 2.0f, (float) editor->getHeight() - 8.0f);
        window->glide (statusSpot, statusSpot);
        return true;
    }

    void TearDown() override
    {
        if (share != nullptr)
        {
            // What the share held answers, so no read is left behind in it.
            share->answerAgain();
            settles ([this] { return ! processor->getPresetCreditReader().isReading(); });
        }
        window.reset();
        editor.reset();
        pump (5);
        processor.reset();
        noWaiting.reset();
        share.reset();
    }

    juce::File folder() { return processor->pluginPresets->userDirectory; }
    juce::File preset (const juce::String& name)
    {
        const auto local = folder().getChildFile (name + ".plvpreset");
        return local.existsAsFile() ? local : share->getFolder().getChildFile (name + ".plvpreset");
    }
    static juce::String fileOf (const juce::String& name) { return name + ".plvpreset"; }

    juce::UndoManager& undoManager() { return processor->undoCoordinator->getUndoManager(); }
    juce::String label() { return presetLabel (*editor); }
    bool readsSettled() { return processor->pendingPresetPick() == juce::File() && ! processor->getPresetCreditReader().isReading(); }

    /** What the status line shows at its next poll. */
    juce::String statusLine()
    {
        auto& line = *editor->getStatusLine();
        line.timerCallback();
        return line.getCurrentText();
    }

    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    /** A click as a hand gives it: the pointer glides there, presses and lets go. */
    void click (juce::Component& c, std::optional<juce::Point<int>> at = {})
    {
        const auto target = editor->getLocalPoint (&c, at.value_or (c.getLocalBounds().getCentre())).toFloat();
        window->glideAndClick (target.translated (-14.0f, 9.0f), target, 60);
        pump (5);
    }

    /** A press of the strip's arrow as a hand gives it. */
    void next()
    {
        window->click (centreOf (editor->getPresetPanel()->getNextButton()), 60);
        pump (5);
    }

    void play (const juce::String& name)
    {
        ASSERT_TRUE (processor->pluginPresets->loadPreset (preset (name)));
        pump();
        ASSERT_EQ (label(), name);
    }

    Service::PresetBrowserController& browser() { return editor->getPresetServices()->getTopLevelController(); }
};

// The user picks a preset on the share and is told its file does not answer; then does something
// else. Once the file answers, what they did stands and nothing of the pick lands. With nothing
// done since (or only the host's automation playing), the late answer plays and its message
// replaces the failure.
TEST_P (PresetPicksOnAShare, APickSaidNotToAnswerNeverUndoesWhatTheUserDidSince)
{
    if (! start ({ "A One", "C Three" }, { "B Two" }))
        return;
    const auto dropped = place.file ("Elsewhere").getChildFile ("Dropped.plvpreset");
    preset_load_test::writeFile (dropped, good);

    auto& inputGain = *processor->parameters.getParameter ("inputGain");
    HostTransport host (*processor);
    const auto playBlock = [&] (bool playing) { host.playBlock (playing); };
    const auto gainMoved = [&] { return std::abs (inputGain.getValue() - inputGain.getDefaultValue()) > 1.0e-4f; };

    // Input Gain's knob sits in the mixer popup, which the mixer pill and the mixer display show
    // while the pointer is on them, the popup or a pressed knob of it (they ask the system where
    // the pointer is, so the hand moves the server's pointer too): the hand goes to the pill,
    // up over the display into the popup above it, onto the knob, and drags it.
    const auto turnInputGainKnob = [&]
    {
        const auto& widgets = editor->getSettingsStrip()->getWidgets();
        auto& knob = *widgets.targetKnobs[modulation_targets::inputGain];
        const auto status = juce::Point<float> ((float) editor->getWidth() / 2.0f, (float) editor->getHeight() - 8.0f);
        const auto pill = centreOf (*editor->getIndicatorPill());
        window->movesSystemPointer = true;
        window->glide (status, pill);
        pump (5);
        ASSERT_TRUE (knob.isShowing()) << "the mixer popup did not open";
        const juce::Point<float> inPopup (pill.x, centreOf (*widgets.mixerPanel).y);
        const auto centre = centreOf (knob);
        window->glide (pill, inPopup);
        pump (5);
        window->glide (inPopup, centre);
        pump (5);
        ASSERT_TRUE (knob.isShowing()) << "the mixer popup closed on the way to the knob";
        window->drag (centre, centre.translated (0.0f, -40.0f));
        window->glide (centre.translated (0.0f, -40.0f), status);
        window->movesSystemPointer = false;
        pump (5);
    };
    // The Paint tool on the first lane, and a stroke dragged across the plot.
    const auto paintStroke = [&]
    {
        pickLaneTool (*editor, *window, 0, transfer_function_editor::EditingTool::Paint);
        auto& visualizer = *editor->getTransferFunctionPanel()->getVisualizer();
        const auto plot = editor->getLocalArea (&visualizer, visualizer.getPlotBounds().toNearestInt()).toFloat();
        window->drag ({ plot.getX() + plot.getWidth() * 0.3f, plot.getY() + 10.0f }, { plot.getX() + plot.getWidth() * 0.7f, plot.getY() + 10.0f });
        pump (5);
    };
    const auto dropFile = [&]
    {
        juce::ComponentPeer::DragInfo info;
        info.files.add (dropped.getFullPathName());
        info.position = editor->getLocalBounds().getCentre();
        auto* peer = window->getPeer();
        peer->handleDragMove (info);
        peer->handleDragDrop (info);
    };
    // A community row previewed: the browser opened by a click on the preset's name, "Search
    // Online" clicked in its tree, the row clicked once listed, and the browser left by Escape
    // once the preview plays.
    const auto preview = [&]
    {
        click (editor->getPresetPanel()->getPresetMenu().getPresetButton());
        ASSERT_TRUE (browser().isOpen) << "the click on the preset's name opens the browser";
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 20 && curves.isAnimating(); ++i)
            curves.stepAnimation();
        editor->getBrowserOverlays()->layoutChanged();
        auto* panel = editor->getBrowserOverlays()->getTopLevelBrowserPanel();
        ASSERT_NE (panel, nullptr);
        auto& tree = panel->getTreeView();
        const auto& treeRows = tree.getRows();
        const auto online = std::find_if (treeRows.begin(), treeRows.end(), [] (const auto& row) { return row.isOnline; });
        ASSERT_NE (online, treeRows.end());
        click (tree.getContent(), juce::Point<int> (30, (int) (online - treeRows.begin()) * Gui::PresetBrowserTreeView::rowHeight + 10));
        const auto sharedRow = [&]
        {
            const auto& rows = browser().getResults();
            const auto row = std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return r.isRemote && r.name == "Shared"; });
            return row == rows.end() ? -1 : (int) (row - rows.begin());
        };
        ASSERT_TRUE (settles ([&] { return sharedRow() >= 0 && ! browser().isOnlineLoading(); })) << "the community's rows were never listed";
        click (panel->getListView().getContent(), juce::Point<int> (40, sharedRow() * 32 + 16));
        ASSERT_TRUE (settles ([&] { return label().startsWith ("Shared"); })) << "the preview never played";
        window->press (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (5);
        ASSERT_FALSE (browser().isOpen);
    };
    const auto clickUndo = [&]
    {
        auto& undo = *editor->getUndoButton();
        window->click (centreOf (undo), 60);
        pump (5);
    };
    using Mode = dsp_core::LaneMixer::MixerMode;
    const auto mode = [&] { return static_cast<Mode> (processor->transferFunction->laneMixer.mixerMode.load()); };

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> stands; // what the user did is there
        bool lands;
        std::function<void()> before = [] {}; // done before the pick
    };
    const std::vector<Case> cases {
        { "nothing done", [] {}, [] { return true; }, true },
        { "the host's automation plays Input Gain", [&] { playBlock (true); inputGain.setValueNotifyingHost (0.8f); }, [] { return true; }, true },
        { "a preview", preview, [&] { return processor->currentPresetPath.isEmpty() && label().startsWith ("Shared"); }, false },
        { "Input Gain's knob turned", turnInputGainKnob, gainMoved, false },
        { "Input Gain moved in the host, stopped", [&] { playBlock (false); inputGain.setValueNotifyingHost (0.8f); }, gainMoved, false },
        { "a stroke painted into the curve", paintStroke, [&] { return undoManager().getUndoDescription() == "Paint Stroke"; }, false },
        { "a file dropped", dropFile, [&] { return label().startsWith ("Dropped"); }, false },
        { "an undo of an edit made before the pick", clickUndo, [&] { return undoManager().canRedo() && mode() != Mode::Series; }, false,
          [&] { processor->setMixerModeWithUndo (Mode::Series); } },
        { "a later pick", [&] { next(); }, [&] { return label() == "C Three"; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        share->answerAgain();
        ASSERT_TRUE (settles ([&] { return readsSettled(); }));
        playBlock (false);
        processor->initializePreset();
        play ("A One");
        inputGain.setValueNotifyingHost (inputGain.getDefaultValue());
        undoManager().clearUndoHistory();
        c.before();
        pump (5);

        share->stopAnswering ({ fileOf ("B Two") });
        next();
        ASSERT_TRUE (settles ([&] { return statusLine() == "Couldn't load B Two: the file does not answer"; })) << statusLine();
        EXPECT_EQ (label(), "A One");

        c.act();
        ASSERT_TRUE (settles (c.stands)) << "what the user did";

        share->answerAgain();
        EXPECT_TRUE (settles ([&] { return ! processor->getPresetCreditReader().isReading(); })) << "the file answered";
        pump (50);

        EXPECT_EQ (processor->currentPresetPath == preset ("B Two").getFullPathName(), c.lands);
        if (c.lands)
        {
            EXPECT_EQ (label(), "B Two");
            EXPECT_EQ (statusLine(), "Loaded B Two: the file answered late");
            EXPECT_EQ (undoManager().getUndoDescription(), "Load Plugin Preset: B Two");
        }
        else
        {
            EXPECT_TRUE (c.stands()) << "the late answer undid what the user did";
            EXPECT_NE (label(), "B Two");
        }
    }
}

// A press meets a file on the share that stopped answering: the next press steps on past it and
// names it; a round later the arrows pick it again and step on past it again. Its late answer
// loads nothing.
TEST_P (PresetPicksOnAShare, TheArrowsStepPastAFileThatDoesNotAnswerAndSayWhich)
{
    if (! start ({ "A One", "D Four" }, { "B Two", "C Three" }))
        return;
    play ("A One");
    share->stopAnswering ({ fileOf ("B Two") });

    const juce::String passed ("Couldn't load B Two: the file does not answer");
    next();
    ASSERT_TRUE (settles ([&] { return statusLine() == passed; })) << statusLine();
    EXPECT_EQ (label(), "A One");

    const auto press = [&]
    {
        next();
        settles ([&] { return processor->pendingPresetPick() == juce::File(); });
        return label();
    };
    EXPECT_EQ (press(), "C Three") << "on past the file that does not answer";
    EXPECT_EQ (statusLine(), passed) << "the file passed is named";
    EXPECT_EQ (press(), "D Four");
    EXPECT_EQ (press(), "A One");

    next();
    EXPECT_EQ (processor->pendingPresetPick(), preset ("B Two"));
    EXPECT_EQ (press(), "C Three");

    share->answerAgain();
    EXPECT_TRUE (settles ([&] { return readsSettled(); }));
    pump (50);
    EXPECT_EQ (label(), "C Three") << "the late answer of a file passed loads nothing";
    EXPECT_EQ (processor->currentPresetPath, preset ("C Three").getFullPathName());
}

// Twenty presses of the arrow 40 ms apart while no file on the share answers in time: each press
// steps on from the one before, landed or not, so once the share answers they end exactly twenty
// steps on.
TEST_P (PresetPicksOnAShare, TwentyQuickPressesLandExactlyTwentyStepsOn)
{
    juce::StringArray order;
    for (int i = 1; i <= 6; ++i)
        order.add ("P" + juce::String (i).paddedLeft ('0', 2));
    if (! start ({ "A One" }, order))
        return;
    order.insert (0, "A One");
    play ("A One");
    share->stopAnswering(); // every call of the share waits

    auto& arrow = editor->getPresetPanel()->getNextButton();
    for (int press = 0; press < 20; ++press)
    {
        window->clickSoon (centreOf (arrow), 40, 20);
        pump (40);
    }
    share->answerAgain();
    EXPECT_TRUE (settles ([&] { return readsSettled(); }, 6000));
    pump (50);

    const auto expected = order[20 % order.size()];
    EXPECT_EQ (label(), expected);
    EXPECT_EQ (processor->currentPresetPath, preset (expected).getFullPathName());
}

// The arrows walk the presets in the order the browser lists them, by the preset's own name (not
// its file's), then by path: a renamed copy, and three files on the share whose presets share a
// name. One file on the share does not answer: the arrows step on past it. Each step's undo names
// what the strip names.
TEST_P (PresetPicksOnAShare, TheArrowsFollowTheBrowsersOrderAndNames)
{
    if (! start ({ "A One", "G Good", "R9 Good", "Step 04", "Step 06", "zz renamed copy=Step 05" },
                 { "G1=Remote 06", "Remote b=Remote 06", "a=Remote 06", "S 13 chars ok", "C Three" }))
        return;

    // What the browser lists, once it has read every file.
    const auto listed = BrowserListing::read (*editor, *window, 11);
    ASSERT_EQ (listed.names.joinIntoString (" | "), "A One | C Three | G Good | R9 Good | Remote 06 | Remote 06 | Remote 06 | "
                                                    "S 13 chars ok | Step 04 | Step 05 | Step 06");

    play ("A One");
    share->stopAnswering ({ fileOf ("C Three") });

    // One press a preset, and one more for the file passed.
    juce::StringArray walked, walkedPaths, undone;
    for (int i = 0; i < listed.names.size(); ++i)
    {
        next();
        settles ([&] { return processor->pendingPresetPick() == juce::File() || processor->isPendingPresetPickSaidNotAnswering(); });
        const bool passed = processor->pendingPresetPick() != juce::File();
        walked.add (passed ? "[" + statusLine() + "]" : label());
        walkedPaths.add (passed ? processor->pendingPresetPick().getFullPathName() : processor->currentPresetPath);
        undone.add (passed ? "-" : undoManager().getUndoDescription().fromFirstOccurrenceOf ("Load Plugin Preset: ", false, false));
    }
    const auto round = listed.fromTheFirstRound();
    auto steps = round.names;
    steps.set (0, "[Couldn't load C Three: the file does not answer]");
    EXPECT_EQ (walked.joinIntoString (" | "), steps.joinIntoString (" | "));
    EXPECT_EQ (walkedPaths.joinIntoString ("\n"), round.paths.joinIntoString ("\n"));
    steps.set (0, "-");
    EXPECT_EQ (undone.joinIntoString (" | "), steps.joinIntoString (" | ")) << "undo names what the strip names";
}

INSTANTIATE_TEST_SUITE_P (Shares, PresetPicksOnAShare,
                          ::testing::Values (ShareKind { "StopsAnswering", -1.0 }, ShareKind { "AnswersLate", 1.5 }), nameOf);

} // namespace preset_picks_on_a_share_test_cases
