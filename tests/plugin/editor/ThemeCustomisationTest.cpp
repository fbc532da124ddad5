#include "EditorFixture.h"

#include "plugin/editor/EditorWidgets.h"
#include "service/AppDataPaths.h"
#include "plugin/editor/SettingsStrip.h"
#include "service/FailingDisk.h"
#include "service/StalledDisk.h"
#include "support/HeadlessWindow.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"
#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"
#include "ui_panels/HorizontalStrip.h"
#include "ui_panels/ModulatorSlotPanel.h"
#include "ui_panels/SingleKnobPanels.h"
#include "ui_core/ModDepthRing.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "gui/PresetPanel.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <map>
#include <set>

namespace
{
using settings_editor_test::pump;
using Values = ui_core::ThemeOverlayValues;

class ThemeCustomisationTest : public settings_editor_test::EditorFixture
{
protected:
    ui_core::ThemeOverlayPanel& openPanel()
    {
        editor->showThemeOverlay();
        auto* panel = editor->getThemeCustomisation()->getPanel();
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    // Moves both hues and both saturation scales through the panel's sliders, one preview each.
    void previewNewColours (ui_core::ThemeOverlayPanel& panel)
    {
        using Panel = ui_core::ThemeOverlayPanel;
        panel.getSlider (Panel::primaryHueRow).setValue (newColours.primaryHue, juce::sendNotificationSync);
        panel.getSlider (Panel::secondaryHueRow).setValue (newColours.secondaryHue, juce::sendNotificationSync);
        panel.getSlider (Panel::primarySaturationRow).setValue (newColours.primarySaturationScale, juce::sendNotificationSync);
        panel.getSlider (Panel::secondarySaturationRow).setValue (newColours.secondarySaturationScale, juce::sendNotificationSync);
    }

    struct StripWidget
    {
        juce::String name;
        std::function<bool()> wearsCurrentTheme; // its look equals what the theme's builder gives now
    };

    // The settings strip's widgets, each with the builder the editor restyles it from.
    std::vector<StripWidget> stripWidgets()
    {
        namespace theme = ui_core::theme;
        namespace widgets = editor_widgets;
        auto& strip = *editor->getSettingsStrip();
        const auto& w = strip.getWidgets();
        std::vector<StripWidget> list {
            { "OS", [&w] { return w.oversampling->getStyle() == theme::makeInlineComboBoxStyle(); } },
            { "DC", [&w] { return w.dcToggle->getStyle() == theme::makeInlineToggleStyle(); } },
            { "Clip", [&w] { return w.clipMode->getStyle() == theme::makeInlineComboBoxStyle(); } },
            { "Hysteresis", [&w] { return w.hysteresisToggle->getStyle() == widgets::makeHysteresisToggleStyle(); } },
            { "hysteresis panel", [&w] { return w.hysteresisPanel->getStyle() == widgets::makeControlPanelStyle(); } },
            { "surge panel", [&w] { return w.surgePanel->getStyle() == widgets::makeControlPanelStyle(); } },
            { "mixer display", [&w] { return w.mixerDisplay->getStyle() == widgets::makeMixerDisplayStyle(); } },
            { "NORM", [&strip] { return strip.getNormalizeButton()->getStyle() == widgets::makeAutoNormalizeStyle(); } },
            { "mixer panel", [&w] { return w.mixerPanel->getStyle() == widgets::makeControlPanelStyle(); } },
            { "gain link", [&strip] { return strip.getGainLinkButton()->getStyle() == theme::makePanelIconButtonStyle(); } },
        };
        for (size_t s = 0; s < 2; ++s)
        {
            list.push_back ({ "chip " + juce::String (s + 1), [&w, s] {
                                 return w.chips[s]->getInactiveStyle() == widgets::makeModSourceChipStyle()
                                        && w.chips[s]->getActiveStyle() == widgets::makeActiveModSourceChipStyle();
                             } });
            list.push_back ({ "slot panel " + juce::String (s + 1), [&w, s] {
                                 return w.slotPanels[s]->getEnvelopePanel().getPanelStyle() == widgets::makeControlPanelStyle()
                                        && w.slotPanels[s]->getLfoPanel().getPanelStyle() == widgets::makeControlPanelStyle();
                             } });
        }
        for (int t = 0; t < modulation_targets::count; ++t)
            list.push_back ({ juce::String ("ring ") + modulation_targets::targets[(size_t) t].label, [&w, t] {
                                 auto* ring = w.targetKnobs[(size_t) t]->getDepthRing();
                                 return ring != nullptr && ring->style == theme::makeModDepthRingStyle();
                             } });
        return list;
    }

    const Values newColours { 0.55f, 0.3f, 1.6f, 0.6f, true, 0.716f };

    // What the file holds, key by key, as text ("" when the key is absent).
    juce::String stored (const char* key)
    {
        return Service::AppDataPaths::openPropertiesFile (editor_theme::settingsName)->getValue (key);
    }
};

TEST_F (ThemeCustomisationTest, TheFileIsReadWithItsDefaultsAndClampedOnlyWhenApplied)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<const char*, juce::var>> file;
        Values applied;
    };
    const Case cases[] = {
        { "no file", {}, { 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f } },
        { "an older file", { { "saturationScale", 1.5 } }, { 0.011f, 0.086f, 1.5f, 1.5f, true, 0.716f } },
        { "newer keys win over the older one",
          { { "saturationScale", 1.5 }, { "primarySaturationScale", 0.5 } }, { 0.011f, 0.086f, 0.5f, 1.5f, true, 0.716f } },
        { "out of range", { { "primaryHue", 3.0 }, { "glowIntensity", -1.0 }, { "secondarySaturationScale", 9.0 } },
          { 1.0f, 0.086f, 1.0f, 2.0f, true, 0.0f } },
        { "not numbers", { { "primaryHue", "red" }, { "primarySaturationScale", "x" }, { "glowEnabled", false } },
          { 0.0f, 0.086f, 0.25f, 1.0f, false, 0.716f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeThemeFile (c.file);
        openEditor();
        EXPECT_EQ (editor_theme::currentThemeValues(), c.applied);
        EXPECT_EQ (openPanel().getWorkingValues(), c.applied);
        editor.reset();

        // Opening the editor and the panel leaves the file as it was, out-of-range values too.
        for (const auto& [key, value] : c.file)
            EXPECT_EQ (stored (key), value.toString()) << key;
        EXPECT_EQ (themeFile().exists(), c.file.size() > 0);
    }
}

TEST_F (ThemeCustomisationTest, EachPreviewStepRestylesTheWholeEditorOnceAndSavesNothing)
{
    openEditor();
    auto& panel = openPanel();
    const auto pillBefore = editor->getIndicatorPill()->getStyle();
    const auto stripBefore = static_cast<ui_panels::HorizontalStrip*> (editor->getTopPanel())->getStyle();

    halvo_test::RepaintCounter repaints (*editor);
    const auto revision = ui_core::theme::currentRevision();
    panel.getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (0.6, juce::sendNotificationSync);
    EXPECT_EQ (ui_core::theme::currentRevision(), revision + 1);
    EXPECT_GT (repaints.count(), 0);
    EXPECT_FLOAT_EQ (ui_core::theme::currentSettings.primaryHue, 0.6f);

    // Every widget wears the new theme, the N/L pill included.
    EXPECT_NE (editor->getIndicatorPill()->getStyle(), pillBefore);
    EXPECT_EQ (editor->getIndicatorPill()->getStyle(), editor_widgets::makeIndicatorPillboxStyle());
    EXPECT_NE (static_cast<ui_panels::HorizontalStrip*> (editor->getTopPanel())->getStyle(), stripBefore);
    EXPECT_TRUE (static_cast<ui_core::MultiLayerLogoButton*> (editor->getLogoButton())->getStyle() == editor_widgets::makeLogoStyle());
    EXPECT_EQ (editor->getTransferFunctionPanel()->getStyle(), editor_widgets::makeTransferFunctionPanelStyle());
    EXPECT_EQ (editor->getMenuButton()->getStyle(), Gui::makeToolbarIconStyle());
    EXPECT_EQ (editor->getStatusLine()->getStyle(), editor_widgets::makeStatusLineStyle());
    EXPECT_EQ (panel.getStyle(), editor_widgets::makeThemeOverlayStyle());

    panel.getGlowSwitch().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (ui_core::theme::currentRevision(), revision + 2);
    EXPECT_FALSE (ui_core::theme::currentSettings.glowEnabled);
    EXPECT_FALSE (themeFile().exists());
}

TEST_F (ThemeCustomisationTest, TheRestyledEditorShowsTheNewHue)
{
    openEditor();
    const auto before = halvo_test::renderComponent (*editor);
    auto& panel = openPanel();
    panel.getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (0.55, juce::sendNotificationSync);
    panel.setVisible (false);  // look at the editor behind the card
    const auto after = halvo_test::renderComponent (*editor);

    // The N/L pill is drawn from the new theme too.
    const auto pill = editor->getIndicatorPill()->getBounds();
    EXPECT_TRUE (halvo_test::imagesDiffer (before.getClippedImage (pill), after.getClippedImage (pill)));
}

// Every colour of the palette that the new hues changed, and where the editor still shows one.
TEST_F (ThemeCustomisationTest, AHueChangeLeavesNoPixelOfTheOldColoursAnywhere)
{
    openEditor();
    editor->setSize (800, 700);
    // The preset strip in its search state shows the search field and its placeholder.
    auto& presetMenu = editor->getPresetPanel()->getPresetMenu();
    presetMenu.setSearchMode (true);
    halvo_test::renderComponent (*editor);

    const auto oldPalette = ui_core::theme::palette();
    auto& panel = openPanel();
    panel.getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (0.55, juce::sendNotificationSync);
    panel.getSlider (ui_core::ThemeOverlayPanel::secondaryHueRow).setValue (0.3, juce::sendNotificationSync);
    panel.setVisible (false); // look at the editor behind the card
    const auto& newPalette = ui_core::theme::palette();

    std::set<juce::uint32> stale;
    for (const auto& colour : oldPalette)
        if (std::find (newPalette.begin(), newPalette.end(), colour) == newPalette.end())
            stale.insert (colour.getARGB());

    const auto image = halvo_test::renderComponent (*editor);
    std::map<juce::String, int> staleByComponent;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (stale.count (image.getPixelAt (x, y).getARGB()) > 0)
            {
                auto* at = editor->getComponentAt (x, y);
                ++staleByComponent[at != nullptr ? at->getName() + " " + typeid (*at).name() : juce::String ("editor")];
            }

    juce::String report;
    for (const auto& [component, count] : staleByComponent)
        report << component << ": " << count << " pixels\n";
    EXPECT_TRUE (staleByComponent.empty()) << report;

    // The search field's focus outline, which shows only while it has the keyboard focus.
    const auto& search = presetMenu.getSearchEditor();
    EXPECT_EQ (search.getStyle(), ui_core::theme::makeTextEditorStyle());
}

TEST_F (ThemeCustomisationTest, ThePreviewRestylesEverySettingsStripWidget)
{
    openEditor();
    const auto widgets = stripWidgets();

    // The new colours change every one of these looks: before the editor restyles, none matches.
    const auto opened = editor_theme::currentThemeValues();
    editor_theme::applyToTheme (newColours);
    for (const auto& widget : widgets)
        EXPECT_FALSE (widget.wearsCurrentTheme()) << widget.name;
    editor_theme::applyToTheme (opened);

    previewNewColours (openPanel());
    for (const auto& widget : widgets)
        EXPECT_TRUE (widget.wearsCurrentTheme()) << widget.name;
}

TEST_F (ThemeCustomisationTest, TheRestyledStripWidgetsDrawTheNewColours)
{
    openEditor();
    auto& strip = *editor->getSettingsStrip();
    const auto& w = strip.getWidgets();
    strip.getNormalizeButton()->setToggleState (true, juce::dontSendNotification);
    w.chips[0]->setOn (true);
    auto& ring = *w.targetKnobs[modulation_targets::mix]->getDepthRing();
    ring.setValue (0.5, juce::dontSendNotification);

    const std::pair<const char*, juce::Component*> drawn[] = {
        { "NORM", strip.getNormalizeButton() }, { "chip", w.chips[0] }, { "ring", &ring },
        { "Hysteresis", w.hysteresisToggle },   { "mixer display", w.mixerDisplay },
    };
    std::vector<juce::Image> before;
    for (const auto& [name, component] : drawn)
        before.push_back (halvo_test::renderComponent (*component));

    previewNewColours (openPanel());
    for (size_t i = 0; i < std::size (drawn); ++i)
        EXPECT_TRUE (halvo_test::imagesDiffer (before[i], halvo_test::renderComponent (*drawn[i].second))) << drawn[i].first;
}

TEST_F (ThemeCustomisationTest, RestylingWithAnUnchangedThemeRepaintsNoStripWidget)
{
    openEditor();
    const auto& w = editor->getSettingsStrip()->getWidgets();
    // The strip holds the strip's controls, the mixer panel the NORM and gain-link buttons, and
    // the knobs hold their rings.
    std::vector<std::pair<const char*, juce::Component*>> watched {
        { "strip", w.strip },
        { "hysteresis panel", w.hysteresisPanel },
        { "surge panel", w.surgePanel },
        { "mixer panel", w.mixerPanel },
        { "slot panel 1", w.slotPanels[0] },
        { "slot panel 2", w.slotPanels[1] },
        { "Morph knob", w.targetKnobs[modulation_targets::morph] },
    };
    std::vector<std::unique_ptr<halvo_test::RepaintCounter>> counters;
    for (const auto& [name, component] : watched)
        counters.push_back (std::make_unique<halvo_test::RepaintCounter> (*component));

    editor->refreshTheme();
    for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ (counters[i]->count(), 0) << watched[i].first;
}

TEST_F (ThemeCustomisationTest, OkWritesOnlyChangesAndKeepsTheOlderKey)
{
    writeThemeFile ({ { "saturationScale", 1.5 } });
    openEditor();

    // Unchanged values: OK adds the six keys once (they were missing) ...
    openPanel().getOkButton().onClick();
    pumpWrites();
    EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), nullptr);
    EXPECT_EQ (stored ("primarySaturationScale").getDoubleValue(), 1.5);
    EXPECT_EQ (stored ("secondarySaturationScale").getDoubleValue(), 1.5);
    EXPECT_EQ (stored ("saturationScale").getDoubleValue(), 1.5);

