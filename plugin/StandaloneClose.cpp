#include "plugin/StandaloneClose.h"

#include "service/DelayedCall.h"

#include "gui/AlertWindows.h"

#include <cstdio>

StandaloneClose::StandaloneClose (StandaloneQuit& q, juce::Component& w) : quitSequence (q), mainWindow (w)
{
}

StandaloneClose::~StandaloneClose()
{
    // Their answers reach nobody once this goes.
    for (auto* alert : { closeDialog.getComponent(), notice.getComponent() })
        if (alert != nullptr)
        {
            alert->setLookAndFeel (nullptr);   // the look goes with this object
            alert->exitModalState (0);
        }
}

juce::AlertWindow* StandaloneClose::showOverMainWindow (const juce::MessageBoxOptions& options, std::function<void (int)> answer)
{
    auto alert = Gui::AlertWindows::make (options);
    if (alert == nullptr)
        return nullptr;

    alert->setLookAndFeel (&alertLook);
    // Centred on the app's window by whatever route the close came, once the alert has a window
    // of its own: set then, the position is one the window manager is asked to keep.
    auto* shown = Gui::AlertWindows::show (std::move (alert), std::move (answer), &mainWindow);

    return shown;
}

void StandaloneClose::request (Route route)
{
    if (quitting || goingThrough)
        return;

    // Written on every request, so a close after the user made room writes what was refused.
    if (const auto problem = quitSequence.save(); problem.isNotEmpty() && ! quitAnyway)
    {
        if (route == Route::user)
        {
            askWhetherToQuit (problem);
            return;
        }

        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
    }

    // What the user sees and hears goes now, before any box is asked to go: a box may take its
    // time (a chooser's listing of a folder that does not answer).
    goingThrough = true;
    quitSequence.releaseNow();

    if (auto* dialog = closeDialog.getComponent())
        dialog->exitModalState (0);   // a close that went through answers the dialog left open

    quitOnceNothingIsModal();
}

void StandaloneClose::askWhetherToQuit (const juce::String& problem)
{
    dismissNotice();

    if (auto* dialog = closeDialog.getComponent())
    {
        dialog->toFront (true);
        return;
    }

    closeDialog = showOverMainWindow (closeDialogOptions (problem, &mainWindow), [weakThis = juce::WeakReference<StandaloneClose> (this)] (int button)
    {
        if (weakThis == nullptr || button != 1)
            return;

        weakThis->quitAnyway = true;
        weakThis->request (Route::user);
    });
}

juce::MessageBoxOptions StandaloneClose::closeDialogOptions (const juce::String& problem, juce::Component* over)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (dialogTitle)
        .withMessage (problem + "\n" + whatIsLost)
        .withButton (quitAnywayButton)
        .withButton (cancelButton)
        .withAssociatedComponent (over);
}

void StandaloneClose::tellRefusedSave (const juce::String& problem)
{
    if (closeDialog != nullptr || quitting || goingThrough)
        return;

    dismissNotice();
    notice = showOverMainWindow (noticeOptions (problem, &mainWindow), {});
}

juce::MessageBoxOptions StandaloneClose::noticeOptions (const juce::String& problem, juce::Component* over)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (dialogTitle)
        .withMessage (problem)
        .withButton ("OK")
        .withAssociatedComponent (over);
}

void StandaloneClose::dismissNotice()
{
    if (auto* shown = notice.getComponent())
        shown->exitModalState (0);
}

void StandaloneClose::quitOnceNothingIsModal()
{
    // A menu or dialog still open goes first, as JUCE's own app does; the quit is tried again
    // once it has had time to go.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Service::callAfterDelay (100, [weakThis = juce::WeakReference<StandaloneClose> (this)]
        {
            if (weakThis != nullptr)
                weakThis->quitOnceNothingIsModal();
        });
        return;
    }

    quitting = true;

    if (quitApp)
        quitApp();
}
