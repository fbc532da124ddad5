#include "plugin/editor/ThemeCustomisation.h"

#include "plugin/editor/EditorWidgets.h"
#include "service/AppDataPaths.h"
#include "service/MessagePosts.h"
#include "service/KnownSettings.h"
#include "service/SettingsFolderCache.h"
#include "service/WriteProblem.h"
#include "ui_core/DeferredDeletion.h"

namespace editor_theme
{

namespace
{
constexpr ui_core::ThemeOverlayValues defaults {};
} // namespace

juce::File themeSettingsFile()
{
    return Service::AppDataPaths::propertiesFile (settingsName);
}

void readThemeSettingsEarly()
{
    Service::SettingsFolderCache::refresh (themeSettingsFile());
}

ui_core::ThemeOverlayValues readThemeSettings (std::function<void()> whenRead, const void* teller)
{
    juce::PropertySet file;
    file.getAllProperties() = Service::KnownSettings::values (themeSettingsFile(), std::move (whenRead), teller);

    ui_core::ThemeOverlayValues values;
    values.primaryHue = (float) file.getDoubleValue ("primaryHue", (double) defaults.primaryHue);
    values.secondaryHue = (float) file.getDoubleValue ("secondaryHue", (double) defaults.secondaryHue);
    const double legacySaturation = file.getDoubleValue ("saturationScale", 1.0);
    values.primarySaturationScale = (float) file.getDoubleValue ("primarySaturationScale", legacySaturation);
    values.secondarySaturationScale = (float) file.getDoubleValue ("secondarySaturationScale", legacySaturation);
    values.glowEnabled = file.getBoolValue ("glowEnabled", defaults.glowEnabled);
    values.glowIntensity = (float) file.getDoubleValue ("glowIntensity", (double) defaults.glowIntensity);
    return values;
}

void saveThemeSettings (const ui_core::ThemeOverlayValues& values, std::function<void (const juce::String& problem)> told)
{
    // Stored as PropertySet::setValue stores them, the numbers as the doubles the floats widen to.
    juce::StringPairArray stored (false);
    const auto number = [&stored] (const char* key, float value) { stored.set (key, juce::var ((double) value).toString()); };
    number ("primaryHue", values.primaryHue);
    number ("secondaryHue", values.secondaryHue);
    number ("primarySaturationScale", values.primarySaturationScale);
    number ("secondarySaturationScale", values.secondarySaturationScale);
    stored.set ("glowEnabled", juce::var (values.glowEnabled).toString());
    number ("glowIntensity", values.glowIntensity);

    // Known at once; the file is read and written on the writer's thread, as the settings folder
    // may not answer. Only a changed value is written; latest wins, so colours chosen while an
    // earlier write is held up go after it.
    const auto target = themeSettingsFile();
    Service::KnownSettings::set (target, stored, [target, told = std::move (told)] (const Service::AtomicFileWriter::Outcome& written)
    {
        if (! told)
            return;
        const auto problem = written ? juce::String() : Service::WriteProblem::sentence ("Couldn't save the colors", target, written.systemError);
        Service::MessagePosts::post ([told, problem] { told (problem); });
    });
}

void applyToTheme (const ui_core::ThemeOverlayValues& values)
{
    ui_core::theme::applySettings (ui_core::theme::currentSettings, values.primaryHue, values.secondaryHue,
                                   values.primarySaturationScale, values.secondarySaturationScale, values.glowEnabled,
                                   values.glowIntensity);
}

ui_core::ThemeOverlayValues currentThemeValues()
{
    const auto& s = ui_core::theme::currentSettings;
    return { s.primaryHue, s.secondaryHue, s.primarySaturationScale, s.secondarySaturationScale, s.glowEnabled,
             s.glowIntensity };
}

} // namespace editor_theme