    // ... and a second unchanged OK leaves the file alone.
    themeFile().setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
    const auto stamp = themeFile().getLastModificationTime();
    openPanel().getOkButton().onClick();
    pumpWrites();
    EXPECT_EQ (themeFile().getLastModificationTime(), stamp);

    // A change is written as the float held.
    auto& panel = openPanel();
    panel.getSlider (ui_core::ThemeOverlayPanel::secondaryHueRow).setValue (0.3, juce::sendNotificationSync);
    panel.getOkButton().onClick();
    pumpWrites();
    EXPECT_EQ ((float) stored ("secondaryHue").getDoubleValue(), 0.3f);
    EXPECT_NE (themeFile().getLastModificationTime(), stamp);
}

// A full or read-only disk under OK: the file keeps the colours it had, the card says why in
// words and stays open with the chosen colours applied, and OK with room writes them where the
// next editor reads them.
TEST_F (ThemeCustomisationTest, ARefusedSaveIsToldOnTheCardAndKeepsTheColoursForARetry)
{
    using Panel = ui_core::ThemeOverlayPanel;
    writeThemeFile ({ { "primaryHue", 0.2 } });
    const auto folder = themeFile().getParentDirectory().getFullPathName();

    struct Case { const char* what; int error; juce::String reason; double hue; };
    const Case cases[] {
        { "a full disk", ENOSPC, "the disk is full", 0.45 },
        { "a read-only disk", EROFS, "the folder " + folder + " is on a read-only disk", 0.7 },
    };

    openEditor();
    halvo_test::HeadlessWindow window (*editor);
    const auto clickOk = [&] (Panel& panel)
    {
        auto& ok = panel.getOkButton();
        const auto target = editor->getLocalPoint (&ok, ok.getLocalBounds().getCentre()).toFloat();
        window.glideAndClick (target.translated (-14.0f, 9.0f), target);
        pumpWrites();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = themeFile().loadFileAsString();
        auto& panel = openPanel();
        const auto plainCard = panel.getCardBounds();
        panel.getSlider (Panel::primaryHueRow).setValue (c.hue, juce::sendNotificationSync);
        const auto chosen = panel.getWorkingValues();

        {
            failing_disk::ScopedFullDisk disk (0, c.error);
            clickOk (panel);

            ASSERT_EQ (editor->getThemeCustomisation()->getPanel(), &panel) << "the card stays for a retry";
            EXPECT_EQ (panel.getProblem(), "Couldn't save the colors: " + c.reason);
            EXPECT_EQ (themeFile().loadFileAsString(), before) << "the old file stays whole";
            EXPECT_EQ (panel.getWorkingValues(), chosen);
            EXPECT_EQ (editor_theme::currentThemeValues(), chosen) << "the chosen colours stay on screen";

            // The card grows to hold the whole text, between the glow amount and the buttons.
            EXPECT_GT (panel.getCardBounds().getHeight(), plainCard.getHeight());
            EXPECT_GE (panel.getProblemArea().getY(), panel.getSlider (Panel::glowAmountRow).getBottom());
            EXPECT_LE (panel.getProblemArea().getBottom(), panel.getOkButton().getY());
            EXPECT_TRUE (panel.getCardBounds().contains (panel.getProblemArea()));

            disk.makeRoom();
            clickOk (panel);
        }

        EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), nullptr);
        EXPECT_EQ (editor_theme::readThemeSettings(), chosen) << "the next editor reads the chosen colours";
    }
}

