// A browser listing the user's folder or a scan folder on a share that was listed and then dropped
// (every request held from then on) or turned slow (each request answered after seconds): what
// the user does to its rows answers at once with what the walks found, and a delete goes on off
// the message thread and says how it ended.
#include "BrowserTestSupport.h"
#include "GuiTestSupport.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetBrowserMenus.h"
#include "gui/PresetBrowserPanel.h"
#include "service/UserFolderWork.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

namespace dropped_share_test_cases
{
using namespace browser_test;
using Gui::ContextMenuOverlay;
using Gui::PresetBrowserPanel;
using Row = Gui::PresetBrowserTreeView::Row;

namespace
{
template <typename Condition>
bool pumpUntil (Condition done, double seconds = 20.0)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

juce::StringArray labelsOf (const std::vector<ContextMenuOverlay::Item>& items)
{
    juce::StringArray labels;
    for (const auto& item : items)
        labels.add (item.label);
    return labels;
}
} // namespace

TEST (PresetBrowserOnADroppedShare, MenusIconsAndADeleteAnswerAtOnceAndTheDeleteSaysHowItEnded)
{
    // Slow: each request answers after longer than the bound below, so a click that asks the
    // share anything shows.
    for (const double delaySeconds : { 0.0, 5.0 })
    {
        SCOPED_TRACE (delaySeconds > 0.0 ? "a share that turned slow" : "a share that stopped answering");
        BrowserFixture f;
        const auto backing = f.lib.temp.file ("Share Files");
        ASSERT_TRUE (backing.createDirectory().wasOk());
        for (const auto* name : { "Tone A", "Tone B" })
            library_test::writePluginPreset (backing.getChildFile (juce::String (name) + ".plvpreset"), { "", "On the share", "", "" }, 1, 0, "");
        halvo_test::StalledFolder share (f.lib.temp.file ("Network Share"), backing, delaySeconds, "");
        if (! share.isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share.getWhyNot();

        // The user's own folder on the share too, for "Local".
        Service::PresetManager userOnShare (nullptr, [] (const void*, int, const juce::File&) { return true; }, nullptr, nullptr,
                                            "plvpreset", f.lib.factoryPlugins, share.getFolder());
        userOnShare.scanPresets();
        f.lib.plugins->extraFolders.add (share.getFolder());
        f.controller.open();
        const auto toneA = share.getFolder().getChildFile ("Tone A.plvpreset");
        ASSERT_TRUE (pumpUntil ([&] {
            const int row = f.controller.indexOfFile (toneA);
            return row >= 0 && ! f.controller.getResults()[(size_t) row].detailsPending && std::any_of (userOnShare.getScannedList().begin(), userOnShare.getScannedList().end(),
                                                                                                      [&] (const auto& entry) { return entry.file == toneA; });
        })) << "the share was never listed: " << f.names().joinIntoString (", ") << "; on the share " << (int) userOnShare.getScannedList().size()
            << "; " << f.controller.getFolderNotice();

        PresetBrowserPanel panel (f.controller);
        panel.setBounds (0, 0, 700, 500);
        juce::StringArray revealed;
        panel.menuActions.revealFile = [&] (const juce::File& file) { revealed.add (file.getFileName()); };

        const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
        share.stopAnswering();
        // The kernel keeps what the share said for a moment; once it has let go, asking waits.
        juce::Thread::sleep (1500);

        const auto answersAtOnce = [&] (const char* what, const std::function<void()>& click)
        {
            SCOPED_TRACE (what);
            // Generous: the machine may be loaded; asking the share costs the whole delay or more.
            // A click still waiting then has the share let go, so it fails rather than hangs.
            EXPECT_TRUE (halvo_test::returnsUnrescued (click, [&] { share.release(); return true; }, std::chrono::seconds (3)))
                << "the click waited for the share";
        };

        const int row = f.controller.indexOfFile (toneA);
        ASSERT_GE (row, 0);
        auto& content = panel.getListView().getContent();

        answersAtOnce ("a right-click on a row", [&] { rightClick (content, 20, row * 32 + 16); });
        auto* menu = panel.getOverlaySlot().getAs<ContextMenuOverlay>();
        ASSERT_NE (menu, nullptr);
        ASSERT_EQ (menu->getNumRows(), 2);
        menu->getRow (0).triggerClick();
        gui_test::pumpMessages();
        EXPECT_EQ (revealed, juce::StringArray ({ "Tone A.plvpreset" }));

        std::vector<ContextMenuOverlay::Item> folderItems, localItems;
        answersAtOnce ("a right-click on the scan folder in the tree", [&] {
            Row folderRow { "Network Share", "Network Share", 0, 2, 1, false, share.getFolder() };
            folderItems = Gui::buildFolderContextMenu (folderRow, 0, f.lib.plugins.get(), nullptr, panel.menuActions);
        });
        EXPECT_EQ (labelsOf (folderItems), juce::StringArray ({ Gui::revealItemText, "Copy Path", "Remove Folder", "Restore factory presets" }));
        answersAtOnce ("a right-click on \"Local\" with the user's folder on the share", [&] {
            localItems = Gui::buildFolderContextMenu ({ "Local", {}, 2, 5, 0, false }, 0, &userOnShare, nullptr, panel.menuActions);
        });
        EXPECT_EQ (labelsOf (localItems), juce::StringArray ({ Gui::revealItemText, "Copy Path", "Add Folder...", "Restore factory presets" }));

        answersAtOnce ("the Edit icon", [&] { panel.getListView().onEditClicked (row); });
        EXPECT_TRUE (panel.isEditMode());
        panel.getEditPane().onCancel();
        ASSERT_FALSE (panel.isEditMode());

        // The trash, its confirmation and Delete: the row stays listed until the file has gone.
        // Trashed behind the share's back; the kernel keeps what the share last said for a moment.
        f.controller.moveToTrash = [backing] (const juce::File& file)
        {
            const bool trashed = backing.getChildFile (file.getFileName()).deleteFile();
            juce::Thread::sleep (1500);
            return trashed;
        };
        // The question names where the file goes once the trash has answered (as the stand-in does
        // at once); Delete waits for that answer, never for the share.
        f.controller.canMoveToTrash = [] (const juce::File&) { return true; };
        answersAtOnce ("the trash and Delete", [&] {
            panel.getListView().onDeleteClicked (row);
            auto* confirm = panel.getOverlaySlot().getAs<DeleteConfirmDialogOverlay>();
            ASSERT_NE (confirm, nullptr);
            ASSERT_TRUE (pumpUntil ([&] { return confirm->dialog.deleteBtn->isEnabled(); }, 2.0)) << "the trash never answered";
            confirm->dialog.deleteBtn->triggerClick(); // posted, as a click is
            gui_test::pumpMessages();
        });
        EXPECT_FALSE (panel.getOverlaySlot().isOpen());
        EXPECT_TRUE (f.controller.isDeleting (toneA));
        EXPECT_GE (f.controller.indexOfFile (toneA), 0);

        if (delaySeconds > 0.0)
        {
            // Lands once the share answered: the row goes and the count says so.
            EXPECT_TRUE (pumpUntil ([&] { return f.controller.indexOfFile (toneA) < 0; }, 60.0)) << "the delete never landed";
            EXPECT_FALSE (backing.getChildFile ("Tone A.plvpreset").exists());
            EXPECT_EQ (panel.getStatusMessage(), juce::String ((int) f.controller.getResults().size()) + " results");
        }
        else
        {
            // The share goes for good: the delete fails, and says so; the row stays.
            share.release();
            EXPECT_TRUE (pumpUntil ([&] { return ! f.controller.isDeleting (toneA); }, 20.0));
            EXPECT_TRUE (panel.getStatusMessage().startsWith ("Couldn't delete \"Tone A.plvpreset\"")) << panel.getStatusMessage();
            EXPECT_GE (f.controller.indexOfFile (toneA), 0);
        }
    }
}

} // namespace dropped_share_test_cases
