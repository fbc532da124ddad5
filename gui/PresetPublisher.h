#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Service
{
class CommunityCatalogStore;
class HalvoAuthStore;
class HalvoCommunityClient;
class PresetBrowserController;
} // namespace Service

namespace Gui
{

class PresetBrowserPanel;

/**
    Publishes the local preset selected in a preset browser to the community: signs in first when
    the client has no session, hands the upload to the browser's controller, and turns the outcome
    into one status message on the browser panel, a new sign-in, or a catalog refresh.

    The preset is fixed when the user asks: an upload retried after a sign-in sends the file that
    was selected at the first attempt (selecting it again), never whatever is selected by then.

    The owner keeps the publisher as long as the controllers it is handed, and the client, account
    store and catalog store (any may be missing) longer. Every continuation and reply reaches the
    publisher through a weak reference and the panel through a SafePointer, so answers that arrive
    after either is gone do nothing. Message thread only.
*/
class PresetPublisher
{
public:
    /** Shows the sign-in and runs the continuation after an approval (dropping it otherwise). */
    using SignInThen = std::function<void (std::function<void()> then)>;

    inline static const juce::String noValidPresetMessage { "Upload failed: no valid local preset selected" };
    inline static const juce::String alreadySharedMessage { "Already shared on Halvo Community" };
    inline static const juce::String unreachableMessage { juce::String::fromUTF8 ("Couldn't reach Halvo right now \xe2\x80\x94 please try again in a moment") };

    PresetPublisher (Service::HalvoCommunityClient* client, Service::HalvoAuthStore* store,
                     Service::CommunityCatalogStore* catalog, SignInThen signInThen);
    ~PresetPublisher();

    /** Uploads the controller's selected local preset; status messages go to the panel when one
        is given. */
    void requestUpload (Service::PresetBrowserController& controller, PresetBrowserPanel* panel);

    /** The message a failed upload shows, empty for none ("session_expired" starts a sign-in). */
    static juce::String messageForUploadError (int httpStatus, const juce::String& error);

private:
    void upload (Service::PresetBrowserController& controller, juce::Component::SafePointer<PresetBrowserPanel> panel,
                 const juce::File& chosen);
    void signInThenUpload (Service::PresetBrowserController& controller,
                           juce::Component::SafePointer<PresetBrowserPanel> panel, const juce::File& chosen);
    void handleUploadError (Service::PresetBrowserController& controller,
                            juce::Component::SafePointer<PresetBrowserPanel> panel, const juce::File& chosen,
                            int httpStatus, const juce::String& error);

    Service::HalvoCommunityClient* client;
    Service::HalvoAuthStore* store;
    Service::CommunityCatalogStore* catalog;
    SignInThen signInThen;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetPublisher)
    JUCE_DECLARE_NON_COPYABLE (PresetPublisher)
};

} // namespace Gui
