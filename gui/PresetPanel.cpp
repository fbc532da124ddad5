#include "gui/PresetPanel.h"

#include "gui/ArtistNameDialog.h"
#include "gui/ArtistSettings.h"
#include "service/DelayedCall.h"
#include "service/FileLookups.h"
#include "service/PresetManager.h"
#include "service/UserFolderWork.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/theme/ControlStyleBuilders.h"

namespace Gui
{

namespace
{
std::unique_ptr<ui_core::IconButton> makeIconButton (const juce::String& componentName, const char* iconFile,
                                                     const juce::String& tooltip)
{
    auto button = std::make_unique<ui_core::IconButton> (componentName);
    button->setIconSvg (ui_core::embeddedSvg (iconFile).toRawUTF8());
    button->setTooltip (tooltip);
    return button;
}
} // namespace

PresetPanel::PresetPanel (Service::PresetManager& manager)
    : presetManager (manager),
      saveButton (makeIconButton ("save", "save.svg", "Save preset")),
      previousButton (makeIconButton ("previous preset", "chevron-up.svg", "Previous preset")),
      nextButton (makeIconButton ("next preset", "chevron-down.svg", "Next preset")),
      presetMenu (manager)
{
    addAndMakeVisible (presetMenu);
    presetMenu.onClick = [this]
    {
        if (onPresetMenuClicked)
            onPresetMenuClicked();
    };

    applyButtonStyles();
    addAndMakeVisible (*saveButton);
    addAndMakeVisible (*previousButton);
    addAndMakeVisible (*nextButton);

    saveButton->onClick = [this] { saveClicked(); };
    previousButton->onClick = [this] { step (onPreviousPreset, false); };
    nextButton->onClick = [this] { step (onNextPreset, true); };

    saveDialogs = makeNativeSaveDialogs (activeChooser, this);

    updatePresetInfo();
}

PresetPanel::~PresetPanel() = default;

ArtistNameDialogOverlay* PresetPanel::getArtistPrompt() const noexcept
{
    return artistDialogOverlay.getAs<ArtistNameDialogOverlay>();
}

//==============================================================================
void PresetPanel::setPanelStyle (const PresetPanelStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    applyButtonStyles();
    resized();
    repaint();
}

void PresetPanel::applyButtonStyles()
{
    saveButton->setStyle (makeToolbarIconStyle());
    previousButton->setStyle (ui_core::theme::makeCompactIconButtonStyle());
    nextButton->setStyle (ui_core::theme::makeCompactIconButtonStyle());
    presetMenu.restyle();
}

void PresetPanel::setOnSearchTextChanged (std::function<void (const juce::String&)> callback)
{
    presetMenu.onSearchTextChanged = std::move (callback);
}

void PresetPanel::setSearchEditorCallbacks (std::function<void()> onUp, std::function<void()> onDown)
{
    presetMenu.setSearchArrowCallbacks (std::move (onUp), std::move (onDown));
}

//==============================================================================
void PresetPanel::step (const std::function<bool()>& handler, bool forward)
{
    if (handler && handler())
        return;
    if (forward)
        presetManager.loadNextPreset();
    else
        presetManager.loadPreviousPreset();
    presetMenu.updatePresetLabel();
    updatePresetInfo();
}

void PresetPanel::updatePresetInfo()
{
    // A preview has no file but an author of its own; only "Init" is credited to the user.
    const bool hasPreset = presetManager.getCurrentPresetFile().getFullPathName().isNotEmpty()
                        || presetManager.unsavedName.isNotEmpty();
    const auto artist = hasPreset ? presetManager.currentArtist : knownArtistName();
    const auto description = hasPreset ? presetManager.currentDescription : juce::String();

    bool changed = false;
    if (artist != presetMenu.artist) // exact comparison, letter case included
    {
        presetMenu.artist = artist;
        changed = true;
    }
    if (description != presetMenu.description)
    {
        presetMenu.description = description;
        changed = true;
    }
    if (changed)
        presetMenu.updateTooltip();
}

juce::String PresetPanel::knownArtistName()
{
    // The settings folder may not answer: the name shown is the one known now, shown anew once
    // the file's read ends.
    return ArtistSettings::readArtistName ([safeThis = juce::Component::SafePointer<PresetPanel> (this)]
    {
        if (safeThis != nullptr)
            safeThis->updatePresetInfo();
    }, this);
}

//==============================================================================
void PresetPanel::saveClicked()
{
    ++savesUnderWay;
    if (ArtistSettings::readArtistName().isEmpty() && ! ArtistSettings::readDoNotAskAgain())
        showArtistNamePrompt ([this] { handleSave(); });
    else
        handleSave();
}

void PresetPanel::handleSave()
{
    if (! saveDialogs.chooseFile)
    {
        tellFailure ({});
        return;
    }

    // The box opens in the user's folder once a look at it answers; one that does not answer in
    // good time (a share gone quiet) is said, and the box opens in the home folder instead, so
    // that the preset can be saved elsewhere.
    juce::Component::SafePointer<PresetPanel> safeThis (this);
    const auto userFolder = presetManager.userDirectory;
    auto opened = std::make_shared<bool> (false);
    Service::FileLookups::lookThen (userFolder, [safeThis, opened, userFolder] (Service::FileLookups::Kind kind)
    {
        if (safeThis == nullptr || *opened)
            return;
        *opened = true;
        safeThis->openSaveBox (kind == Service::FileLookups::Kind::folder ? userFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    });
    if (*opened)
        return;
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs, [safeThis, opened, userFolder]
    {
        if (safeThis == nullptr || *opened)
            return;
        *opened = true;
        safeThis->tellWaiting ("The folder " + userFolder.getFileName() + " does not answer");
        safeThis->openSaveBox (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    });
}

void PresetPanel::openSaveBox (const juce::File& startFolder)
{
    juce::Component::SafePointer<PresetPanel> safeThis (this);
    saveDialogs.chooseFile (saveDialogTitle, startFolder, "*." + presetManager.extension,
                            [safeThis] (std::optional<juce::File> chosen)
                            {
                                if (safeThis == nullptr)
                                    return;
                                if (chosen.has_value())
                                    safeThis->saveChosenFile (*chosen);
                                else
                                    safeThis->tellFailure ({});
                            });
}

void PresetPanel::saveChosenFile (const juce::File& chosen)
{
    // A typed name keeps its own folder but always gets the preset extension ("Lead.old" -> "Lead").
    const auto target = chosen.hasFileExtension (presetManager.extension) ? chosen
                                                                          : chosen.withFileExtension (presetManager.extension);
    // The extension and the factory redirect can both land on a file the chooser never warned
    // about, so the panel asks itself for whatever file would really be replaced: looked at off
    // this thread, as the folder may not answer.
    const auto destination = presetManager.saveDestinationFor (target);
    juce::Component::SafePointer<PresetPanel> safeThis (this);
    auto answered = std::make_shared<bool> (false);
    Service::FileLookups::lookThen (destination, [safeThis, answered, target, destination] (Service::FileLookups::Kind kind)
    {
        *answered = true;
        if (safeThis != nullptr)
            safeThis->saveChosenFileLookedAt (target, destination, kind == Service::FileLookups::Kind::file);
    });
    if (! *answered)
        tellWaitingLater (destination.getParentDirectory(), answered);
}

void PresetPanel::saveChosenFileLookedAt (const juce::File& target, const juce::File& destination, bool exists)
{
    if (! exists || ! saveDialogs.confirmOverwrite)
    {
        writePreset (target);
        return;
    }

    juce::Component::SafePointer<PresetPanel> safeThis (this);
    saveDialogs.confirmOverwrite (destination, [safeThis, target] (bool replace)
                                  {
                                      if (safeThis == nullptr)
                                          return;
                                      if (replace)
                                          safeThis->writePreset (target);
                                      else
                                          safeThis->tellFailure ({});
                                  });
}

void PresetPanel::writePreset (const juce::File& target)
{
    // Written off this thread: "saved" is only said (the strip names the file) once the bytes
    // are on the disk, and a failure is told with its reason whenever it comes.
    const auto destination = presetManager.saveDestinationFor (target);
    juce::Component::SafePointer<PresetPanel> safeThis (this);
    auto answered = std::make_shared<bool> (false);
    presetManager.savePresetThen (target, [safeThis, answered, destination] (const Service::PresetManager::SaveOutcome& saved)
    {
        *answered = true;
        if (safeThis != nullptr)
            safeThis->presetWritten (destination, saved);
    });
    if (! *answered)
        tellWaitingLater (destination.getParentDirectory(), answered);
}

void PresetPanel::presetWritten (const juce::File& destination, const Service::PresetManager::SaveOutcome& saved)
{
    if (! saved)
    {
        tellFailure (saved.problem);
        if (onPresetSaveFailed)
            onPresetSaveFailed (destination);
        return;
    }

    presetManager.currentArtist = ArtistSettings::readArtistName();
    presetMenu.updatePresetLabel();
    updatePresetInfo();
    tellFailure ({});
    if (onPresetSaved)
        onPresetSaved (destination);
}

void PresetPanel::tellWaitingLater (const juce::File& folder, std::shared_ptr<bool> answered)
{
    juce::Component::SafePointer<PresetPanel> safeThis (this);
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [safeThis, folder, answered]
    {
        if (safeThis != nullptr && ! *answered)
            safeThis->tellWaiting ("The folder " + folder.getFileName() + " does not answer");
    });
}

void PresetPanel::tellWaiting (const juce::String& message)
{
    if (onWaiting)
        onWaiting (message);
}

void PresetPanel::tellFailure (const juce::String& problem)
{
    // A setting the prompt could not save is told once the save it belongs to has ended, so no
    // message opens over the file chooser.
    savesUnderWay = juce::jmax (0, savesUnderWay - 1);
    juce::StringArray problems { problem, unsavedSettingsProblem };
    problems.removeEmptyStrings();
    unsavedSettingsProblem.clear();

    if (! problems.isEmpty() && saveDialogs.tellFailure)
        saveDialogs.tellFailure (problems.joinIntoString ("\n"));
}

std::function<void (const juce::String&)> PresetPanel::settingsToldTo (PresetPanel* panel)
{
    // The settings writer answers later, maybe once the panel has gone.
    return [safeThis = juce::Component::SafePointer<PresetPanel> (panel)] (const juce::String& problem)
    {
        if (safeThis != nullptr)
            safeThis->settingsWritten (problem);
    };
}

void PresetPanel::settingsWritten (const juce::String& problem)
{
    if (problem.isEmpty())
        return;
    // Kept for the end of a save still under way; after it, told on its own.
    if (! unsavedSettingsProblem.contains (problem))
        unsavedSettingsProblem = unsavedSettingsProblem.isEmpty() ? problem : unsavedSettingsProblem + "\n" + problem;
    if (savesUnderWay == 0 && saveDialogs.tellFailure)
        saveDialogs.tellFailure (std::exchange (unsavedSettingsProblem, {}));
}

//==============================================================================
void PresetPanel::showArtistNamePrompt (std::function<void()> continuation)
{
    auto overlay = std::make_unique<ArtistNameDialogOverlay>();
    auto& dialog = overlay->dialog;
    dialog.dnaBtn->setVisible (true);
    dialog.skipBtn->setVisible (true);
    dialog.cancelBtn->setVisible (false);
    dialog.resized();

    // Every way out closes the prompt first (deferred: the callback runs inside the dialog's own
    // click or key handler) and then continues the save.
    dialog.onSave = [this, continuation] (const juce::String& name)
    {
        if (name.isNotEmpty())
        {
            // A name the disk refused is kept for the session: the preset still carries it.
            ArtistSettings::setArtistName (name, settingsToldTo (this));
            presetManager.currentArtist = name;
            updatePresetInfo();
        }
        dismissDialog();
        if (continuation)
            continuation();
    };
    dialog.onSkip = [this, continuation]
    {
        dismissDialog();
        if (continuation)
            continuation();
    };
    dialog.onDontAskAgain = [this, continuation]
    {
        ArtistSettings::setDoNotAskAgain (settingsToldTo (this));
        dismissDialog();
        if (continuation)
            continuation();
    };

    auto& shown = artistDialogOverlay.show (std::move (overlay), topLevelAncestor (*this));
    static_cast<ArtistNameDialogOverlay&> (shown).dialog.grabKeyboardFocus();
}

void PresetPanel::dismissDialog()
{
    artistDialogOverlay.close();
}

//==============================================================================
void PresetPanel::rebuildOutline()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    outline.clear();
    if (style.cornerRadius > 0.0f)
        outline.addRoundedRectangle (0.0f, 0.0f, width, height, juce::jmin (style.cornerRadius, width / 2.0f),
                                     juce::jmin (style.cornerRadius, height / 2.0f), true, true, false, false);
    else
        outline.addRectangle (0.0f, 0.0f, width, height);

