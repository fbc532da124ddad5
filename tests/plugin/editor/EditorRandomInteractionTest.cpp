// A seeded random walk over the editor while a second thread plays audio through the processor:
// presses, drags and double-clicks on whatever lies under random points, the editor's shortcuts,
// ticks, resizes, undo and redo, host parameter changes and state restores, with the editor
// closed in the middle of it all and opened again. Only what must always hold is checked: nothing
// crashes, a closed editor leaves no trace in the processor, the audio stays finite and the
// state still saves and restores. Run under the sanitizers, this is where lifetime faults show.
//
// Nothing here leaves the machine or the temporary folders: the update check, the account
// sign-in, the save dialogs and the browsers' system actions are all answered in the test (see
// makeHarmless), popup menus are dismissed after every step, and the community client points at
// the suite's unreachable loopback address.

#include "gui/AccountDialogs.h"
#include "gui/DeviceAuthService.h"
#include "gui/PresetBrowserButtons.h"
#include "gui/PresetPanel.h"
#include "plugin/editor/EditorAccountFlows.h"
#include "plugin/editor/EditorFixture.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "plugin/editor/SilentSignIn.h"
#include "service/community/HttpTransport.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/ModSourceChip.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <atomic>
#include <cmath>
#include <thread>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_random_interaction_test_cases {

namespace
{

// Plays blocks on another thread for as long as it lives, as a host's audio thread does, and
// remembers whether any output sample was not finite.
class AudioThread
{
public:
    static constexpr int blockSize = 256;

    explicit AudioThread (PluginAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (44100.0, blockSize);
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stopRequested = true;
        worker.join();
    }

    bool outputStayedFinite() const { return ! nonFiniteOutput.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        while (! stopRequested.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.8f * std::sin (0.03f * (float) (position + i)));
            position += blockSize;
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFiniteOutput = true;
            std::this_thread::yield();
        }
    }

    PluginAudioProcessor& processor;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> nonFiniteOutput { false };
    std::thread worker;
};

// Every exchange fails at once, as if nothing answered.
struct OfflineTransport final : Service::HttpTransport
{
    Service::HttpResponse send (const Service::HttpRequest&) override
    {
        Service::HttpResponse response;
        response.error = "offline";
        return response;
    }
};

Gui::PresetSaveDialogs cancellingSaveDialogs()
{
    Gui::PresetSaveDialogs dialogs;
    dialogs.chooseFile = [] (const juce::String&, const juce::File&, const juce::String&, std::function<void (std::optional<juce::File>)> answer)
    { answer (std::nullopt); };
    dialogs.confirmOverwrite = [] (const juce::File&, std::function<void (bool)> answer) { answer (false); };
    return dialogs;
}

// Every way out of the process is answered in the test: no browser, no native dialog, no
// clipboard, no address but loopback.
void makeHarmless (PluginProcessorEditor& editor)
{
    UpdateChecker::Options offline;
    offline.serviceBaseUrl = "http://127.0.0.1:9";
    offline.makeTransport = [] { return std::make_unique<OfflineTransport>(); };
    offline.openInBrowser = [] (const juce::String&) {};
    offline.requestTimeoutMs = 500;
    editor.setUpdateCheckOptions (offline);

    if (auto* overlays = editor.getBrowserOverlays())
    {
        overlays->systemActions.reveal = [] (const juce::File&) { return false; };
        overlays->systemActions.copyText = [] (const juce::String&) {};
        overlays->systemActions.chooseFolder = [] (const juce::String&, std::function<void (const juce::File&)> answer)
        { answer (juce::File()); };
    }

    if (auto* presets = editor.getPresetPanel())
        presets->saveDialogs = cancellingSaveDialogs();
    editor.getCurvePresetSaver().dialogs = cancellingSaveDialogs();

    if (auto* flows = editor.getAccountFlows())
    {
        auto& dialogs = flows->getDialogs();
        silent_sign_in::install (dialogs);
        dialogs.browserOpener = [] (const juce::String&) { return true; };
    }
}

void collectShowing (juce::Component& parent, juce::Array<juce::Component*>& found)
{
    for (auto* child : parent.getChildren())
        if (child->isVisible() && ! child->getBounds().isEmpty())
        {
            found.add (child);
            collectShowing (*child, found);
        }
}

// These open a native popup menu, which has no seam and cannot be put on screen without a
// desktop: the combo boxes and the browsers' sort button on any press, the modulator chips and
// text fields on a right press. The walk leaves those presses out; everything else about them is clicked.
bool opensNativeMenu (juce::Component& target, bool rightButton)
{
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<ui_core::InlineComboBox*> (c) != nullptr || dynamic_cast<Gui::PresetBrowserSortButton*> (c) != nullptr)
            return true;
        if (rightButton && dynamic_cast<ui_core::ModSourceChip*> (c) != nullptr)
            return true;
        if (auto* text = dynamic_cast<juce::TextEditor*> (c); rightButton && text != nullptr && text->isPopupMenuEnabled())
            return true;
    }
    return false;
}

