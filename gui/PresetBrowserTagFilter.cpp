/*
 * Shows tags as tick boxes in a searchable drop-down that hangs from a small button. A
 * TagCheckboxSource supplies the sections, ticks, toggling and count as callbacks, so the same
 * widgets serve the controller's query and a local tag list. The content flattens the sections
 * into rows of equal height, which painting and hit testing both index by y. A click toggles
 * through the source, then travels up through the drop-down's onChanged to the button, which
 * rebuilds the rows, resizes the list and last runs its own onChanged.
 */
#include "gui/PresetBrowserTagFilter.h"

#include "gui/BrowserText.h"
#include "gui/PresetBrowserButtons.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetLibraryIndex.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

namespace Gui
{

//==============================================================================
std::vector<TagCheckboxSource::Section> buildControllerFilterSections (const Service::PresetBrowserController& controller)
{
    // Tags found here go under the first heading, the others under the second. The match is
    // case-sensitive, so "scan" would land in Sound Character.
    static const juce::StringArray typeTags { "PLV", "Blend", "Scan", "Series", "Single" };

    TagCheckboxSource::Section type { "Type & Config", {} };
    TagCheckboxSource::Section sound { "Sound Character", {} };

    if (controller.libraryIndex != nullptr)
        for (const auto& counted : controller.libraryIndex->countTags (controller.getQuery()))
            (typeTags.contains (counted.tag) ? type : sound).tags.add (counted.tag);

    std::vector<TagCheckboxSource::Section> sections;

    for (auto* section : { &type, &sound })
        if (! section->tags.isEmpty())
            sections.push_back (*section);

    return sections;
}

TagCheckboxSource makeControllerFilterSource (Service::PresetBrowserController& controller)
{
    TagCheckboxSource source;
    source.sections = [&controller] { return buildControllerFilterSections (controller); };
    source.isChecked = [&controller] (const juce::String& tag) { return controller.isTagSelected (tag); };
    source.toggle = [&controller] (const juce::String& tag) { controller.toggleTag (tag); };
    source.count = [&controller] { return controller.getQuery().tags.size(); };
    return source;
}

TagCheckboxSource makeLocalEditSource (juce::StringArray& tags, Service::PresetType& type)
{
    TagCheckboxSource source;
    // The type is read at the time of the call, so a changed type shows its own vocabulary at the
    // next row rebuild. A tag in the list but outside that vocabulary still counts in count() but
    // gets no row.
    source.sections = [&type]
    {
        return std::vector<TagCheckboxSource::Section> { { {}, Service::PresetLibraryIndex::getSoundCharacterTags (type) } };
    };
    source.isChecked = [&tags] (const juce::String& tag) { return tags.contains (tag); };
    source.toggle = [&tags] (const juce::String& tag)
    {
        if (tags.contains (tag))
            tags.removeString (tag);
        else
            tags.add (tag);
    };
    source.count = [&tags] { return tags.size(); };
    return source;
}

//==============================================================================
void PresetBrowserFilterDropdown::Content::rebuildRows (const juce::String& filter)
{
    // The search matches tags, not headings, and ignores case. With Blend and Scan in the first
    // section and Warm in the second, "sc" leaves two rows: the first heading and Scan.
    filterText = filter;
    rows.clear();

    if (source == nullptr || ! source->sections)
        return;

    for (const auto& section : source->sections())
    {
        juce::StringArray taken;

        for (const auto& tag : section.tags)
            if (filterText.isEmpty() || tag.containsIgnoreCase (filterText))
                taken.add (tag);

        if (taken.isEmpty())
            continue;

        if (section.title.isNotEmpty())
            rows.push_back ({ section.title, true });

        for (const auto& tag : taken)
            rows.push_back ({ tag, false });
    }

    // Marked as a header so that mouseDown ignores it and paint gives it no box. With an empty
    // search and no tags the list just stays empty.
    if (rows.empty() && filterText.isNotEmpty())
        rows.push_back ({ "No matches", true });
}

void PresetBrowserFilterDropdown::Content::paint (juce::Graphics& g)
{
    if (source == nullptr)
        return;

    const auto& palette = ui_core::theme::palette();
    const int w = getWidth();
    g.setFont (browser_text::smallFont());

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const int top = i * rowHeight;

        if (row.isHeader)
        {
            g.setColour (palette[11]);
            g.drawText (row.text, juce::Rectangle<int> (10, top, juce::jmax (w - 20, 0), rowHeight),
                        juce::Justification::centredLeft, true);
            continue;
        }

        if (hoverPos.x >= 0 && hoverPos.x < w && hoverPos.y >= top && hoverPos.y < top + rowHeight)
        {
            g.setColour (palette[8].withAlpha ((juce::uint8) 13));
            g.fillRect (0, top, w, rowHeight);
        }

        // The box column shrinks with the width. At 136 wide, side is 12, the box starts at 10 and
        // the text at 30 with 106 left. At 26 wide, side is 6 and boxX is 7, which keeps the
        // 12-pixel box centred on its narrower column.
        const int side = juce::jmin (juce::jmax (w - 20, 0), 12);
        const int boxX = 10 + (side - 12) / 2;
        const bool ticked = source->isChecked && source->isChecked (row.text);

        g.setColour (ticked ? palette[45] : palette[17]);
        g.drawRoundedRectangle (juce::Rectangle<float> ((float) boxX, (float) top + 7.0f, 12.0f, 12.0f), 2.0f, 1.0f);

        if (ticked)
        {
            g.setColour (palette[45]);
            g.fillRoundedRectangle (juce::Rectangle<float> ((float) boxX + 2.0f, (float) top + 9.0f, 8.0f, 8.0f), 1.0f);
        }

        const int afterBox = 10 + side;
        const int gap = juce::jmin (8, juce::jmax (0, w - afterBox));
        g.setColour (palette[8]);
        g.drawText (row.text, juce::Rectangle<int> (afterBox + gap, top, juce::jmax (0, w - afterBox - gap), rowHeight),
                    juce::Justification::centredLeft, true);
    }
}

