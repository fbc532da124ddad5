/*
 * Exercises the preset strip: its layout, style and painting, the arrows that step through
 * presets, and above all the path of a save. A save first asks for an artist name unless a name or
 * the never-ask flag is stored, then opens the chooser, settles the final file name and folder,
 * asks before replacing a file, writes, and reports success or failure. The fixture answers the
 * dialogs from its own fields and records every report, so a test sets the answers, calls
 * saveClicked() and reads the records. Tests that are not about the artist prompt store a name
 * first, as the prompt would otherwise hold up the chooser.
 */
#include "gui/ArtistNameDialog.h"
#include "gui/ArtistSettings.h"
#include "service/AppDataPaths.h"
#include "service/KnownSettings.h"
#include "gui/PresetPanel.h"

#include "GuiTestSupport.h"
#include "service/FailingDisk.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"
#include "ui_core/theme/ControlStyleBuilders.h"

#include <gtest/gtest.h>

namespace
{
using gui_test::pumpMessages;
using gui_test::settleSettingsWrites;

// The editor's top bar in miniature: the strip inside an editor-sized window, with the save
// dialogs answered by the test.
class PresetPanelTest : public ::testing::Test
{
protected:
    PresetPanelTest()
    {
        editor.addAndMakeVisible (panel);
        panel.setBounds (10, 8, 300, 30);
        panel.saveDialogs.chooseFile = [this] (const juce::String& title, const juce::File& folder, const juce::String& pattern,
                                               auto answer)
        {
            ++chooserOpened;
            chooserTitle = title;
            chooserFolder = folder;
            chooserPattern = pattern;
            // An empty `nextChoice` plays a user who cancels the chooser.
            answer (nextChoice);
        };
        panel.saveDialogs.confirmOverwrite = [this] (const juce::File& existing, auto answer)
        {
            overwriteQuestions.add (existing);
            answer (replaceExisting);
        };
        panel.saveDialogs.tellFailure = [this] (const juce::String& message) { told.add (message); };
        panel.onPresetSaved = [this] (const juce::File& file) { saved.add (file); };
        panel.onPresetSaveFailed = [this] (const juce::File& file) { failed.add (file); };
    }

    // Delivers what is still queued while the panel, the editor and the folders exist; the members
    // are destroyed after this body has run.
    ~PresetPanelTest() override { pumpMessages(); }

    // Null while no prompt is open, so tests use it both to see whether the save is asking and to
    // reach the dialog's buttons. Fetch it again after a prompt closes rather than keeping the
    // pointer, since the overlay is deleted from the message loop.
    ArtistNameDialog* prompt() const
    {
        auto* overlay = panel.getArtistPrompt();
        return overlay != nullptr ? &overlay->dialog : nullptr;
    }

    // A missing key gives "<absent>", which lets a test tell a setting that was never stored from
    // one stored as empty text.
    static juce::String storedSetting (const char* key)
    {
        // What the product knows: the file with this session's values over it.
        const auto values = Service::KnownSettings::values (Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName));
        return values.containsKey (key) ? values[key] : "<absent>";
    }

    // The order matters: the panel takes the manager inside `folders` and is a child of `editor`,
    // so it is declared last of the three and destroyed first.
    gui_test::PresetFolders folders;
    gui_test::EditorStandIn editor;
    Gui::PresetPanel panel { folders.manager };

    std::optional<juce::File> nextChoice;
    bool replaceExisting = true;
    int chooserOpened = 0;
    juce::String chooserTitle;
    juce::File chooserFolder;
    juce::String chooserPattern;
    // These hold the files the panel reports, which can differ from `nextChoice` when the save
    // changes the extension or the folder.
    juce::Array<juce::File> overwriteQuestions, saved, failed;
    juce::StringArray told;
};

//==============================================================================
TEST_F (PresetPanelTest, ButtonsAndTheirTooltips)
{
    struct Case { ui_core::IconButton& button; const char* name; const char* tooltip; };
    const Case cases[] = { { panel.getSaveButton(), "save", "Save preset" },
                           { panel.getPreviousButton(), "previous preset", "Previous preset" },
                           { panel.getNextButton(), "next preset", "Next preset" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button.getName(), c.name);
        EXPECT_EQ (c.button.getTooltip(), c.tooltip);
        EXPECT_TRUE (c.button.hasIcon()) << c.name;
    }
}

