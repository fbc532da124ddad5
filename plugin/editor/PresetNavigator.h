#pragma once

#include "service/PresetLoadFailure.h"
#include "service/PresetManager.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class PluginAudioProcessor;
class PresetLoadNotice;
namespace Service { class PresetBrowserController; class PresetLibraryIndex; }
namespace Gui { class PresetBrowserPanel; }

/**
    The rows of a shown preset browser, as the preset strip's arrows step through them. The editor
    hands one out only while the plug-in-preset browser is open.
*/
class BrowserRows
{
public:
    virtual ~BrowserRows() = default;

    virtual int getNumRows() const = 0;
    /** -1 when no row is selected. */
    virtual int getSelectedRow() const = 0;
    /** Stores the row as selected and tells the browser's observers. */
    virtual void selectRow (int row) = 0;
    /** False when the row's file could not be loaded (the browser then highlights what plays). */
    virtual bool loadSelectedRow() = 0;
    virtual void scrollSelectedRowIntoView() = 0;
    /** Brings the rows up to date with the disk when the folders changed. */
    virtual void followDisk() {}
};

/** The rows of a browser controller and, when it is built, the panel that shows them. */
class PresetBrowserRows : public BrowserRows
{
public:
    PresetBrowserRows (Service::PresetBrowserController& controller, std::function<Gui::PresetBrowserPanel*()> panel);

    int getNumRows() const override;
    int getSelectedRow() const override;
    void selectRow (int row) override;
    bool loadSelectedRow() override;
    void scrollSelectedRowIntoView() override;
    void followDisk() override;

private:
    Service::PresetBrowserController& controller;
    std::function<Gui::PresetBrowserPanel*()> panel;
};

/**
    What the preset strip's arrows and the Preset tool's arrows do. The strip steps through the
    open plug-in-preset browser's rows, or, with no browser open, through the plug-in presets
    followed by the curve presets; the tool steps through the lane browser's rows. Both wrap
    around at either end. Message thread only.
*/
class PresetNavigator
{
public:
    explicit PresetNavigator (PluginAudioProcessor& processor);

    /** The plug-in-preset browser's controller and panel, each null until built. */
    std::function<Service::PresetBrowserController*()> topLevelBrowser;
    std::function<Gui::PresetBrowserPanel*()> topLevelBrowserPanel;
    /** The lane (curve) browser's controller, null until built. */
    std::function<Service::PresetBrowserController*()> laneBrowser;
    /** The library the browsers list, null until built: the strip's arrows step in its order,
        by the names its rows know. */
    std::function<Service::PresetLibraryIndex*()> library;
    /** The open plug-in-preset browser's rows, or null while it is closed. By default the rows
        of topLevelBrowser while it is open. */
    std::function<BrowserRows*()> openBrowserRows;
    /** After a step of the strip: the strip shows the new preset. */
    std::function<void()> onPresetStepped;
    /** Where the strip's steps report files they could not load; none when null. */
    PresetLoadNotice* loadNotice = nullptr;

    /** An arrow of the strip; always handled. A file that cannot be loaded is passed, named in the
        load notice, and the step goes on to the next entry in the same direction, so that a run
        of such files never holds the arrows. */
    bool stepPreset (int delta);

    /** True when an open browser took the step (also when it had no rows to step through). */
    bool stepTopLevelBrowserSelection (int delta);
    /** Steps through the plug-in presets followed by the curve presets, each kind in the order
        and by the names the browser lists them (then by path), loading the entry; its file is
        read off the message thread, and the step ends (onPresetStepped) once it lands. A step
        goes on from the last file the arrows picked while nothing else has set what plays since,
        so a file still being read, or one that does not answer, is stepped past (and said so). */
    void stepPluginPreset (int delta);
    /** Steps through the lane browser's rows from the selected lane's own preset, loading the row
        into the selected lane; rows that cannot be loaded are passed and named in the load notice,
        as stepPreset passes them. */
    void stepLanePreset (int delta);

    /** The preset menu's click: opens the plug-in-preset browser, or closes it when open. */
    void togglePresetBrowser();
    /** After the strip saved a file: an open browser selects it, even when its filters hid it. */
    void presetSaved (const juce::File& file);
    /** After a load: an open browser selects the current preset's row, or none when there is no
        current preset file or its filters hide it, so that the highlight is always what plays.
        Loads nothing. */
    void selectCurrentPresetInBrowser();
    /** The Preset tool's browse button: shows the lane browser. */
    void browseLanePresets();
    /** Closes the lane browser when it is open. */
    void closeLaneBrowser();

    /** The index delta steps from index to, over count entries; -1 means "none" and steps to the
        first entry forwards and the last backwards. */
    static int wrappedStep (int index, int delta, int count) noexcept;

private:
    void presetStepped();

    /** A step of the strip through the plug-in and curve presets, while its reads land. */
    struct PluginStep
    {
        juce::Array<Service::PresetManager::PresetEntry> entries;
        juce::File from;
        int direction = 1;
        bool fromItsPlace = false;
        int triesLeft = 0;
        std::vector<std::pair<juce::File, Service::PresetLoadFailure>> failures; // named when it ends
        std::map<juce::String, juce::String> names; // by full path: what the browser lists it as
    };
    void continuePluginStep (std::shared_ptr<PluginStep> step);
    /** The entries of one kind in the browser's order, each with the name it is listed by. */
    void putInListedOrder (juce::Array<Service::PresetManager::PresetEntry>& entries, std::map<juce::String, juce::String>& names);
    void endPluginStep (const PluginStep& step);
    Service::PresetBrowserController* openTopLevelBrowser() const;

    void tellFoldersPassed (const juce::String& from, const juce::String& to, int direction);

    PluginAudioProcessor& processor;
    std::unique_ptr<PresetBrowserRows> topLevelRows;
    /** The file the strip's arrows picked last, and the preset in force when they did: the next
        step goes on from it while that preset is still in force (its read may still be on its
        way, or have failed). */
    juce::File lastPicked;
    std::uint64_t inForceAtLastPick = 0; // PluginAudioProcessor::presetInForceSettings
    /** Reads landing after the editor went hold it weakly. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);
};