// At the smallest editor size, a refusal naming a settings folder whose path is long (a long home
// folder's) shows the path whole on the card: its lines stay inside the card, the path broken where
// it must be, and the card inside the editor.
TEST_F (ThemeCustomisationTest, ALongSettingsPathWrapsInsideTheCardAtTheSmallestSize)
{
    using Panel = ui_core::ThemeOverlayPanel;
    const auto home = root.getChildFile ("home").getChildFile ("someone-whose-home-folder-has-a-long-name");
    const Service::AppDataPaths::ScopedRoots longRoots { home.getChildFile (".config"), root.getChildFile ("common") };
    openEditor();
    editor->setSize (510, 500);
    halvo_test::HeadlessWindow window (*editor);
    auto& panel = openPanel();
    panel.getSlider (Panel::primaryHueRow).setValue (0.45, juce::sendNotificationSync);
    {
        failing_disk::ScopedFullDisk disk (0, EACCES);
        auto& ok = panel.getOkButton();
        const auto target = editor->getLocalPoint (&ok, ok.getLocalBounds().getCentre()).toFloat();
        window.glideAndClick (target.translated (-14.0f, 9.0f), target);
        pumpWrites();
    }
    ASSERT_EQ (editor->getThemeCustomisation()->getPanel(), &panel);
    ASSERT_TRUE (panel.getProblem().contains (home.getFullPathName())) << panel.getProblem();

    const auto card = panel.getCardBounds();
    EXPECT_TRUE (editor->getLocalBounds().contains (card)) << card.toString();

    // The problem's red ink, in the rows between the glow amount and the buttons.
    const auto image = halvo_test::renderComponent (panel);
    juce::Rectangle<int> ink;
    for (int y = panel.getSlider (Panel::glowAmountRow).getBottom(); y < panel.getOkButton().getY(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > c.getGreen() + 50 && c.getRed() > c.getBlue() + 50)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (panel.getProblemArea().expanded (1).contains (ink)) << ink.toString() << " in " << panel.getProblemArea().toString();
}

TEST_F (ThemeCustomisationTest, ResetThenOkOrCancel)
{
    writeThemeFile ({ { "primaryHue", 3.0 }, { "glowEnabled", false } });
    openEditor();
    const Values opened { 1.0f, 0.086f, 1.0f, 1.0f, false, 0.716f };
    const Values defaults {};

    // Cancel after Reset goes back to the values held at opening, not the defaults.
    auto& panel = openPanel();
    panel.getResetButton().onClick();
    EXPECT_EQ (editor_theme::currentThemeValues(), defaults);
    juce::Component::SafePointer<juce::Component> shown (&panel);
    panel.getCancelButton().onClick();
    EXPECT_NE (shown.getComponent(), nullptr);  // deleted after its own handler
    EXPECT_EQ (shown->getParentComponent(), nullptr);
    pump();
    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_EQ (editor_theme::currentThemeValues(), opened);
    EXPECT_EQ (stored ("primaryHue").getDoubleValue(), 3.0);

    // OK after Reset writes the six defaults.
    auto& again = openPanel();
    again.getResetButton().onClick();
    again.getOkButton().onClick();
    pumpWrites();
    EXPECT_EQ (editor_theme::readThemeSettings(), defaults);
    EXPECT_EQ (editor_theme::currentThemeValues(), defaults);

    // A press beside the card cancels as well.
    auto& third = openPanel();
    third.getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (0.9, juce::sendNotificationSync);
    third.mouseDown (halvo_test::mouseEventAt (third, { 1.0f, 1.0f }));
    pump();
    EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), nullptr);
    EXPECT_EQ (editor_theme::currentThemeValues(), defaults);
}

