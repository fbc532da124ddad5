// Everything the user does in the editor, done as a host delivers it (presses through the
// components, file choosers through their seams, files dropped through the window) while the
// user's preset folder lies on one share and a scan folder of presets and curves, holding the
// preset in force, on another, both of which stopped answering or turned slow: each press
// returns at once, the message thread never stands in a share between the presses either, and
// what waits for a share is said.
#include "gui/ArtistSettings.h"
#include "gui/ContextMenuOverlay.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetBrowserPanel.h"
#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/PresetLoadTestSupport.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/LaneToolPick.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "service/AppDataPaths.h"
#include "service/SettingsWriter.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetMetadataReader.h"
#include "support/HeadlessWindow.h"
#include "support/LoopbackServer.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/tools/PresetTool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace folder_waits_sweep_test_cases
{

using Controller = Service::PresetBrowserController;

/**
    Watches the message thread wherever the test hands it over (a press, a slice of the message
    loop): one that has not come back after a while stands in a share, which is then made to
    answer, so that the test fails rather than hangs; what it stood in is kept for the report.
*/
class MessageThreadWatch
{
public:
    MessageThreadWatch()
        : guard ([this] (std::stop_token stop)
          {
              while (! stop.stop_requested())
              {
                  std::this_thread::sleep_for (std::chrono::milliseconds (20));
                  const std::lock_guard<std::mutex> held (lock);
                  if (busySince > 0 && juce::Time::getMillisecondCounterHiRes() - busySince > patienceMs && rescue)
                  {
                      if (stoodIn.isEmpty())
                          stoodIn = phase;
                      rescue();
                  }
              }
          })
    {
    }

    static MessageThreadWatch*& current()
    {
        static MessageThreadWatch* watch = nullptr;
        return watch;
    }

    /** Runs `work` on the message thread as `what`, watched; inside another run, the outer one is
        watched again from the moment this one returns. */
    template <typename Work>
    void run (const juce::String& what, Work&& work)
    {
        bool nested = false;
        {
            const std::lock_guard<std::mutex> held (lock);
            if (what.isNotEmpty())
                phase = what;
            nested = busySince > 0;
            busySince = juce::Time::getMillisecondCounterHiRes();
        }
        work();
        const std::lock_guard<std::mutex> held (lock);
        busySince = nested ? juce::Time::getMillisecondCounterHiRes() : 0;
    }

    /** What the message thread stood in since the last call (empty for nothing). */
    juce::String takeStoodIn()
    {
        const std::lock_guard<std::mutex> held (lock);
        return std::exchange (stoodIn, {});
    }

    void setRescue (std::function<void()> r)
    {
        const std::lock_guard<std::mutex> held (lock);
        rescue = std::move (r);
    }

    void setPhase (const juce::String& what)
    {
        const std::lock_guard<std::mutex> held (lock);
        phase = what;
    }

    static constexpr double patienceMs = 4000.0;

private:
    std::mutex lock;
    double busySince = 0;
    juce::String phase, stoodIn;
    std::function<void()> rescue;
    std::jthread guard;
};

void pump (int milliseconds = 10)
{
    if (auto* watch = MessageThreadWatch::current())
        watch->run ({}, [&] { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); });
    else
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Done>
bool pumpUntil (Done done, double seconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        pump();
    }
    return true;
}

/** How long a share that turned slow takes to answer each call: long enough that a press which
    asks it anything is told from one that asks nothing, on a loaded machine too. */
constexpr double slowShareSeconds = 2.5;
/** A press counts as answering at once below this (the product answers within half a second)
    on a share that turned slow, where one call of the press to it would take slowShareSeconds. */
constexpr double promptMs = 1500.0;
/** On a share that never answers a press that asks it anything never returns (the watchdog
    fails it), so the bound leaves room for a slow machine: a sanitized build takes over 1.5 s
    to make a new instance and its editor. */
constexpr double promptOnADeadShareMs = 3000.0;

/**
    The user's preset folder on one share, and a scan folder of presets and curves on another,
    each served from a local folder; the preset in force is one of the scan folder's. The editor
    is opened, and the browser has listed both, while they answer; then both stop answering, or
    answer each call late, and stay so for every case.
*/
class FolderWaitsSweep
{
public:
    explicit FolderWaitsSweep (double delaySeconds) : delay (delaySeconds) { MessageThreadWatch::current() = &watch; }

    ~FolderWaitsSweep()
    {
        window.reset();
        editor.reset();
        processor.reset();
        watch.setRescue ({});
        MessageThreadWatch::current() = nullptr;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        userShare.reset();
        scanShare.reset();
        writableShare.reset();
        for (int i = 0; i < 100 && place.getFile().exists(); ++i)
        {
            place.getFile().deleteRecursively();
            juce::Thread::sleep (100);
        }
    }