// One random walk: what the steps do, and a press left held when the editor closes.
class RandomWalk
{
public:
    RandomWalk (PluginAudioProcessor& p, juce::int64 seed, std::vector<juce::MemoryBlock> states)
        : processor (p), random (seed), savedStates (std::move (states))
    {
    }

    void step (PluginProcessorEditor& editor)
    {
        const int choice = random.nextInt (100);
        if (choice < 40)
            mouse (editor);
        else if (choice < 55)
            key (editor);
        else if (choice < 65)
            for (int i = random.nextInt (4); i >= 0; --i)
                editor.timerCallback();
        else if (choice < 72)
            settings_editor_test::pump (1 + random.nextInt (3));
        else if (choice < 76)
            resize (editor);
        else if (choice < 82)
            undoOrRedo();
        else if (choice < 91)
            hostParameterChange();
        else if (choice < 94)
            switchTool (editor);
        else if (! savedStates.empty())
        {
            const auto& state = savedStates[(size_t) random.nextInt ((int) savedStates.size())];
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        juce::PopupMenu::dismissAllActiveMenus();
    }

    // The curve panel's menus: answered from the message loop, as a menu on screen would, with a
    // random item or with nothing (dismissed).
    void answerMenusRandomly (PluginProcessorEditor& editor)
    {
        if (auto* panel = editor.getTransferFunctionPanel())
            panel->menuPresenter = [this] (const juce::PopupMenu& menu, std::function<void (int)> answer)
            {
                juce::Array<int> ids;
                for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
                    if (items.getItem().itemID != 0 && items.getItem().isEnabled)
                        ids.add (items.getItem().itemID);
                const int chosen = ids.isEmpty() || random.nextInt (4) == 0 ? 0 : ids[random.nextInt (ids.size())];
                juce::MessageManager::callAsync ([answer = std::move (answer), chosen] { answer (chosen); });
            };
    }

    // A press on whatever lies under a random point, left held: the editor is about to close.
    void pressAndHold (PluginProcessorEditor& editor)
    {
        juce::Point<float> local;
        if (auto* target = randomTarget (editor, local); target != nullptr && ! opensNativeMenu (*target, false))
            target->mouseDown (halvo_test::mouseEventAt (*target, local, leftButton()));
    }

private:
    static juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

    juce::Component* randomTarget (PluginProcessorEditor& editor, juce::Point<float>& local)
    {
        juce::Array<juce::Component*> showing;
        collectShowing (editor, showing);
        if (showing.isEmpty())
            return nullptr;

        // The curve canvas is one component among many small ones: give it a fair share.
        auto* picked = showing[random.nextInt (showing.size())];
        if (auto* panel = editor.getTransferFunctionPanel(); panel != nullptr && random.nextInt (3) == 0)
            if (auto* canvas = panel->getVisualizer(); canvas != nullptr && showing.contains (canvas))
                picked = canvas;
        const auto area = editor.getLocalArea (picked->getParentComponent(), picked->getBounds());
        const juce::Point<int> point (area.getX() + random.nextInt (area.getWidth()),
                                      area.getY() + random.nextInt (area.getHeight()));
        auto* target = editor.getComponentAt (point);
        if (target == nullptr)
            return nullptr;
        local = target->getLocalPoint (&editor, point).toFloat();
        return target;
    }

    void mouse (PluginProcessorEditor& editor)
    {
        juce::Point<float> start;
        auto* found = randomTarget (editor, start);
        if (found == nullptr)
            return;

        // A handler may take its own component away, as a real mouse's would: every later event
        // goes to a component still there, or to none.
        juce::Component::SafePointer<juce::Component> target (found);
        const bool right = random.nextInt (8) == 0;
        if (opensNativeMenu (*found, right))
            return;
        const auto held = right ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) : leftButton();
        const auto released = held.withoutMouseButtons();
        const auto kind = random.nextInt (4);

        if (kind == 0)
        {
            halvo_test::hover (*target, start);
            if (target != nullptr)
                target->mouseMove (halvo_test::mouseEventAt (*target, start));
            if (target != nullptr)
                halvo_test::unhover (*target);
            return;
        }

        target->mouseDown (halvo_test::mouseEventAt (*target, start, held));
        auto last = start;
        if (kind == 2)
        {
            for (int i = random.nextInt (6); i >= 0 && target != nullptr; --i)
            {
                last = { start.x + (float) random.nextInt (161) - 80.0f, start.y + (float) random.nextInt (161) - 80.0f };
                target->mouseDrag (halvo_test::dragEventAt (*target, last, start, held));
                if (random.nextBool())
                    editor.timerCallback();
            }
        }
        if (target != nullptr)
            target->mouseUp (halvo_test::dragEventAt (*target, last, start, released));
        if (kind == 3 && target != nullptr)
        {
            target->mouseDown (halvo_test::mouseEventAt (*target, start, held, 2));
            if (target != nullptr)
                target->mouseUp (halvo_test::mouseEventAt (*target, start, released, 2));
            if (target != nullptr)
                halvo_test::doubleClick (*target, start);
        }
    }

