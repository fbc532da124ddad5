#pragma once

#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/BrowserItem.h"
#include "ui_core/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{

/** An SVG drawing with its #607d8b and #000000 strokes and fills recoloured; null when the text
    does not parse. */
std::unique_ptr<juce::Drawable> makeTintedIcon (const juce::String& svgText, juce::Colour colour);

/**
    The scrolling list of the browser's result rows, 32 px each. The selected row is highlighted
    and carries its action icons (delete, edit, publish for local rows); community rows carry a
    download icon. With no rows a text says why, with up to two buttons that lead somewhere else.

    It never changes the controller: every click goes to the owner through a callback, and the
    owner calls refresh when the results change.
*/
class PresetBrowserListView : public juce::Component
{
public:
    static constexpr int rowHeight = 32;
    static constexpr int iconSlotWidth = 28;
    static constexpr int rowInsetX = 10;
    static constexpr int stateButtonWidth = 240;
    static constexpr int stateButtonHeight = 28;
    /** Space around the buttons of a failed sync when they sit below listed rows. */
    static constexpr int stateStripGap = 6;

    enum class RowAction : juce::uint8
    {
        None = 0,
        Edit = 1,
        Delete = 2,
        Download = 3,
        Publish = 4
    };

    using SyncState = Service::CommunityCatalogStore::SyncState;
    using RowCallback = std::function<void (int)>;

    /** Icons in the order the rows use them. */
    enum IconIndex
    {
        editIcon, deleteIcon, editHoverIcon, deleteHoverIcon,
        downloadIcon, downloadHoverIcon, publishIcon, publishHoverIcon,
        iconCount
    };
    using IconSet = std::array<const juce::Drawable*, iconCount>;

    /** The rows themselves, inside the viewport. */
    class Content : public juce::Component,
                    public juce::TooltipClient
    {
    public:
        Content();

        RowCallback onRowClicked, onRowDoubleClicked, onEditClicked, onDeleteClicked, onDownloadClicked,
            onPublishClicked, onRowRightClicked;
        /** A press where the selected row's delete or edit icon sits, on a local row that is not
            selected: it selects the row (its icons appear under the pointer) and loads nothing. */
        RowCallback onIconSpotOfUnselectedRowClicked;

        void setModel (const Service::PresetBrowserController* controllerToShow, const IconSet& iconsToUse);

        RowAction getHoveredAction() const noexcept { return hoveredAction; }
        SyncState getSyncState() const noexcept { return syncState; }
        /** True when it changed. */
        bool setSyncState (SyncState newState);
        /** While the loading spinner covers the list, the list shows no state text of its own. */
        void setLoading (bool isLoading);

        /** The action under a point of a row (content coordinates). */
        RowAction actionAt (juce::Point<int> position) const;
        /** The text shown when there are no rows; empty while loading. */
        juce::String emptyText() const;

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        juce::String getTooltip() override;

    private:
        int rowCount() const;
        /** "The folder ... does not answer" while the local list leaves out a folder that does
            not answer; empty otherwise. */
        juce::String folderNotice() const;
        /** The line the notice takes below the rows (none without rows: the empty text says it). */
        int noticeRows() const;
        const Service::BrowserItem* itemAt (int row) const;
        /** A local row whose entry is a regular file (or not there at all): its metadata can be
            edited. A pipe, a device or a folder named like a preset cannot. */
        bool isEditable (const Service::BrowserItem& item) const;
        bool isPublishable (const Service::BrowserItem& item) const;
        int selectedIndex() const;
        void paintRow (juce::Graphics& g, int row, const Service::BrowserItem& item, bool selected) const;
        /** Cuts an icon slot off the right of the area and draws the icon (or its hover version). */
        void drawIconInSlot (juce::Graphics& g, juce::Rectangle<int>& area, IconIndex normal, IconIndex hover,
                             bool hovered) const;

        const std::vector<Service::BrowserItem>* results = nullptr;
        const Service::PresetBrowserController* controller = nullptr;
        IconSet icons {};
        RowAction hoveredAction = RowAction::None;
        int hoveredRow = -1;
        int firstPressedRow = -1;
        SyncState syncState = SyncState::Idle;
        bool loading = false;
    };

    explicit PresetBrowserListView (Service::PresetBrowserController& controllerToShow);
    ~PresetBrowserListView() override;

    RowCallback onRowClicked, onRowDoubleClicked, onEditClicked, onDeleteClicked, onDownloadClicked,
        onPublishClicked, onRowRightClicked, onIconSpotOfUnselectedRowClicked;
    std::function<void()> onSearchOnlineClicked, onSearchLocalClicked, onRetryClicked;

    /** Connects the content's callbacks to the list's; call once before setting the list's. */
    void wireCallbacks();

    /** Takes the controller's rows again and scrolls back to the top. */
    void refresh();
    void refreshTheme();

    /** The row under the mouse pointer, -1 for none. */
    int rowUnderMouse() const;

    /** Stores the catalogue's state for the empty text and the state buttons. */
    void setSyncState (SyncState newState);
    /** While a load runs (the panel's spinner shows its own text over the list) the empty text
        and the state buttons stay hidden, so one state text shows at a time. */
    void setLoading (bool isLoading);
    bool isLoading() const noexcept { return loading; }
    SyncState getSyncState() const noexcept { return syncState; }

    void updateStateButtons();

    /** Scrolls so that the selected row is fully visible; nothing without a selection. */
    void scrollSelectedRowIntoView();

    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    ui_core::TextButton& getSearchOnlineButton() noexcept { return *searchOnlineBtn; }
    ui_core::TextButton& getSearchLocalButton() noexcept { return *searchLocalBtn; }
    ui_core::TextButton& getRetryButton() noexcept { return *retryBtn; }

    /** The author column of a row: at most 3/10 of the room left and never wider than the text. */
    static int authorColumnWidth (int remaining, const juce::Font& font, const juce::String& author);

    void resized() override;

private:
    void rebuildIcons();
    IconSet iconSet() const;
    void setContentSize();
    void layOutStateButtons();
    /** Retry and "Search local instead" shown beside rows: they get a strip of their own below
        the rows instead of covering them. */
    bool stateButtonsBelowRows() const;
    std::unique_ptr<ui_core::TextButton> makeStateButton (const juce::String& name, const juce::String& text,
                                                          std::function<void()> PresetBrowserListView::*callback);

    /** Scrolls with the wheel and its bar, but leaves every key to the browser: Up and Down select
        and load in a long list as they do in a short one (a plain viewport would scroll instead,
        once its bar shows). */
    class ListViewport final : public juce::Viewport
    {
    public:
        ListViewport() { setWantsKeyboardFocus (false); }
        bool keyPressed (const juce::KeyPress&) override { return false; }
    };

    Service::PresetBrowserController& controller;
    ListViewport viewport;
    Content content;
    std::array<std::unique_ptr<juce::Drawable>, iconCount> icons;
    std::unique_ptr<ui_core::TextButton> searchOnlineBtn, searchLocalBtn, retryBtn;
    SyncState syncState = SyncState::Idle;
    bool loading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserListView)
};

} // namespace Gui