TEST_F (PresetPanelTest, ArrowsStayACentredBlockWhateverTheSize)
{
    for (const auto& size : { juce::Point<int> (300, 30), juce::Point<int> (240, 26), juce::Point<int> (500, 47),
                              juce::Point<int> (120, 25) })
    {
        panel.setSize (size.x, size.y);
        // Two arrows 10 px high with 5 px between them make a block of 25 px. At height 47 it
        // starts at (47 - 25) / 2 = 11, which puts the lower arrow at 26; at height 30 the halved
        // 5 rounds down to 2.
        const auto y = (size.y - 25) / 2;
        EXPECT_EQ (panel.getPreviousButton().getBounds(), juce::Rectangle<int> (0, y, 25, 10)) << size.toString();
        EXPECT_EQ (panel.getNextButton().getBounds(), juce::Rectangle<int> (0, y + 15, 25, 10)) << size.toString();
    }
}

TEST_F (PresetPanelTest, GridColumnsFollowTheStyle)
{
    Gui::PresetPanelStyle style;
    style.saveColumnWidth = 28;
    style.gap = 4;
    panel.setPanelStyle (style);
    panel.setSize (300, 30);

    // The menu gets what the two fixed columns and two gaps leave: 300 - 25 - 28 - 8 = 239 px. It
    // runs from 29 to 268, one gap of 4 short of the save button at 272.
    EXPECT_EQ (panel.getPresetMenu().getBounds(), juce::Rectangle<int> (25 + 4, 0, 300 - 25 - 28 - 8, 30));
    EXPECT_EQ (panel.getSaveButton().getBounds(), juce::Rectangle<int> (300 - 28, 0, 28, 30));

    // The defaults of the panel itself: a 40-px save column and gaps of 6.
    Gui::PresetPanel plain (folders.manager);
    plain.setSize (300, 30);
    EXPECT_EQ (plain.getSaveButton().getBounds(), juce::Rectangle<int> (260, 0, 40, 30));
    // The 25 px arrow column plus a gap of 6.
    EXPECT_EQ (plain.getPresetMenu().getX(), 31);
}

TEST_F (PresetPanelTest, AnEqualStyleChangesNothing)
{
    Gui::PresetPanelStyle style;
    style.gap = 4;
    panel.setPanelStyle (style);

    // The odd icon size is a marker set behind the panel's back. Restyling the button would
    // overwrite it, so its survival shows that an equal style leaves the buttons alone, which the
    // repaint count by itself could not tell.
    auto tamperedStyle = ui_core::theme::makeCompactIconButtonStyle();
    tamperedStyle.iconSize = 3;
    panel.getPreviousButton().setStyle (tamperedStyle);
    {
        // The counter lives just for this block, so the repaints of the setup above stay out of
        // the count.
        halvo_test::RepaintCounter repaints (panel);
        panel.setPanelStyle (style);
        EXPECT_EQ (repaints.count(), 0);
    }
    EXPECT_EQ (panel.getPreviousButton().getStyle().iconSize, 3) << "not restyled";

    // A difference in the background colour is enough to restyle the buttons as well, which wipes
    // out the marker.
    style.backgroundColour = juce::Colours::red;
    panel.setPanelStyle (style);
    EXPECT_EQ (panel.getPreviousButton().getStyle(), ui_core::theme::makeCompactIconButtonStyle());
}

TEST_F (PresetPanelTest, PaintsACardWithRoundedTopCorners)
{
    Gui::PresetPanelStyle style;
    style.backgroundColour = juce::Colour (0xFF203040);
    style.cornerRadius = 6.0f;
    // Without a shadow, nothing but the card is expected to colour the corners, so the rounded
    // ones can be checked for full transparency.
    style.shadowAlpha = 0.0f;
    panel.setPanelStyle (style);

    // At 300 x 30 the last column is 299 and the last row 29, so the four pixels below are the
    // exact corners.
    const auto image = halvo_test::renderComponent (panel, 300, 30);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "top-left corner rounded";
    EXPECT_EQ (image.getPixelAt (299, 0).getAlpha(), 0) << "top-right corner rounded";
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (0, 29), style.backgroundColour)) << "bottom corners square";
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (299, 29), style.backgroundColour));
}