void PresetBrowserFilterDropdown::Content::mouseMove (const juce::MouseEvent& e)
{
    hoverPos = e.getPosition();
    repaint();
}

void PresetBrowserFilterDropdown::Content::mouseExit (const juce::MouseEvent&)
{
    hoverPos = { -1, -1 };
    repaint();
}

void PresetBrowserFilterDropdown::Content::mouseDown (const juce::MouseEvent& e)
{
    // Integer division truncates toward zero, so without the check for negative y a press at -5
    // would count as row 0.
    if (e.y < 0 || source == nullptr || ! source->toggle)
        return;

    const int row = e.y / rowHeight;

    if (row >= (int) rows.size() || rows[(size_t) row].isHeader)
        return;

    const auto tag = rows[(size_t) row].text; // the toggle may rebuild the rows
    source->toggle (tag);
    repaint();

    // Told last, since the handler may replace the rows through refreshRows. The drop-down is not
    // the direct parent, as the viewport lies between.
    if (auto* dropdown = findParentComponentOfClass<PresetBrowserFilterDropdown>())
        dropdown->rowToggled();
}

//==============================================================================
PresetBrowserFilterDropdown::PresetBrowserFilterDropdown (TagCheckboxSource sourceToUse)
    : source (std::move (sourceToUse))
{
    searchEditor.setStyle (ui_core::theme::makeTextEditorStyle());
    searchEditor.setTextToShowWhenEmpty ("Search tags...", ui_core::theme::palette()[11]);
    // Typing rebuilds the rows but does not run onChanged, so the drop-down keeps its height while
    // the list inside gets shorter or longer.
    searchEditor.onTextChange = [this]
    {
        filterText = searchEditor.getText().trim();
        refreshRows();
    };
    searchEditor.onEscapePressed = [this]
    {
        // Escape works in two steps: with text it clears the field and the change brings all rows
        // back; with an empty field it asks the owner to close.
        if (searchEditor.getText().isNotEmpty())
        {
            searchEditor.setText ({}, true);
            return;
        }

        if (const auto close = onCloseRequested)
            close();
    };
    addAndMakeVisible (searchEditor);

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, ui_core::theme::palette()[18]);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    // The content keeps a bare pointer to this member. It stays valid because the class cannot be
    // copied and the content is destroyed before the source.
    content.setSource (&source);
}

PresetBrowserFilterDropdown::~PresetBrowserFilterDropdown()
{
    viewport.setViewedComponent (nullptr, false);
}

void PresetBrowserFilterDropdown::clearSearch()
{
    // Set by hand, because the silent setText does not run onTextChange. The rows stay as they
    // were until refreshRows, which toggleDropdown calls next.
    filterText.clear();
    searchEditor.setText ({}, false);
}

void PresetBrowserFilterDropdown::refreshRows()
{
    content.rebuildRows (filterText);
    sizeContent();
    content.repaint();
}

void PresetBrowserFilterDropdown::rowToggled()
{
    if (const auto changed = onChanged)
        changed();
}

void PresetBrowserFilterDropdown::sizeContent()
{
    content.setSize (viewport.getWidth(), rowHeight * (int) content.getRows().size());
}

void PresetBrowserFilterDropdown::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At a height of 80 the field takes 22 and the list 46, starting at y 30. The 34 pixels not
    // given to the list are the ones dropdownHeightFor adds to the rows. In very low bounds the
    // field shrinks and no size turns negative.
    const int fieldHeight = juce::jmin (juce::jmax (h - 8, 0), 22);
    searchEditor.setBounds (6, 4, juce::jmax (w - 12, 0), fieldHeight);

    const int rest = juce::jmax (0, h - 8 - fieldHeight);
    const int gap = juce::jmin (4, rest);
    viewport.setBounds (0, fieldHeight + 4 + gap, w, rest - gap);
    sizeContent();
}

