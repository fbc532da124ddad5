#include "plugin/editor/EditorTestSupport.h"
#include "service/PluginPresetSerializer.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "transfer_function_editor/tools/HarmonicTool.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

// A lane's label names the curve the lane plays, whichever way the curve changed, and the lane's
// fader names the lane as its label does. All input goes through the editor's window.
namespace lane_labels_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace
using editor_test::pumpUntil;
using transfer_function_editor::EditingTool;

// The default lanes, two curve presets in the user folder, and the editor in a headless window.
struct LaneLabelsTest : EditorFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    void SetUp() override
    {
        for (auto [name, drive] : { std::pair { "Chebyshev 3rd", 2.0 }, { "Hard Clip", 6.0 } })
            preset_load_test::writeFile (processor->transferFunctionPresets->userDirectory.getChildFile (juce::String (name) + ".tfunc"),
                                         preset_load_test::curveBytes (preset_load_test::curve (drive)));
        open();
        window = std::make_unique<halvo_test::HeadlessWindow> (*editor);
        editor->grabKeyboardFocus();
    }

    void TearDown() override
    {
        window.reset();
        EditorFixture::TearDown();
    }

    LaneMixerPanel& mixerPanel() { return *editor->getTransferFunctionPanel()->getLaneMixerPanel(); }
    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); }
    // Clicked as a user clicks it: a moment after the previous input, once the tool area has
    // finished moving into place.
    void clickOn (juce::Component& c)
    {
        pump (30);
        EXPECT_TRUE (pumpUntil ([this] { return ! editor->getTransferFunctionPanel()->isAnimating(); }));
        window->click (centreOf (c), 60);
    }
    void undo() { window->press (halvo_test::x11Letter ('z', juce::ModifierKeys::commandModifier)); }

    // The labels of lanes 8 and up.
    juce::StringArray lastLabels()
    {
        auto& strip = mixerPanel().getStrip();
        juce::StringArray texts;
        for (int i = 8; i < strip.getNumLabels(); ++i)
            texts.add (strip.getLabel (i)->getButtonText());
        return texts;
    }

    juce::String presetToolName()
    {
        auto* tool = coordinator().getPresetTool();
        return tool != nullptr ? tool->getPresetName() : juce::String();
    }
};

TEST_F (LaneLabelsTest, ALabelNamesTheCurveItsLanePlaysAfterEveryChange)
{
    auto& strip = mixerPanel().getStrip();
    ASSERT_GE (strip.getNumLabels(), 10);
    ASSERT_EQ (lastLabels(), (juce::StringArray { "H17", "H19" }));

    // The lane browser's rows are the two curves; the preset tool names the one the lane plays.
    const auto withLoadedCurve = [this] {
        const auto name = presetToolName();
        return juce::StringArray { "H17", "H19", name.isNotEmpty() ? name : juce::String ("(none)") };
    };
    juce::String firstCurve, secondCurve;
    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::function<juce::StringArray()> expected;
    };
    const Step steps[] = {
        { "select lane H19", [&] { clickOn (*strip.getLabel (9)); }, [] { return juce::StringArray { "H17", "H19" }; } },
        { "harmonic up", [&] { clickOn (coordinator().getHarmonicTool()->getPreviousButton()); },
          [] { return juce::StringArray { "H17", "H20" }; } },
        { "undo", [&] { undo(); }, [] { return juce::StringArray { "H17", "H19" }; } },
        { "duplicate", [&] { clickOn (mixerPanel().getAddLaneButton()); }, [] { return juce::StringArray { "H17", "H19", "H19 2" }; } },
        { "a curve from the lane browser into the copy", [&] {
              clickOn (*editor->getTransferFunctionPanel()->getModeButton (EditingTool::Preset));
              clickOn (coordinator().getPresetTool()->getNextButton());
          },
          withLoadedCurve },
        { "the next curve", [&] { firstCurve = presetToolName(); clickOn (coordinator().getPresetTool()->getNextButton()); },
          withLoadedCurve },
        { "undo", [&] { secondCurve = presetToolName(); undo(); }, [&] { return juce::StringArray { "H17", "H19", firstCurve }; } },
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_TRUE (pumpUntil ([&] { return lastLabels() == step.expected(); }))
            << step.what << ": the labels read " << lastLabels().joinIntoString (", ").toStdString();
    }
    EXPECT_TRUE (firstCurve == "Chebyshev 3rd" || firstCurve == "Hard Clip") << firstCurve;
    EXPECT_TRUE (secondCurve == "Chebyshev 3rd" || secondCurve == "Hard Clip") << secondCurve;
    EXPECT_NE (firstCurve, secondCurve) << "the next curve is the other one";
}

