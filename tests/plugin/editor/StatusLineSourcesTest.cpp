/*
 * Checks which text the editor's status line shows by asking a ranked set of sources, where the
 * first one that answers decides and a lower one is heard only when those above it pass. The first
 * tests wire bare components and canned texts into StatusLineSources, so the ranking can be
 * checked without an editor. The later ones build a real processor and editor and read the sources
 * that the editor installed itself. Most tests steer the pointer by replacing mouseScreenPosition,
 * then either ask text() directly or call the status line's timerCallback by hand instead of
 * waiting for its timer.
 */
#include "plugin/PluginAudioProcessor.h"
#include "gui/PresetBrowserPanel.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "service/library/PresetBrowserController.h"
#include "plugin/editor/StatusLineSources.h"
#include "plugin/editor/SilentSignIn.h"
#include "gui/AccountDialogs.h"
#include "gui/DeviceAuthDialog.h"
#include "gui/DeviceAuthService.h"
#include "plugin/editor/EditorAccountFlows.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <gtest/gtest.h>

namespace
{
using Source = StatusLineSources::Source;

// A window with a popup, a plug-in preset browser and a curve browser side by side, and a mouse
// that goes where a case puts it.
struct FakeWindow
{
    // The window never goes on the desktop and its top left corner is at 0, 0, so a mouse position
    // in a case reads the same in window and in screen coordinates.
    juce::Component window, popup, pluginBrowser, laneBrowser;
    // Starts outside the 600 by 400 window, so nothing is hovered until a case moves it.
    juce::Point<int> mouse { 900, 900 };
    // Stands for the hint of a popup knob being dragged; empty means that no knob is held.
    juce::String popupActiveTooltip;

    FakeWindow()
    {
        window.setBounds (0, 0, 600, 400);
        window.setVisible (true);
        // addChildComponent, unlike addAndMakeVisible, leaves the three hidden, so a case shows
        // just the ones it names.
        for (auto* c : { &popup, &pluginBrowser, &laneBrowser })
            window.addChildComponent (*c);
        // The three areas are 100 wide with gaps of 100 between them, so a point such as x = 250
        // lies in exactly one of them.
        popup.setBounds (0, 0, 100, 100);
        pluginBrowser.setBounds (200, 0, 100, 100);
        laneBrowser.setBounds (400, 0, 100, 100);
    }

    // The lambdas keep a pointer to this object, so it must outlive the sources; the tests declare
    // it before them for that reason.
    void install (StatusLineSources& sources)
    {
        sources.mouseScreenPosition = [this] { return mouse; };
        sources.setWindow (&window);
        // The popup answers when it is visible and either a knob is active or the mouse is inside
        // it. Otherwise it passes to the next source.
        sources.set (Source::hysteresisPopup, sources.popup ([this] { return &popup; }, [this] { return popupActiveTooltip; }));
        // The last argument says whether the mouse must be over the browser for it to answer:
        // false here lets it speak from anywhere, true for the lane browser below ties it to
        // hovering.
        sources.set (Source::pluginBrowser, sources.browser ([this] { return &pluginBrowser; }, [] { return juce::String ("browser hint"); }, false));
        sources.set (Source::laneBrowser, sources.browser ([this] { return &laneBrowser; }, [] { return juce::String ("lane hint"); }, true));
        // An empty tool text counts as no answer and falls through to the readout, which as the
        // last source answers even with an empty text.
        sources.set (Source::activeTool, StatusLineSources::whenNotEmpty ([this] { return toolText; }));
        sources.set (Source::readout, StatusLineSources::always ([this] { return readoutText; }));
    }

    juce::String toolText, readoutText { "X: 0.10  Y: 0.20" };
};
} // namespace