//==============================================================================
TEST_F (PresetPanelTest, ArrowsAskTheOwnerFirstThenWrapThroughTheList)
{
    // The artist and description that the tooltip must show once an arrow has loaded a preset.
    folders.loadedMetadata = { "Ana", "Warm" };
    const auto first = folders.writeUserPreset ("A.plvpreset");
    folders.writeUserPreset ("B.plvpreset");
    const auto last = folders.writeUserPreset ("C.plvpreset");
    folders.currentPath = last.getFullPathName();
    // The files were written straight to disk, so the manager has to scan before the arrows have a
    // list to step through.
    folders.manager.scanPresets();

    int asked = 0;
    // Returning true tells the panel that the owner dealt with the click, and the current preset
    // stays; returning false lets the panel step by itself. The owner is asked both times, before
    // anything moves.
    panel.onNextPreset = [&] { ++asked; return true; };
    panel.getNextButton().onClick();
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (folders.currentPath, last.getFullPathName()) << "handled by the owner";

    panel.onNextPreset = [&] { ++asked; return false; };
    panel.getNextButton().onClick();
    EXPECT_EQ (folders.currentPath, first.getFullPathName()) << "last wraps to first";
    EXPECT_EQ (panel.getPresetMenu().getPresetButton().getText(), "A");
    EXPECT_EQ (panel.getPresetMenu().getPresetButton().getTooltip(), "A by Ana : Warm");

    panel.getPreviousButton().onClick();
    EXPECT_EQ (folders.currentPath, last.getFullPathName()) << "first wraps to last";
    EXPECT_EQ (panel.getPresetMenu().getPresetButton().getText(), "C");
}

//==============================================================================
TEST_F (PresetPanelTest, StoredNameOrNeverAskGoesStraightToTheChooser)
{
    ArtistSettings::setArtistName ("Ana");
    panel.saveClicked();
    EXPECT_EQ (prompt(), nullptr);
    // `nextChoice` is empty here, so the chooser is cancelled at once and the count alone shows
    // that the save got that far.
    EXPECT_EQ (chooserOpened, 1);
    EXPECT_EQ (chooserFolder, folders.userFolder());
    EXPECT_EQ (chooserPattern, "*.plvpreset");

    // The stored name has to go first: it would keep the prompt away by itself, and the never-ask
    // flag would prove nothing.
    Service::AppDataPaths::openPropertiesFile (ArtistSettings::applicationName)->removeValue (ArtistSettings::artistNameKey);
    ArtistSettings::setDoNotAskAgain();
    panel.saveClicked();
    EXPECT_EQ (prompt(), nullptr);
    EXPECT_EQ (chooserOpened, 2);
}

// The save button, clicked through the window, asks where to save under a title that names what
// the strip saves: a preset, not a curve preset.
TEST_F (PresetPanelTest, TheSaveDialogIsTitledForWhatTheStripSaves)
{
    ArtistSettings::setArtistName ("Ana");
    halvo_test::HeadlessWindow window (editor);
    auto& button = panel.getSaveButton();
    // The window drives the editor, so the button's centre is converted to the editor's
    // coordinates. The pointer then glides in from 30 px to the left and 8 px below, as a hand
    // would, instead of calling onClick.
    const auto centre = editor.getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
    window.glideAndClick (centre.translated (-30.0f, 8.0f), centre);

    ASSERT_EQ (chooserOpened, 1);
    EXPECT_EQ (chooserTitle, "Save preset");
    EXPECT_EQ (chooserPattern, "*.plvpreset");
}

