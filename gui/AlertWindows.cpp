#include "gui/AlertWindows.h"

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
        placeOnScreen (*alert);

    return alert;
}

void placeOnScreen (juce::AlertWindow& alert)
{
    const auto bounds = alert.getScreenBounds();

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        if (const auto area = display->userArea; ! area.contains (bounds))
            alert.setBounds (bounds.constrainedWithin (area));
}

juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow> alert, std::function<void (int)> answer)
{
    if (alert == nullptr)
        return nullptr;

    alert->setAlwaysOnTop (true);
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int button)
    {
        if (answer)
            answer (button);
    }), true);

    // Shown, the alert may have grown around its centre for the look-and-feel's fonts.
    placeOnScreen (*alert);
    return alert.release();
}

juce::AlertWindow* showAsync (const juce::MessageBoxOptions& options, std::function<void (int)> answer)
{
    return show (make (options), std::move (answer));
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
