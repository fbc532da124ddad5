#include "gui/ArtistSettings.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetBrowserPanel.h"
#include "plugin/editor/BrowserListing.h"
#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/EditorTestSupport.h"
#include "plugin/editor/HostTransport.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "plugin/editor/PresetLoadNotice.h"
#include "service/PluginPresetSerializer.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetFileUtils.h"
#include "service/presets/PresetTestSupport.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "support/HeldFileOpen.h"
#include "support/HostilePaths.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/ShortenedLine.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_core/theme/ThemePalette.h"
#include "service/UserFolderWork.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <sys/stat.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_load_failure_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace

namespace
{
namespace plv = Service::PluginPresetSerializer;

/** Plug-in preset files that cannot be loaded, each damaged in its own way. */
std::vector<std::pair<const char*, juce::MemoryBlock>> damagedPresets (const juce::MemoryBlock& good)
{
    const auto tree = juce::ValueTree::readFromData (good.getData(), good.getSize());
    const auto rewritten = [&tree] (const std::function<void (juce::ValueTree&)>& change)
    {
        auto copy = tree.createCopy();
        change (copy);
        return presets_test::toBytes (copy);
    };

    juce::MemoryBlock junk (4096);
    juce::Random random (87);
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) random.nextInt (256);

    juce::ValueTree renamed ("NotAPreset");
    renamed.copyPropertiesAndChildrenFrom (tree.createCopy(), nullptr);
    const auto nested = presets_test::deeplyNestedTrees (100000, "PLVPreset");

    return {
        { "empty", juce::MemoryBlock() },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "random bytes", junk },
        { "renamed root", presets_test::toBytes (renamed) },
        { "no LaneMixer", rewritten ([] (juce::ValueTree& t) { t.removeChild (t.getChildWithName (plv::Ids::laneMixer), nullptr); }) },
        { "formatVersion 0", rewritten ([] (juce::ValueTree& t) { t.setProperty (plv::Ids::formatVersion, 0, nullptr); }) },
        { "100 000-deep nesting", juce::MemoryBlock (nested.data(), nested.size()) },
    };
}

/** Writes the bytes exactly, an empty file too (replaceWithData deletes the file for no bytes). */
juce::File writeExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    if (bytes.getSize() > 0) // an empty block has no data pointer to write from
        out.write (bytes.getData(), bytes.getSize());
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

/** Plug-in presets "A One" and "C Three" in the user folder, an editor in a headless window, and
    the preset strip's arrows pressed as a hand presses them. */
struct PresetLoadFailureTest : EditorFixture
{
    juce::MemoryBlock good;
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    void SetUp() override
    {
        good = preset_load_test::PresetLoadFixture::savePreset (*processor);
        write ("A One", good);
        write ("C Three", good);
        openInWindow();
    }

    /** The editor in a headless window, the pointer resting on its status line. */
    void openInWindow()
    {
        open();
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        const juce::Point<float> statusLine ((float) editor->getWidth() / 2.0f, (float) editor->getHeight() - 8.0f);
        window->glide (statusLine, statusLine);
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    juce::File folder() { return processor->pluginPresets->userDirectory; }
    juce::File preset (const juce::String& name) { return folder().getChildFile (name + ".plvpreset"); }
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) { return writeExactly (preset (name), bytes); }
    /** A sparse preset file of 200 MB: larger than any preset can be. */
    juce::File bigPreset (const juce::String& name)
    {
        const auto file = write (name, good);
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) 200 * 1024 * 1024);
        return file;
    }

    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    void click (juce::Component& c, juce::Point<int> at)
    {
        const auto target = editor->getLocalPoint (&c, at).toFloat();
        window->glideAndClick (target.translated (-12.0f, 7.0f), target);
        pump (5);
    }

    juce::String press (juce::Component& arrow)
    {
        window->click (centreOf (arrow), 60);
        pump (5);
        return presetLabel (*editor);
    }
    juce::String next() { return press (editor->getPresetPanel()->getNextButton()); }
    juce::String previous() { return press (editor->getPresetPanel()->getPreviousButton()); }

    /** What the status line shows at its next poll. */
    juce::String statusLine()
    {
        auto& line = *editor->getStatusLine();
        line.timerCallback();
        return line.getCurrentText();
    }

    void playA (bool withEditor = true)
    {
        ASSERT_TRUE (processor->pluginPresets->loadPreset (preset ("A One")));
        pump();
        if (withEditor)
            ASSERT_EQ (presetLabel (*editor), "A One");
    }

    /** How many notices that start with `start` the load notice shows from now on. */
    std::shared_ptr<int> countNotices (const juce::String& start)
    {
        auto told = std::make_shared<int> (0);
        auto& notice = editor->getLoadNotice();
        notice.onShown = [told, start, next = notice.onShown] (const juce::String& message)
        {
            *told += message.startsWith (start) ? 1 : 0;
            if (next)
                next (message);
        };
        return told;
    }

    Service::PresetBrowserController& browser() { return editor->getPresetServices()->getTopLevelController(); }

    /** Opens the plug-in preset browser as a click on the strip's preset name does (the pointer
        must not rest over the search field that takes the name's place: the headless window has
        no cursor to give it), and lets the curve panel settle beneath it. */
    Gui::PresetBrowserPanel& openBrowser()
    {
        if (! browser().isOpen)
            browser().open();
        auto& curves = *editor->getTransferFunctionPanel();
        for (int i = 0; i < 20 && curves.isAnimating(); ++i)
            curves.stepAnimation();
        editor->getBrowserOverlays()->layoutChanged();
        EXPECT_TRUE (browser().isOpen);
        return *editor->getBrowserOverlays()->getTopLevelBrowserPanel();
    }

    juce::Point<int> rowSpot (const juce::File& file)
    {
        return { 40, browser().indexOfFile (file) * 32 + 16 };
    }

    /** A click on the file's row in the open browser, and at once a second: a double click. */
    void doubleClickRow (Gui::PresetBrowserPanel& panel, const juce::File& file)
    {
        const auto spot = editor->getLocalPoint (&panel.getListView().getContent(), rowSpot (file)).toFloat();
        window->doubleClick (spot);
        pump (5);
    }
};

// A preset that cannot be loaded is passed by the arrows, in either direction, and named with
// the reason; the file stays as it was. Once it is mended, the arrows land on it again and the
// status line no longer speaks of it.
TEST_F (PresetLoadFailureTest, AnArrowPassesAPresetItCannotLoadAndSaysWhy)
{
    for (const auto& [damage, bytes] : damagedPresets (good))
    {
        SCOPED_TRACE (damage);
        const auto damaged = write ("B Two", bytes);
        playA();

        EXPECT_EQ (next(), "C Three");
        EXPECT_EQ (statusLine(), "Couldn't load B Two: the file is damaged");
        EXPECT_EQ (previous(), "A One");
        EXPECT_EQ (statusLine(), "Couldn't load B Two: the file is damaged");
        // Compared as text of bytes: an empty block has no data to compare.
        EXPECT_EQ (bytesOf (damaged).toBase64Encoding(), bytes.toBase64Encoding()) << "the file is left as it was";
    }

    write ("B Two", good);
    EXPECT_EQ (next(), "B Two");
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << "a preset that loads clears the notice";
}