TEST_F (PresetPanelTest, FirstSaveAsksOnceAndEveryWayOutReachesTheChooser)
{
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    // `leave` gets the overlay as well as the dialog because the last case clicks beside the
    // dialog: the point (3, 3) lies on the overlay but outside the dialog, which starts at (75,
    // 220).
    struct Case
    {
        const char* way;
        std::function<void (juce::Component& overlay, ArtistNameDialog&)> leave;
    };
    const Case cases[] = {
        { "Save", [] (auto&, auto& d) { d.saveBtn->onClick(); } },
        { "Return", [&] (auto&, auto& d) { d.artistNameEditor.keyPressed (returnKey); } },
        { "Skip", [] (auto&, auto& d) { d.skipBtn->onClick(); } },
        { "Escape", [&] (auto&, auto& d) { d.artistNameEditor.keyPressed (escapeKey); } },
        { "Don't Ask Again", [] (auto&, auto& d) { d.dnaBtn->onClick(); } },
        { "click beside", [] (auto& o, auto&) { o.mouseDown (halvo_test::mouseEventAt (o, { 3.0f, 3.0f })); } },
    };
    for (const auto& c : cases)
    {
        // Each case needs its own folders: a name or never-ask flag left by an earlier case would
        // keep the prompt from opening.
        gui_test::PresetFolders fresh; // no settings file
        Gui::PresetPanel strip (fresh.manager);
        editor.addAndMakeVisible (strip);
        int opened = 0;
        // Counts the opening and cancels, so no case writes a preset.
        strip.saveDialogs.chooseFile = [&] (auto&, auto&, auto&, auto answer) { ++opened; answer (std::nullopt); };

        strip.saveClicked();
        auto* overlay = strip.getArtistPrompt();
        ASSERT_NE (overlay, nullptr) << c.way;
        // The chooser has to wait until the prompt is answered.
        EXPECT_EQ (opened, 0) << c.way;
        EXPECT_EQ (overlay->getParentComponent(), &editor) << c.way;
        EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());
        EXPECT_EQ (overlay->dialog.getBounds(), juce::Rectangle<int> (75, 220, 380, 175)) << "centred over the editor";
        EXPECT_TRUE (overlay->dialog.dnaBtn->isVisible());
        EXPECT_TRUE (overlay->dialog.skipBtn->isVisible());
        EXPECT_FALSE (overlay->dialog.cancelBtn->isVisible());

        // Closing happens in two steps. The overlay leaves the editor at once but is deleted from
        // the message loop, because the click or key that closes it is still being handled by a
        // component inside it. The safe pointer must therefore still be valid right after `leave`,
        // and turn null after pumpMessages().
        juce::Component::SafePointer<juce::Component> watched (overlay);
        c.leave (*overlay, overlay->dialog);
        EXPECT_EQ (opened, 1) << c.way;
        EXPECT_EQ (strip.getArtistPrompt(), nullptr) << c.way;
        EXPECT_EQ (watched->getParentComponent(), nullptr) << c.way;
        pumpMessages();
        EXPECT_EQ (watched, nullptr) << c.way;
    }
}

TEST_F (PresetPanelTest, PromptStoresWhatTheUserChose)
{
    // `name` and `flag` are what storedSetting() should give afterwards, and `tooltipArtist` is
    // what the menu should show without the preset being loaded again.
    struct Case { const char* typed; bool never; const char* name; const char* flag; const char* tooltipArtist; };
    const Case cases[] = {
        { " Mira ", false, " Mira ", "<absent>", " Mira " }, // stored as typed, shown at once
        { "", false, "<absent>", "<absent>", "" },          // an empty name stores nothing
        { "", true, "<absent>", "1", "" },                  // never ask: only the flag
    };
    for (const auto& c : cases)
    {
        gui_test::PresetFolders fresh;
        fresh.currentPath = fresh.writeUserPreset ("Lead.plvpreset").getFullPathName();
        Gui::PresetPanel strip (fresh.manager);
        editor.addAndMakeVisible (strip);
        int opened = 0;
        strip.saveDialogs.chooseFile = [&] (auto&, auto&, auto&, auto answer) { ++opened; answer (std::nullopt); };

        strip.saveClicked();
        // This reference belongs to the first prompt and is not used after the click below, which
        // closes it; the second save may open a new one.
        auto& dialog = strip.getArtistPrompt()->dialog;
        dialog.artistNameEditor.setText (c.typed);
        if (c.never)
            dialog.dnaBtn->onClick();
        else
            dialog.saveBtn->onClick();

        EXPECT_EQ (opened, 1) << c.typed;
        EXPECT_EQ (storedSetting (ArtistSettings::artistNameKey), c.name) << c.typed;
        EXPECT_EQ (storedSetting (ArtistSettings::doNotAskAgainKey), c.flag) << c.typed;
        EXPECT_EQ (strip.getPresetMenu().artist, c.tooltipArtist) << c.typed;

        // Whether the next save asks again.
        strip.saveClicked();
        // Just the middle case asks again. " Mira " left a stored name and the third case left the
        // flag, while an empty name saved without the flag stored nothing that could stop the
        // question.
        const bool asksAgain = strip.getArtistPrompt() != nullptr;
        EXPECT_EQ (asksAgain, juce::String (c.typed).isEmpty() && ! c.never) << c.typed;
        // Lets the closed prompt be deleted before the strip and its folders go.
        pumpMessages();
    }
}

