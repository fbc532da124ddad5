#include "gui/AlertLook.h"

#include "ui_core/LongWordBreaks.h"

namespace Gui
{

namespace
{
// The column JUCE's alert layout keeps for the icon, and where its text begins.
constexpr int iconColumnWidth = 80;
constexpr int textTop = 30;
constexpr int iconMargin = 12;
constexpr int cornerSize = 4;
constexpr int textRightMargin = 12;
constexpr int buttonGap = 16;
constexpr const char* messageProperty = "alertMessage";
constexpr const char* scrolledTextId = "alertScrolledText";
// The least room a text that scrolls gets, whatever the area: two lines or so.
constexpr int leastScrolledTextHeight = 40;

// The alert's title and message when they are taller than the room the alert has for them: laid
// out as the look lays them out, in a view that scrolls under the wheel and its scroll bar. The
// keys stay the alert's (Return and Escape answer it).
class ScrolledText final : public juce::Viewport
{
public:
    explicit ScrolledText (const juce::AlertWindow& alert) : text (alert)
    {
        setComponentID (scrolledTextId);
        setScrollBarsShown (true, false);
        setWantsKeyboardFocus (false);
        setViewedComponent (&text, false);
    }

    ~ScrolledText() override { setViewedComponent (nullptr, false); }

    void resized() override
    {
        text.layOut (juce::jmax (1, getWidth() - getScrollBarThickness()));
        Viewport::resized();
    }

private:
    class Text final : public juce::Component
    {
    public:
        explicit Text (const juce::AlertWindow& a) : alert (a) {}

        void layOut (int width)
        {
            layout = AlertLook::layOutText (alert, width);
            setSize (width, (int) std::ceil (layout.getHeight()));
            repaint();
        }

        void paint (juce::Graphics& g) override { layout.draw (g, getLocalBounds().toFloat()); }

    private:
        const juce::AlertWindow& alert;
        juce::TextLayout layout;
    };

