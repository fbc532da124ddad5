/*
 * Shows the controller's results as a scrolled column of equally high rows and turns mouse
 * positions into row callbacks. The content component holds plain pointers to the results and to
 * the icons its list owns, so refresh() has to follow a change of results and refreshTheme() a
 * change of palette. Rows and icons are no components of their own: painting, hover and clicks
 * each work them out from coordinates and have to agree on the same slots. Sync, loading and
 * result state decide which of the list's three buttons show, and their visibility then decides
 * how the space is divided.
 */
#include "gui/PresetBrowserListView.h"

#include "gui/BrowserText.h"
#include "service/PresetLoadFailure.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetFileUtils.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

namespace Gui
{

// Returns null when the text is no valid XML or no drawable can be made from it. Two source
// colours are replaced by the wanted one; parts of the drawing in other colours keep theirs.
std::unique_ptr<juce::Drawable> makeTintedIcon (const juce::String& svgText, juce::Colour colour)
{
    const auto xml = juce::parseXML (svgText);

    if (xml == nullptr)
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr)
        return nullptr;

    drawable->replaceColour (juce::Colour (0xFF607D8B), colour);
    drawable->replaceColour (juce::Colour (0xFF000000), colour);
    return drawable;
}

namespace
{
using RowAction = PresetBrowserListView::RowAction;
// The drawn size. The area that takes a click is the whole slot around it, see inSlot().
constexpr int iconSize = 16;

// What the item's kind allows, without asking whether its file can be read;
// Content::isPublishable() adds that.
bool canPublish (const Service::BrowserItem& item)
{
    return ! item.isFactory && (item.type == Service::PresetType::Plugin || item.type == Service::PresetType::TransferFunction);
}

/** Slot n (1 to 3) of a row, counted from the right end of the inner area. */
juce::Range<int> slotRange (int contentWidth, int slot)
{
    // Slot 1 ends at the right inset, and each further slot lies one slot width more to the left.
    // paintRow() reaches the same places by cutting slots off the right end of its area, so a
    // change to the inset or the slot width has to reach both.
    const int right = contentWidth - PresetBrowserListView::rowInsetX - (slot - 1) * PresetBrowserListView::iconSlotWidth;
    return { right - PresetBrowserListView::iconSlotWidth, right };
}

bool inSlot (int x, int contentWidth, int slot)
{
    // A range holds its start but not its end, so an x on the border of two slots belongs to the
    // right one and no x falls into both.
    return slotRange (contentWidth, slot).contains (x);
}

void runIfSet (const PresetBrowserListView::RowCallback& callback, int row)
{
    if (callback)
        callback (row);
}
} // namespace

//==============================================================================
PresetBrowserListView::Content::Content()
{
    // Repaints when the mouse enters, leaves, presses or releases. Moves inside the component are
    // not covered by this, which is why mouseMove() asks for its own repaint.
    setRepaintsOnMouseActivity (true);
}

// Keeps plain pointers: the controller has to outlive their use, and the icons may not be replaced
// without another call. A null controller leaves the content without rows.
void PresetBrowserListView::Content::setModel (const Service::PresetBrowserController* controllerToShow,
                                               const IconSet& iconsToUse)
{
    controller = controllerToShow;
    results = controllerToShow != nullptr ? &controllerToShow->getResults() : nullptr;
    icons = iconsToUse;
    // Controller and results are set before this, as both row counts read them. At least one row
    // of height stays, so the text for an empty list has room to be drawn.
    setSize (getWidth(), juce::jmax (rowHeight, rowHeight * (rowCount() + noticeRows())));
    repaint();
}

// Returns whether the state changed. The state shows in emptyText(), and there in online mode
// alone.
bool PresetBrowserListView::Content::setSyncState (SyncState newState)
{
    if (newState == syncState)
        return false;

    syncState = newState;
    repaint();
    return true;
}