// Dragging a fader, the status line names its lane as the lane's label does, and so do the
// fader's tooltip and the value card a double-click on it opens.
TEST_F (LaneLabelsTest, AFaderNamesItsLaneAsItsLabelDoes)
{
    auto& slider = *mixerPanel().getSlider (8);
    const auto start = centreOf (slider);
    const auto t = juce::Time::currentTimeMillis();
    window->mouse (start, {}, t);
    window->mouse (start, juce::ModifierKeys::leftButtonModifier, t + 10);
    window->mouse (start.translated (0.0f, -6.0f), juce::ModifierKeys::leftButtonModifier, t + 60);
    window->mouse (start.translated (0.0f, -12.0f), juce::ModifierKeys::leftButtonModifier, t + 120);

    const auto amount = processor->transferFunction->laneMixer.lanes[8].amplitude.load();
    EXPECT_GT (amount, 0.0);
    const auto expected = "Lane H17 Amount: " + juce::String (juce::roundToInt (amount * 100.0)) + "%"; // as the depths read
    EXPECT_EQ (editor->getStatusLineSources().text(), expected);
    editor->getStatusLine()->timerCallback();
    EXPECT_EQ (editor->getStatusLine()->getCurrentText(), expected);

    window->mouse (start.translated (0.0f, -12.0f), {}, t + 180);
    pump();
    EXPECT_EQ (slider.getTooltip(), expected) << "its tooltip says the same";

    const auto later = t + 2000;
    for (int click = 0; click < 2; ++click)
    {
        window->mouse (start, juce::ModifierKeys::leftButtonModifier, later + 100 * click);
        window->mouse (start, {}, later + 100 * click + 40);
    }
    pump();
    auto& card = mixerPanel().getValueEditCard();
    ASSERT_TRUE (card.isVisible()) << "a double-click opens the fader's value card";
    EXPECT_EQ (card.getTitle(), "H17");
}

