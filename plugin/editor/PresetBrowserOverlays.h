#pragma once

#include "plugin/PresetCreditReader.h"

#include "gui/PresetBrowserMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginAudioProcessor;
class EditorPresetServices;
class PresetLoadNotice;
namespace Gui { class PresetBrowserPanel; class PresetPanel; }
namespace Service { class PresetBrowserController; struct BrowserItem; }
namespace transfer_function_editor { class TransferFunctionPanel; class PresetTool; }
namespace transfer_function_editor::Controllers { class CurveEditorController; }

/**
    The editor's two preset browsers on screen and what their models ask of the editor: the
    plug-in preset browser over the editor from below the top bar to the curve panel's resize
    handle, driven by the preset strip's search field; the lane browser in the curve panel's
    editing area, driven by the Preset tool's search field. Opening one closes the other. It
    installs the observers of both browser models (loads, previews, the current file) and the
    right-click actions of both panels.

    Owned by the editor, destroyed before the browser models it observes; every posted call holds
    a weak reference and does nothing once this object is gone. Message thread only.
*/
class PresetBrowserOverlays
{
public:
    static constexpr int topBarHeight = 32;
    static constexpr int bottomBandHeight = 58;
    static constexpr int minimumLaneMixerHeight = 320;
    static constexpr const char* folderChooserTitle = "Choose preset folder";

    /** What the overlays reach of the editor. */
    struct Host
    {
        juce::Component& editor;
        PluginAudioProcessor& processor;
        EditorPresetServices& services;
        std::function<Gui::PresetPanel*()> presetPanel;
        std::function<transfer_function_editor::TransferFunctionPanel*()> transferFunctionPanel;
        transfer_function_editor::Controllers::CurveEditorController* curveController = nullptr;
        /** Loads curve-preset bytes into the selected lane (the file is empty for a preview). */
        std::function<bool (const void* data, int size, const juce::File& source)> loadIntoSelectedLane;
        /** Where refused plug-in preset files are named; none when null. */
        PresetLoadNotice* loadNotice = nullptr;
        /** Publishes the selected row of a browser. */
        std::function<void (Service::PresetBrowserController&, Gui::PresetBrowserPanel&)> requestUpload;
    };

    /** The desktop side of the right-click actions; tests replace them. */
    struct SystemActions
    {
        std::function<bool (const juce::File&)> reveal;
        std::function<void (const juce::String&)> copyText;
        /** Asks for a folder; the answer is an empty File when the user cancelled. */
        std::function<void (const juce::String& title, std::function<void (const juce::File&)> answer)> chooseFolder;
    };

    explicit PresetBrowserOverlays (Host host);
    ~PresetBrowserOverlays();

    SystemActions systemActions;

    //==============================================================================
    juce::Rectangle<int> getTopLevelBrowserBounds() const;

    void ensureTopLevelBrowserOverlay();
    void closeTopLevelBrowserOverlay();
    void ensureLaneBrowserOverlay();
    void closeLaneBrowserOverlay();
    /** Steps the lane browser's selection (no wrap) and loads the row. */
    void moveLaneBrowserSelection (int delta);

    /** A community preset previewed in the plug-in preset browser; false when the processor
        refused the bytes (then nothing changed). */
    bool loadBrowserItem (const juce::MemoryBlock& bytes, const Service::BrowserItem& item);
    void updatePresetToolFromLaneFile (const juce::File& file);

    /** The editor's size or the curve panel's layout changed: the open plug-in browser follows. */
    void layoutChanged();

    //==============================================================================
    // For the editor's other duties (navigation, file drops).

    /** 0 while the plug-in preset browser is open, 1 while only the lane browser is, else -1. */
    int getOpenBrowserKind() const;
    /** Moves the open browser's selection by delta, wrapping at either end when asked, and loads
        the row. False when no browser is open or it has no rows. */
    bool moveOpenBrowserSelection (int delta, bool wrap);
    /** The folder label the open browser is narrowed to ("User/Bass"); empty for none. */
    juce::String getOpenBrowserFolder() const;
    /** Selects the file in the open browser, clearing the filters when they hide it; false when
        no browser is open or the file is not in its library. */
    bool selectFileInOpenBrowser (const juce::File& file);
    /** Escape that nothing focused took (the focus rests on a top-bar arrow, or on the editor
        after a pane closed under it): the open browser hears it as its own, closing what lies on
        top of it first. False when no browser is open or it did not take the key. */
    bool passEscapeToOpenBrowser (const juce::KeyPress& key);

    Gui::PresetBrowserPanel* getTopLevelBrowserPanel() const noexcept { return topLevelPanel.get(); }
    Gui::PresetBrowserPanel* getLaneBrowserPanel() const noexcept { return lanePanel.get(); }

private:
    void installTopLevelObservers();
    void installLaneObservers();
    void clearObservers();
    Gui::PresetBrowserMenuActions makeMenuActions (Service::PresetBrowserController& browser);
    void addScanFolder (Service::PresetBrowserController& browser, int presetType, const juce::File& folder);
    bool landLaneFile (const juce::File& file, const plugin_core::PresetCreditReader::Answer& answer);
    void addLookedAtScanFolder (Service::PresetBrowserController& browser, int presetType, const juce::File& folder);
    /** Shows why a change of the browser's files could not be saved; nothing for an empty text. */
    void tellProblem (Service::PresetBrowserController& browser, const juce::String& problem);
    /** Shows what restoring the factory presets would undo and restores them once confirmed. */
    void askToRestoreFactoryPresets (Service::PresetBrowserController& browser, const juce::String& factoryFolderName);
    void refreshPresetPanel();
    /** False, with the file named in the load notice, when the lane could not take it. */
    bool loadLaneFile (const juce::File& file);
    void loadLanePreview (const juce::MemoryBlock& bytes, const Service::BrowserItem& item);
    void selectCurrentFile (Service::PresetBrowserController& browser, Gui::PresetBrowserPanel& panel, const juce::File& file);
    /** Loads the row, or, when its file is refused, the next loadable one in `direction`. */
    void selectAndLoad (Service::PresetBrowserController& browser, Gui::PresetBrowserPanel* panel, int index,
                        int direction, bool wrap = false);
    /** Runs the loads of one key press so that the rows they pass are told once, after it. */
    void runAsOneLoadAction (const std::function<void()>& loads);
    void outcomeInBrowser();
    transfer_function_editor::PresetTool* activePresetTool() const;
    void restoreCurvePanelLayout (bool snap);

    Host host;
    Service::PresetBrowserController& topLevel;
    Service::PresetBrowserController& lane;
    std::unique_ptr<Gui::PresetBrowserPanel> topLevelPanel;
    std::unique_ptr<Gui::PresetBrowserPanel> lanePanel;
    std::unique_ptr<juce::FileChooser> folderChooser;
    /** The lane's curve files, read off the message thread; the newest load wins. */
    plugin_core::PresetCreditReader curveReads;
    juce::uint64 laneFileLoads = 0;
    bool laneFileLanded = true;
    bool openingTopLevelBrowser = false;
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserOverlays)
};