// Twelve damaged files in a row: one press passes them all and says how many it passed. With
// nothing else to load, the press keeps the sound in force and says why it did not move.
TEST_F (PresetLoadFailureTest, ARunOfDamagedPresetsIsPassedInOnePress)
{
    for (int i = 1; i <= 12; ++i)
        write ("B" + juce::String (i).paddedLeft ('0', 2), juce::MemoryBlock ("not a preset", 12));
    playA();

    EXPECT_EQ (next(), "C Three");
    EXPECT_EQ (statusLine(), "Couldn't load B01: the file is damaged (and 11 more that couldn't be loaded)");
    EXPECT_EQ (previous(), "A One");
    EXPECT_EQ (statusLine(), "Couldn't load B12: the file is damaged (and 11 more that couldn't be loaded)");

    ASSERT_TRUE (preset ("C Three").deleteFile());
    const auto before = preset_load_test::fingerprint (*processor);
    const auto history = undoNames (*processor);
    EXPECT_EQ (next(), "A One");
    EXPECT_EQ (statusLine(), "Couldn't load B01: the file is damaged (and 11 more that couldn't be loaded)");
    EXPECT_EQ (preset_load_test::fingerprint (*processor), before) << "the sound in force is kept";
    EXPECT_EQ (undoNames (*processor), history);
}

// With the browser open, the strip's arrows pass a damaged row as the closed strip does; the
// highlight stays on what plays. A double click on the damaged row says why it did not load and
// leaves the browser open.
TEST_F (PresetLoadFailureTest, TheOpenBrowserPassesADamagedRowAndSaysWhyADoubleClickFailed)
{
    const auto damaged = write ("B Two", juce::MemoryBlock ("not a preset", 12));
    playA();
    auto& panel = openBrowser();
    ASSERT_EQ (browser().getResults().size(), 3u);
    ASSERT_EQ (browser().getSelectedIndex(), browser().indexOfFile (preset ("A One")));

    EXPECT_EQ (next(), "C Three");
    EXPECT_EQ (browser().getSelectedIndex(), browser().indexOfFile (preset ("C Three")));
    EXPECT_EQ (statusLine(), "Couldn't load B Two: the file is damaged");
    EXPECT_EQ (panel.getStatusMessage(), "Couldn't load B Two: the file is damaged");

    // A double click on the row.
    panel.setStatusMessage ({});
    doubleClickRow (panel, damaged);

    EXPECT_TRUE (browser().isOpen) << "the browser stays open over the row";
    EXPECT_EQ (panel.getStatusMessage(), "Couldn't load B Two: the file is damaged");
    EXPECT_EQ (statusLine(), "Couldn't load B Two: the file is damaged");
    EXPECT_EQ (presetLabel (*editor), "C Three");
    EXPECT_EQ (browser().getSelectedIndex(), browser().indexOfFile (damaged)) << "the row pressed stays the one selected";
    EXPECT_EQ (bytesOf (damaged), juce::MemoryBlock ("not a preset", 12));
}

// With the browser open, a press of the strip's arrow that passes every row shown and loads none
// leaves what plays as it was, and the highlight with it: on none, as the search hides the row of
// what plays (a press always reaches that row when it is shown). The message names the rows
// passed, as for any press.
TEST_F (PresetLoadFailureTest, AnArrowThatLoadsNoRowOfTheOpenBrowserLeavesTheHighlightOnWhatPlays)
{
    const juce::MemoryBlock junk ("not a preset", 12);
    write ("Broken 1", junk);
    write ("Broken 2", junk);
    playA();
    openBrowser();

    // The search shows only the damaged rows.
    browser().setSearchText ("Broken");
    ASSERT_EQ (browser().getResults().size(), 2u);
    browser().setSelectedIndex (-1);
    EXPECT_EQ (next(), "A One");
    EXPECT_EQ (browser().getSelectedIndex(), -1) << "what plays is not among the rows shown";
    EXPECT_EQ (statusLine(), "Couldn't load Broken 1: the file is damaged (and 1 more that couldn't be loaded)");
}

// "Z Good" plays at the end of a long list; the user scrolls up and double-clicks a truncated
// preset. The failed load moves nothing: the second press meets the same row, which stays
// selected, nothing else loads, and the message names the row and why.
TEST_F (PresetLoadFailureTest, ADoubleClickOnADamagedRowActsOnThatRowAloneWhileAnotherPlays)
{
    const auto damaged = write ("B Damaged", juce::MemoryBlock (good.getData(), good.getSize() / 2));
    for (int i = 1; i <= 30; ++i)
        write ("M Filler " + juce::String (i).paddedLeft ('0', 2), good);
    write ("Z Good", good);
    ASSERT_TRUE (processor->pluginPresets->loadPreset (preset ("Z Good")));
    pump();

    auto& panel = openBrowser();
    auto& viewport = panel.getListView().getViewport();
    ASSERT_EQ (browser().getSelectedIndex(), browser().indexOfFile (preset ("Z Good")));
    ASSERT_GT (viewport.getViewPositionY(), 0) << "the list shows what plays, at its end";
    viewport.setViewPosition (0, 0); // scrolled up to the damaged row
    const auto history = undoNames (*processor);

    doubleClickRow (panel, damaged);

    EXPECT_EQ (viewport.getViewPositionY(), 0) << "the list stays where it was";
    EXPECT_TRUE (browser().isOpen);
    EXPECT_EQ (browser().getSelectedIndex(), browser().indexOfFile (damaged)) << "the row pressed stays selected";
    EXPECT_EQ (panel.getStatusMessage(), "Couldn't load B Damaged: the file is damaged");
    EXPECT_EQ (statusLine(), "Couldn't load B Damaged: the file is damaged");
    EXPECT_EQ (presetLabel (*editor), "Z Good") << "no other row was loaded";
    EXPECT_EQ (undoNames (*processor), history);
}

// Up and Down in the open browser pass a row that cannot be loaded as the strip's arrows do, and
// say so: from the strip's search field, which has the keys while the browser is open, and from
// the browser itself once a click gave it the keys.
TEST_F (PresetLoadFailureTest, KeysThatPassADamagedRowInTheOpenBrowserSaySo)
{
    const auto damaged = write ("B Damaged", juce::MemoryBlock ("not a preset", 12));
    playA();
    auto& panel = openBrowser();
    const juce::String failure ("Couldn't load B Damaged: the file is damaged");

    EXPECT_TRUE (window->press (juce::KeyPress (juce::KeyPress::downKey)));
    pump (5);
    EXPECT_EQ (presetLabel (*editor), "C Three");
    EXPECT_EQ (browser().getSelectedIndex(), browser().indexOfFile (preset ("C Three")));
    EXPECT_EQ (panel.getStatusMessage(), failure) << "not \"3 results\" without a word";
    EXPECT_EQ (statusLine(), failure);

    click (panel, { 4, 4 }); // the browser's own margin: it takes the keys
    ASSERT_TRUE (panel.hasKeyboardFocus (false));
    panel.showResultCount();
    EXPECT_TRUE (window->press (juce::KeyPress (juce::KeyPress::upKey)));
    pump (5);
    EXPECT_EQ (presetLabel (*editor), "A One");
    EXPECT_EQ (panel.getStatusMessage(), failure);
    EXPECT_EQ (statusLine(), failure);
    EXPECT_EQ (bytesOf (damaged), juce::MemoryBlock ("not a preset", 12));
}