void PresetBrowserFilterDropdown::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette[1]);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (palette[17]);
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                                    juce::jmax (0.0f, bounds.getHeight() - 1.0f)),
                            6.0f, 1.0f);
}

//==============================================================================
PresetBrowserFilterButton::PresetBrowserFilterButton (TagCheckboxSource sourceToUse, juce::String labelToShow)
    : source (sourceToUse), label (std::move (labelToShow)), dropdown (std::move (sourceToUse))
{
    // The initialisers run in member order: source takes its copy before the drop-down moves the
    // argument away. Swapping those two members could leave source without callbacks.
    setInterceptsMouseClicks (true, true);
}

PresetBrowserFilterButton::~PresetBrowserFilterButton()
{
    closeDropdown();
}

juce::String PresetBrowserFilterButton::shownText() const
{
    const int n = source.count ? source.count() : 0;
    return n >= 1 ? label + " (" + juce::String (n) + ")" : label;
}

int PresetBrowserFilterButton::dropdownHeightFor (int rowCount, int roomBelow)
{
    // Five rows want 5 * 26 + 34 = 164. With 120 below, 116 is used, which leaves 4 free; with 50
    // below, the minimum of 80 wins over the room.
    const int wanted = juce::jmin (rowCount * PresetBrowserFilterDropdown::rowHeight + 34, maximumDropdownHeight);
    return juce::jmax (juce::jmin (wanted, roomBelow - 4), minimumDropdownHeight);
}

void PresetBrowserFilterButton::toggleDropdown()
{
    if (open)
    {
        closeDropdown();
        repaint();
        return;
    }

    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // The rows must be current before positionDropdown, which takes the height from their number.
    dropdown.clearSearch();
    dropdown.refreshRows();

    // Assigned anew at each opening, so outside listeners belong on the button's own onChanged. A
    // toggle can change which tags the source offers, hence new rows first and then a new height;
    // the outside handler runs last, with the list already up to date.
    dropdown.onChanged = [this]
    {
        dropdown.refreshRows();
        positionDropdown();
        repaint();

        if (const auto changed = onChanged)
            changed();
    };
    dropdown.onCloseRequested = [this]
    {
        closeDropdown();
        repaint();
    };

    dropdown.setVisible (true);
    // As a sibling the drop-down can extend beyond the button's bounds. It has to be showing
    // before the focus request below, since JUCE gives no focus to a hidden component.
    parent->addAndMakeVisible (dropdown);
    positionDropdown();
    dropdown.toFront (false);
    dropdown.getSearchEditor().grabKeyboardFocus();
    open = true;
    pressWatcher.watch (true);
}

void PresetBrowserFilterButton::closeDropdown()
{
    if (! open)
        return;

    pressWatcher.watch (false);
    if (auto* parent = dropdown.getParentComponent())
        parent->removeChildComponent (&dropdown);

    open = false;
    repaint();
}

void PresetBrowserFilterButton::closeOnPress (const juce::MouseEvent& press)
{
    // A press on the button is its own toggle; closing here too would reopen it.
    auto* pressed = press.originalComponent;
    // The original component is the innermost one hit, so rows and the search field are caught by
    // isParentOf. Without it a press on a tag would close the list.
    if (pressed == this || pressed == &dropdown || dropdown.isParentOf (pressed))
        return;
    closeDropdown();
}

void PresetBrowserFilterButton::positionDropdown()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // The button's bounds are in parent coordinates, as the sibling's must be. With the right edge
    // at 200 and the bottom at 30, the list gets x 64 and y 34.
    const auto b = getBounds();
    const int top = b.getBottom() + 4;
    const int height = dropdownHeightFor ((int) dropdown.getContent().getRows().size(), parent->getHeight() - top);
    dropdown.setBounds (b.getRight() - dropdownWidth, top, dropdownWidth, height);
}

void PresetBrowserFilterButton::paint (juce::Graphics& g)
{
    using namespace ui_core::theme;
    const auto& palette = ui_core::theme::palette();
    const int n = source.count ? source.count() : 0;
    const bool hovered = isMouseOver (false);
    const auto bounds = getLocalBounds().toFloat();
    const auto outline = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                                 juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    if (n >= 1)
    {
        g.setColour (palette[45].withAlpha (hovered ? 0.25f : 0.15f));
        g.fillRoundedRectangle (bounds, radii()[3]);
        g.setColour (palette[45].withAlpha (hovered ? 0.6f : 0.4f));
        g.drawRoundedRectangle (outline, 6.0f, 1.0f);
        g.setColour (hovered ? palette[46] : palette[45]);
    }
    else
    {
        g.setColour (paintNeutralBox (g, getLocalBounds(), hovered));
    }

    g.setFont (browser_text::bodyFont());
    g.drawText (shownText(), juce::Rectangle<int> (8, 0, juce::jmax (getWidth() - 16, 0), getHeight()),
                juce::Justification::centred, true);
}

} // namespace Gui