    shadowImage = {};
    if (style.shadowAlpha > 0.0f && getWidth() > 0 && getHeight() > 0)
    {
        shadowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (shadowImage);
        juce::DropShadow (juce::Colours::black.withAlpha (style.shadowAlpha), style.shadowRadius, { 0, style.shadowOffsetY })
            .drawForPath (g, outline);
    }
}

void PresetPanel::paint (juce::Graphics& g)
{
    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, 0, 0);

    g.setColour (style.backgroundColour.withAlpha (style.backgroundAlpha));
    g.fillPath (outline);

    if (style.borderAlpha > 0.0f)
    {
        g.setColour (style.borderColour.withAlpha (style.borderAlpha));
        g.strokePath (outline, juce::PathStrokeType (style.borderWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void PresetPanel::resized()
{
    rebuildOutline();

    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.templateRows = { Track (juce::Grid::Fr (1)) };
    grid.templateColumns = { Track (juce::Grid::Px (arrowColumnWidth)), Track (juce::Grid::Fr (1)),
                             Track (juce::Grid::Px (style.saveColumnWidth)) };
    grid.columnGap = juce::Grid::Px (style.gap);
    grid.rowGap = juce::Grid::Px (style.gap);
    grid.items = { juce::GridItem (*previousButton), juce::GridItem (presetMenu), juce::GridItem (*saveButton) };
    grid.performLayout (getLocalBounds());

    // The arrows share the first column: a 25-px block of two buttons, centred vertically.
    const auto x = previousButton->getX();
    const auto y = (getHeight() - (2 * arrowHeight + arrowGap)) / 2;
    previousButton->setBounds (x, y, arrowWidth, arrowHeight);
    nextButton->setBounds (x, y + arrowHeight + arrowGap, arrowWidth, arrowHeight);
}

} // namespace Gui