void PresetBrowserListView::Content::setLoading (bool isLoading)
{
    if (isLoading == loading)
        return;

    loading = isLoading;
    // Loading changes nothing but the text of an empty list, so rows already shown need no
    // repaint.
    if (results != nullptr && results->empty())
        repaint();
}

// Remote items are never editable. Without a controller nothing is known against a local file, so
// it counts as editable.
bool PresetBrowserListView::Content::isEditable (const Service::BrowserItem& item) const
{
    if (item.isRemote)
        return false;

    // Only a file the browser could read as a preset: not one whose load it refused, nor one the
    // library could not read as one (a pipe, a device, a folder named like a preset). What the
    // reads found is all that is asked: paint and hover come again and again, and the file may
    // lie on a share that stopped answering. The pane's Save looks at the file itself.
    return controller == nullptr || ! controller->knownRefusalOf (item).has_value();
}

bool PresetBrowserListView::Content::isPublishable (const Service::BrowserItem& item) const
{
    return canPublish (item) && isEditable (item);
}

// Empty in online mode, where the local folders have no part in what is listed.
juce::String PresetBrowserListView::Content::folderNotice() const
{
    return controller != nullptr && ! controller->isOnlineMode() ? controller->getFolderNotice() : juce::String();
}

// One extra row for the notice below the rows found. An empty list adds none, because emptyText()
// then shows the notice in the rows' place. PresetBrowserListView::setContentSize() counts by the
// same rule and has to change along with this.
int PresetBrowserListView::Content::noticeRows() const
{
    return rowCount() > 0 && folderNotice().isNotEmpty() ? 1 : 0;
}

int PresetBrowserListView::Content::rowCount() const
{
    return results != nullptr ? (int) results->size() : 0;
}

// Null for a row outside the results, which covers the -1 the callers pass for positions above the
// first row and the notice row at the end. The pointer leads into the results, so it should not be
// kept across a callback that may change them.
const Service::BrowserItem* PresetBrowserListView::Content::itemAt (int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;

    return &(*results)[(size_t) row];
}

int PresetBrowserListView::Content::selectedIndex() const
{
    return controller != nullptr ? controller->getSelectedIndex() : -1;
}

// The order matters: loading hides all text, then the connection state explains an empty online
// list, then a folder that does not answer, and the general text comes last.
juce::String PresetBrowserListView::Content::emptyText() const
{
    if (loading)
        return {};

    if (controller != nullptr && controller->isOnlineMode())
    {
        if (syncState == SyncState::Offline)
            return "Can't connect right now";

        if (syncState == SyncState::Syncing)
            return "Connecting...";
    }

    // The rows found may be none only because a folder does not answer.
    if (const auto notice = folderNotice(); notice.isNotEmpty())
        return notice;

    return "No presets found";
}

// The hover counterpart of mouseDown(): both have to apply the same conditions, or the highlight
// and tooltip would promise something other than what the click does.
RowAction PresetBrowserListView::Content::actionAt (juce::Point<int> position) const
{
    // Integer division rounds toward zero, so without the check a y just above the content, such
    // as -1, would count as row 0.
    const int row = position.y >= 0 ? position.y / rowHeight : -1;
    const auto* item = itemAt (row);

    if (item == nullptr)
        return RowAction::None;

    const int w = getWidth();

    // Remote rows offer their download whether selected or not; their other slots do nothing.
    if (item->isRemote)
        return inSlot (position.x, w, 1) ? RowAction::Download : RowAction::None;

    // Publishing is offered on every local row under the mouse, so its first click acts; the
    // other icons belong to the selected row.
    if (row != selectedIndex())
        return inSlot (position.x, w, 3) && isPublishable (*item) ? RowAction::Publish : RowAction::None;

    if (inSlot (position.x, w, 1))
        return RowAction::Delete;

    if (inSlot (position.x, w, 2) && isEditable (*item))
        return RowAction::Edit;

    if (inSlot (position.x, w, 3) && isPublishable (*item))
        return RowAction::Publish;

    return RowAction::None;
}