namespace
{
ui_core::ThemeOverlayValues valuesOf (float primaryHue, float secondaryHue, float primarySaturationScale,
                                      float secondarySaturationScale, bool glowEnabled, float glowIntensity)
{
    return { primaryHue, secondaryHue, primarySaturationScale, secondarySaturationScale, glowEnabled, glowIntensity };
}
} // namespace

ThemeCustomisation::ThemeCustomisation (juce::Component& editorToCover, std::function<void()> restyle)
    : editor (editorToCover), restyleEditor (std::move (restyle))
{
}

ThemeCustomisation::~ThemeCustomisation()
{
    // The editor is going; values being previewed stay in memory unsaved.
    if (panel != nullptr)
        editor.removeChildComponent (panel.get());
}

void ThemeCustomisation::show()
{
    savedValues = editor_theme::currentThemeValues();
    writeUnderWay = false;

    close();
    panel = std::make_unique<ui_core::ThemeOverlayPanel>();
    panel->setStyle (editor_widgets::makeThemeOverlayStyle());
    panel->setWorkingValues (savedValues);

    panel->onPreview = [this] (float h1, float h2, float s1, float s2, bool glow, float amount) {
        editor_theme::applyToTheme (valuesOf (h1, h2, s1, s2, glow, amount));
        if (restyleEditor)
            restyleEditor();
    };
    panel->onApply = [this] (float h1, float h2, float s1, float s2, bool glow, float amount) {
        const auto values = valuesOf (h1, h2, s1, s2, glow, amount);
        editor_theme::applyToTheme (values);
        if (restyleEditor)
            restyleEditor();
        writeUnderWay = true;
        editor_theme::saveThemeSettings (values, [self = juce::WeakReference<ThemeCustomisation> (this),
                                                  shown = panel.get(), applied = ++applies] (const juce::String& problem)
        {
            // An earlier OK's answer is not the one for the colours chosen last, which follow it.
            auto* owner = self.get();
            if (owner == nullptr || owner->panel.get() != shown || owner->applies != applied)
                return;
            owner->writeUnderWay = false;
            // Not on disk: the panel stays with the chosen values and says why; OK tries again.
            if (problem.isNotEmpty())
                owner->panel->setProblem (problem);
            else
                owner->close();
        });
    };
    panel->onCancel = [this] {
        // The write OK started is held up: what goes back on screen follows it to the disk.
        if (std::exchange (writeUnderWay, false))
            editor_theme::saveThemeSettings (savedValues, {});
        editor_theme::applyToTheme (savedValues);
        if (restyleEditor)
            restyleEditor();
        close();
    };

    panel->setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (*panel);
    panel->setAlwaysOnTop (true);
    panel->setWantsKeyboardFocus (true);
    panel->addKeyListener (&escapeCancels);
    panel->grabKeyboardFocus();
}

bool ThemeCustomisation::EscapeCancels::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! key.isKeyCode (juce::KeyPress::escapeKey) || owner.panel == nullptr || ! owner.panel->onCancel)
        return false;
    // A copy: cancelling closes the panel, which empties its callbacks.
    auto cancel = owner.panel->onCancel;
    cancel();
    return true;
}

void ThemeCustomisation::close()
{
    // Called from the panel's own OK and Cancel handlers: the panel leaves the editor now and is
    // deleted once those handlers have returned. It runs its callbacks from copies, so emptying
    // them here is safe and keeps a late event from reaching this object.
    if (panel == nullptr)
        return;
    panel->onPreview = nullptr;
    panel->onApply = nullptr;
    panel->onCancel = nullptr;
    panel->removeKeyListener (&escapeCancels);
    ui_core::deleteWhenIdle (std::move (panel));
}

void ThemeCustomisation::restylePanel()
{
    if (panel != nullptr)
        panel->setStyle (editor_widgets::makeThemeOverlayStyle());
}

void ThemeCustomisation::coverEditor()
{
    if (panel != nullptr)
        panel->setBounds (editor.getLocalBounds());
}