// A disk that holds every write up: OK hands the colours to the writer and returns at once, each
// time, and once the disk answers the newest colours are what the file holds, the panel closing.
TEST_F (ThemeCustomisationTest, OkNeverWaitsForAHeldWriteAndTheNewestColoursLand)
{
    using Panel = ui_core::ThemeOverlayPanel;
    writeThemeFile ({ { "primaryHue", 0.2 } });
    openEditor();
    auto& panel = openPanel();

    stalled_disk::ScopedStalledDisk disk;
    // Old behaviour would stand in the write until the disk answers: let it through after a while
    // so such a failure ends.
    std::atomic<bool> done { false };
    std::jthread rescue ([&] {
        for (int i = 0; i < 300 && ! done.load(); ++i)
            juce::Thread::sleep (10);
        disk.letThrough();
    });

    for (const auto hue : { 0.45, 0.7 })
    {
        ASSERT_EQ (editor->getThemeCustomisation()->getPanel(), &panel) << "it stays until its colours are on disk";
        panel.getSlider (Panel::primaryHueRow).setValue (hue, juce::sendNotificationSync);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        panel.getOkButton().onClick();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << "OK waited for the held write";
        pump();
    }
    EXPECT_GE (stalled_disk::ScopedStalledDisk::writesStarted(), 1) << "the first write is held";
    EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), &panel) << "it closes once the colours are on disk";

    done = true;
    disk.letThrough();
    rescue.join();
    pumpWrites();

    EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), nullptr);
    EXPECT_FLOAT_EQ (editor_theme::readThemeSettings().primaryHue, 0.7f) << "the newest colours are on disk";
}