// A failure about a preset with a 200-character name, passed by an arrow with another behind it,
// or dropped alone: at the smallest and the largest editor size the status line keeps the whole
// reason and the end of the name inside the line as drawn (whole in narrower letters where they
// leave room enough, else shortening the name's middle and then the count).
TEST_F (PresetLoadFailureTest, TheStatusLineKeepsTheWholeReasonOfALongNamesFailureAtEverySize)
{
    const juce::String words ("Long name of a preset saved by someone who puts everything about it in its name ");
    const auto name200 = ("AA " + juce::String::repeatedString (words, 3)).substring (0, 197).trimEnd().paddedRight ('x', 197) + " v2";
    ASSERT_EQ (name200.length(), 200);
    const auto damaged = write (name200, juce::MemoryBlock ("not a preset", 12));
    const auto pipe = preset ("AB" + name200.substring (2));
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto& line = *editor->getStatusLine();
    const auto shownFits = [&line]
    {
        return ui_core::lineWidth (line.getShownFont(), line.getShownText()) <= (float) line.getTextArea().getWidth();
    };

    struct Size { int width, height; };
    for (const auto size : { Size { editor_layout::minimumWidth, editor_layout::minimumHeight },
                             Size { editor_layout::maximumWidth, editor_layout::maximumHeight } })
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        editor->setSize (size.width, size.height);
        pump (5);
        playA();

        EXPECT_EQ (next(), "C Three");
        EXPECT_EQ (statusLine(), "Couldn't load " + name200 + ": the file is damaged (and 1 more that couldn't be loaded)");
        EXPECT_TRUE (line.getShownText().startsWith ("Couldn't load AA")) << line.getShownText();
        EXPECT_TRUE (line.getShownText().contains ("v2: the file is damaged")) << line.getShownText();
        EXPECT_TRUE (shownFits()) << line.getShownText();

        editor->filesDropped ({ pipe.getFullPathName() }, editor->getWidth() / 2, editor->getHeight() / 2);
        EXPECT_EQ (statusLine(), "Couldn't load AB" + name200.substring (2) + ": it is a named pipe");
        EXPECT_TRUE (line.getShownText().startsWith ("Couldn't load AB")) << line.getShownText();
        EXPECT_TRUE (line.getShownText().endsWith ("v2: it is a named pipe")) << line.getShownText();
        EXPECT_TRUE (shownFits()) << line.getShownText();
    }
    pipe.deleteFile();
}

// A named pipe in the preset folder is listed, but only as what it is: neither its hover nor its
// selection offers the publish or edit icons, a press where they sit on a regular row opens no
// pane, and each refusal says it is a named pipe. A regular row beside it offers them.
TEST_F (PresetLoadFailureTest, ANamedPipeRowOffersNoPublishingAndSaysWhatItIs)
{
    const auto pipe = preset ("B Pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    playA();
    auto& panel = openBrowser();
    auto& content = panel.getListView().getContent();
    const int w = content.getWidth();
    const auto slotCentre = [w] (int slot) { return w - Gui::PresetBrowserListView::rowInsetX - (slot - 1) * 28 - 14; };
    const auto spotOf = [&] (const juce::File& file, int x)
    {
        return editor->getLocalPoint (&content, juce::Point<int> { x, browser().indexOfFile (file) * 32 + 16 }).toFloat();
    };
    const auto hoverOver = [&] (const juce::File& file, int x)
    {
        const auto spot = spotOf (file, x);
        window->glide (spot.translated (-30.0f, 0.0f), spot);
        pump (5);
        return content.getHoveredAction();
    };

    using Action = Gui::PresetBrowserListView::RowAction;
    ASSERT_EQ (hoverOver (preset ("C Three"), slotCentre (3)), Action::Publish) << "a regular row offers publishing";
    EXPECT_EQ (hoverOver (pipe, slotCentre (3)), Action::None);

    click (content, { 40, browser().indexOfFile (pipe) * 32 + 16 });
    ASSERT_EQ (browser().getSelectedIndex(), browser().indexOfFile (pipe));
    EXPECT_EQ (panel.getStatusMessage(), "Couldn't load B Pipe: it is a named pipe");

    // The selected row shows its delete icon alone.
    EXPECT_EQ (hoverOver (pipe, slotCentre (1)), Action::Delete);
    EXPECT_EQ (hoverOver (pipe, slotCentre (2)), Action::None);
    EXPECT_EQ (hoverOver (pipe, slotCentre (3)), Action::None);
    const auto image = halvo_test::renderComponent (content);
    const auto iconColour = ui_core::theme::palette()[11];
    const int top = browser().indexOfFile (pipe) * 32;
    for (int slot : { 2, 3 })
    {
        int inked = 0;
        for (int y = top + 8; y < top + 24; ++y)
            for (int x = slotCentre (slot) - 8; x < slotCentre (slot) + 8; ++x)
                inked += halvo_test::coloursClose (image.getPixelAt (x, y), iconColour, 40) ? 1 : 0;
        EXPECT_EQ (inked, 0) << "an icon in slot " << slot;
    }

    for (int slot : { 2, 3 })
    {
        panel.setStatusMessage ({});
        click (content, { slotCentre (slot), top + 16 });
        EXPECT_FALSE (panel.isEditMode()) << slot;
        EXPECT_FALSE (panel.isPublishPending()) << slot;
        EXPECT_TRUE (panel.getStatusMessage().endsWith ("B Pipe: it is a named pipe")) << panel.getStatusMessage();
    }
    EXPECT_EQ (presetLabel (*editor), "A One");
    pipe.deleteFile();
}

// A preset too large to be one and a damaged one with short names, passed by one arrow press: at
// the smallest, the default and the largest editor size the status line keeps the first name
// whole, the reason and how many more were passed, inside the line as drawn.
TEST_F (PresetLoadFailureTest, AShortNamesFailureKeepsTheNameTheReasonAndTheCountAtEverySize)
{
    const auto big = bigPreset ("B Big");
    write ("Broken Curve", juce::MemoryBlock ("not a preset", 12));
    const juce::String said ("Couldn't load B Big: the file is too large to be a preset (and 1 more that couldn't be loaded)");

    auto& line = *editor->getStatusLine();
    for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                             juce::Point<int> (editor_layout::initialWidth, editor_layout::initialHeight),
                             juce::Point<int> (editor_layout::maximumWidth, editor_layout::maximumHeight) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        pump (5);
        playA();

        EXPECT_EQ (next(), "C Three");
        ASSERT_EQ (statusLine(), said);
        const auto shown = line.getShownText();
        EXPECT_TRUE (shown.startsWith ("Couldn't load B Big: the file is too large to be a preset (and 1 more")) << shown;
        EXPECT_TRUE (shown.endsWith (")")) << shown;
        EXPECT_LE (ui_core::lineWidth (line.getShownFont(), shown), (float) line.getTextArea().getWidth());
        EXPECT_GE (line.getShownFont().getHeight(), 13.0f);
    }
    big.deleteFile();
}