    Text text;
};

// Holds a component of the alert's own in the alert's properties, so that it goes with the alert
// (after the alert has let go of its children).
struct KeptWithAlert final : juce::ReferenceCountedObject
{
    std::unique_ptr<juce::Component> component;
};

juce::Component* scrolledTextOf (const juce::AlertWindow& alert)
{
    return alert.findChildWithID (scrolledTextId);
}

// The text drawn by the look, or scrolled in a view of its own laid over the text's place.
void showTextScrolled (juce::AlertWindow& alert, bool scrolled)
{
    auto* view = scrolledTextOf (alert);
    if (view == nullptr && scrolled)
    {
        juce::ReferenceCountedObjectPtr<KeptWithAlert> kept (new KeptWithAlert());
        kept->component = std::make_unique<ScrolledText> (alert);
        view = kept->component.get();
        alert.getProperties().set (scrolledTextId, juce::var (kept.get()));
        alert.addChildComponent (*view);
    }

    if (view != nullptr)
    {
        view->setBounds (AlertLook::textArea (alert));
        view->setVisible (scrolled);
    }
}

} // namespace

juce::Rectangle<int> AlertLook::iconArea (const juce::AlertWindow& alert)
{
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return {};

    const auto side = iconColumnWidth - 2 * iconMargin;
    return { 1 + iconMargin, textTop, side, side };
}

juce::Rectangle<int> AlertLook::textArea (const juce::AlertWindow& alert)
{
    const auto bounds = alert.getLocalBounds().reduced (1);
    const auto iconSpace = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconColumnWidth;
    const auto buttonHeight = alert.getLookAndFeel().getAlertWindowButtonHeight();
    return { bounds.getX() + iconSpace, textTop, juce::jmax (0, bounds.getWidth() - iconSpace - textRightMargin),
             juce::jmax (0, bounds.getHeight() - textTop - buttonHeight - 20) };
}

void AlertLook::rememberMessage (juce::AlertWindow& alert, const juce::String& message)
{
    alert.getProperties().set (messageProperty, message);
}

juce::TextLayout AlertLook::layOutText (const juce::AlertWindow& alert, int width)
{
    auto& look = alert.getLookAndFeel();
    const auto titleFont = look.getAlertWindowTitleFont();
    const auto messageFont = look.getAlertWindowMessageFont();
    const auto column = (float) juce::jmax (1, width);

    juce::AttributedString text;
    text.append (ui_core::breakLongWords (alert.getName(), titleFont, column), titleFont);
    if (const auto message = alert.getProperties()[messageProperty].toString(); message.isNotEmpty())
        text.append ("\n\n" + ui_core::breakLongWords (message, messageFont, column), messageFont);
    text.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (text, column);
    return layout;
}

void AlertLook::fitInto (juce::AlertWindow& alert, juce::Rectangle<int> area)
{
    const auto width = juce::jmin (area.getWidth(), alert.getWidth());
    const auto iconSpace = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconColumnWidth;
    const auto column = juce::jmax (1, width - 2 - iconSpace - textRightMargin);
    const auto textHeight = (int) std::ceil (layOutText (alert, column).getHeight());
    const auto buttonHeight = alert.getLookAndFeel().getAlertWindowButtonHeight();
    const auto aroundText = textTop + 20 + buttonHeight + 20;
    // No higher than the area, so that its buttons stay inside it: a text taller than the room
    // left scrolls.
    const auto room = juce::jmax (leastScrolledTextHeight, area.getHeight() - aroundText);
    const auto height = aroundText + juce::jmin (textHeight, room);

    const auto centre = area.getCentre();
    alert.setBounds (juce::Rectangle<int> (width, height).withCentre (alert.getParentComponent() != nullptr
                                                                            ? alert.getParentComponent()->getLocalPoint (nullptr, centre)
                                                                            : centre));
    showTextScrolled (alert, textHeight > room);

    // JUCE's own copy of the message for screen readers, which it keeps where its own layout put
    // the text: over the whole alert, as the message now takes most of it.
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setBounds (alert.getLocalBounds());

    // The buttons in one row, centred along the bottom, as JUCE sets them.
    juce::Array<juce::Component*> buttons;
    int rowWidth = -buttonGap;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
        {
            buttons.add (button);
            rowWidth += button->getWidth() + buttonGap;
        }

    auto x = (width - rowWidth) / 2;
    for (auto* button : buttons)
    {
        button->setTopLeftPosition (x, height - 14 - button->getHeight());
        x += button->getWidth() + buttonGap;
    }
}

void AlertLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The alert's copy of its message for screen readers is transparent: it draws nothing, not
    // even cut short where its text is longer than the alert.
    if (label.findColour (juce::Label::textColourId).isTransparent() && dynamic_cast<juce::AlertWindow*> (label.getParentComponent()) != nullptr)
        return;
    LookAndFeel_V4::drawLabel (g, label);
}

void AlertLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), (float) cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), (float) cornerSize);

    if (const auto icon = iconArea (alert); ! icon.isEmpty())
    {
        const auto area = icon.toFloat();
        juce::Path shape;
        juce::uint32 colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            shape = shape.createPathWithRoundedCorners (4.0f);
            colour = 0x66ff2a00;
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            shape.addEllipse (area);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f).getARGB();
        }

        // The mark sits in the lower part of a triangle, where it is widest.
        const auto markArea = character == '!' ? area.withTrimmedTop (area.getHeight() * 0.25f) : area;
        juce::GlyphArrangement mark;
        mark.addFittedText (juce::Font (markArea.getHeight() * 0.8f, juce::Font::bold), juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                            markArea.getX(), markArea.getY(), markArea.getWidth(), markArea.getHeight(), juce::Justification::centred, 1);
        mark.createPath (shape);
        shape.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (shape);
    }

    if (auto* scrolled = scrolledTextOf (alert); scrolled != nullptr && scrolled->isVisible())
        return;

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const auto area = textArea (alert);
    if (alert.getProperties().contains (messageProperty))
        layOutText (alert, area.getWidth()).draw (g, area.toFloat());
    else
        textLayout.draw (g, area.toFloat());
}

} // namespace Gui