    /** False, with the reason in `whyNot` where the machine has no FUSE. */
    bool setUp (juce::String& whyNot)
    {
        // The community is the loopback server, listing one preset to download.
        if (! server.isRunning())
        {
            whyNot.clear();
            ADD_FAILURE() << "the loopback server did not start";
            return false;
        }
        {
            PluginAudioProcessor source;
            juce::MemoryBlock bytes;
            source.savePluginPreset (bytes);
            server.reset (R"({"presets": [
                {"slug": "crunch", "title": "Crunch Box", "description": "gritty", "author": "Cy", "type": "preset",
                 "fileSize": 10, "downloadCount": 20, "createdAt": "2024-04-01T08:00:00Z",
                 "updatedAt": "2024-05-01T10:00:00Z", "status": "active", "tags": ["drive"]}],
                "downloads": {"crunch": {"contentBase64": ")" + juce::Base64::toBase64 (bytes.getData(), bytes.getSize()) + R"("}}})");
        }
        ::setenv ("HALVO_BASE_URL", server.baseUrl().toRawUTF8(), 1);

        // The files the shares serve.
        {
            PluginAudioProcessor maker;
            const auto preset = preset_load_test::PresetLoadFixture::savePreset (maker);
            for (const auto& file : { userBacking.getChildFile ("Own A.plvpreset"), userBacking.getChildFile ("Own B.plvpreset"),
                                      scanBacking.getChildFile ("Shared A.plvpreset"), scanBacking.getChildFile ("Shared B.plvpreset"),
                                      dropped })
                preset_load_test::writeFile (file, preset);
            for (const auto* name : { "Shared Curve", "Shared Curve 2" })
                preset_load_test::writeFile (scanBacking.getChildFile (juce::String (name) + ".tfunc"),
                                             preset_load_test::curveBytes (preset_load_test::curve (3.0)));
        }
        ArtistSettings::setArtistName ("Ana");
        EXPECT_TRUE (Service::SettingsWriter::waitUntilIdle (10000));

        userShare = std::make_unique<halvo_test::StalledFolder> (userPresets, userBacking, delay, "");
        scanShare = std::make_unique<halvo_test::StalledFolder> (scanFolder, scanBacking, delay, "");
        // A share the user may write to, answering until a case stops it; a folder of it is a scan
        // folder too.
        writeBacking.createDirectory();
        {
            PluginAudioProcessor maker;
            preset_load_test::writeFile (writeBacking.getChildFile ("Mine").getChildFile (writableOwn().getFileName()),
                                         preset_load_test::PresetLoadFixture::savePreset (maker));
        }
        writableShare = std::make_unique<halvo_test::StalledFolder> (writable, writeBacking, delay, "",
                                                                     halvo_test::StalledFolder::Lookups::oneAtATime,
                                                                     halvo_test::StalledFolder::Writes::pass);
        for (auto* share : { userShare.get(), scanShare.get(), writableShare.get() })
        {
            if (! share->isMounted())
            {
                whyNot = share->getWhyNot();
                return false;
            }
        }
        watch.setRescue ([this] { userShare->answerAgain(); scanShare->answerAgain(); writableShare->answerAgain(); });

        processor = std::make_unique<PluginAudioProcessor>();
        processor->pluginPresets->extraFolders.add (scanFolder);
        processor->pluginPresets->extraFolders.add (writableOwn().getParentDirectory());
        processor->transferFunctionPresets->extraFolders.add (scanFolder);
        processor->pluginPresets->scanPresets();
        processor->transferFunctionPresets->scanPresets();
        openEditor();
        processor->setPresetInForce (sharedA().getFullPathName());

        // Listed, with every row's details, while the shares answer.
        topLevel().open();
        bool listed = pumpUntil ([this] { return detailsRead (topLevel(), { ownA(), sharedA(), sharedB(), writableOwn() }); }, 20.0);
        EXPECT_TRUE (listed) << "the shares were never listed";
        closeBrowsers();
        lane().open();
        listed = listed && pumpUntil ([this] { return detailsRead (lane(), { sharedCurve() }); }, 20.0);
        EXPECT_TRUE (listed) << "the scan folder's curves were never listed";
        closeBrowsers();

        stopAnswering();
        return listed;
    }

    static bool detailsRead (Controller& browser, std::initializer_list<juce::File> files)
    {
        for (const auto& file : files)
        {
            const int row = browser.indexOfFile (file);
            if (row < 0 || browser.getResults()[(size_t) row].detailsPending)
                return false;
        }
        return true;
    }

    void stopAnswering()
    {
        userShare->stopAnswering();
        scanShare->stopAnswering();
        // What the kernel keeps of the shares' answers runs out.
        juce::Thread::sleep (1200);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        overlays().systemActions.reveal = [] (const juce::File&) { return true; };
        overlays().systemActions.copyText = [] (const juce::String&) {};
        overlays().systemActions.chooseFolder = [this] (const juce::String&, std::function<void (const juce::File&)> answer)
        {
            folderAnswer = std::move (answer);
        };
        auto& strip = *editor->getPresetPanel();
        strip.saveDialogs.chooseFile = [this] (const juce::String&, const juce::File& folder, const juce::String&, auto answer)
        {
            saveBoxFolder = folder;
            saveAnswer = std::move (answer);
        };
        strip.saveDialogs.tellFailure = [this] (const juce::String& message) { told.add (message); };
        const juce::Point<float> statusLine ((float) editor->getWidth() / 2.0f, (float) editor->getHeight() - 8.0f);
        window->glide (statusLine, statusLine);
    }

    //==============================================================================
    juce::File ownA() const { return userPresets.getChildFile ("Own A.plvpreset"); }
    juce::File sharedA() const { return scanFolder.getChildFile ("Shared A.plvpreset"); }
    juce::File sharedB() const { return scanFolder.getChildFile ("Shared B.plvpreset"); }
    juce::File sharedCurve() const { return scanFolder.getChildFile ("Shared Curve.tfunc"); }
    juce::File writableOwn() const { return writable.getChildFile ("Mine/Writable Own.plvpreset"); }

    PresetBrowserOverlays& overlays() { return *editor->getBrowserOverlays(); }
    Controller& topLevel() { return editor->getPresetServices()->getTopLevelController(); }
    Controller& lane() { return editor->getPresetServices()->getLaneController(); }

    //==============================================================================
    // The hand: presses as the host's window delivers them.
    void clickAt (juce::Component& c, juce::Point<int> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        const auto target = editor->getLocalPoint (&c, at).toFloat();
        window->glideAndClick (target.translated (-14.0f, 9.0f), target, 80, button);
    }

    void click (juce::Component& c) { clickAt (c, c.getLocalBounds().getCentre()); }

    void escape() { window->press (juce::KeyPress (juce::KeyPress::escapeKey)); }

    /** Clicks into the field and types `text` over what it held, key by key. */
    void typeInto (juce::Component& field, const juce::String& text)
    {
        click (field);
        window->press (halvo_test::x11Letter ('a', juce::ModifierKeys::ctrlModifier));
        for (const auto c : text)
            window->press (juce::KeyPress ((int) c, {}, c));
    }

    void drop (const juce::File& file)
    {
        juce::ComponentPeer::DragInfo info { { file.getFullPathName() }, {}, { editor->getWidth() / 2, editor->getHeight() / 2 } };
        window->getPeer()->handleDragMove (info);
        window->getPeer()->handleDragDrop (info);
    }

    Gui::PresetBrowserPanel* openTopLevelBrowser()
    {
        if (! topLevel().isOpen)
        {
            click (editor->getPresetPanel()->getPresetMenu().getPresetButton()); // the preset's name opens it
            pump (20);
            EXPECT_TRUE (topLevel().isOpen) << "the click on the preset's name did not open the browser";
        }
        settleCurvePanel();
        overlays().layoutChanged();
        return overlays().getTopLevelBrowserPanel();
    }

    void settleCurvePanel()
    {
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 20 && curves.isAnimating(); ++i)
            curves.stepAnimation();
    }

    /** The row of the community preset of that title, -1 while it is not listed. */
    int remoteRow (const juce::String& title)
    {
        const auto& rows = topLevel().getResults();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].isRemote && rows[i].name == title)
                return (int) i;
        return -1;
    }

    /** Presses the row of `file` at `spot` (from the row's right end when negative) with `button`;
        false when the row is not listed. */
    bool pressRow (Gui::PresetBrowserPanel& panel, Controller& browser, const juce::File& file, int spot,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        const int row = browser.indexOfFile (file);
        if (row < 0)
            return false;
        auto& rows = panel.getListView().getContent();
        clickAt (rows, { spot >= 0 ? spot : rows.getWidth() + spot, row * 32 + 16 }, button);
        return true;
    }

    /** Turns the wheel over the list until the row of `file` lies wholly in view; false when it
        is not listed or never comes into view. */
    bool scrollRowIntoView (Gui::PresetBrowserPanel& panel, Controller& browser, const juce::File& file)
    {
        auto& list = panel.getListView();
        auto& viewport = list.getViewport();
        for (int notch = 0; notch < 60; ++notch)
        {
            const int row = browser.indexOfFile (file);
            if (row < 0)
                return false;
            const auto rowArea = editor->getLocalArea (&list.getContent(), juce::Rectangle<int> (0, row * 32, list.getContent().getWidth(), 32));
            const auto shown = editor->getLocalArea (&viewport, viewport.getLocalBounds());
            if (shown.contains (rowArea))
                return true;
            const auto over = shown.getCentre().toFloat();
            window->wheel (over, rowArea.getY() > shown.getY() ? -50.0f / 256.0f : 50.0f / 256.0f);
            pump (5);
        }
        return false;
    }

    bool pressTreeRow (Gui::PresetBrowserPanel& panel, const juce::String& label, juce::ModifierKeys button)
    {
        auto& tree = panel.getTreeView();
        for (int i = 0; i < (int) tree.getRows().size(); ++i)
        {
            if (tree.getRows()[(size_t) i].label == label)
            {
                clickAt (tree.getContent(), { 30, i * Gui::PresetBrowserTreeView::rowHeight + 10 }, button);
                return true;
            }
        }
        return false;
    }

    bool chooseMenuRow (Gui::PresetBrowserPanel& panel, const juce::String& text)
    {
        if (auto* menu = panel.getOverlaySlot().getAs<Gui::ContextMenuOverlay>())
            for (int i = 0; i < menu->getNumRows(); ++i)
                if (menu->getRow (i).getText() == text)
                {
                    click (menu->getRow (i));
                    return true;
                }
        return false;
    }

    transfer_function_editor::PresetTool* presetTool()
    {
        editor_test::pickLaneTool (*editor, *window, 0, transfer_function_editor::EditingTool::Preset);
        return dynamic_cast<transfer_function_editor::PresetTool*> (editor->getTransferFunctionPanel()->getToolCoordinator()->getActiveTool());
    }

    /** Escape, as a hand leaves the browsers: each press closes what lies on top. */
    void closeBrowsers()
    {
        for (int i = 0; i < 4 && (topLevel().isOpen || lane().isOpen); ++i)
        {
            escape();
            pump (20);
        }
        EXPECT_FALSE (topLevel().isOpen || lane().isOpen) << "Escape left a browser open";
        pump (20);
    }

    /** Everything the editor says at the moment: the load notice, the browsers' folder notices
        and status lines. */
    juce::String said()
    {
        juce::StringArray texts { editor->getLoadNotice().text(), topLevel().getFolderNotice(), lane().getFolderNotice() };
        for (auto* panel : { overlays().getTopLevelBrowserPanel(), overlays().getLaneBrowserPanel() })
        {
            if (panel != nullptr)
            {
                texts.add (panel->getStatusMessage());
                if (panel->isEditMode())
                    texts.add (panel->getEditPane().getSaveProblem().isNotEmpty() ? panel->getEditPane().getSaveProblem()
                                                                                  : panel->getEditPane().getSaveNotice());
            }
        }
        texts.removeEmptyStrings();
        return texts.joinIntoString (" | ");
    }

    //==============================================================================
    struct Case
    {
        const char* what;
        /** Brings the editor to where the press is made; not timed, but watched. */
        std::function<void()> before;
        /** The press, timed: it must return at once. */
        std::function<void()> press;
        /** What the editor says meanwhile (a part of it); nothing when nothing waits. */
        juce::String saysMeanwhile;
        /** Checks what the press left; may be empty. */
        std::function<void()> after;
    };

    void run (const Case& c)
    {
        SCOPED_TRACE (juce::String (c.what) + ", on " + userShare->kind());
        editor->getLoadNotice().clear();
        watch.setPhase (juce::String ("the way to ") + c.what);
        if (c.before)
            watch.run ({}, c.before);
        pump (20);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        watch.run (juce::String (c.what), c.press);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_LT (took, delay > 0 ? promptMs : promptOnADeadShareMs) << "the press waited for a share";

        watch.setPhase (juce::String ("what follows ") + c.what);
        if (c.saysMeanwhile.isNotEmpty())
        {
            juce::String heard;
            const bool toldSo = pumpUntil ([&] { heard = said(); return heard.contains (c.saysMeanwhile); }, 3.0);
            EXPECT_TRUE (toldSo) << "never said \"" << c.saysMeanwhile << "\"; said: " << heard;
        }
        if (c.after)
            watch.run ({}, c.after);
        pump (20);

        if (const auto stood = watch.takeStoodIn(); stood.isNotEmpty())
        {
            ADD_FAILURE() << "the message thread stood in a share in " << stood;
            stopAnswering();
        }
    }

    //==============================================================================
    const double delay;
    MessageThreadWatch watch;
    community_test::LoopbackServer server;
    const juce::TemporaryFile place;
    const bool made = place.getFile().createDirectory().wasOk();
    const Service::AppDataPaths::ScopedRoots roots { place.getFile().getChildFile ("user"), place.getFile().getChildFile ("common") };
    const juce::File userPresets = Service::AppDataPaths::userPluginPresets();
    const juce::File scanFolder = place.getFile().getChildFile ("Share");
    const juce::File userBacking = place.getFile().getChildFile ("backing/own");
    const juce::File scanBacking = place.getFile().getChildFile ("backing/share");
    const juce::File local = place.getFile().getChildFile ("Local");
    const juce::File dropped = local.getChildFile ("Dropped Lead.plvpreset");
    const juce::File writable = place.getFile().getChildFile ("Writable");
    const juce::File writeBacking = place.getFile().getChildFile ("backing/writable");
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };

    std::unique_ptr<halvo_test::StalledFolder> userShare, scanShare, writableShare;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    std::function<void (const juce::File&)> folderAnswer;
    std::optional<juce::File> saveBoxFolder;
    std::function<void (std::optional<juce::File>)> saveAnswer;
    juce::StringArray told;
};