// Rows the browser cannot read as presets (a file too large to be one, a damaged one) offer
// neither publishing nor editing, before and after a press on them; a press where the icons sit
// on a regular row opens no pane and says why, with the reason the browser gives. A row damaged
// after its publish pane opened is refused on Save as publishing, with that same reason.
TEST_F (PresetLoadFailureTest, RowsTheBrowserCannotReadOfferNoPublishingOrEditingAndSayWhy)
{
    const auto big = bigPreset ("B Big");
    const auto broken = write ("Broken Curve", juce::MemoryBlock ("not a preset", 12));
    Service::BrowserMetadata described;
    described.name = "C Three";
    described.description = "Warm";
    described.tags = "Bass";
    ASSERT_TRUE (Service::PresetFileUtils::updateMetadata (preset ("C Three"), described, nullptr));
    playA();
    auto& panel = openBrowser();
    auto& content = panel.getListView().getContent();
    const int w = content.getWidth();
    const auto slotCentre = [w] (int slot) { return w - Gui::PresetBrowserListView::rowInsetX - (slot - 1) * 28 - 14; };
    const auto hoverOver = [&] (const juce::File& file, int x)
    {
        const auto spot = editor->getLocalPoint (&content, juce::Point<int> { x, browser().indexOfFile (file) * 32 + 16 }).toFloat();
        window->glide (spot.translated (-30.0f, 0.0f), spot);
        pump (5);
        return content.getHoveredAction();
    };

    using Action = Gui::PresetBrowserListView::RowAction;
    ASSERT_EQ (hoverOver (preset ("C Three"), slotCentre (3)), Action::Publish) << "a preset that reads offers publishing";

    struct Case { juce::File file; const char* reason; };
    for (const auto& c : { Case { big, "the file is too large to be a preset" }, Case { broken, "the file is damaged" } })
    {
        SCOPED_TRACE (c.file.getFileName());
        ASSERT_GE (browser().indexOfFile (c.file), 0);
        EXPECT_EQ (hoverOver (c.file, slotCentre (3)), Action::None) << "offered before a press";

        click (content, { 40, browser().indexOfFile (c.file) * 32 + 16 });
        ASSERT_EQ (browser().getSelectedIndex(), browser().indexOfFile (c.file));
        const auto name = c.file.getFileNameWithoutExtension();
        EXPECT_EQ (panel.getStatusMessage(), "Couldn't load " + name + ": " + c.reason);
        EXPECT_EQ (hoverOver (c.file, slotCentre (2)), Action::None);
        EXPECT_EQ (hoverOver (c.file, slotCentre (3)), Action::None);

        for (const int slot : { 2, 3 })
        {
            panel.setStatusMessage ({});
            click (content, { slotCentre (slot), browser().indexOfFile (c.file) * 32 + 16 });
            EXPECT_FALSE (panel.isEditMode()) << slot;
            EXPECT_FALSE (panel.isPublishPending()) << slot;
            EXPECT_TRUE (panel.getStatusMessage().endsWith (name + ": " + c.reason)) << panel.getStatusMessage();
        }
    }

    // Damaged behind the open publish pane: Save says it, as publishing.
    const auto three = preset ("C Three");
    const int row = browser().indexOfFile (three);
    EXPECT_EQ (hoverOver (three, slotCentre (3)), Action::Publish);
    window->glide (centreOf (panel).translated (0.0f, 400.0f), centreOf (panel).translated (0.0f, 400.0f));
    panel.openMetadataEdit (row, true); // what the publish icon runs (the pane's text fields would
                                        // ask a window this test does not have for their cursor)
    ASSERT_TRUE (panel.isEditMode());
    write ("C Three", juce::MemoryBlock ("not a preset", 12));
    auto& pane = panel.getEditPane();
    pane.getNameEdit().setText ("C Three", false);
    click (pane.getSaveButton(), pane.getSaveButton().getLocalBounds().getCentre());
    if (pane.isShowing())
        EXPECT_EQ (pane.getSaveProblem(), "Couldn't publish C Three: the file is damaged");
    else
        EXPECT_EQ (panel.getStatusMessage(), "Couldn't publish C Three: the file is damaged");
    EXPECT_EQ (bytesOf (three), juce::MemoryBlock ("not a preset", 12)) << "nothing written";
    big.deleteFile();
}

// A saved state whose preset in force is a file no longer there restores its sound; the strip
// marks the name as missing and the status line says so once, into the open editor.
TEST_F (PresetLoadFailureTest, ARestoredStateNamingAFileThatIsGoneMarksItAndSaysSoOnce)
{
    const auto gone = write ("Gone", good);
    PluginAudioProcessor source;
    source.setPresetInForce (gone.getFullPathName());
    juce::MemoryBlock state;
    source.getStateInformation (state);
    ASSERT_TRUE (gone.deleteFile());

    playA();
    const auto told = countNotices ("Couldn't find");
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (pumpUntil ([&] { return statusLine() == "Couldn't find Gone: the file is gone"; })) << statusLine();
    EXPECT_EQ (presetLabel (*editor), "Gone (missing)");

    // Told once.
    pump (20);
    EXPECT_EQ (*told, 1);
    EXPECT_EQ (presetLabel (*editor), "Gone (missing)");

    // Back on disk, the name loses its mark.
    write ("Gone", good);
    editor->getPresetPanel()->getPresetMenu().updatePresetLabel();
    EXPECT_EQ (presetLabel (*editor), "Gone");
}

// At the editor's default size a run of damaged presets says more than the status line holds: the
// line drawn keeps how it starts, the end of the name, the reason and how many more there were,
// shortening the name in its middle, inside the line.
TEST_F (PresetLoadFailureTest, ALongFailureKeepsItsStartAndCountInTheStatusLineAtTheDefaultSize)
{
    ASSERT_EQ (editor->getBounds().getWidth(), editor_layout::initialWidth);
    ASSERT_EQ (editor->getBounds().getHeight(), editor_layout::initialHeight);
    for (int i = 1; i <= 8; ++i)
        write ("B Damaged deep-nesting-1e5 " + juce::String (i), juce::MemoryBlock ("not a preset", 12));
    playA();

    EXPECT_EQ (next(), "C Three");
    const juce::String said ("Couldn't load B Damaged deep-nesting-1e5 1: the file is damaged (and 7 more that couldn't be loaded)");
    EXPECT_EQ (statusLine(), said);

    auto& line = *editor->getStatusLine();
    const auto shown = line.getShownText();
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    EXPECT_TRUE (shown.startsWith ("Couldn't load B Dam")) << shown;
    EXPECT_TRUE (shown.endsWith ("1: the file is damaged (and 7 more" + ellipsis + ")")) << shown;
    EXPECT_LE (ui_core::lineWidth (line.getShownFont(), shown), (float) line.getTextArea().getWidth());
    EXPECT_TRUE (line.getLocalBounds().contains (line.getTextArea()));
    EXPECT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (&line, line.getLocalBounds())));
}

// Failures about names of every length, passed by one arrow press with more behind them: at the
// smallest, the default and the largest size the status line keeps the reason and how many more
// there were, inside the line as drawn, in letters no smaller than read at a glance; what gives
// way is the name's middle.
TEST_F (PresetLoadFailureTest, AFailureKeepsItsReasonAndItsCountWhateverTheNamesLengthAtEverySize)
{
    const juce::StringArray names { "B Sixteen Bin", "B Fortieth preset that nobody keeps here",
                                    "B Warm tape saturation for bass and drums v3 final" };
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    auto& line = *editor->getStatusLine();

    for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                             juce::Point<int> (editor_layout::initialWidth, editor_layout::initialHeight),
                             juce::Point<int> (editor_layout::maximumWidth, editor_layout::maximumHeight) })
    {
        editor->setSize (size.x, size.y);
        pump (5);
        for (const auto& name : names)
        {
            SCOPED_TRACE (size.toString() + " " + name);
            const auto big = bigPreset (name);
            const auto more = { write ("B Zz 2", juce::MemoryBlock ("junk", 4)), write ("B Zz 3", juce::MemoryBlock ("junk", 4)) };
            playA();

            EXPECT_EQ (next(), "C Three");
            ASSERT_EQ (statusLine(), "Couldn't load " + name + ": the file is too large to be a preset (and 2 more that couldn't be loaded)");
            const auto shown = line.getShownText();
            EXPECT_TRUE (shown.startsWith ("Couldn't load B ")) << shown;
            EXPECT_TRUE (shown.contains (": the file is too large to be a preset (and 2 more")) << shown;
            EXPECT_TRUE (shown.endsWith (")")) << shown;
            EXPECT_LE (ui_core::lineWidth (line.getShownFont(), shown), (float) line.getTextArea().getWidth());
            EXPECT_GE (line.getShownFont().getHeight(), 13.0f);
            EXPECT_TRUE (shown == statusLine() || shown.contains (ellipsis)) << shown;

            big.deleteFile();
            for (const auto& file : more)
                file.deleteFile();
        }
    }
}

