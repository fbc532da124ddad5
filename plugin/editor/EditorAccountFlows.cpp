/*
 * Joins the account dialogs and the preset publisher over one shared client and account store.
 * Public calls go straight to one of the two, and the publisher starts a sign-in by calling back
 * into the dialogs through the function it gets at construction. An ended session reaches the
 * dialogs through a callback set on the services.
 */
#include "plugin/editor/EditorAccountFlows.h"

#include "gui/AccountDialogs.h"
#include "gui/PresetPublisher.h"
#include "plugin/editor/EditorPresetServices.h"

EditorAccountFlows::EditorAccountFlows (juce::Component& cover, EditorPresetServices& s)
    : services (s),
      dialogs (std::make_unique<Gui::AccountDialogs> (cover, &services.getCommunityClient(), services.getAccountStore()))
{
    auto* shownDialogs = dialogs.get();
    publisher = std::make_unique<Gui::PresetPublisher> (&services.getCommunityClient(), services.getAccountStore(),
                                                        &services.getCatalogStore(),
                                                        [shownDialogs] (std::function<void()> then)
                                                        {
                                                            shownDialogs->launchDeviceAuthThen (std::move (then));
                                                        });

    // The services have signed the store out by then; an open account dialog shows it.
    services.onSessionExpired = [weak = juce::WeakReference<Gui::AccountDialogs> (shownDialogs)]
    {
        // The weak reference turns null once the dialogs are deleted, so a late call does nothing.
        if (auto* live = weak.get())
            live->refreshAccountDialog();
    };
}

EditorAccountFlows::~EditorAccountFlows()
{
    // The services outlive this object, so their callback is cleared before the dialogs it
    // refreshes go away.
    services.onSessionExpired = nullptr;
    // The publisher's sign-in seam points at the dialogs, so it goes first.
    publisher.reset();
    dialogs.reset();
}

void EditorAccountFlows::launchDeviceAuthThen (std::function<void()> then)
{
    dialogs->launchDeviceAuthThen (std::move (then));
}

void EditorAccountFlows::showManageAccountDialog()
{
    dialogs->showManageAccountDialog();
}

void EditorAccountFlows::requestUpload (Service::PresetBrowserController& controller, Gui::PresetBrowserPanel* panel)
{
    publisher->requestUpload (controller, panel);
}

void EditorAccountFlows::coverResized()
{
    dialogs->fitToCover();
}