TEST (StatusLineSources, FirstSourceToAnswerDecidesEvenWithAnEmptyText)
{
    struct Case
    {
        const char* name;
        bool popupVisible, pluginBrowserVisible, laneBrowserVisible;
        juce::Point<int> mouse;
        const char* activeTooltip;
        const char* toolText;
        const char* expected;
    };
    const juce::Point<int> inPopup { 50, 50 }, inPluginBrowser { 250, 50 }, inLaneBrowser { 450, 50 }, elsewhere { 300, 300 };
    // Neighbouring ranks are set against each other. In the "Drive" row the popup and the plug-in
    // browser are both open and a tool has text, yet the popup wins because its knob is active. In
    // the plug-in browser row the mouse is over the lane browser, which would answer too, but
    // ranks lower.
    const Case cases[] = {
        { "nothing open: the readout", false, false, false, elsewhere, "", "", "X: 0.10  Y: 0.20" },
        { "a tool's text beats the readout", false, false, false, elsewhere, "", "Painting", "Painting" },
        { "hovering the popup: empty, so the tooltip under the mouse shows", true, false, false, inPopup, "", "Painting", "" },
        { "dragging a popup knob, mouse away", true, true, false, elsewhere, "Drive", "Painting", "Drive" },
        { "popup open, mouse away, nothing dragged", true, false, false, elsewhere, "", "", "X: 0.10  Y: 0.20" },
        { "plug-in browser wherever the mouse is", false, true, true, inLaneBrowser, "", "Painting", "browser hint" },
        { "lane browser under the mouse", false, false, true, inLaneBrowser, "", "Painting", "lane hint" },
        { "lane browser, mouse elsewhere", false, false, true, elsewhere, "", "Painting", "Painting" },
        { "hidden browser says nothing", false, false, false, inPluginBrowser, "", "", "X: 0.10  Y: 0.20" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeWindow fake;
        StatusLineSources sources;
        fake.install (sources);
        fake.popup.setVisible (c.popupVisible);
        fake.pluginBrowser.setVisible (c.pluginBrowserVisible);
        fake.laneBrowser.setVisible (c.laneBrowserVisible);
        fake.mouse = c.mouse;
        fake.popupActiveTooltip = c.activeTooltip;
        fake.toolText = c.toolText;
        EXPECT_EQ (sources.text(), juce::String (c.expected));
    }
}

TEST (StatusLineSources, ABrowserInAHiddenParentIsNotShowing)
{
    FakeWindow fake;
    StatusLineSources sources;
    fake.install (sources);
    fake.pluginBrowser.setVisible (true);
    EXPECT_EQ (sources.text(), "browser hint");
    // Only the parent is hidden here and the browser's own flag stays true, so a source that
    // looked at that flag alone would still give the browser's hint.
    fake.window.setVisible (false);
    EXPECT_EQ (sources.text(), "X: 0.10  Y: 0.20");
    fake.window.setVisible (true);

    // Taken out of the window (as a closed browser is), it is not showing, visible flag or not.
    fake.window.removeChildComponent (&fake.pluginBrowser);
    ASSERT_TRUE (fake.pluginBrowser.isVisible());
    EXPECT_EQ (sources.text(), "X: 0.10  Y: 0.20");
    // Even the readout, which otherwise answers every time, is gone after clear, so nothing is
    // left to give a text.
    sources.clear();
    EXPECT_EQ (sources.text(), "");
}

// With the desktop's own pointer, a mouse that lies over no window of this process is inside
// none of its components, wherever they are: the poll does not ask the display server where it is.
TEST (StatusLineSources, ThePointerOverNoWindowOfOursIsInsideNoneOfOurComponents)
{
    // A precondition of the last part: if the real pointer lay over a window of this process, the
    // gate would rightly open and the expectations below would not hold.
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), nullptr);
    FakeWindow fake;
    StatusLineSources sources;
    fake.install (sources);
    // The popup covers every point of any screen: only the gate keeps the pointer out of it.
    fake.window.setBounds (-100000, -100000, 200000, 200000);
    // The mouse is still at 900, 900, which is now inside the popup, so the popup answers with its
    // empty text.
    fake.popup.setBounds (fake.window.getLocalBounds());
    fake.popup.setVisible (true);
    EXPECT_EQ (sources.text(), "") << "a position of one's own is always asked";

    // Without a function of its own the class falls back on the desktop's pointer, and the gate
    // applies.
    sources.mouseScreenPosition = nullptr;
    EXPECT_FALSE (sources.mayBeOverOurWindows());
    EXPECT_FALSE (sources.isMouseInside (fake.popup));
    EXPECT_EQ (sources.text(), "X: 0.10  Y: 0.20");
}