// The settings folder on a share that stopped answering, or answers each call late: OK never
// waits for it (the file is neither read nor written on the message thread), and once the share
// answers the newest colours are what the file holds, the panel closing.
TEST_F (ThemeCustomisationTest, OkNeverWaitsForASettingsFolderOnAShareAndTheNewestColoursLand)
{
    using Panel = ui_core::ThemeOverlayPanel;
    openEditor();
    const juce::TemporaryFile place;
    ASSERT_TRUE (place.getFile().getChildFile ("backing").createDirectory().wasOk());
    const auto backing = place.getFile().getChildFile ("backing");

    // Slow: a write makes some twenty calls, which each wait this long.
    for (const auto answerAfterSeconds : { -1.0, 0.3 })
    {
        SCOPED_TRACE (answerAfterSeconds < 0 ? "a share that stopped answering" : "a share that answers each call after 0.3 s");
        auto& panel = openPanel();
        // The settings folder, opened with the editor, now lies on the share.
        const Service::AppDataPaths::ScopedRoots shareRoots { place.getFile().getChildFile ("user " + juce::String (answerAfterSeconds)), {} };
        backing.getChildFile (juce::String (editor_theme::settingsName) + ".xml").deleteFile();
        using Share = halvo_test::StalledFolder;
        auto share = std::make_unique<Share> (Service::AppDataPaths::userFolder(), backing, answerAfterSeconds, "",
                                              Share::Lookups::oneAtATime, Share::Writes::pass);
        if (! share->isMounted())
            GTEST_SKIP() << "no FUSE mount here: " << share->getWhyNot();
        share->stopAnswering();

        for (const auto hue : { 0.45, 0.7 })
        {
            panel.getSlider (Panel::primaryHueRow).setValue (hue, juce::sendNotificationSync);
            EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { panel.getOkButton().onClick(); }, [&] { share->release(); return true; },
                                                       std::chrono::seconds (3)))
                << "OK waited for the share";
            pump();
        }
        EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), &panel) << "it closes once the colours are on disk";

        if (answerAfterSeconds < 0)
            share->answerAgain();
        for (int i = 0; i < 6000 && editor->getThemeCustomisation()->getPanel() != nullptr; ++i)
            pump (10);
        EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), nullptr);
        EXPECT_FLOAT_EQ ((float) Service::SettingsFile (backing.getChildFile (juce::String (editor_theme::settingsName) + ".xml"))
                             .getDoubleValue ("primaryHue", 0.0),
                         0.7f)
            << "the newest colours are on disk";
        pumpWrites();
        share.reset();
    }
}

TEST_F (ThemeCustomisationTest, ThePanelCoversTheEditorAndFollowsItsSize)
{
    openEditor();
    auto& panel = openPanel();
    EXPECT_EQ (panel.getParentComponent(), editor.get());
    EXPECT_TRUE (panel.isAlwaysOnTop());
    EXPECT_EQ (panel.getBounds(), editor->getLocalBounds());
    editor->setSize (900, 700);
    EXPECT_EQ (panel.getBounds(), editor->getLocalBounds());

    // Opening again replaces the panel and takes the values to go back to anew.
    panel.getSlider (ui_core::ThemeOverlayPanel::primaryHueRow).setValue (0.4, juce::sendNotificationSync);
    auto& second = openPanel();
    EXPECT_NE (&second, &panel);
    EXPECT_FLOAT_EQ (editor->getThemeCustomisation()->getSavedValues().primaryHue, 0.4f);
}

} // namespace
