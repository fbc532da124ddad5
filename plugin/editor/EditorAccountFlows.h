#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorPresetServices;
namespace Service { class PresetBrowserController; }
namespace Gui
{
class AccountDialogs;
class PresetBrowserPanel;
class PresetPublisher;
} // namespace Gui

/**
    The editor's community account: the device sign-in, the account dialog and publishing a
    preset from either browser, over the client and account store of the editor's preset
    services. Dialogs are shown over `cover` (the editor window).

    Built after the services and destroyed before them; a sign-in still running then is
    cancelled, and every posted completion, retry and reply finds out through weak references
    that its owner is gone. Message thread only.
*/
class EditorAccountFlows
{
public:
    EditorAccountFlows (juce::Component& cover, EditorPresetServices& services);
    ~EditorAccountFlows();

    /** Runs `then` after an approved sign-in; dropped while a sign-in is shown or without an
        account store. */
    void launchDeviceAuthThen (std::function<void()> then);
    /** The account dialog ("Manage Account..."); nothing while it is shown. */
    void showManageAccountDialog();
    /** Publishes the controller's selected local preset, signing in first when needed. */
    void requestUpload (Service::PresetBrowserController& controller, Gui::PresetBrowserPanel* panel);
    /** The cover changed size: open dialogs stay centred over all of it. */
    void coverResized();

    Gui::AccountDialogs& getDialogs() noexcept { return *dialogs; }

private:
    EditorPresetServices& services;
    std::unique_ptr<Gui::AccountDialogs> dialogs;
    std::unique_ptr<Gui::PresetPublisher> publisher;

    JUCE_DECLARE_NON_COPYABLE (EditorAccountFlows)
};
