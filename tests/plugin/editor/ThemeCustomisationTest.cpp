#include "EditorFixture.h"

#include "plugin/editor/EditorWidgets.h"
#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

namespace
{
using editor_test::pump;
using Values = ui_core::ThemeOverlayValues;

class ThemeCustomisationTest : public editor_test::EditorFixture
{
protected:
    ui_core::ThemeOverlayPanel& openPanel()
    {
        editor->showThemeOverlay();
        auto* panel = editor->getThemeCustomisation()->getPanel();
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    // What the file holds, key by key, as text ("" when the key is absent).
    juce::String stored (const char* key)
    {
        return editor_theme::openThemeSettingsFile()->getValue (key);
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
    EXPECT_EQ (editor->getStatusLine()->getStyle(), editor_widgets::makeTooltipPanelStyle());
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

TEST_F (ThemeCustomisationTest, OkWritesOnlyChangesAndKeepsTheOlderKey)
{
    writeThemeFile ({ { "saturationScale", 1.5 } });
    openEditor();

    // Unchanged values: OK adds the six keys once (they were missing) ...
    openPanel().getOkButton().onClick();
    pump();
    EXPECT_EQ (editor->getThemeCustomisation()->getPanel(), nullptr);
    EXPECT_EQ (stored ("primarySaturationScale").getDoubleValue(), 1.5);
    EXPECT_EQ (stored ("secondarySaturationScale").getDoubleValue(), 1.5);
    EXPECT_EQ (stored ("saturationScale").getDoubleValue(), 1.5);

    // ... and a second unchanged OK leaves the file alone.
    themeFile().setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
    const auto stamp = themeFile().getLastModificationTime();
    openPanel().getOkButton().onClick();
    pump();
    EXPECT_EQ (themeFile().getLastModificationTime(), stamp);

    // A change is written as the float held.
    auto& panel = openPanel();
    panel.getSlider (ui_core::ThemeOverlayPanel::secondaryHueRow).setValue (0.3, juce::sendNotificationSync);
    panel.getOkButton().onClick();
    pump();
    EXPECT_EQ ((float) stored ("secondaryHue").getDoubleValue(), 0.3f);
    EXPECT_NE (themeFile().getLastModificationTime(), stamp);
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
    pump();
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