// Every reason a preset is refused for, with names of many lengths and counts of one and of
// eleven more, at the two narrow sizes: the line keeps the reason and the count.
TEST_F (PresetLoadFailureTest, EveryReasonKeepsItsCountWithNamesOfManyLengthsInTheNarrowSizes)
{
    using Failure = Service::PresetLoadFailure;
    const Failure reasons[] { Failure::missing, Failure::symbolicLinkLoop, Failure::namedPipe, Failure::device, Failure::folder,
                              Failure::socket, Failure::notRegularFile, Failure::unreadable, Failure::tooLarge, Failure::damaged };
    const juce::StringArray names { "Twelve chars", "H Six Strings", "T Fourteen chr", "Pad Evening Glow 2", "Warm tape saturation 24",
                                    "Long name of a preset saved late at night",
                                    "Sixty-four letters of a name that goes on and on about its sound" };
    auto& notice = editor->getLoadNotice();
    auto& line = *editor->getStatusLine();

    for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                             juce::Point<int> (editor_layout::initialWidth, editor_layout::initialHeight) })
    {
        editor->setSize (size.x, size.y);
        const juce::Point<float> onTheLine ((float) editor->getWidth() / 2.0f, (float) editor->getHeight() - 8.0f);
        window->glide (onTheLine, onTheLine);
        pump (5);
        for (const auto why : reasons)
            for (const auto& name : names)
                for (const int more : { 1, 11 })
                {
                    const auto reason = Service::describePresetLoadFailure (why);
                    SCOPED_TRACE (size.toString() + " " + name + ": " + reason + " +" + juce::String (more));
                    {
                        PresetLoadNotice::Batch press (notice);
                        notice.failed (preset (name), why);
                        for (int i = 0; i < more; ++i)
                            notice.failed (preset ("Z" + juce::String (i)), Failure::damaged);
                    }
                    ASSERT_TRUE (statusLine().startsWith ("Couldn't load " + name + ": " + reason + " (and ")) << statusLine();
                    const auto shown = line.getShownText();
                    EXPECT_TRUE (shown.contains (": " + reason + " (and " + juce::String (more) + " more")) << shown;
                    EXPECT_LE (ui_core::lineWidth (line.getShownFont(), shown), (float) line.getTextArea().getWidth());
                    notice.clear();
                }
    }
}

// An undo or a redo that puts in force a preset whose file is gone marks it and says so, once, as
// a restored state does; a step to a preset that is there says nothing of it.
TEST_F (PresetLoadFailureTest, AnUndoOrRedoToAPresetWhoseFileIsGoneSaysSoOnce)
{
    const auto gone = write ("G Good", good);
    ASSERT_TRUE (processor->pluginPresets->loadPreset (gone));
    pump();
    playA();
    ASSERT_TRUE (gone.deleteFile());

    const auto told = countNotices ("Couldn't find");
    const auto press = [this] (ui_core::IconButton* button)
    {
        ASSERT_NE (button, nullptr);
        window->click (centreOf (*button), 60);
        pump (5);
    };

    press (editor->getUndoButton());
    EXPECT_EQ (presetLabel (*editor), "G Good (missing)");
    EXPECT_EQ (statusLine(), "Couldn't find G Good: the file is gone");
    pump (20);
    EXPECT_EQ (*told, 1) << "said once";

    press (editor->getRedoButton());
    EXPECT_EQ (presetLabel (*editor), "A One");
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();

    press (editor->getUndoButton());
    EXPECT_EQ (statusLine(), "Couldn't find G Good: the file is gone");
    EXPECT_EQ (*told, 2) << "said again for the preset put in force again";
}

