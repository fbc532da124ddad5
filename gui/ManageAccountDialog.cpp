/*
 * Builds the account dialog from a name field, an account line, three buttons and an optional
 * problem text. User actions go out through the callbacks, and the answers come back in through
 * setAccountState and setProblem; a click alone does not change the signed-in state. resized works
 * out the text areas, layOutTexts prepares the lines for them and paint draws what was prepared,
 * so a changed text has to pass through layOutTexts before it shows.
 */
#include "gui/ManageAccountDialog.h"

#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

namespace Gui
{

namespace
{
constexpr float labelFontHeight = 14.98f;
constexpr int fieldHeight = 28;
} // namespace

ManageAccountDialog::ManageAccountDialog()
    : labelFont (ui_core::theme::makeFont (ui_core::theme::textStyles::smallText).font.withHeight (labelFontHeight))
{
    auto editorStyle = ui_core::theme::makeTextEditorStyle();
    editorStyle.font = ui_core::theme::makeFont (ui_core::theme::textStyles::bodyText).font;
    nameEditor.setStyle (editorStyle);
    nameEditor.onReturnPressed = [this] { saveArtistName(); };
    nameEditor.onEscapePressed = [this] { runFromCopy (onClose); };
    addAndMakeVisible (nameEditor);

    saveButton = makeDialogButton ("manageAcctSave", "Save");
    closeButton = makeDialogButton ("manageAcctClose", "Close");
    authButton = makeDialogButton ("manageAcctAuth", "Sign In");
    saveButton->onClick = [this] { saveArtistName(); };
    closeButton->onClick = [this] { runFromCopy (onClose); };
    // signedIn is read at the click, so one handler serves both states and setAccountState has
    // only the caption and tooltip to change.
    authButton->onClick = [this]
    {
        if (signedIn)
            runFromCopy (onSignOut);
        else
            runFromCopy (onSignIn);
    };
    for (auto* button : { saveButton.get(), closeButton.get(), authButton.get() })
        addAndMakeVisible (button);

    const auto& palette = ui_core::theme::palette();
    card.setColours ({ palette[1], palette[17], palette[8], palette[11] });
    card.setTexts (title, {});

    // Comes last: setSize runs resized, which already uses the three buttons and the card's title
    // area.
    setSize (defaultWidth, defaultHeight);
}

ManageAccountDialog::~ManageAccountDialog() = default;

// The text areas do not depend on the account text, so the lines are prepared again in the areas
// that resized left. A handle passed while signed out is kept, but accountLine ignores it.
void ManageAccountDialog::setAccountState (bool nowSignedIn, const juce::String& newHandle)
{
    signedIn = nowSignedIn;
    handle = newHandle;
    const juce::String authText (signedIn ? "Sign Out" : "Sign In");
    authButton->setText (authText);
    authButton->setTooltip (authText);
    layOutTexts();
    repaint();
}

juce::String ManageAccountDialog::accountLine() const
{
    if (! signedIn)
        return "Halvo Account: Not signed in";

    return handle.isNotEmpty() ? "Halvo Account: @" + handle : juce::String ("Halvo Account: Signed in");
}

void ManageAccountDialog::setProblem (const juce::String& text)
{
    if (text == problem)
        return;

    problem = text;
    // Measured at the default width, because the dialog may not have a size yet. An empty text
    // measures 0, which brings the dialog back to its default height.
    const auto extra = problemHeight (DialogCard::contentArea ({ 0, 0, defaultWidth, defaultHeight }).getWidth());
    // The default height leaves no room below the account line: the dialog grows by the text.
    setSize (getWidth() > 0 ? getWidth() : defaultWidth,
             defaultHeight + (extra > 0 ? extra + ui_core::theme::spacing()[6] : 0));
    // setSize skips resized when the size stays the same, for example when one two-line problem
    // replaces another, and the new text would then never be laid out.
    resized();
    repaint();
}

juce::Colour ManageAccountDialog::problemColour()
{
    // What kept the name off the disk is the one thing the user must read here: the card's
    // readable text colour, not the caption grey of the field's label.
    return ui_core::theme::palette()[8];
}

int ManageAccountDialog::problemHeight (int width) const
{
    if (problem.isEmpty() || width <= 0)
        return 0;

    return (int) std::ceil (DialogCard::wrapMessageText (problem, labelFont, problemColour(), width).getHeight());
}

// Reached from the Save button and the Return key. The text is passed on exactly as typed, and the
// dialog stays open.
void ManageAccountDialog::saveArtistName()
{
    runFromCopy (onSaveArtistName, nameEditor.getText());
}

void ManageAccountDialog::resized()
{
    card.layOut (getLocalBounds());

    const auto smallGap = ui_core::theme::spacing()[6];
    const auto largeGap = ui_core::theme::spacing()[7];
    auto content = DialogCard::contentArea (getLocalBounds());

    auto row = content.removeFromBottom (juce::jmin (content.getHeight(), fieldHeight));
    Gui::layOutButtonRow (row, { { saveButton.get(), 70 }, { closeButton.get(), 70 } }, smallGap);
    // Needs closeButton's new position, so it follows the button row. The button is at least 90
    // wide, but gives way to end smallGap before Close.
    const auto authWidth = juce::jmax (90, authButton->getIdealWidth());
    authButton->setBounds (row.withWidth (juce::jmax (0, juce::jmin (closeButton->getX() - smallGap - row.getX(), authWidth))));

    auto column = DialogCard::contentArea (getLocalBounds());
    column.setTop (card.getTitleArea().getBottom());
    // Each cut is limited to the height left, so in a dialog that is too low the last areas become
    // empty instead of overlapping.
    const auto cut = [&column] (int height) { return column.removeFromTop (juce::jlimit (0, column.getHeight(), height)); };
    cut (largeGap);
    labelArea = cut ((int) std::ceil (labelFont.getHeight()));
    cut (smallGap);
    const auto fieldSlot = cut (fieldHeight + ui_core::theme::spacing()[8]);
    nameEditor.setBounds (fieldSlot.withHeight (juce::jmin (fieldSlot.getHeight(), fieldHeight)));
    accountArea = cut (labelArea.getHeight());
    // This gap and the problem's height are what setProblem adds to the default height; change
    // both places together.
    cut (ui_core::theme::spacing()[6]);
    problemArea = cut (problemHeight (column.getWidth()));
    layOutTexts();
}

void ManageAccountDialog::layOutTexts()
{
    labelLine.layOut (label, labelFont, labelArea.toFloat(), juce::Justification::centredLeft);
    accountTextLine.layOut (accountLine(), labelFont, accountArea.toFloat(), juce::Justification::centredLeft);
    // The width is at least 1 because this can run while problemArea is still empty.
    problemLayout = DialogCard::wrapMessageText (problem, labelFont, problemColour(), juce::jmax (1, problemArea.getWidth()));
}

void ManageAccountDialog::paint (juce::Graphics& g)
{
    card.paint (g);
    const auto& palette = ui_core::theme::palette();
    g.setColour (palette[11]);
    labelLine.draw (g);
    g.setColour (signedIn ? palette[8] : palette[11]);
    accountTextLine.draw (g);

    if (problem.isNotEmpty() && ! problemArea.isEmpty())
        problemLayout.draw (g, problemArea.toFloat());
}

void ManageAccountDialog::focusGained (FocusChangeType)
{
    nameEditor.grabKeyboardFocus();
}

} // namespace Gui