    void key (PluginProcessorEditor& editor)
    {
        const auto command = juce::ModifierKeys::commandModifier;
        const auto shift = juce::ModifierKeys::shiftModifier;
        const juce::KeyPress keys[] = {
            { 'z', command, 0 },
            { 'z', command | shift, 0 },
            { 'y', command, 0 },
            { 'g', command, 0 },
            { 'n', command, 0 },
            { juce::KeyPress::deleteKey, 0, 0 },
            { juce::KeyPress::backspaceKey, 0, 0 },
            { '+', shift, '+' },
            { '=', 0, '=' },
            { juce::KeyPress::escapeKey, 0, 0 },
            { juce::KeyPress::leftKey, 0, 0 },
            { juce::KeyPress::rightKey, 0, 0 },
            { juce::KeyPress::upKey, 0, 0 },
            { juce::KeyPress::downKey, 0, 0 },
        };
        editor.keyPressed (keys[random.nextInt ((int) std::size (keys))], &editor);
    }

    void resize (PluginProcessorEditor& editor)
    {
        auto* limits = editor.getConstrainer();
        ASSERT_NE (limits, nullptr);
        const int width = limits->getMinimumWidth() + random.nextInt (limits->getMaximumWidth() - limits->getMinimumWidth() + 1);
        const int height = limits->getMinimumHeight() + random.nextInt (limits->getMaximumHeight() - limits->getMinimumHeight() + 1);
        editor.setSize (width, height);
    }

    // As the panel's tool bar does: each tool brings its own controls and takes the canvas' mouse.
    void switchTool (PluginProcessorEditor& editor)
    {
        if (auto* panel = editor.getTransferFunctionPanel())
            if (auto* tools = panel->getToolCoordinator())
                tools->requestTool (static_cast<transfer_function_editor::EditingTool> (random.nextInt (5)));
    }

    void undoOrRedo()
    {
        auto& undoManager = processor.undoCoordinator->getUndoManager();
        if (random.nextBool())
            undoManager.undo();
        else
            undoManager.redo();
    }

    void hostParameterChange()
    {
        const auto& parameters = processor.getParameters();
        if (parameters.isEmpty())
            return;
        auto* parameter = parameters[random.nextInt (parameters.size())];
        const bool gesture = random.nextBool();
        if (gesture)
            parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        if (gesture)
            parameter->endChangeGesture();
    }

    PluginAudioProcessor& processor;
    juce::Random random;
    std::vector<juce::MemoryBlock> savedStates;
};

class EditorRandomInteractionTest : public settings_editor_test::EditorFixture
{
protected:
    PluginProcessorEditor& openHarmless()
    {
        auto& opened = openEditor();
        makeHarmless (opened);
        opened.setVisible (true); // as a host shows it: hit tests find only visible components
        return opened;
    }

    std::vector<float> parameterValues()
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // A second state to restore now and then: the defaults with a few parameters moved.
    std::vector<juce::MemoryBlock> savedStates (juce::int64 seed)
    {
        std::vector<juce::MemoryBlock> states (2);
        processor.getStateInformation (states[0]);
        juce::Random random (seed);
        for (int i = 0; i < 6; ++i)
            if (auto* parameter = processor.getParameters()[random.nextInt (processor.getParameters().size())])
                parameter->setValueNotifyingHost (random.nextFloat());
        processor.getStateInformation (states[1]);
        processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
        return states;
    }
};

TEST_F (EditorRandomInteractionTest, RandomInteractionWithAudioRunningAndTheEditorClosedMidwayBreaksNothing)
{
    constexpr int rounds = 3;
    constexpr int stepsPerRound = 120;

    for (const juce::int64 seed : { 38, 1001, 2718, 77777, 31415, 424242 })
    {
        SCOPED_TRACE (seed);
        RandomWalk walk (processor, seed, savedStates (seed));
        {
            AudioThread audio (processor);
            for (int round = 0; round < rounds; ++round)
            {
                SCOPED_TRACE (round);
                auto& opened = openHarmless();
                walk.answerMenusRandomly (opened);
                for (int i = 0; i < stepsPerRound; ++i)
                    walk.step (opened);
                if (round % 2 == 0)
                    walk.pressAndHold (opened);

                editor.reset();
                EXPECT_EQ (processor.getActiveEditor(), nullptr);
                juce::PopupMenu::dismissAllActiveMenus();
                pump (2); // whatever the closed editor left posted runs against nothing
            }
            EXPECT_TRUE (audio.outputStayedFinite());
        }

        // The state still saves, and restores to the same parameter values.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);
        const auto before = parameterValues();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto after = parameterValues();
        ASSERT_EQ (before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (before[i], after[i], 1.0e-6f) << processor.getParameters()[(int) i]->getName (64);
    }

    // And an editor opened over what the walks left behaves.
    auto& last = openHarmless();
    for (int i = 0; i < 3; ++i)
        last.timerCallback();
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
} // namespace

} // namespace editor_random_interaction_test_cases