//==============================================================================
TEST_F (PresetPanelTest, ChosenNameGetsThePresetExtension)
{
    ArtistSettings::setArtistName ("Ana");
    struct Case { const char* typed; const char* written; };
    // An ending other than the preset extension is replaced, not added to, so "Lead.old" becomes
    // "Lead.plvpreset". The extension is recognised whatever its case, so "Pad.PLVPRESET" keeps
    // its spelling.
    const Case cases[] = { { "Lead.old", "Lead.plvpreset" }, { "Lead", "Lead.plvpreset" },
                           { "Bass.Heavy.plvpreset", "Bass.Heavy.plvpreset" }, { "Pad.PLVPRESET", "Pad.PLVPRESET" } };
    for (const auto& c : cases)
    {
        nextChoice = folders.userFolder().getChildFile (c.typed);
        panel.saveClicked();
        const auto expected = folders.userFolder().getChildFile (c.written);
        ASSERT_FALSE (saved.isEmpty()) << c.typed;
        // `saved` grows over the cases, so the newest entry is the one to compare.
        EXPECT_EQ (saved.getLast(), expected) << c.typed;
        EXPECT_TRUE (expected.existsAsFile()) << c.typed;
    }
    EXPECT_FALSE (folders.userFolder().getChildFile ("Lead.old").exists());
    // Four saves lead to exactly one question, since the second case is the only one whose final
    // name already exists.
    EXPECT_EQ (overwriteQuestions, juce::Array<juce::File> (folders.userFolder().getChildFile ("Lead.plvpreset")))
        << "\"Lead\" lands on the file \"Lead.old\" wrote";
    EXPECT_EQ (panel.getPresetMenu().getPresetButton().getText(), "Pad");
    EXPECT_EQ (folders.manager.currentArtist, "Ana");
}

TEST_F (PresetPanelTest, AnExistingFileIsOnlyReplacedWhenTheUserAgrees)
{
    ArtistSettings::setArtistName ("Ana");
    // The file starts out holding "preset bytes" and a save writes "state", so its content tells
    // whether it was replaced.
    const auto existing = folders.writeUserPreset ("Lead.plvpreset");

    // Typed without the extension: the chooser never saw the file that would be replaced.
    nextChoice = folders.userFolder().getChildFile ("Lead");
    replaceExisting = false;
    panel.saveClicked();
    EXPECT_EQ (overwriteQuestions, juce::Array<juce::File> (existing));
    EXPECT_EQ (existing.loadFileAsString(), "preset bytes") << "kept";
    // Declining the overwrite counts as neither success nor failure, so neither callback runs.
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_TRUE (failed.isEmpty());

    replaceExisting = true;
    panel.saveClicked();
    EXPECT_EQ (overwriteQuestions.size(), 2);
    EXPECT_EQ (existing.loadFileAsString(), "state");
    EXPECT_EQ (saved, juce::Array<juce::File> (existing));
}

TEST_F (PresetPanelTest, SaveIntoTheFactoryFolderReportsTheFileWritten)
{
    ArtistSettings::setArtistName ("Ana");
    // A choice inside the factory folder is redirected to the user folder with its subfolder kept:
    // Drums/Kick.plvpreset stays Drums/Kick.plvpreset under the other root, and the factory folder
    // gets no file.
    nextChoice = folders.factoryFolder().getChildFile ("Drums").getChildFile ("Kick.plvpreset");
    panel.saveClicked();

    const auto written = folders.userFolder().getChildFile ("Drums").getChildFile ("Kick.plvpreset");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_FALSE (nextChoice->exists());
    EXPECT_EQ (saved, juce::Array<juce::File> (written));
    EXPECT_EQ (folders.currentPath, written.getFullPathName());

    // The redirected file already exists now: a second save there asks first.
    replaceExisting = false;
    // `nextChoice` still names the factory path, where no file exists. That a question comes up at
    // all shows the check for an existing file is made on the redirected path, after the folder
    // has been settled.
    panel.saveClicked();
    EXPECT_EQ (overwriteQuestions, juce::Array<juce::File> (written));
}

TEST_F (PresetPanelTest, AFailedWriteIsReportedAsAFailure)
{
    ArtistSettings::setArtistName ("Ana");
    // Gives the label a known value first, so that the check at the end can show a failed save
    // leaves the current preset's name in place.
    folders.currentPath = folders.writeUserPreset ("Before.plvpreset").getFullPathName();
    panel.getPresetMenu().updatePresetLabel();

    folders.state.reset(); // nothing to write
    nextChoice = folders.userFolder().getChildFile ("After.plvpreset");
    panel.saveClicked();

    EXPECT_TRUE (saved.isEmpty());
    EXPECT_EQ (failed, juce::Array<juce::File> (*nextChoice));
    EXPECT_EQ (told, juce::StringArray ("Couldn't save \"After.plvpreset\": the plug-in gave nothing to write"));
    EXPECT_FALSE (nextChoice->exists());
    EXPECT_EQ (panel.getPresetMenu().getPresetButton().getText(), "Before");
}

