#include "gui/AlertWindows.h"

#include "gui/AlertLook.h"

#include <memory>

namespace Gui::AlertWindows
{

std::unique_ptr<juce::AlertWindow> make (const juce::MessageBoxOptions& options)
{
    auto* associated = options.getAssociatedComponent();
    auto& lookAndFeel = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

    std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
        options.getButtonText (2), options.getIconType(), options.getNumButtons(), associated));

    if (alert != nullptr)
    {
        AlertLook::rememberMessage (*alert, options.getMessage());
        placeOnScreen (*alert);
    }

    return alert;
}

void placeOverWindow (juce::AlertWindow& alert, juce::Component* window)
{
    if (window != nullptr && window->isShowing())
    {
        AlertLook::fitInto (alert, window->getScreenBounds());
    }
    placeOnScreen (alert);
}

void placeOnScreen (juce::AlertWindow& alert)
{
    const auto bounds = alert.getScreenBounds();

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        if (const auto area = display->userArea; ! area.contains (bounds))
            alert.setBounds (bounds.constrainedWithin (area));
}

juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow> alert, std::function<void (int)> answer, juce::Component* window)
{
    if (alert == nullptr)
        return nullptr;

    // An alert without a look of ours gets one that keeps its icon clear of its words. The look
    // lives in the answer's callback, which JUCE destroys after the alert.
    std::shared_ptr<AlertLook> look;
    if (dynamic_cast<AlertLook*> (&alert->getLookAndFeel()) == nullptr)
    {
        look = std::make_shared<AlertLook>();
        for (const auto id : { juce::AlertWindow::backgroundColourId, juce::AlertWindow::textColourId, juce::AlertWindow::outlineColourId })
            alert->setColour (id, alert->findColour (id));
        alert->setLookAndFeel (look.get());
    }

    alert->setAlwaysOnTop (true);
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([answer = std::move (answer), look] (int button)
    {
        if (answer)
            answer (button);
    }), true);

    // Shown, the alert may have grown around its centre for the look-and-feel's fonts: it is made
    // to fit the window it speaks for, centred on it, then kept on the screen.
    placeOverWindow (*alert, window);
    return alert.release();
}

juce::Component* windowFor (const juce::MessageBoxOptions& options)
{
    auto* associated = options.getAssociatedComponent();
    return associated != nullptr ? associated->getTopLevelComponent() : nullptr;
}

juce::AlertWindow* showAsync (const juce::MessageBoxOptions& options, std::function<void (int)> answer)
{
    return show (make (options), std::move (answer), windowFor (options));
}

//==============================================================================
CloseButtonAnswersNotices::CloseButtonAnswersNotices (juce::DocumentWindow& w) : window (w)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

CloseButtonAnswersNotices::~CloseButtonAnswersNotices()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void CloseButtonAnswersNotices::mouseDown (const juce::MouseEvent& e)
{
    auto* closeButton = window.getCloseButton();

    if (closeButton == nullptr || e.eventComponent != closeButton || ! closeButton->isCurrentlyBlockedByAnotherModalComponent())
        return;

    auto* notice = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

    if (notice == nullptr || notice->getNumButtons() != 1)
        return;

    // Kept modal until the release, which it then refuses: the button never sees a whole click.
    pressedNotice = notice;
    pressSource = e.source;
    startTimer (15);
}

void CloseButtonAnswersNotices::timerCallback()
{
    if (pressSource.has_value() && pressSource->isDragging())
        return;

    stopTimer();
    const auto releasedAt = pressSource.has_value() ? pressSource->getScreenPosition().roundToInt() : juce::Point<int>();
    pressSource.reset();
    auto* notice = pressedNotice.getComponent();
    pressedNotice = nullptr;

    auto* closeButton = window.getCloseButton();

    if (notice == nullptr || notice != juce::Component::getCurrentlyModalComponent() || closeButton == nullptr
        || ! closeButton->getScreenBounds().contains (releasedAt))
        return;

    // The notice's one button answers with its command id, as a click on it does.
    for (auto* child : notice->getChildren())
        if (auto* ok = dynamic_cast<juce::Button*> (child))
        {
            notice->exitModalState (ok->getCommandID());
            return;
        }
}

} // namespace Gui::AlertWindows