void PresetBrowserListView::Content::paint (juce::Graphics& g)
{
    if (results == nullptr)
        return;

    if (results->empty())
    {
        g.setColour (ui_core::theme::palette()[11]);
        g.setFont (browser_text::bodyFont());
        g.drawText (emptyText(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const int selected = selectedIndex();
    const auto clip = g.getClipBounds();

    // Paints just the rows that touch the clip area. With a clip from the middle of row 3 to the
    // top edge of row 6, it starts at row 3 and stops before row 6, whose top is no longer above
    // the clip's bottom.
    for (int row = juce::jmax (0, clip.getY() / rowHeight); row < rowCount() && row * rowHeight < clip.getBottom(); ++row)
        paintRow (g, row, (*results)[(size_t) row], row == selected);

    // Below the rows found, what the list could not look at.
    if (const auto notice = folderNotice(); notice.isNotEmpty())
    {
        g.setColour (ui_core::theme::palette()[11]);
        g.setFont (browser_text::bodyFont());
        g.drawFittedText (notice, juce::Rectangle<int> (0, rowCount() * rowHeight, getWidth(), rowHeight).reduced (rowInsetX, 0),
                          juce::Justification::centredLeft, 1);
    }
}

// Cuts the slot off the right end of the caller's area, so successive calls fill slots 1, 2 and 3
// and what is left over is free for text. A missing normal icon returns before the cut; a missing
// hover icon falls back to the normal one.
void PresetBrowserListView::Content::drawIconInSlot (juce::Graphics& g, juce::Rectangle<int>& area, IconIndex normal,
                                                      IconIndex hover, bool hovered) const
{
    if (icons[normal] == nullptr)
        return;

    const auto slot = area.removeFromRight (juce::jmin (iconSlotWidth, area.getWidth()));
    const auto* icon = hovered && icons[hover] != nullptr ? icons[hover] : icons[normal];
    icon->drawWithin (g, slot.withSizeKeepingCentre (iconSize, iconSize).toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

// Works from right to left: icons first, then the author, and the name gets the rest, so neither
// text runs under an icon. The author is left out on the selected row.
void PresetBrowserListView::Content::paintRow (juce::Graphics& g, int row, const Service::BrowserItem& item,
                                               bool selected) const
{
    const auto& palette = ui_core::theme::palette();
    const int w = getWidth();
    const int top = row * rowHeight;

    if (selected)
    {
        g.setColour (palette[8].withAlpha ((juce::uint8) 26));
        g.fillRect (0, top, w, rowHeight);
    }

    // No line under the last row, and none when the 8 pixels kept free on each side leave no width
    // for it.
    if (row < rowCount() - 1 && w - 8 > 8)
    {
        g.setColour (palette[17].withAlpha ((juce::uint8) 76));
        g.fillRect (8, top + rowHeight - 1, w - 16, 1);
    }

    juce::Rectangle<int> area (rowInsetX, top + 4, juce::jmax (w - 2 * rowInsetX, 0), 24);

    if (item.isRemote)
    {
        drawIconInSlot (g, area, downloadIcon, downloadHoverIcon, selected && hoveredAction == RowAction::Download);
    }
    else if (selected)
    {
        drawIconInSlot (g, area, deleteIcon, deleteHoverIcon, hoveredAction == RowAction::Delete);

        // A pipe, a device or a folder named like a preset can be deleted, not edited or published.
        if (isEditable (item))
            drawIconInSlot (g, area, editIcon, editHoverIcon, hoveredAction == RowAction::Edit);

        if (isPublishable (item))
            drawIconInSlot (g, area, publishIcon, publishHoverIcon, hoveredAction == RowAction::Publish);
    }
    else if (row == hoveredRow && isPublishable (item))
    {
        // Skips slots 1 and 2, which stay blank on an unselected row, so the icon sits in slot 3,
        // where actionAt() and mouseDown() look for it.
        area.removeFromRight (2 * juce::jmin (iconSlotWidth, area.getWidth()));
        drawIconInSlot (g, area, publishIcon, publishHoverIcon, hoveredAction == RowAction::Publish);
    }

    if (! selected && item.author.isNotEmpty())
    {
        const auto font = browser_text::smallFont();
        const int authorWidth = authorColumnWidth (area.getWidth(), font, item.author);
        g.setColour (palette[11]);
        g.setFont (font);
        g.drawText (item.author, area.removeFromRight (authorWidth), juce::Justification::centredRight, true);
        area.removeFromRight (juce::jmin (8, area.getWidth()));
    }

    g.setColour (palette[8]);
    g.setFont (browser_text::bodyFont());
    g.drawText (item.name, area, juce::Justification::centredLeft, true);
}

// The width of the text, but at most three tenths of what is left, so a long author cannot crowd
// out the name. With 200 pixels remaining the limit is 60: a text 45 wide gets 45, one 90 wide
// gets 60 and is cut with an ellipsis.
int PresetBrowserListView::authorColumnWidth (int remaining, const juce::Font& font, const juce::String& author)
{
    return juce::jmax (0, juce::jmin (remaining, remaining * 3 / 10, browser_text::singleLineWidth (font, author)));
}

void PresetBrowserListView::Content::mouseMove (const juce::MouseEvent& e)
{
    const auto action = actionAt (e.getPosition());
    const auto row = e.y >= 0 ? e.y / rowHeight : -1;

    // The row is compared too, since moving between two rows can leave the action at None while
    // the publish icon has to move along with the mouse.
    if (action != hoveredAction || row != hoveredRow)
    {
        hoveredAction = action;
        hoveredRow = row;
        repaint();
    }
}

void PresetBrowserListView::Content::mouseExit (const juce::MouseEvent&)
{
    if (hoveredAction != RowAction::None || hoveredRow >= 0)
    {
        hoveredAction = RowAction::None;
        hoveredRow = -1;
        repaint();
    }
}

void PresetBrowserListView::Content::mouseDown (const juce::MouseEvent& e)
{
    const int row = e.y >= 0 ? e.y / rowHeight : -1;
    const auto* item = itemAt (row);

    // The row a double click is about: the one its first press met.
    if (e.getNumberOfClicks() <= 1)
        firstPressedRow = e.mods.isRightButtonDown() ? -1 : row;

    if (item == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        runIfSet (onRowRightClicked, row);
        return;
    }

    const int w = getWidth();

    if (item->isRemote && inSlot (e.x, w, 1))
    {
        runIfSet (onDownloadClicked, row);
        return;
    }

    if (! item->isRemote)
    {
        // An icon whose callback is not set lets the click count as a plain row click.
        const RowCallback* iconCallback = nullptr;
        // Selection as it was before this click: a press on the delete or edit spot of an
        // unselected row is not yet a delete or an edit.
        const bool selected = row == selectedIndex();

        const bool editable = isEditable (*item);

        if (selected && inSlot (e.x, w, 1))
            iconCallback = &onDeleteClicked;
        else if (selected && inSlot (e.x, w, 2) && editable)
            iconCallback = &onEditClicked;
        else if (inSlot (e.x, w, 3) && isPublishable (*item))
            iconCallback = &onPublishClicked;
        else if (! selected && (inSlot (e.x, w, 1) || (inSlot (e.x, w, 2) && editable)))
            iconCallback = &onIconSpotOfUnselectedRowClicked; // a reach for an icon is no wish to hear the row

        if (iconCallback != nullptr && *iconCallback)
        {
            // Runs a copy, so the function stays alive even if the handler replaces the callback
            // it was called through.
            const auto callback = *iconCallback;
            callback (row);
            return;
        }
    }

    runIfSet (onRowClicked, row);
}

// Both presses have already gone through mouseDown() by now, so the row's single-click callbacks
// ran before this one.
void PresetBrowserListView::Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int row = e.y >= 0 ? e.y / rowHeight : -1;

    // Should the rows have moved under the pointer between the two presses, the second met
    // another row: the pair is no double click on either.
    if (itemAt (row) != nullptr && row == firstPressedRow)
        runIfSet (onRowDoubleClicked, row);
}

juce::String PresetBrowserListView::Content::getTooltip()
{
    switch (hoveredAction)
    {
        case RowAction::Edit:     return "Edit Preset Metadata";
        case RowAction::Delete:   return "Delete Preset";
        case RowAction::Download: return "Download Preset";
        case RowAction::Publish:  return "Publish to HalvoCommunity";
        case RowAction::None:     break;
    }

    // With no icon hovered the row's own details are shown, looked up from the current mouse
    // position because the rows may have scrolled since the last move.
    const auto position = getMouseXYRelative();
    const auto* item = itemAt (position.y >= 0 ? position.y / rowHeight : -1);

    if (item == nullptr)
        return {};

    return Service::PresetFileUtils::formatDisplayName (item->name, item->author, item->description);
}

//==============================================================================
PresetBrowserListView::PresetBrowserListView (Service::PresetBrowserController& controllerToShow)
    : controller (controllerToShow)
{
    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, ui_core::theme::palette()[18]);
    // False leaves ownership here, since the content is a member and the viewport must not delete
    // it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    rebuildIcons();

    searchOnlineBtn = makeStateButton ("searchOnlineBtn", "Search HalvoCommunity online", &PresetBrowserListView::onSearchOnlineClicked);
    searchLocalBtn = makeStateButton ("searchLocalBtn", "Search local instead", &PresetBrowserListView::onSearchLocalClicked);
    retryBtn = makeStateButton ("retryBtn", "Retry", &PresetBrowserListView::onRetryClicked);
}

PresetBrowserListView::~PresetBrowserListView()
{
    // Detaches the content while both members still exist, so the order in which they are
    // destroyed does not matter.
    viewport.setViewedComponent (nullptr, false);
}

// Takes a pointer to the member that holds the callback rather than the callback itself. The
// button starts hidden, and it goes to the front because the centred buttons lie over the
// viewport.
std::unique_ptr<ui_core::TextButton> PresetBrowserListView::makeStateButton (
    const juce::String& name, const juce::String& text, std::function<void()> PresetBrowserListView::*callback)
{
    auto button = std::make_unique<ui_core::TextButton> (name);
    button->setText (text);
    button->setTooltip (text);
    button->setStyle (ui_core::theme::makeTextButtonStyle());
    // Through the list, so a callback set after construction is the one that runs.
    button->onClick = [this, callback]
    {
        if (const auto run = this->*callback)
            run();
    };
    addChildComponent (*button);
    button->toFront (false);
    return button;
}

void PresetBrowserListView::wireCallbacks()
{
    // Each forwarder reads the list's callback when the click comes, so one set or replaced after
    // the wiring is used, and an unset one is skipped.
    const auto forward = [] (RowCallback PresetBrowserListView::*target, PresetBrowserListView* list)
    {
        return [list, target] (int row) { runIfSet (list->*target, row); };
    };

    content.onRowClicked = forward (&PresetBrowserListView::onRowClicked, this);
    content.onRowDoubleClicked = forward (&PresetBrowserListView::onRowDoubleClicked, this);
    content.onEditClicked = forward (&PresetBrowserListView::onEditClicked, this);
    content.onDeleteClicked = forward (&PresetBrowserListView::onDeleteClicked, this);
    content.onDownloadClicked = forward (&PresetBrowserListView::onDownloadClicked, this);
    content.onPublishClicked = forward (&PresetBrowserListView::onPublishClicked, this);
    content.onRowRightClicked = forward (&PresetBrowserListView::onRowRightClicked, this);
    content.onIconSpotOfUnselectedRowClicked = forward (&PresetBrowserListView::onIconSpotOfUnselectedRowClicked, this);
}

// Replacing the icons destroys the old ones, to which the content still points. Once it has been
// given a set, setModel() has to follow before the next paint, as in refreshTheme().
void PresetBrowserListView::rebuildIcons()
{
    const auto& palette = ui_core::theme::palette();
    const auto normal = palette[11];
    const auto hover = palette[54];
    const auto edit = ui_core::embeddedSvg ("pencil-square.svg");
    const auto trash = ui_core::embeddedSvg ("trash.svg");
    const auto download = ui_core::embeddedSvg ("cloud-download.svg");
    const auto publish = ui_core::embeddedSvg ("cloud-upload.svg");

    icons[editIcon] = makeTintedIcon (edit, normal);
    icons[deleteIcon] = makeTintedIcon (trash, normal);
    icons[editHoverIcon] = makeTintedIcon (edit, hover);
    icons[deleteHoverIcon] = makeTintedIcon (trash, hover);
    icons[downloadIcon] = makeTintedIcon (download, normal);
    icons[downloadHoverIcon] = makeTintedIcon (download, hover);
    icons[publishIcon] = makeTintedIcon (publish, normal);
    icons[publishHoverIcon] = makeTintedIcon (publish, hover);
}

// Plain pointers in the same order as the owned icons; they are valid until the next
// rebuildIcons().
PresetBrowserListView::IconSet PresetBrowserListView::iconSet() const
{
    IconSet set {};

    for (size_t i = 0; i < icons.size(); ++i)
        set[i] = icons[i].get();

    return set;
}

void PresetBrowserListView::setContentSize()
{
    const int rows = (int) controller.getResults().size();
    // The same rule as Content::noticeRows(), asked of the controller directly so that it also
    // works before the content has a model.
    const int notice = rows > 0 && ! controller.isOnlineMode() && controller.getFolderNotice().isNotEmpty() ? 1 : 0;
    content.setSize (viewport.getWidth(), juce::jmax (rowHeight, rowHeight * (rows + notice)));
}

void PresetBrowserListView::resized()
{
    // The layout comes first, because scrolling needs the new height of the view and of the
    // content.
    layOutStateButtons();
    scrollSelectedRowIntoView();
}

void PresetBrowserListView::scrollSelectedRowIntoView()
{
    const int index = controller.getSelectedIndex();

    if (index < 0)
        return;

    const int top = rowHeight * index;
    const int viewTop = viewport.getViewPositionY();
    const int visibleHeight = viewport.getViewHeight();

    // Scrolls no further than needed and leaves a fully visible row alone. With four rows in view
    // from the top and row 10 selected, the view moves to row 7, so row 10 becomes the last one
    // shown.
    if (top < viewTop)
        viewport.setViewPosition (0, top);
    else if (top + rowHeight > viewTop + visibleHeight)
        viewport.setViewPosition (0, top + rowHeight - visibleHeight);
}

// To be called after the results changed. It goes back to the top even when a row is selected;
// scrollSelectedRowIntoView() brings that row back into view.
void PresetBrowserListView::refresh()
{
    content.setModel (&controller, iconSet());
    setContentSize();
    viewport.setViewPosition (0, 0);
    content.repaint();
    updateStateButtons();
}

void PresetBrowserListView::refreshTheme()
{
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, ui_core::theme::palette()[18]);
    rebuildIcons();
    content.setModel (&controller, iconSet());

    for (auto* button : { searchOnlineBtn.get(), searchLocalBtn.get(), retryBtn.get() })
        button->setStyle (ui_core::theme::makeTextButtonStyle());

    repaint();
}

void PresetBrowserListView::setSyncState (SyncState newState)
{
    if (newState == syncState)
        return;

    // Stored before updateStateButtons(), which reads it to choose the buttons.
    syncState = newState;
    content.setSyncState (newState);
    updateStateButtons();
    repaint();
}

void PresetBrowserListView::setLoading (bool isLoading)
{
    if (isLoading == loading)
        return;

    loading = isLoading;
    content.setLoading (isLoading);
    updateStateButtons();
}

int PresetBrowserListView::rowUnderMouse() const
{
    const auto screen = juce::Desktop::getMousePosition();
    const auto inViewport = viewport.getLocalPoint (nullptr, screen);

    // A row scrolled out of view still has a place in the content, so the viewport's bounds are
    // checked first.
    if (inViewport.x < 0 || inViewport.y < 0 || inViewport.x >= viewport.getWidth() || inViewport.y >= viewport.getHeight())
        return -1;

    const auto inContent = content.getLocalPoint (nullptr, screen);
    const int row = inContent.y >= 0 ? inContent.y / rowHeight : -1;
    // Leaves out the notice row and the blank space below the results.
    return row >= 0 && row < (int) controller.getResults().size() ? row : -1;
}

void PresetBrowserListView::updateStateButtons()
{
    // Does nothing until all three buttons have been made.
    if (searchOnlineBtn == nullptr || searchLocalBtn == nullptr || retryBtn == nullptr)
        return;

    const bool online = controller.isOnlineMode();
    const bool empty = controller.getResults().empty();
    const bool hasText = controller.getQuery().text.isNotEmpty();

    // Retry never shows without the local button, and the online and local buttons never show
    // together; layOutStateButtons() relies on both. A local search for a text without hits offers
    // the online search, the same search online offers the local one, and an empty list without a
    // search text offers neither.
    bool showOnline = false, showLocal = false, showRetry = false;

    if (loading)
    {
    }
    else if (online && (syncState == SyncState::Offline || syncState == SyncState::Error))
    {
        // The last sync failed: what is listed may be out of date.
        showLocal = showRetry = true;
    }
    else if (online && syncState == SyncState::Syncing && empty)
    {
    }
    else if (empty && hasText)
    {
        showOnline = ! online;
        showLocal = online;
    }

    searchOnlineBtn->setVisible (showOnline);
    searchLocalBtn->setVisible (showLocal);
    retryBtn->setVisible (showRetry);
    // The visibility has to be settled first, as the layout reads it.
    layOutStateButtons();
}

// True when a failed sync still has rows to show, so the buttons need space of their own instead
// of lying over the rows.
bool PresetBrowserListView::stateButtonsBelowRows() const
{
    return retryBtn != nullptr && retryBtn->isVisible() && ! controller.getResults().empty();
}

void PresetBrowserListView::layOutStateButtons()
{
    auto area = getLocalBounds();

    if (stateButtonsBelowRows())
    {
        // Side by side in a strip under the rows, each half of the width at most.
        auto strip = area.removeFromBottom (juce::jmin (area.getHeight(), stateButtonHeight + 2 * stateStripGap))
                         .reduced (stateStripGap);
        // Half the strip less the gap, up to the normal button width. In a strip 200 wide with a
        // gap of, say, 10, each button gets at most 95: the first then spans 0 to 95 and the
        // second 105 to 200.
        const int buttonWidth = juce::jmax (0, juce::jmin (stateButtonWidth, (strip.getWidth() - stateStripGap) / 2));
        const int left = strip.getCentreX() - buttonWidth - stateStripGap / 2;
        retryBtn->setBounds (left, strip.getY(), buttonWidth, strip.getHeight());
        searchLocalBtn->setBounds (left + buttonWidth + stateStripGap, strip.getY(), buttonWidth, strip.getHeight());
    }

    viewport.setBounds (area);
    // Comes after the viewport's bounds, whose width the content takes over.
    setContentSize();

    if (stateButtonsBelowRows())
        return;

    const int x = getWidth() / 2 - stateButtonWidth / 2;
    const int first = getHeight() / 2 + 18;
    const int second = getHeight() / 2 + 54;

    // Retry and the local button stand one above the other, 36 pixels from top to top: at a height
    // of 400 they start at 218 and 254.
    if (retryBtn->isVisible())
    {
        retryBtn->setBounds (x, first, stateButtonWidth, stateButtonHeight);
        searchLocalBtn->setBounds (x, second, stateButtonWidth, stateButtonHeight);
        return;
    }

    // Both get the same place, since at most one of them is visible here.
    for (auto* button : { searchOnlineBtn.get(), searchLocalBtn.get() })
        button->setBounds (x, first, stateButtonWidth, stateButtonHeight);
}

} // namespace Gui