// A plug-in preset names its lanes after their curves, as the factory's do ("FOLDBACK" on a
// painted fold-back curve). The name goes with the curve: whatever is loaded into the lane names it
// then, a copy is named after what it copies, and undo brings the old curve back with its name.
TEST_F (LaneLabelsTest, ALaneFromAPluginPresetIsNamedAfterWhatIsLoadedIntoIt)
{
    // Written as a preset's author writes one: a painted lane whose stored name is its curve's.
    const auto presetFile = processor->transferFunctionPresets->userDirectory.getSiblingFile ("Morph Blend.plvpreset");
    {
        dsp_core::LaneMixer authored;
        auto tree = authored.toValueTree();
        auto lane = tree.getChild (9);
        lane.setProperty ("contentType", (int) dsp_core::LaneMixer::Painted, nullptr);
        lane.setProperty ("customName", "FOLDBACK", nullptr);
        ASSERT_TRUE (authored.fromValueTree (tree));
        authored.setLaneCurve (9, preset_load_test::curve (4.0));
        authored.lanes[9].contentType = dsp_core::LaneMixer::Painted;
        const auto written = Service::PluginPresetSerializer::serialize (authored, processor->parameters.copyState(),
                                                                          processor->settings, "Author", "", "");
        ASSERT_TRUE (written.ok);
        preset_load_test::writeFile (presetFile, written.data);
    }

    struct Case
    {
        const char* what;
        std::function<void()> load; // into the selected lane 9
        std::function<juce::String()> expected;
    };
    // An equation names nothing: the lane reads its number, and its copy the copy's number.
    const auto byNumber = [] { return juce::String ("9"); };
    const Case cases[] = {
        { "an equation typed into the Equation tool", [this] {
              clickOn (*editor->getTransferFunctionPanel()->getModeButton (EditingTool::Equation));
              coordinator().getEquationTool()->getExpressionEditor().grabKeyboardFocus();
              for (auto ch : juce::String ("x*x*x"))
                  window->press (juce::KeyPress ((int) ch, {}, ch));
              window->press (juce::KeyPress (juce::KeyPress::returnKey));
          },
          byNumber },
        { "a paint stroke across the curve", [this] {
              clickOn (*editor->getTransferFunctionPanel()->getModeButton (EditingTool::Paint));
              auto& visualizer = *editor->getTransferFunctionPanel()->getVisualizer();
              const auto plot = visualizer.getPlotBounds();
              const auto at = [&] (float f) {
                  return editor->getLocalPoint (&visualizer, juce::Point<float> (plot.getX() + plot.getWidth() * f, plot.getY() + 10.0f));
              };
              auto t = juce::Time::currentTimeMillis() + 200000;
              window->mouse (at (0.3f), {}, t);
              for (float f = 0.3f; f < 0.7f; f += 0.05f)
                  window->mouse (at (f), juce::ModifierKeys::leftButtonModifier, t += 16);
              window->mouse (at (0.7f), {}, t += 16);
          },
          byNumber },
        { "a curve preset from the Preset tool", [this] {
              clickOn (*editor->getTransferFunctionPanel()->getModeButton (EditingTool::Preset));
              clickOn (coordinator().getPresetTool()->getNextButton());
          },
          [this] { return presetToolName(); } },
        { "a harmonic from the Harmonic tool", [this] {
              clickOn (*editor->getTransferFunctionPanel()->getModeButton (EditingTool::Harmonic));
              clickOn (coordinator().getHarmonicTool()->getPreviousButton()); // the next harmonic up
          },
          [this] { return "H" + juce::String (processor->transferFunction->laneMixer.lanes[9].harmonicNumber); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (presetFile.loadFileAsData (bytes));
        ASSERT_TRUE (processor->loadPluginPreset (bytes.getData(), (int) bytes.getSize(), presetFile, "Morph Blend"));
        auto& strip = mixerPanel().getStrip();
        ASSERT_TRUE (pumpUntil ([&] { return strip.getNumLabels() >= 10 && lastLabels() == juce::StringArray { "H17", "FOLDBACK" }; }))
            << lastLabels().joinIntoString (", ");

        clickOn (*strip.getLabel (9));
        c.load();
        const auto name = c.expected();
        ASSERT_TRUE (name.isNotEmpty() && name != "FOLDBACK") << name;
        EXPECT_TRUE (pumpUntil ([&] { return lastLabels() == juce::StringArray { "H17", name }; }))
            << "the labels read " << lastLabels().joinIntoString (", ");
        EXPECT_TRUE (mixerPanel().getSlider (9)->getTooltip().startsWith ("Lane " + name + " Amount: "))
            << mixerPanel().getSlider (9)->getTooltip();

        clickOn (mixerPanel().getAddLaneButton());
        const auto copy = name == "9" ? juce::String ("10") : name + " 2";
        EXPECT_TRUE (pumpUntil ([&] { return lastLabels() == juce::StringArray { "H17", name, copy }; }))
            << "the copy: " << lastLabels().joinIntoString (", ");

        undo();
        undo();
        EXPECT_TRUE (pumpUntil ([&] { return lastLabels() == juce::StringArray { "H17", "FOLDBACK" }; }))
            << "undone: " << lastLabels().joinIntoString (", ");
    }
}

// A name the user types is shown as typed, though another lane is named so: the other lane's
// generated name takes the count. A curve loaded into the typed lane leaves the name alone.
TEST_F (LaneLabelsTest, ATypedNameIsShownAsTyped)
{
    auto& strip = mixerPanel().getStrip();
    ASSERT_GE (strip.getNumLabels(), 10);
    ASSERT_EQ (strip.getLabel (1)->getButtonText(), "H3");
    ASSERT_EQ (strip.getLabel (3)->getButtonText(), "H7");

    // The lane playing harmonic 7 opened for its name as a double-click on its label opens it (a
    // pointer over the field would ask the headless window for an I-beam it cannot show), then
    // "H3" typed and Return, through the window's keys.
    strip.labelDoubleClicked (3);
    pump (30);
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr) << "a double-click opens the lane's name for typing";
    for (auto ch : juce::String ("H3"))
        window->press (juce::KeyPress ((int) ch, {}, ch));
    window->press (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);

    const auto labels = [&] { return juce::StringArray { strip.getLabel (1)->getButtonText(), strip.getLabel (3)->getButtonText() }; };
    EXPECT_TRUE (pumpUntil ([&] { return labels() == juce::StringArray { "H3 2", "H3" }; }))
        << labels().joinIntoString (", ");
    EXPECT_EQ (processor->transferFunction->laneMixer.lanes[3].customName, "H3");

    clickOn (*strip.getLabel (3));
    clickOn (*editor->getTransferFunctionPanel()->getModeButton (EditingTool::Preset));
    clickOn (coordinator().getPresetTool()->getNextButton());
    ASSERT_TRUE (pumpUntil ([&] { return presetToolName().isNotEmpty(); }));
    pump (30);
    EXPECT_EQ (labels(), (juce::StringArray { "H3 2", "H3" })) << "a load keeps the typed name";
}

// A name longer than its column is cut on the label; the pointer over it shows the whole name in
// the status line, as it shows every control's hover text.
TEST_F (LaneLabelsTest, APointerOverALabelShowsItsWholeName)
{
    const juce::String longName ("Chebyshev Second Warm");
    processor->controller->setLaneCustomName (9, longName);
    auto& strip = mixerPanel().getStrip();
    ASSERT_TRUE (pumpUntil ([&] { return strip.getLabel (9)->getButtonText() == longName; }));

    // The status line asks for the hover text at the pointer; the headless window's pointer is
    // not the system's, so the look-up is asked at the spot the pointer glided to.
    const auto over = centreOf (*strip.getLabel (9));
    window->glide (over.translated (0.0f, -80.0f), over);
    pump (30);
    EXPECT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), strip.getLabel (9));
    EXPECT_EQ (ui_core::findTooltipAt (editor.get(), editor->localPointToGlobal (over.toInt())), longName);
}