// A failure is said until something later works: a row of the open browser that loads, even the
// one already playing (End on the last row), a delete in the browser, and a save of what plays.
TEST_F (PresetLoadFailureTest, AFailureGoesOnceARowLoadsOrWhatPlaysIsSaved)
{
    const auto pipe = preset ("X Pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto last = write ("Z Good", good);
    ASSERT_TRUE (processor->pluginPresets->loadPreset (last));
    pump();
    const juce::String failure ("Couldn't load X Pipe: it is a named pipe");

    auto& panel = openBrowser();
    click (panel.getListView().getContent(), rowSpot (pipe));
    ASSERT_EQ (statusLine(), failure);
    click (panel, { 4, 4 }); // the browser's own margin: it takes the keys
    ASSERT_TRUE (panel.hasKeyboardFocus (false));
    EXPECT_TRUE (window->press (juce::KeyPress (juce::KeyPress::endKey)));
    pump (5);
    EXPECT_EQ (presetLabel (*editor), "Z Good");
    EXPECT_EQ (browser().getSelectedIndex(), browser().indexOfFile (last));
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();
    EXPECT_EQ (panel.getStatusMessage(), "4 results");

    // The pipe deleted, with its row's delete icon and the confirmation's Delete button: what
    // the failure was about is gone.
    auto& content = panel.getListView().getContent();
    click (content, rowSpot (pipe));
    ASSERT_EQ (statusLine(), failure);
    browser().moveToTrash = [] (const juce::File&) { return false; }; // no trash: deleted for good
    browser().canMoveToTrash = [] (const juce::File&) { return false; };
    click (content, { content.getWidth() - Gui::PresetBrowserListView::rowInsetX - 14, rowSpot (pipe).y });
    auto* confirmation = panel.getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
    ASSERT_NE (confirmation, nullptr);
    for (int i = 0; i < 300 && ! confirmation->dialog.deleteBtn->isEnabled(); ++i)
        pump (10); // the file's volume is asked off the message thread
    ui_core::TextButton* deleteButton = nullptr;
    for (auto* child : confirmation->dialog.getChildren())
        if (auto* button = dynamic_cast<ui_core::TextButton*> (child); button != nullptr && button->getText() == "Delete")
            deleteButton = button;
    ASSERT_NE (deleteButton, nullptr);
    click (*deleteButton, deleteButton->getLocalBounds().getCentre());
    ASSERT_FALSE (pipe.exists());
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();
    EXPECT_EQ (panel.getStatusMessage(), "3 results");
    ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);

    // Closed, the strip's save of what plays.
    window->press (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (5);
    ASSERT_FALSE (browser().isOpen);
    editor->filesDropped ({ pipe.getFullPathName() }, editor->getWidth() / 2, editor->getHeight() / 2);
    ASSERT_EQ (statusLine(), failure);
    ArtistSettings::setArtistName ("Mira"); // no artist prompt first
    auto& strip = *editor->getPresetPanel();
    strip.saveDialogs.chooseFile = [last] (const juce::String&, const juce::File&, const juce::String&,
                                           std::function<void (std::optional<juce::File>)> answer) { answer (last); };
    strip.saveDialogs.confirmOverwrite = [] (const juce::File&, std::function<void (bool)> answer) { answer (true); };
    click (strip.getSaveButton(), strip.getSaveButton().getLocalBounds().getCentre());
    EXPECT_FALSE (statusLine().startsWith ("Couldn't")) << statusLine();
    pipe.deleteFile();
}

// The strip's arrows walk the presets as the browser lists them: a download stands among the names
// next to its own, whichever folder holds it; a damaged one is passed.
TEST_F (PresetLoadFailureTest, TheArrowsWalkThePresetsInTheBrowsersOrderDownloadsIncluded)
{
    write ("D2 Bad", juce::MemoryBlock ("not a preset", 12));
    write ("E Good", good);
    writeExactly (folder().getChildFile ("Downloads").getChildFile ("Bright Fuzz.plvpreset"), good);
    playA();

    juce::StringArray forwards { presetLabel (*editor) }, backwards { presetLabel (*editor) };
    for (int i = 0; i < 4; ++i)
        forwards.add (next());
    for (int i = 0; i < 4; ++i)
        backwards.insert (0, previous());
    EXPECT_EQ (forwards.joinIntoString (" | "), "A One | Bright Fuzz | C Three | E Good | A One");
    EXPECT_EQ (backwards.joinIntoString (" | "), "A One | Bright Fuzz | C Three | E Good | A One");

    openBrowser();
    juce::StringArray rows;
    for (const auto& row : browser().getResults())
        rows.add (row.name);
    EXPECT_EQ (rows.joinIntoString (" | "), "A One | Bright Fuzz | C Three | D2 Bad | E Good");
}

// The browser's status row tells the latest outcome only: a failure there gives way to the count
// as soon as a preset loads after it, by a click on a row or by an arrow.
TEST_F (PresetLoadFailureTest, TheBrowsersStatusRowDropsAnOldFailureOnceAPresetLoads)
{
    write ("B Two", juce::MemoryBlock ("not a preset", 12));
    playA();
    auto& panel = openBrowser();
    const juce::String failure ("Couldn't load B Two: the file is damaged");

    EXPECT_EQ (next(), "C Three");
    ASSERT_EQ (panel.getStatusMessage(), failure);
    click (panel.getListView().getContent(), rowSpot (preset ("A One")));
    ASSERT_EQ (presetLabel (*editor), "A One");
    EXPECT_EQ (panel.getStatusMessage(), "3 results") << "a row that loaded";

    EXPECT_EQ (next(), "C Three");
    ASSERT_EQ (panel.getStatusMessage(), failure);
    write ("B Two", good); // mended
    EXPECT_EQ (previous(), "B Two");
    EXPECT_EQ (panel.getStatusMessage(), "3 results") << "an arrow that loaded";
}

// Pipes, links to a pipe and to devices, a link loop and a folder named like presets: nothing
// waits on the pipe. The arrows pass the ones in the user folder and name the first; a double
// click on a row and a drop on the editor each say what the path is.
TEST_F (PresetLoadFailureTest, PathsThatAreNoRegularFilesArePassedAndSaidWhatTheyAre)
{
    const halvo_test::HostilePaths hostile (folder(), ".plvpreset");
    const auto named = [] (const halvo_test::HostilePath& path)
    {
        return "Couldn't load " + path.file.getFileNameWithoutExtension() + ": " + path.reason;
    };

    EXPECT_TRUE (hostile.returnsUnaided ([&]
    {
        playA();
        EXPECT_EQ (next(), "C Three");
        EXPECT_EQ (next(), "A One");
        EXPECT_EQ (statusLine(), "Couldn't load Loop: it is a symbolic link loop (and 4 more that couldn't be loaded)");

        auto& panel = openBrowser();
        for (const auto& path : hostile.inFolder())
        {
            if (browser().indexOfFile (path.file) < 0)
                continue; // a folder is no row
            SCOPED_TRACE (path.file.getFileName());
            panel.setStatusMessage ({});
            doubleClickRow (panel, path.file);
            EXPECT_EQ (panel.getStatusMessage(), named (path));
            EXPECT_EQ (presetLabel (*editor), "A One");
        }
        window->press (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (5);

        juce::StringArray dropped;
        for (const auto& path : hostile.inFolder())
            dropped.add (path.file.getFullPathName());
        editor->filesDropped (dropped, editor->getWidth() / 2, editor->getHeight() / 2);
        EXPECT_EQ (statusLine(), named (hostile.inFolder().front()) + " (and 5 more that couldn't be loaded)");
        EXPECT_EQ (presetLabel (*editor), "A One");
    })) << "a read waited on the pipe";
}

// A saved state whose preset in force is a pipe, a link to one or to a device, a link loop or a
// folder: the restore completes without waiting on the pipe, the strip names the path as the
// state does, and the status line says why it could not be read, as for a load refused from the
// browser: into the open editor, and in an editor opened after the restore.
TEST_F (PresetLoadFailureTest, ARestoredStateNamingNoRegularFileSaysWhyItCouldNotBeRead)
{
    const halvo_test::HostilePaths hostile (folder().getChildFile ("Elsewhere"), ".plvpreset");
    for (const auto& path : hostile.all())
    {
        SCOPED_TRACE (path.file.getFullPathName());
        const auto said = "Couldn't load " + path.file.getFileNameWithoutExtension() + ": " + path.reason;
        PluginAudioProcessor source;
        source.setPresetInForce (path.file.getFullPathName());
        juce::MemoryBlock state;
        source.getStateInformation (state);

        playA();
        ASSERT_TRUE (hostile.returnsUnaided ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); }))
            << "the restore waited on the pipe";
        EXPECT_TRUE (pumpUntil ([&] { return statusLine() == said; })) << statusLine();
        EXPECT_EQ (presetLabel (*editor), path.file.getFileNameWithoutExtension());

        // The editor closed, the restore, then the editor opened again.
        window.reset();
        close();
        playA (false);
        ASSERT_TRUE (hostile.returnsUnaided ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); }));
        ASSERT_TRUE (pumpUntil ([&] { return ! processor->pluginPresets->currentFileUnanswered; }));
        openInWindow();
        EXPECT_EQ (statusLine(), said) << "in an editor opened after the restore";
    }
}