//==============================================================================

TEST (EditorStatusLine, ShowsTheCurveReadoutOverTheVisualizerAndNothingOfItsOwnElsewhere)
{
    PluginAudioProcessor processor;
    // createEditor hands ownership to the caller. The processor is declared first so that the
    // editor is destroyed before it, as JUCE requires.
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
    auto& sources = editor->getStatusLineSources();
    auto* panel = editor->getTransferFunctionPanel();
    auto* visualizer = panel->getVisualizer();
    ASSERT_NE (visualizer, nullptr);
    ASSERT_GT (visualizer->getWidth(), 20);

    // Only its text shows, over the editor's bottom band.
    const auto& style = editor->getStatusLine()->getStyle();
    EXPECT_EQ (style.backgroundOpacity, 0.0f);
    EXPECT_EQ (style.borderWidth, 0.0f);
    EXPECT_EQ (style.cornerRadius, 0.0f);

    juce::Point<int> mouse;
    sources.mouseScreenPosition = [&mouse] { return mouse; };
    EXPECT_TRUE (sources.isSet (Source::readout));
    EXPECT_TRUE (sources.isSet (Source::activeTool));
    EXPECT_TRUE (sources.isSet (Source::laneMixer));

    const auto centre = visualizer->getLocalBounds().getCentre();
    mouse = visualizer->localPointToGlobal (centre);
    // Built from the visualizer's own conversions, so the check holds for whatever range the axes
    // have at the start.
    const auto expected = juce::String::formatted ("X: %.2f  Y: %.2f", visualizer->xToValue (centre.x), visualizer->yToValue (centre.y));
    EXPECT_EQ (sources.text(), expected);
    EXPECT_TRUE (sources.text().startsWith ("X: "));

    editor->getStatusLine()->timerCallback();
    EXPECT_EQ (editor->getStatusLine()->getCurrentText(), expected);

    mouse = editor->localPointToGlobal (editor->getStatusLine()->getBounds().getCentre());
    EXPECT_EQ (sources.text(), "");

    // The open plug-in preset browser speaks wherever the mouse is, even over the visualizer
    // (in a window shown by the host).
    editor->setVisible (true);
    // The editor had to be made visible first, because a browser inside a hidden parent does not
    // answer.
    editor->getPresetServices()->getTopLevelController().open();
    auto* browser = editor->getBrowserOverlays()->getTopLevelBrowserPanel();
    ASSERT_NE (browser, nullptr);
    ASSERT_TRUE (browser->isVisible());
    mouse = visualizer->localPointToGlobal (centre);
    EXPECT_EQ (sources.text(), browser->getStatusText());
    EXPECT_FALSE (sources.text().startsWith ("X: "));

    // Closed (with Escape, as with OK), it lets the status line go back to the readout.
    browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The panel is detached rather than deleted at this point, so the pointer can still be read.
    ASSERT_EQ (browser->getParentComponent(), nullptr);
    EXPECT_EQ (sources.text(), expected);
}