// Every lane's amount is a control of its own: a drag of its fader is undone and redone under the
// lane's name, as the fader's tooltip names it.
TEST_F (LaneLabelsTest, AFaderDragIsUndoneUnderItsLanesName)
{
    processor->transferFunction->laneMixer.lanes[9].customName = "Soft Clip"; // as a preset names its lanes
    auto& strip = mixerPanel().getStrip();
    ASSERT_TRUE (pumpUntil ([&] { return lastLabels() == juce::StringArray { "H17", "Soft Clip" }; })) << lastLabels().joinIntoString (", ");

    struct Case
    {
        int lane;
        const char* step;
    };
    for (const auto& c : { Case { 9, "Adjust Lane Soft Clip Amount" }, Case { 8, "Adjust Lane H17 Amount" } })
    {
        SCOPED_TRACE (c.step);
        auto& slider = *mixerPanel().getSlider (c.lane);
        const auto start = centreOf (slider);
        auto t = juce::Time::currentTimeMillis() + 100000 * (c.lane + 1);
        window->mouse (start, {}, t);
        window->mouse (start, juce::ModifierKeys::leftButtonModifier, t += 10);
        for (float dy : { -6.0f, -12.0f, -18.0f })
            window->mouse (start.translated (0.0f, dy), juce::ModifierKeys::leftButtonModifier, t += 50);
        window->mouse (start.translated (0.0f, -18.0f), {}, t += 50);
        pump();

        EXPECT_EQ (undoNames (*processor).strings.getLast(), c.step);
        EXPECT_EQ (editor->getUndoButton()->getTooltip(), juce::String ("Undo: ") + c.step);
        undo();
        EXPECT_EQ (editor->getRedoButton()->getTooltip(), juce::String ("Redo: ") + c.step);
        EXPECT_EQ (strip.getLabel (9)->getButtonText(), "Soft Clip");
    }
}

} // namespace lane_labels_test_cases