/** Where the trash, edit and publish icons of the selected row sit, from the row's right end. */
constexpr int iconSpot (int slot)
{
    return -(Gui::PresetBrowserListView::rowInsetX + Gui::PresetBrowserListView::iconSlotWidth * (slot - 1)
             + Gui::PresetBrowserListView::iconSlotWidth / 2);
}
constexpr int trashIcon = iconSpot (1), editIcon = iconSpot (2), publishIcon = iconSpot (3);

void sweep (double delaySeconds)
{
    FolderWaitsSweep f (delaySeconds);
    juce::String whyNot;
    if (! f.setUp (whyNot))
    {
        if (whyNot.isNotEmpty())
            GTEST_SKIP() << "no FUSE mount here: " << whyNot;
        return;
    }

    const auto doesNotAnswer = [] (const juce::File& folder) { return "The folder " + folder.getFileName() + " does not answer"; };
    const auto elsewhere = f.local.getChildFile ("Saved Here.plvpreset");
    Gui::PresetBrowserPanel* panel = nullptr;
    transfer_function_editor::PresetTool* tool = nullptr;
    std::atomic<bool> trashed { false };
    juce::File curve;
    auto& strip = *f.editor->getPresetPanel();

    // The browser open on the row of `file`, selected with a click (which picks it).
    const auto browseTo = [&] (const juce::File& file)
    {
        f.closeBrowsers();
        panel = f.openTopLevelBrowser();
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (f.pressRow (*panel, f.topLevel(), file, 40)) << "the row is listed";
        pump (20);
    };
    const auto menuShown = [&] { EXPECT_NE (panel->getOverlaySlot().getAs<Gui::ContextMenuOverlay>(), nullptr); f.escape(); };
    const auto leavePane = [&] { if (panel->isEditMode()) f.click (panel->getEditPane().getCancelButton()); f.escape(); };
    const auto openSaveBox = [&]
    {
        f.closeBrowsers();
        f.saveBoxFolder.reset();
        f.saveAnswer = nullptr;
        f.click (strip.getSaveButton());
        ASSERT_TRUE (pumpUntil ([&] { return f.saveAnswer != nullptr; }, 8.0)) << "the box never opened";
    };
    const auto openLaneBrowser = [&]
    {
        f.closeBrowsers();
        tool = f.presetTool();
        ASSERT_NE (tool, nullptr);
        f.click (tool->getPresetNameButton());
        pump (20);
        ASSERT_NE (f.overlays().getLaneBrowserPanel(), nullptr);
    };

    // The edit or publish pane of the row of `file`, opened by its icon: the first press selects
    // the row (nothing is picked), the second opens the pane.
    const auto openPane = [&] (const juce::File& file, int icon)
    {
        f.closeBrowsers();
        panel = f.openTopLevelBrowser();
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (f.pressRow (*panel, f.topLevel(), file, icon)) << "the row is listed";
        pump (20);
        if (! panel->isEditMode())
            ASSERT_TRUE (f.pressRow (*panel, f.topLevel(), file, icon));
        pump (20);
        ASSERT_TRUE (panel->isEditMode()) << "the pane did not open";
    };
    const auto pressSave = [&] { f.click (panel->getEditPane().getSaveButton()); };

    using Case = FolderWaitsSweep::Case;
    const Case cases[] {
        { "a refresh of the strip's label", {}, [&] { strip.getPresetMenu().updatePresetLabel(); }, {}, {} },
        { "the strip's next arrow", {}, [&] { f.click (strip.getNextButton()); }, "does not answer", {} },
        { "the strip's previous arrow", {}, [&] { f.click (strip.getPreviousButton()); }, "does not answer", {} },
        { "a right-click on a row of the user's folder", [&] { browseTo (f.ownA()); },
          [&] { f.pressRow (*panel, f.topLevel(), f.ownA(), 60, juce::ModifierKeys::rightButtonModifier); }, {}, menuShown },
        { "a right-click on a row of the scan folder", [&] { browseTo (f.sharedB()); },
          [&] { f.pressRow (*panel, f.topLevel(), f.sharedB(), 60, juce::ModifierKeys::rightButtonModifier); }, {}, menuShown },
        { "a right-click on the scan folder in the tree", [&] { browseTo (f.sharedB()); },
          [&] { EXPECT_TRUE (f.pressTreeRow (*panel, f.scanFolder.getFileName(), juce::ModifierKeys::rightButtonModifier)); }, {}, menuShown },
        { "a right-click on \"Local\"", [&] { browseTo (f.ownA()); },
          [&] { EXPECT_TRUE (f.pressTreeRow (*panel, "Local", juce::ModifierKeys::rightButtonModifier)); }, {}, menuShown },
        { "the Edit icon of a row of the user's folder", [&] { browseTo (f.ownA()); },
          [&] { f.pressRow (*panel, f.topLevel(), f.ownA(), editIcon); }, {}, leavePane },
        { "the Publish icon of a row of the scan folder", [&] { browseTo (f.sharedB()); },
          [&] { f.pressRow (*panel, f.topLevel(), f.sharedB(), publishIcon); }, {}, leavePane },
        { "the trash icon of a row of the user's folder", [&] { browseTo (f.ownA()); },
          [&] { f.pressRow (*panel, f.topLevel(), f.ownA(), trashIcon); }, {},
          [&] { EXPECT_NE (panel->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>(), nullptr); f.escape(); } },
        { "Delete in the confirmation, for a row of the scan folder",
          [&] {
              browseTo (f.sharedB());
              f.topLevel().moveToTrash = [] (const juce::File&) { return false; };
              f.topLevel().canMoveToTrash = [] (const juce::File&) { return false; };
              f.pressRow (*panel, f.topLevel(), f.sharedB(), trashIcon);
              auto* confirm = panel->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
              ASSERT_NE (confirm, nullptr);
              pumpUntil ([&] { return confirm->dialog.deleteBtn->isEnabled(); }, 2.0);
          },
          [&] {
              if (auto* confirm = panel->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>())
                  f.click (*confirm->dialog.deleteBtn);
          },
          {}, [&] { EXPECT_FALSE (panel->getOverlaySlot().isOpen()); EXPECT_TRUE (f.topLevel().isDeleting (f.sharedB())); } },
        { "Save in the edit pane of a row of the user's folder",
          [&] { openPane (f.ownA(), editIcon); f.typeInto (panel->getEditPane().getNameEdit(), "Renamed"); },
          pressSave, doesNotAnswer (f.userPresets),
          [&] {
              auto& pane = panel->getEditPane();
              EXPECT_TRUE (panel->isEditMode());
              EXPECT_TRUE (pane.isSaving());
              EXPECT_EQ (pane.getNameEdit().getText(), "Renamed") << "the edits stay while the save waits";
              // A second press while the first waits answers at once too, and goes after it.
              const auto started = juce::Time::getMillisecondCounterHiRes();
              pressSave();
              EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, promptMs) << "the second press waited";
              EXPECT_TRUE (f.topLevel().isSavingMetadata (f.ownA()));
              if (f.delay > 0)
              {
                  // The slow share answers at last and refuses the write (it is read-only): the
                  // pane tells why, and keeps what was typed. Its calls take 2.5 s each, one at a
                  // time with the folder's other work, both saves' in turn: under load, minutes.
                  EXPECT_TRUE (pumpUntil ([&] { return pane.getSaveProblem().isNotEmpty(); }, 180.0)) << "the refusal was never told";
                  EXPECT_TRUE (pane.getSaveProblem().startsWith ("Couldn't save the changes to \"Own A.plvpreset\": "))
                      << pane.getSaveProblem();
                  EXPECT_EQ (pane.getNameEdit().getText(), "Renamed");
                  EXPECT_TRUE (panel->isEditMode());
              }
              leavePane();
          } },
        { "Publish in the publish pane of a row of the scan folder",
          [&] {
              openPane (f.sharedB(), publishIcon);
              auto& pane = panel->getEditPane();
              f.typeInto (pane.getDescriptionEdit(), "Wide");
              f.click (pane.getTagsButton());
              ASSERT_TRUE (pane.getTagsButton().isDropdownOpen());
              f.clickAt (pane.getTagsButton().getDropdown().getContent(), { 40, 5 }); // the first tag
              pane.getTagsButton().closeDropdown();
              ASSERT_TRUE (pane.canPublish()) << "no tag was ticked";
          },
          pressSave, doesNotAnswer (f.scanFolder),
          [&] {
              EXPECT_TRUE (panel->isEditMode());
              EXPECT_TRUE (panel->getEditPane().isSaving());
              EXPECT_EQ (panel->getEditPane().getDescriptionEdit().getText(), "Wide");
              leavePane();
          } },
        { "Save in the edit pane of a row of a share that stopped answering, landing once it answers again",
          [&] {
              openPane (f.writableOwn(), editIcon);
              f.typeInto (panel->getEditPane().getNameEdit(), "Landed Title");
              f.writableShare->stopAnswering();
              juce::Thread::sleep (1200); // what the kernel keeps of the share runs out
          },
          pressSave, doesNotAnswer (f.writableOwn().getParentDirectory()),
          [&] {
              EXPECT_TRUE (panel->isEditMode());
              EXPECT_TRUE (panel->getEditPane().isSaving());
              f.writableShare->answerAgain();
              juce::String heard;
              EXPECT_TRUE (pumpUntil ([&] { heard = f.said(); return heard.contains ("Saved: Writable Own.plvpreset"); }, 40.0))
                  << "what landed was never said; said: " << heard;
              EXPECT_FALSE (panel->isEditMode()) << "the pane stayed once its save landed";
              EXPECT_EQ (Service::PresetMetadataReader::read (f.writeBacking.getChildFile ("Mine/Writable Own.plvpreset")).name, "Landed Title");
              f.closeBrowsers();
          } },
        { "a community preset downloaded into the user's folder",
          [&] {
              f.closeBrowsers();
              panel = f.openTopLevelBrowser();
              ASSERT_NE (panel, nullptr);
              ASSERT_TRUE (f.pressTreeRow (*panel, "Search Online", juce::ModifierKeys::leftButtonModifier));
              ASSERT_TRUE (pumpUntil ([&] { return f.remoteRow ("Crunch Box") >= 0 && ! f.topLevel().isOnlineLoading(); }, 20.0))
                  << "the community's rows were never listed";
              pump (50);
          },
          [&] {
              auto& rows = panel->getListView().getContent();
              f.clickAt (rows, { rows.getWidth() + trashIcon, f.remoteRow ("Crunch Box") * 32 + 16 });
          },
          doesNotAnswer (f.userPresets.getChildFile ("Downloads")),
          [&] {
              if (f.delay > 0)
              {
                  // The slow share answers at last and refuses the folder (it is read-only): told.
                  EXPECT_TRUE (pumpUntil ([&] { return panel->getStatusMessage().startsWith ("Download failed: "); }, 40.0))
                      << "the refusal was never told; said: " << panel->getStatusMessage();
              }
              EXPECT_FALSE (f.userBacking.getChildFile ("Downloads").exists());
              f.topLevel().setOnlineMode (false);
              f.closeBrowsers();
          } },
        { "Save", [&] { f.closeBrowsers(); f.saveBoxFolder.reset(); f.saveAnswer = nullptr; },
          [&] { f.click (strip.getSaveButton()); }, doesNotAnswer (f.userPresets),
          [&] {
              ASSERT_TRUE (pumpUntil ([&] { return f.saveBoxFolder.has_value(); }, 1.5)) << "the box did not open at once";
              EXPECT_NE (*f.saveBoxFolder, f.userPresets) << "the box opened in the folder that does not answer";
              f.saveAnswer (std::nullopt);
          } },
        { "Save, landed on a share that stops answering right after, with the browser open",
          [&] {
              openSaveBox();
              f.openTopLevelBrowser();
              ASSERT_TRUE (f.topLevel().isOpen);
          },
          [&] { f.saveAnswer (f.writable.getChildFile ("Landed.plvpreset")); }, {},
          [&] {
              // The write begins (its steps on the message thread are over then); the message
              // thread is held while it lands, and the share stops before its answer is taken.
              const auto landed = f.writeBacking.getChildFile ("Landed.plvpreset");
              for (int i = 0; i < 3000 && f.writeBacking.getNumberOfChildFiles (juce::File::findFiles) == 0; ++i)
                  pump (1);
              for (int i = 0; i < 600 && ! landed.existsAsFile(); ++i)
                  juce::Thread::sleep (5);
              EXPECT_TRUE (landed.existsAsFile()) << "the save never landed";
              juce::Thread::sleep (300);
              f.writableShare->stopAnswering();
              EXPECT_TRUE (pumpUntil ([&] { return f.processor->currentPresetPath == f.writable.getChildFile ("Landed.plvpreset").getFullPathName(); }, 3.0))
                  << "the save's answer never came";
              pump (200);
              f.closeBrowsers();
          } },
        { "Save, saved elsewhere", openSaveBox, [&] { f.saveAnswer (elsewhere); }, {},
          [&] { EXPECT_TRUE (pumpUntil ([&] { return f.processor->currentPresetPath == elsewhere.getFullPathName(); }, 5.0)); } },
        { "Save, into the user's folder", openSaveBox, [&] { f.saveAnswer (f.userPresets.getChildFile ("Saved There.plvpreset")); },
          doesNotAnswer (f.userPresets), [&] { EXPECT_EQ (f.processor->currentPresetPath, elsewhere.getFullPathName()); } },
        { "a dropped preset of the scan folder", {}, [&] { f.drop (f.sharedB()); }, "does not answer", {} },
        { "a dropped preset copied into the user's folder", {}, [&] { f.drop (f.dropped); }, doesNotAnswer (f.userPresets), {} },
        { "a dropped curve of the scan folder", {}, [&] { f.drop (f.sharedCurve()); }, "does not answer", {} },
        { "a curve of the scan folder loaded into a lane from the lane browser", openLaneBrowser,
          [&] { EXPECT_TRUE (f.pressRow (*f.overlays().getLaneBrowserPanel(), f.lane(), f.sharedCurve(), 40)); }, "does not answer",
          [&] { f.closeBrowsers(); } },
        { "the lane's next arrow", [&] { f.closeBrowsers(); tool = f.presetTool(); ASSERT_NE (tool, nullptr); },
          [&] { f.click (tool->getNextButton()); }, "does not answer", {} },
        { "the lane's previous arrow", [&] { f.closeBrowsers(); tool = f.presetTool(); ASSERT_NE (tool, nullptr); },
          [&] { f.click (tool->getPreviousButton()); }, "does not answer", {} },
        { "a lane curve in force deleted, its share stopping right after",
          [&] {
              // With the share answering, the curves loaded meanwhile land; the one in force is
              // deleted, its delete confirmed.
              f.scanShare->answerAgain();
              pump (1500);
              curve = f.processor->transferFunctionPresets->getCurrentPresetFile();
              if (! curve.isAChildOf (f.scanFolder))
              {
                  openLaneBrowser();
                  curve = f.sharedCurve();
                  ASSERT_TRUE (f.pressRow (*f.overlays().getLaneBrowserPanel(), f.lane(), curve, 40));
                  ASSERT_TRUE (pumpUntil ([&] { return f.processor->transferFunctionPresets->isCurrent (curve); }, 8.0));
              }
              openLaneBrowser();
              f.settleCurvePanel();
              f.overlays().layoutChanged();
              pump (50);
              auto* lanePanel = f.overlays().getLaneBrowserPanel();
              ASSERT_NE (lanePanel, nullptr);
              // The hand brings the curve's row into view with the wheel and, unless it is
              // selected already, selects it with a press where its trash icon shows once it is:
              // a reach for an icon selects the row without loading it (a plain click would
              // load it and close the browser).
              ASSERT_TRUE (f.scrollRowIntoView (*lanePanel, f.lane(), curve)) << "the row never came into view";
              if (f.lane().getSelectedItem() == nullptr || f.lane().getSelectedItem()->file != curve)
              {
                  const auto loadedBefore = f.processor->transferFunctionPresets->getCurrentPresetFile();
                  ASSERT_TRUE (f.pressRow (*lanePanel, f.lane(), curve, trashIcon));
                  pump (50);
                  ASSERT_NE (f.overlays().getLaneBrowserPanel(), nullptr) << "the press closed the browser";
                  EXPECT_FALSE (lanePanel->getOverlaySlot().isOpen()) << "the press on an unselected row asked to delete";
                  EXPECT_EQ (f.processor->transferFunctionPresets->getCurrentPresetFile(), loadedBefore) << "the press loaded the row";
              }
              ASSERT_NE (f.lane().getSelectedItem(), nullptr);
              ASSERT_EQ (f.lane().getSelectedItem()->file, curve);
              trashed = false;
              f.lane().canMoveToTrash = [] (const juce::File&) { return true; };
              f.lane().moveToTrash = [&, backing = f.scanBacking.getChildFile (curve.getFileName())] (const juce::File&)
              {
                  const bool gone = backing.deleteFile();
                  // What the kernel keeps of the file runs out, so the delete's own look asks the share.
                  juce::Thread::sleep (1200);
                  trashed = gone;
                  return gone;
              };
              ASSERT_TRUE (f.pressRow (*lanePanel, f.lane(), curve, trashIcon));
              auto* confirm = lanePanel->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
              ASSERT_NE (confirm, nullptr);
              ASSERT_TRUE (pumpUntil ([&] { return confirm->dialog.deleteBtn->isEnabled(); }, 4.0)) << "Delete never enabled";
          },
          [&] {
              auto* lanePanel = f.overlays().getLaneBrowserPanel();
              if (auto* confirm = lanePanel != nullptr ? lanePanel->getOverlaySlot().getAs<DeleteConfirmDialogOverlay>() : nullptr)
                  f.click (*confirm->dialog.deleteBtn);
          },
          {},
          [&] {
              EXPECT_FALSE (f.overlays().getLaneBrowserPanel()->getOverlaySlot().isOpen()) << "the confirmation stayed";
              // The delete answers; the share stops before its answer reaches the message thread.
              for (int i = 0; i < 600 && ! trashed; ++i)
                  juce::Thread::sleep (5);
              EXPECT_TRUE (trashed.load()) << "the delete never reached the trash";
              juce::Thread::sleep (300);
              f.scanShare->stopAnswering();
              EXPECT_TRUE (pumpUntil ([&] { return ! f.lane().isDeleting (curve); }, 3.0)) << "the delete's answer never came";
              pump (200);
              f.closeBrowsers();
          } },
        { "Add Folder... with a folder of the scan folder's share",
          [&] {
              browseTo (f.ownA());
              f.folderAnswer = nullptr;
              ASSERT_TRUE (f.pressTreeRow (*panel, "Local", juce::ModifierKeys::rightButtonModifier));
              ASSERT_TRUE (f.chooseMenuRow (*panel, "Add Folder..."));
              ASSERT_TRUE (f.folderAnswer != nullptr);
          },
          [&] { f.folderAnswer (f.scanFolder.getChildFile ("Inner")); }, "The folder Inner does not answer", {} },
        { "opening the editor again", [&] { f.closeBrowsers(); f.window.reset(); f.editor.reset(); },
          [&] { f.openEditor(); }, {},
          [&] { EXPECT_TRUE (f.editor->getPresetPanel()->getPresetMenu().getPresetButton().getText().isNotEmpty()); } },
        { "a new instance and its editor", {},
          [&] {
              auto other = std::make_unique<PluginAudioProcessor>();
              std::unique_ptr<juce::AudioProcessorEditor> shown (other->createEditor());
              shown.reset();
              other.reset();
          },
          {}, {} },
    };

    for (const auto& c : cases)
        f.run (c);
}

TEST (FolderWaitsOnAShareThatStoppedAnswering, NoPressWaitsAndWhatWaitsIsSaid) { sweep (-1.0); }

TEST (FolderWaitsOnAShareThatTurnedSlow, NoPressWaitsAndWhatWaitsIsSaid) { sweep (slowShareSeconds); }

} // namespace folder_waits_sweep_test_cases