// Whatever is laid over the curve, the status line does not read the curve beneath it: with the
// mouse moved through the window onto the card, it shows nothing of the curve.
TEST (EditorStatusLine, IsQuietOverEveryCardAndOverlayThatCoversTheCurve)
{
    using Open = juce::Component* (*) (PluginAudioProcessor&, PluginProcessorEditor&);
    struct Case
    {
        const char* what;
        Open open;
    };
    const Case cases[] = {
        { "Customize Colors", [] (PluginAudioProcessor&, PluginProcessorEditor& e) -> juce::Component* {
              e.showThemeOverlay();
              return e.getThemeCustomisation()->getPanel();
          } },
        { "device sign-in", [] (PluginAudioProcessor&, PluginProcessorEditor& e) -> juce::Component* {
              e.launchDeviceAuthThen ({});
              return e.getAccountFlows()->getDialogs().getSignInDialog();
          } },
        { "account", [] (PluginAudioProcessor&, PluginProcessorEditor& e) -> juce::Component* {
              e.showManageAccountDialog();
              return e.getAccountFlows()->getDialogs().getAccountDialog();
          } },
        { "refused equation", [] (PluginAudioProcessor& p, PluginProcessorEditor& e) -> juce::Component* {
              auto& controller = *p.controller;
              controller.setSelectedLane (0);
              controller.setEditingToolForUser ((int) transfer_function_editor::EditingTool::Equation, "Equation");
              auto* tool = dynamic_cast<transfer_function_editor::EquationTool*> (
                  e.getTransferFunctionPanel()->getToolCoordinator()->getActiveTool());
              if (tool == nullptr)
                  return nullptr;
              // The expression is left incomplete on purpose so that it is refused. Setting it
              // sends no notification; the Return key is what submits it.
              tool->getExpressionEditor().setText ("x*(", juce::dontSendNotification);
              tool->getExpressionEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
              return tool->getErrorOverlay();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor and editor for each case keep one card from lying under the next.
        PluginAudioProcessor processor;
        std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        auto& dialogs = editor->getAccountFlows()->getDialogs();
        silent_sign_in::install (dialogs);
        // Claims success without starting a browser. It has to be in place before the card is
        // opened, since the sign-in card may use it at once.
        dialogs.browserOpener = [] (const juce::String&) { return true; };
        halvo_test::HeadlessWindow window (*editor);
        auto* statusLine = editor->getStatusLine();
        auto* panel = editor->getTransferFunctionPanel();
        auto* visualizer = panel->getVisualizer();
        ASSERT_NE (visualizer, nullptr);

        auto* card = c.open (processor, *editor);
        ASSERT_NE (card, nullptr);
        // Lets messages posted while opening run, so that the bounds measured next are settled.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // The card may sit inside a holder instead of directly in the editor, so its bounds are
        // converted from its parent's coordinates.
        const auto cardArea = editor->getLocalArea (card->getParentComponent(), card->getBounds());
        const auto curveArea = editor->getLocalArea (visualizer->getParentComponent(), visualizer->getBounds());
        const auto covered = cardArea.getIntersection (curveArea);
        ASSERT_FALSE (covered.isEmpty()) << "the card lies over the curve";
        const auto at = covered.getCentre();
        // Asked of the panel directly, which ignores the card. It proves that this point would
        // read the curve, so the empty text below is due to the card and not to a badly chosen
        // point.
        const auto readout = panel->hoverReadoutAt (visualizer->getLocalPoint (editor.get(), at).toFloat());
        ASSERT_TRUE (readout.startsWith ("X: "));

        // Real movement onto the card: from the window's corner to the point. (The desktop's
        // pointer is the display's own; the sources read where the window's mouse went.)
        editor->getStatusLineSources().mouseScreenPosition = [&editor, at] { return editor->localPointToGlobal (at); };
        // The time stamps rise by 20 ms from one event to the next, so the window sees an ordered
        // movement.
        window.mouse ({ 1.0f, 1.0f }, {}, juce::Time::currentTimeMillis());
        window.mouse (at.toFloat(), {}, juce::Time::currentTimeMillis() + 20);
        statusLine->timerCallback();
        EXPECT_EQ (statusLine->getCurrentText(), "");

        // Without the card the same point reads the curve.
        card->setVisible (false);
        // A holder left visible would still cover the curve and take the mouse. The editor itself
        // must stay visible, as it holds the curve.
        if (auto* holder = card->getParentComponent(); holder != editor.get())
            holder->setVisible (false);
        // JUCE drops a move to the position the mouse already has, so it steps one pixel aside and
        // comes back. It ends on the same point, so the text must equal the readout taken earlier.
        window.mouse (at.toFloat() + juce::Point<float> (1.0f, 0.0f), {}, juce::Time::currentTimeMillis() + 40);
        window.mouse (at.toFloat(), {}, juce::Time::currentTimeMillis() + 60);
        statusLine->timerCallback();
        EXPECT_EQ (statusLine->getCurrentText(), readout);
    }
}
