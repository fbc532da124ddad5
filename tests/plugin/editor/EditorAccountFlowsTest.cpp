/*
 * Checks that the editor's account dialogs lie over the whole editor, that publishing without a
 * session leads to a sign-in, and that destroying the editor ends a sign-in in progress. The
 * fixture builds a real processor and editor, then replaces the dialogs' factories, which has to
 * happen before a sign-in is launched. The fake service and scheduler put the callbacks they
 * receive into one record shared with the fixture. A test therefore delivers the start answer
 * itself and reads from the record whether a poll is pending.
 */
#include "gui/AccountDialogs.h"
#include "gui/PresetBrowserPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorAccountFlows.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/library/PresetBrowserController.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_account_flows_test_cases {

namespace
{
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// The sign-in's requests stay in the test: nothing reaches a network.
struct HeldRequests
{
    std::function<void (const Service::DeviceAuthStartResult&)> start;
    // Empty means that no poll is pending: scheduleOnce fills it and cancel empties it, so a test
    // can compare it with nullptr.
    std::shared_ptr<std::function<void()>> tick = std::make_shared<std::function<void()>>();
};

struct HeldService final : Gui::DeviceAuthService
{
    explicit HeldService (std::shared_ptr<HeldRequests> r) : held (std::move (r)) {}
    void startDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthStartResult&)> r) override { held->start = std::move (r); }
    // Drops the callback, so a poll never gets an answer and the sign-in can't reach approval.
    void pollDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthPollResult&)>) override {}
    void keepApprovedSession (const Service::DeviceAuthPollResult&) override { ADD_FAILURE() << "no approval expected"; }
    std::shared_ptr<HeldRequests> held;
};

struct HeldScheduler final : Gui::PollScheduler
{
    explicit HeldScheduler (std::shared_ptr<HeldRequests> r) : held (std::move (r)) {}
    void scheduleOnce (int, std::function<void()> tick) override { *held->tick = std::move (tick); }
    void cancel() override { *held->tick = nullptr; }
    // Time stands still, so the 600 set as expiresIn in answerWithCode can't run out by this
    // clock.
    juce::uint32 nowMs() const override { return 0; }
    std::shared_ptr<HeldRequests> held;
};

class EditorAccountFlowsTest : public ::testing::Test
{
protected:
    PluginAudioProcessor processor;
    // Declared after the processor so that it is destroyed first. A failed cast leaves null, which
    // SetUp asserts on.
    std::unique_ptr<PluginProcessorEditor> editor { dynamic_cast<PluginProcessorEditor*> (processor.createEditor()) };
    std::shared_ptr<HeldRequests> held = std::make_shared<HeldRequests>();

    void SetUp() override
    {
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (editor->getAccountFlows(), nullptr);
        auto& dialogs = editor->getAccountFlows()->getDialogs();
        // The lambda holds its own reference to the record, so the fakes can still write to it
        // while the editor is being torn down.
        dialogs.makeDeviceAuthService = [h = held] { return std::make_unique<HeldService> (h); };
        dialogs.makePollScheduler = [h = held] { return std::make_unique<HeldScheduler> (h); };
        dialogs.browserOpener = [] (const juce::String&) { return true; };
    }

    Gui::AccountDialogs& dialogs() { return editor->getAccountFlows()->getDialogs(); }

    void answerWithCode()
    {
        Service::DeviceAuthStartResult code;
        code.deviceCode = "device";
        code.userCode = "CODE-1";
        code.verificationUrl = "https://example.test/device";
        code.expiresIn = 600;
        ASSERT_NE (held->start, nullptr);
        // The slot is emptied before the callback runs, so a new start made from inside the
        // callback is kept, and a second answer without a new request fails the assertion above.
        std::exchange (held->start, nullptr) (code);
    }
};

TEST_F (EditorAccountFlowsTest, AccountDialogCoversTheEditorOnceAndFollowsItsSize)
{
    editor->showManageAccountDialog();
    editor->showManageAccountDialog();
    auto* dialog = dialogs().getAccountDialog();
    ASSERT_NE (dialog, nullptr);
    auto* overlay = dialog->getParentComponent();
    EXPECT_EQ (overlay->getParentComponent(), editor.get());
    // True only for the last child, which is drawn in front: with 5 children the overlay must have
    // index 4.
    EXPECT_EQ (editor->getNumChildComponents(), editor->getIndexOfChildComponent (overlay) + 1);

    editor->setSize (900, 800);
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (dialog->getBounds().getCentre(), editor->getLocalBounds().getCentre());

    // The service ending the session shows an open dialog signed out.
    dialog->setAccountState (true, "someone");
    ASSERT_NE (editor->getPresetServices()->onSessionExpired, nullptr);
    editor->getPresetServices()->onSessionExpired();
    EXPECT_EQ (dialog->accountLine(), "Halvo Account: Not signed in");
}

TEST_F (EditorAccountFlowsTest, PublishingFromTheBrowserWithoutASessionSignsInFirst)
{
    editor->getPresetServices()->getTopLevelController().open();
    auto* browserPanel = editor->getBrowserOverlays()->getTopLevelBrowserPanel();
    ASSERT_NE (browserPanel, nullptr);
    ASSERT_NE (browserPanel->onPublishRequested, nullptr);
    ASSERT_FALSE (editor->getPresetServices()->getCommunityClient().hasSession());

    browserPanel->onPublishRequested();
    auto* signIn = dialogs().getSignInDialog();
    ASSERT_NE (signIn, nullptr);
    auto* overlay = signIn->getParentComponent();
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getChildren().getLast(), overlay); // over the browser
    EXPECT_TRUE (overlay->isAlwaysOnTop());

    // A second request while the sign-in is shown is dropped.
    editor->launchDeviceAuthThen ([] { ADD_FAILURE(); });
    // The same pointer shows that the first dialog was kept, not replaced.
    EXPECT_EQ (dialogs().getSignInDialog(), signIn);
}

TEST_F (EditorAccountFlowsTest, ClosingTheEditorStopsARunningSignIn)
{
    int continued = 0;
    editor->launchDeviceAuthThen ([&] { ++continued; });
    answerWithCode();
    // Without a pending poll here, the nullptr check after the editor's end would pass without
    // proving anything.
    ASSERT_NE (*held->tick, nullptr);

    editor.reset();
    EXPECT_EQ (*held->tick, nullptr); // no poll after the editor has gone
    // Lets messages already queued run, so that a late continuation would be counted.
    pump();
    EXPECT_EQ (continued, 0);
}
} // namespace

} // namespace editor_account_flows_test_cases