// A full disk: the preset keeps the old file whole and the user reads why; a name typed into the
// prompt that the disk refused still goes into the preset, and is told once the save has ended.
TEST_F (PresetPanelTest, AFullDiskIsToldInWordsAndKeepsTheOldFile)
{
    // No artist name is stored in this test, so the save stops at the prompt and the typed name
    // and the preset both meet the full disk.
    const auto existing = folders.writeUserPreset ("Lead.plvpreset");
    nextChoice = existing;

    {
        // The disk is full just within this block. The artist name is written on another thread,
        // so settleSettingsWrites() must come before the block ends; otherwise that write could
        // find room again and the refusal would never come.
        failing_disk::ScopedFullDisk disk (3);
        panel.saveClicked();
        ASSERT_NE (prompt(), nullptr);
        prompt()->artistNameEditor.setText ("Mira");
        prompt()->saveBtn->onClick();
        settleSettingsWrites();
    }

    // The name is written off the message thread, its refusal told once it came: with the
    // preset's when the save was still under way, else on its own after it.
    EXPECT_EQ (told.joinIntoString ("\n"), "Couldn't save \"Lead.plvpreset\": the disk is full\n"
                                            "Couldn't save the artist name: the disk is full");
    EXPECT_EQ (existing.loadFileAsString(), "preset bytes") << "the old file stays whole";
    EXPECT_EQ (failed, juce::Array<juce::File> (existing));
    EXPECT_EQ (ArtistSettings::readArtistName(), "Mira") << "kept for the session";
    // storedSetting() lays the session's values over the file, so it finds the name even though
    // the next check shows that no settings file exists.
    EXPECT_EQ (storedSetting (ArtistSettings::artistNameKey), "Mira");
    EXPECT_FALSE (Service::AppDataPaths::openPropertiesFile (ArtistSettings::applicationName)->getFile().exists());

    // With room the same save works and the kept name goes into the file with it.
    told.clear();
    // `nextChoice` still names the old file and the name is known for the session, so this save
    // runs straight through without a prompt.
    panel.saveClicked();
    EXPECT_TRUE (told.isEmpty());
    EXPECT_EQ (existing.loadFileAsString(), "state");
    juce::StringArray retried;
    // Storing the same name again starts another write. The callback reports its outcome later, so
    // the writes must settle before `retried` is read, and also before it goes out of scope, since
    // the lambda refers to it.
    ArtistSettings::setArtistName ("Mira", [&] (const juce::String& problem) { retried.add (problem); });
    settleSettingsWrites();
    EXPECT_EQ (retried, juce::StringArray ("")) << "the retry writes the kept name";
    // Reads the file itself, because storedSetting() would give the session's value even if the
    // file lacked the name.
    EXPECT_EQ (Service::SettingsFile (Service::AppDataPaths::openPropertiesFile (ArtistSettings::applicationName)->getFile()).getValue (ArtistSettings::artistNameKey), "Mira");
}

TEST_F (PresetPanelTest, CancelledChooserChangesNothing)
{
    ArtistSettings::setArtistName ("Ana");
    nextChoice.reset();
    panel.saveClicked();
    EXPECT_EQ (chooserOpened, 1);
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_TRUE (failed.isEmpty());
    // This test puts no preset in the user folder, so a file counted here could only have come
    // from the cancelled save.
    EXPECT_EQ (folders.userFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (PresetPanelTest, DestroyingThePanelClosesAnOpenPrompt)
{
    // Held by pointer so that the test can destroy the panel while its prompt is still open.
    auto strip = std::make_unique<Gui::PresetPanel> (folders.manager);
    editor.addAndMakeVisible (*strip);
    strip->saveClicked();
    juce::Component::SafePointer<juce::Component> overlay (strip->getArtistPrompt());
    ASSERT_NE (overlay, nullptr);

    // The overlay is a child of the editor, not of the panel, so it would stay on screen unless
    // the panel took it down while being destroyed. As with any other way out, it is detached at
    // once and deleted from the message loop.
    strip.reset();
    EXPECT_EQ (overlay->getParentComponent(), nullptr);
    pumpMessages();
    EXPECT_EQ (overlay, nullptr);
}
} // namespace
