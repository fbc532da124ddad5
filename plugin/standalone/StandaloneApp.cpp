// The Standalone app: JUCE's own, except that its settings go through the checked write of every
// settings file as soon as they change (the plug-in's state among them, once it holds still, and
// once more when the display is lost), a close asks the user when the disk refuses them, the
// signals that end a session close the app as its close button does, its close button and Alt+F4
// close it while a box is modal over it, and the close takes the window off the screen and closes
// the audio device before anything that may wait, then ends the process once the settings are
// written and the plug-in has gone (StandaloneQuit); whoever started it sees it end once only
// waits are left (StandaloneSupervisor). Built into the Standalone executable only
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).

#include <juce_core/system/juce_TargetPlatform.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>

#include "gui/AlertWindows.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/QuitSignals.h"
#include "plugin/StandaloneChangeWatch.h"
#include "plugin/StandaloneClose.h"
#include "plugin/StandaloneCloseButton.h"
#include "plugin/StandaloneCloseKey.h"
#include "plugin/StandaloneDisplayCheck.h"
#include "plugin/StandaloneDisplayLoss.h"
#include "plugin/StandaloneOptionsMenu.h"
#include "plugin/StandaloneQuit.h"
#include "plugin/StandaloneRelease.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/StandaloneStateWatch.h"
#include "plugin/standalone/StandaloneSupervisor.h"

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

private:
    // The Options button's menu opens below the button, not under the pointer that pressed it.
    void buttonClicked (juce::Button* options) override
    {
        StandaloneOptionsMenu::show (*options, [safeThis = juce::Component::SafePointer<StandaloneWindow> (this)] (int result)
        {
            if (safeThis != nullptr && result != 0)
                safeThis->handleMenuResult (result);
        });
    }
};

/** The window and its plug-in holder as the quit sees them; what JUCE's window and holder do
    while they are deleted. */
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
        recordAudioSetup();
        recordWindowPlace();
    }

    void recordAudioSetup()
    {
        if (window != nullptr)
            window->pluginHolder->saveAudioDeviceState();
    }

    void recordWindowPlace()
    {
        if (window == nullptr)
            return;

        if (auto* props = window->pluginHolder->settings.get())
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

    void releaseWindowAndDevice() override
    {
        if (window != nullptr)
            StandaloneRelease::release (*window, window->pluginHolder->deviceManager);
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
        // JUCE's window code crashes on a display that does not answer: the app says why it cannot
        // start and ends (its shutdown then finds nothing to keep).
        if (const auto problem = StandaloneDisplayCheck::problem(); problem.isNotEmpty())
        {
            StandaloneQuit::printToStandardError (getApplicationName() + ": no display to open its window on (" + problem + ")");
            setApplicationReturnValue (1);
            quit();
            return;
        }

        mainWindow = std::make_unique<StandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            &settings.getProperties(), false);

        closeAnswersNotices = std::make_unique<Gui::AlertWindows::CloseButtonAnswersNotices> (*mainWindow);
        close = std::make_unique<StandaloneClose> (quitSequence, *mainWindow);
        close->quitApp = [] { quit(); };
        closeButton = std::make_unique<StandaloneCloseButton> (*mainWindow, [this] { systemRequestedQuit(); });
        closeKey = std::make_unique<StandaloneCloseKey> ([this] { systemRequestedQuit(); });
        settings.onSaveFailed = [this] (const juce::String& problem) { close->tellRefusedSave (problem); };
        // Here, once the message loop exists: JUCE sets its own SIGINT handler as it starts.
        signals = std::make_unique<QuitSignals>();
        signals->onSignal = [this] (int)
        {
            if (close != nullptr)
                close->request (StandaloneClose::Route::signal);
        };

        auto& holder = *mainWindow->pluginHolder;
        changeWatch = std::make_unique<StandaloneChangeWatch> (
            holder.deviceManager, holder.getMuteInputValue(), *mainWindow,
            [this] { session.recordAudioSetup(); }, [this] { session.recordWindowPlace(); });

        // The sound of the session is kept as it changes: a session that ends without a close
        // (a crash, a kill) starts again with it. The state is read only once a change it
        // announced has settled, never while the app sits idle.
        stateWatch = std::make_unique<StandaloneStateWatch> (
            [this] { return stateChanges.count (dynamic_cast<PluginAudioProcessor*> (currentProcessor())); },
            [this] (juce::MemoryBlock& state)
            {
                auto* processor = currentProcessor();
                if (processor == nullptr)
                    return false;
                processor->getStateInformation (state);
                return true;
            },
            [this] (const juce::MemoryBlock& state) { settings.getProperties().setValue ("filterState", state.toBase64Encoding()); });

        mainWindow->setVisible (true);

        // A lost display ends the process from inside Xlib: the close's write runs first, so the
        // last moments of the session are kept too.
        displayLoss = std::make_unique<StandaloneDisplayLoss> ([this]
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread() && close != nullptr)
            {
                // Nobody is left to answer: the write gets all the time it needs.
                auto problem = quitSequence.save();
                if (problem.isEmpty())
                    problem = quitSequence.waitForSave();
                if (problem.isNotEmpty())
                    std::fprintf (stderr, "%s\n", problem.toRawUTF8());
            }
        });
    }

    void shutdown() override
    {
        // The signals stay watched: one arriving from here on changes nothing.
        settings.onSaveFailed = nullptr;
        displayLoss = nullptr;
        stateWatch = nullptr;
        changeWatch = nullptr;
        closeKey = nullptr;
        closeButton = nullptr;
        close = nullptr;
        closeAnswersNotices = nullptr;
        // A thread stuck in a share outlives the end as well: the supervisor hears of it first.
        quitSequence.onlyWaitsLeft = StandaloneSupervisor::letGo;
        quitSequence.endProcess = [] (int exitCode)
        {
            StandaloneSupervisor::letGo (exitCode);
            StandaloneQuit::endProcessNow (exitCode);
        };
        quitSequence.finish (getApplicationReturnValue());
    }

    void systemRequestedQuit() override
    {
        if (close != nullptr)
            close->request (StandaloneClose::Route::user);
        else
            quit();
    }

private:
    juce::AudioProcessor* currentProcessor() const
    {
        return mainWindow != nullptr ? mainWindow->pluginHolder->processor.get() : nullptr;
    }

    StandaloneSettings settings;
    std::unique_ptr<StandaloneWindow> mainWindow;
    WindowSession session { mainWindow };
    StandaloneQuit quitSequence { settings, session };
    std::unique_ptr<StandaloneClose> close;
    std::unique_ptr<StandaloneCloseButton> closeButton;
    std::unique_ptr<StandaloneCloseKey> closeKey;
    std::unique_ptr<Gui::AlertWindows::CloseButtonAnswersNotices> closeAnswersNotices;
    std::unique_ptr<StandaloneChangeWatch> changeWatch;
    PluginStateChanges stateChanges;
    std::unique_ptr<StandaloneStateWatch> stateWatch;
    std::unique_ptr<StandaloneDisplayLoss> displayLoss;
    std::unique_ptr<QuitSignals> signals;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }

// JUCE's own main (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT), behind the supervisor that lets
// whoever started the app see it end at once.
int main (int argc, char* argv[])
{
    StandaloneSupervisor::startHere();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