// Files renamed, added and removed by another program while the editor runs: the next arrow
// press sees them, with the browser closed or open, and the browser never highlights a row that
// does not play.
TEST_F (PresetLoadFailureTest, TheArrowsAndTheBrowserFollowFilesChangingOnDisk)
{
    write ("B Two", good);
    EXPECT_EQ (next(), "A One");

    ASSERT_TRUE (preset ("B Two").moveFileTo (preset ("Bb Renamed")));
    EXPECT_EQ (next(), "Bb Renamed");
    write ("Ab Added", good);
    EXPECT_EQ (previous(), "Ab Added");

    // The browser highlights a row, then, closed, the current file is removed behind its back.
    openBrowser();
    click (editor->getBrowserOverlays()->getTopLevelBrowserPanel()->getListView().getContent(), rowSpot (preset ("C Three")));
    ASSERT_EQ (presetLabel (*editor), "C Three");
    window->press (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (5);
    ASSERT_FALSE (browser().isOpen);
    ASSERT_TRUE (preset ("C Three").deleteFile());
    openBrowser();
    EXPECT_EQ (browser().getSelectedIndex(), -1) << "the removed preset has no row, and no other row stands in for it";
    EXPECT_EQ (browser().getResults().size(), 3u);

    // Open, the browser's rows follow the disk at the next press.
    EXPECT_EQ (next(), "A One");
    write ("D Late", good);
    EXPECT_EQ (previous(), "D Late");
    EXPECT_EQ (browser().getSelectedIndex(), browser().indexOfFile (preset ("D Late")));
}

//==============================================================================
// The notice on its own: how long it holds, and one text for a batch.

TEST (PresetLoadNoticeTest, HoldsForItsTimeAndSpeaksOnceForABatch)
{
    preset_load_test::IsolatedPlace place;
    const auto missing = place.file ("Gone.plvpreset");
    const auto damaged = preset_load_test::writeFile (place.file ("Bad.plvpreset"), juce::MemoryBlock ("junk", 4));

    juce::uint32 now = 1000;
    juce::StringArray shown;
    PresetLoadNotice notice;
    notice.now = [&now] { return now; };
    notice.onShown = [&shown] (const juce::String& text) { shown.add (text); };

    notice.failed (missing);
    EXPECT_EQ (notice.text(), "Couldn't load Gone: the file is gone");
    now += PresetLoadNotice::holdMs - 1;
    EXPECT_FALSE (notice.text().isEmpty());
    now += 1;
    EXPECT_TRUE (notice.text().isEmpty()) << "it runs out";

    {
        PresetLoadNotice::Batch outer (notice);
        PresetLoadNotice::Batch inner (notice);
        notice.failed (damaged);
        notice.failed (missing);
        notice.failed (missing);
        EXPECT_TRUE (notice.text().isEmpty()) << "nothing is said while the batch runs";
    }
    EXPECT_EQ (notice.text(), "Couldn't load Bad: the file is damaged (and 2 more that couldn't be loaded)");
    notice.clear();
    EXPECT_TRUE (notice.text().isEmpty());

    { PresetLoadNotice::Batch quiet (notice); }
    EXPECT_TRUE (notice.text().isEmpty()) << "a batch without a failure says nothing";
    EXPECT_EQ (shown, (juce::StringArray { "Couldn't load Gone: the file is gone",
                                           "Couldn't load Bad: the file is damaged (and 2 more that couldn't be loaded)" }));
}

// A preset whose file does not answer its read (a mount that stopped answering): an arrow onto it,
// or a double click on its row, returns at once and the editor stays live, the status line names
// the file as not answering, and once the file answers it is loaded with its undo step. A later
// pick made while the read is held wins over it.
TEST_F (PresetLoadFailureTest, APickedPresetWhoseReadHangsLeavesTheEditorLiveAndTheNewestPickWins)
{
    write ("B Two", good);
    processor->pluginPresets->scanPresets(); // listed before the reads stop waiting
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope heldOpens;

    // Were a press to wait for the file, it is let go after a long while and the case fails.
    struct Guard
    {
        std::atomic<bool> pressed { false }, aided { false };
        std::thread thread;
        Guard()
        {
            thread = std::thread ([this]
            {
                for (int i = 0; i < 1500 && ! pressed; ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                if (! pressed)
                {
                    aided = true;
                    halvo_test::HeldFileOpen::letGo();
                }
            });
        }
        ~Guard() { pressed = true; thread.join(); }
    };
    const auto within = [] (auto predicate)
    {
        for (int i = 0; i < 2000 && ! predicate(); ++i)
            pump (5);
        return predicate();
    };

    struct Case
    {
        const char* what;
        bool inBrowser; // a double click on the row in the open browser, not the arrow
        bool laterPick; // a further press of the arrow while the read is held
        const char* plays;
    };
    for (const auto& c : { Case { "the held read lands", false, false, "B Two" }, Case { "a later pick wins", false, true, "C Three" },
                           Case { "a browser row's read lands", true, false, "B Two" } })
    {
        SCOPED_TRACE (c.what);
        playA();
        undoManager().clearUndoHistory();
        auto* panel = c.inBrowser ? &openBrowser() : nullptr;
        halvo_test::HeldFileOpen::hold (preset ("B Two"));
        {
            Guard guard;
            if (panel != nullptr)
                doubleClickRow (*panel, preset ("B Two"));
            else
                next();
            EXPECT_EQ (presetLabel (*editor), "A One") << "nothing else plays while the read is held";
            guard.pressed = true;
            EXPECT_FALSE (guard.aided) << "the press waited for the file";
        }
        EXPECT_TRUE (within ([&] { return statusLine() == "Couldn't load B Two: the file does not answer"; })) << statusLine();
        EXPECT_FALSE (undoManager().canUndo());

        if (c.laterPick)
        {
            // On from the file that does not answer, to the next.
            next();
            EXPECT_TRUE (within ([&] { return presetLabel (*editor) == "C Three"; }));
        }
        halvo_test::HeldFileOpen::letGo();
        EXPECT_TRUE (within ([&] { return halvo_test::HeldFileOpen::instance().passed > 0 && ! processor->getPresetCreditReader().isReading(); }));
        pump (50);

        EXPECT_EQ (presetLabel (*editor), c.plays);
        EXPECT_EQ (processor->currentPresetPath, preset (c.plays).getFullPathName());
        EXPECT_EQ (undoManager().getUndoDescription(), juce::String ("Load Plugin Preset: ") + c.plays);
    }
}

//==============================================================================
// Picks whose files answer late, or never.

namespace
{
/** The bytes with the preset's own name (the name the browser lists it by) set to `name`. */
juce::MemoryBlock named (const juce::MemoryBlock& bytes, const juce::String& name)
{
    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    tree.getOrCreateChildWithName (plv::Ids::metadata, nullptr).setProperty (plv::Ids::name, name, nullptr);
    return presets_test::toBytes (tree);
}

/** Pumps until the predicate holds, ten seconds at most; whether it holds. */
template <typename Predicate>
bool settles (Predicate predicate)
{
    for (int i = 0; i < 2000 && ! predicate(); ++i)
        pump (5);
    return predicate();
}
} // namespace

// An arrow picks a preset whose file does not answer, and the status line says so; then the user
// does something else (a drag in the editor counts whether the host plays or not). Once the file
// answers, what they did stands: nothing of the pick lands. A value the host's automation sets as
// its transport plays is not the user's doing: the pick lands over it, as any load does. With nothing done since, the late answer plays and says so in place
// of the failure.
TEST_F (PresetLoadFailureTest, APickSaidNotToAnswerNeverUndoesWhatTheUserDidSince)
{
    write ("B Two", good);
    const auto dropped = writeExactly (folder().getSiblingFile ("Elsewhere").getChildFile ("Dropped.plvpreset"), good);
    processor->pluginPresets->scanPresets(); // listed before the reads stop waiting
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope heldOpens;

    auto& inputGain = *processor->parameters.getParameter ("inputGain");
    HostTransport host (*processor);
    const auto playBlock = [&] (bool playing) { host.playBlock (playing); };
    const auto gainMoved = [&] { return std::abs (inputGain.getValue() - inputGain.getDefaultValue()) > 1.0e-4f; };
    // A drag of Input Gain's knob as the editor's attachment hands it on: one gesture.
    const auto dragInputGain = [&]
    {
        inputGain.beginChangeGesture();
        inputGain.setValueNotifyingHost (0.7f);
        inputGain.endChangeGesture();
    };

    using Mode = dsp_core::LaneMixer::MixerMode;
    const auto mode = [&] { return static_cast<Mode> (processor->transferFunction->laneMixer.mixerMode.load()); };
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> stands; // what the user did is still there
        bool lands;
        std::function<void()> before = [] {}; // done before the pick
    };
    const std::vector<Case> cases {
        { "nothing done", [] {}, [] { return true; }, true },
        { "Input Gain dragged in the editor, the host playing", [&] { playBlock (true); dragInputGain(); }, gainMoved, false },
        { "Input Gain moved by the host, stopped", [&] { playBlock (false); inputGain.setValueNotifyingHost (0.8f); }, gainMoved, false },
        { "Input Gain played by the host's automation", [&] { playBlock (true); inputGain.setValueNotifyingHost (0.8f); }, [] { return true; }, true },
        { "the mixer mode changed", [&] { processor->setMixerModeWithUndo (Mode::Series); }, [&] { return mode() == Mode::Series; }, false },
        { "a file dropped", [&] { editor->filesDropped ({ dropped.getFullPathName() }, editor->getWidth() / 2, editor->getHeight() / 2); },
          [&] { return presetLabel (*editor).startsWith ("Dropped"); }, false }, // its copy in the user's folder plays
        { "a community preview", [&]
          {
              Service::BrowserItem row;
              row.name = "Shared";
              row.type = Service::PresetType::Plugin;
              row.isRemote = true;
              row.remoteSlug = "shared";
              browser().onPreviewData (good, row);
          },
          [&] { return processor->currentPresetPath.isEmpty() && presetLabel (*editor).startsWith ("Shared"); }, false },
        { "an undo of an edit made before the pick", [&] { click (*editor->getUndoButton(), editor->getUndoButton()->getLocalBounds().getCentre()); },
          [&] { return undoManager().canRedo() && mode() != Mode::Series; }, false, [&] { processor->setMixerModeWithUndo (Mode::Series); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        playBlock (false);
        processor->initializePreset();
        playA();
        inputGain.setValueNotifyingHost (inputGain.getDefaultValue());
        c.before();
        pump (5);

        halvo_test::HeldFileOpen::hold (preset ("B Two"));
        next();
        ASSERT_TRUE (settles ([&] { return statusLine() == "Couldn't load B Two: the file does not answer"; })) << statusLine();

        c.act();
        pump (5);
        ASSERT_TRUE (settles (c.stands)) << "what the user did";

        halvo_test::HeldFileOpen::letGo();
        EXPECT_TRUE (settles ([&] { return halvo_test::HeldFileOpen::instance().passed > 0 && ! processor->getPresetCreditReader().isReading(); }));
        pump (50);

        EXPECT_EQ (processor->currentPresetPath == preset ("B Two").getFullPathName(), c.lands);
        if (c.lands)
        {
            EXPECT_EQ (presetLabel (*editor), "B Two");
            EXPECT_EQ (statusLine(), "Loaded B Two: the file answered late");
            EXPECT_EQ (undoManager().getUndoDescription(), "Load Plugin Preset: B Two");
        }
        else
        {
            EXPECT_TRUE (c.stands()) << "the late answer undid it";
            EXPECT_NE (presetLabel (*editor), "B Two");
        }
    }
}

// The arrows step from the file they picked last while its read is on its way, or after it was
// said not to answer: a press moves past a file that does not answer to the next, saying which
// it passed, and never picks it again in its place. Its late answer loads nothing.
TEST_F (PresetLoadFailureTest, TheArrowsStepPastAFileThatDoesNotAnswer)
{
    write ("B Two", good);
    write ("D Four", good);
    processor->pluginPresets->scanPresets();
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope heldOpens;
    playA();
    halvo_test::HeldFileOpen::hold (preset ("B Two"));

    next();
    ASSERT_TRUE (settles ([&] { return statusLine() == "Couldn't load B Two: the file does not answer"; })) << statusLine();
    EXPECT_EQ (presetLabel (*editor), "A One");

    const auto press = [&]
    {
        next();
        settles ([&] { return processor->pendingPresetPick() == juce::File(); });
        return presetLabel (*editor);
    };
    EXPECT_EQ (press(), "C Three");
    EXPECT_EQ (statusLine(), "Couldn't load B Two: the file does not answer") << "the file passed is named";
    EXPECT_EQ (press(), "D Four");
    EXPECT_EQ (press(), "A One");

    // Round again onto the file that still does not answer, and at once on past it.
    next();
    EXPECT_EQ (presetLabel (*editor), "A One");
    EXPECT_EQ (processor->pendingPresetPick(), preset ("B Two"));
    EXPECT_EQ (press(), "C Three");

    halvo_test::HeldFileOpen::letGo();
    EXPECT_TRUE (settles ([&] { return halvo_test::HeldFileOpen::instance().passed > 0 && ! processor->getPresetCreditReader().isReading(); }));
    pump (50);
    EXPECT_EQ (presetLabel (*editor), "C Three") << "the late answer of a file passed loads nothing";
    EXPECT_EQ (processor->currentPresetPath, preset ("C Three").getFullPathName());
}

// Quick presses on a folder whose every read answers late: each press moves one on from the one
// before, whether its read landed or not, so twenty presses 40 ms apart land twenty on.
TEST_F (PresetLoadFailureTest, QuickPressesOnASlowFolderLandExactlyAsManyStepsOn)
{
    for (int i = 1; i <= 7; ++i)
        write ("P" + juce::String (i).paddedLeft ('0', 2), good);
    processor->pluginPresets->scanPresets();
    ASSERT_TRUE (processor->pluginPresets->loadPreset (preset ("P01")));
    pump();
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope heldOpens;
    halvo_test::HeldFileOpen::slowBelow (folder(), 150);

    // A One and C Three of the fixture stand first: nine presets in all, P01 the third.
    auto& arrow = editor->getPresetPanel()->getNextButton();
    for (int press = 0; press < 20; ++press)
    {
        window->click (centreOf (arrow), 20);
        pump (40);
    }
    EXPECT_TRUE (settles ([&] { return processor->pendingPresetPick() == juce::File() && ! processor->getPresetCreditReader().isReading(); }));
    pump (50);

    juce::StringArray order { "A One", "C Three" };
    for (int i = 1; i <= 7; ++i)
        order.add ("P" + juce::String (i).paddedLeft ('0', 2));
    const auto expected = order[(order.indexOf ("P01") + 20) % order.size()];
    EXPECT_EQ (presetLabel (*editor), expected);
    EXPECT_EQ (processor->currentPresetPath, preset (expected).getFullPathName());
}

// The arrows walk the presets in the order the browser lists them: by the preset's own name (not
// its file's), then by path, three presets of one name in a scan folder among them; each step's
// undo names it as the strip and the browser do. Walked over a folder whose reads answer late.
TEST_F (PresetLoadFailureTest, TheArrowsFollowTheBrowsersNamesAndOrder)
{
    write ("R9 Good", good);
    write ("S 13 chars ok", good);
    write ("G Good", good);
    write ("Step 04", good);
    write ("Step 06", good);
    write ("zz renamed copy", named (good, "Step 05"));
    const auto scanFolder = folder().getSiblingFile ("Scanned");
    for (const auto* file : { "G1", "Remote b", "a" })
        writeExactly (scanFolder.getChildFile (juce::String (file) + ".plvpreset"), named (good, "Remote 06"));
    processor->pluginPresets->extraFolders.add (scanFolder);
    processor->pluginPresets->scanPresets();

    // What the browser lists, once it has read every file.
    const auto listed = BrowserListing::read (*editor, *window, 11);
    ASSERT_EQ (listed.names.joinIntoString (" | "), "A One | C Three | G Good | R9 Good | Remote 06 | Remote 06 | Remote 06 | "
                                                    "S 13 chars ok | Step 04 | Step 05 | Step 06");

    playA();
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const halvo_test::HeldFileOpen::Scope heldOpens;
    halvo_test::HeldFileOpen::slowBelow (folder(), 100);

    juce::StringArray walked, walkedPaths, undone;
    for (int i = 0; i < listed.names.size(); ++i)
    {
        next();
        settles ([&] { return processor->pendingPresetPick() == juce::File(); });
        walked.add (presetLabel (*editor));
        walkedPaths.add (processor->currentPresetPath);
        undone.add (undoManager().getUndoDescription().fromFirstOccurrenceOf ("Load Plugin Preset: ", false, false));
    }
    const auto round = listed.fromTheFirstRound();
    EXPECT_EQ (walked.joinIntoString (" | "), round.names.joinIntoString (" | "));
    EXPECT_EQ (walkedPaths.joinIntoString ("\n"), round.paths.joinIntoString ("\n"));
    EXPECT_EQ (undone.joinIntoString (" | "), round.names.joinIntoString (" | ")) << "undo names what the strip names";
}

} // namespace preset_load_failure_test_cases
