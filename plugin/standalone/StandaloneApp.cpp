// The Standalone app: JUCE's own, except that its settings go through the checked write of every
// settings file, a save the disk refuses is told to the user instead of being lost, and the quit
// ends the process once the settings are written and the plug-in has gone, without waiting for
// the audio device to close (StandaloneQuit). Built into the Standalone executable only
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).

#include <juce_core/system/juce_TargetPlatform.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/StandaloneQuit.h"
#include "plugin/StandaloneSettings.h"

namespace
{
/** JUCE's window, whose close button quits through the app, so unsaved settings are told. */
class StandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
};

/** The window and its plug-in holder as the quit sees them; what JUCE's window and holder do
    while they are deleted, without closing the audio device. */
class WindowSession final : public StandaloneQuit::Session
{
public:
    explicit WindowSession (const std::unique_ptr<StandaloneWindow>& w) : window (w) {}

    void recordPluginState() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
    }

    void recordWindowAndDevice() override
    {
        if (window == nullptr)
            return;

        auto& holder = *window->pluginHolder;
        holder.saveAudioDeviceState();

        if (auto* props = holder.settings.get())
        {
            props->setValue ("windowX", window->getX());
            props->setValue ("windowY", window->getY());
        }
    }

    void stopAudio() override
    {
        if (window != nullptr)
            window->pluginHolder->stopPlaying();
    }

    void deletePlugin() override
    {
        if (window == nullptr)
            return;

        // The editor tells the processor it goes: it goes first.
        window->clearContentComponent();
        window->pluginHolder->deletePlugin();
    }

private:
    const std::unique_ptr<StandaloneWindow>& window;
};

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp() : settings (StandaloneSettings::defaultFile (getApplicationName())) {}

    const juce::String getApplicationName() override              { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override           { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                    { return true; }
    void anotherInstanceStarted (const juce::String&) override    {}

    void initialise (const juce::String&) override
    {
        settings.onSaveFailed = [this] (const juce::String& problem) { tell (problem); };

        mainWindow = std::make_unique<StandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            &settings.getProperties(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        quitSequence.finish (getApplicationReturnValue());
    }

    void systemRequestedQuit() override
    {
        // Settings the disk refuses stay in memory while the app stays open: the user may make
        // room and quit again, or quit knowing what is lost.
        if (const auto problem = quitSequence.save(); problem.isNotEmpty() && ! quitAnyway)
        {
            const auto options = juce::MessageBoxOptions()
                                     .withIconType (juce::MessageBoxIconType::WarningIcon)
                                     .withTitle ("Not Saved")
                                     .withMessage (problem + "\nQuitting now loses the audio settings and the sound of this session.")
                                     .withButton ("Quit Anyway")
                                     .withButton ("Cancel")
                                     .withAssociatedComponent (mainWindow.get());
            juce::AlertWindow::showAsync (options, [this] (int button)
            {
                if (button == 1)
                {
                    quitAnyway = true;
                    systemRequestedQuit();
                }
            });
            return;
        }

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    void tell (const juce::String& problem)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Not Saved")
                                 .withMessage (problem)
                                 .withButton ("OK")
                                 .withAssociatedComponent (mainWindow.get());
        juce::AlertWindow::showAsync (options, [] (int) {});
    }

    StandaloneSettings settings;
    std::unique_ptr<StandaloneWindow> mainWindow;
    WindowSession session { mainWindow };
    StandaloneQuit quitSequence { settings, session };
    bool quitAnyway = false;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
