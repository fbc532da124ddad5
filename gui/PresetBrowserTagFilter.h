#pragma once

#include "service/library/BrowserItem.h"
#include "ui_core/GlobalPressWatcher.h"
#include "ui_core/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{

/** What a tag picker lists and what a tick does: the browser's filter and the edit pane's tag
    list are the same widgets over two sources. */
struct TagCheckboxSource
{
    struct Section
    {
        /** Empty: no heading. */
        juce::String title;
        juce::StringArray tags;
    };

    std::function<std::vector<Section>()> sections;
    std::function<bool (const juce::String&)> isChecked;
    std::function<void (const juce::String&)> toggle;
    std::function<int()> count;
};

/** "Type & Config" then "Sound Character", over the tag counts of the controller's query; an
    empty section is left out. */
std::vector<TagCheckboxSource::Section> buildControllerFilterSections (const Service::PresetBrowserController& controller);

/** Ticks are the controller's selected tags; the controller must outlive the source. */
TagCheckboxSource makeControllerFilterSource (Service::PresetBrowserController& controller);

/** Ticks are the entries of a tag list being edited, offered from the vocabulary of the type; both
    referenced values must outlive the source. */
TagCheckboxSource makeLocalEditSource (juce::StringArray& tags, Service::PresetType& type);

/**
    The drop-down of a tag picker: a search field over a scrolling list of tag checkboxes under
    section headings. Headings and "No matches" cannot be clicked.
*/
class PresetBrowserFilterDropdown : public juce::Component
{
public:
    static constexpr int rowHeight = 26;

    struct Row
    {
        juce::String text;
        bool isHeader = false;
    };

    class Content : public juce::Component
    {
    public:
        void setSource (const TagCheckboxSource* sourceToShow) { source = sourceToShow; }
        void rebuildRows (const juce::String& filter);
        const std::vector<Row>& getRows() const noexcept { return rows; }

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        const TagCheckboxSource* source = nullptr;
        juce::Point<int> hoverPos { -1, -1 };
        std::vector<Row> rows;
        juce::String filterText;
    };

    explicit PresetBrowserFilterDropdown (TagCheckboxSource sourceToUse);
    ~PresetBrowserFilterDropdown() override;

    std::function<void()> onChanged;
    std::function<void()> onCloseRequested;

    void refreshRows();
    /** Starts a fresh search: empty text, no notification. */
    void clearSearch();

    const juce::String& getFilterText() const noexcept { return filterText; }
    ui_core::TextEditor& getSearchEditor() noexcept { return searchEditor; }
    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** Run by the content after a row was toggled. */
    void rowToggled();

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void sizeContent();

    TagCheckboxSource source;
    juce::String filterText;
    ui_core::TextEditor searchEditor { "tagSearch" };
    juce::Viewport viewport;
    Content content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserFilterDropdown)
};

/**
    A small button with its label and, when tags are ticked, their number; a press opens the
    drop-down under it as a sibling (in the button's parent), right edges aligned.
*/
class PresetBrowserFilterButton : public juce::Component,
                                  public juce::SettableTooltipClient
{
public:
    static constexpr int dropdownWidth = 136;
    static constexpr int maximumDropdownHeight = 300;
    static constexpr int minimumDropdownHeight = 80;

    PresetBrowserFilterButton (TagCheckboxSource sourceToUse, juce::String labelToShow);
    ~PresetBrowserFilterButton() override;

    std::function<void()> onChanged;

    void toggleDropdown();
    void closeDropdown();
    void positionDropdown();

    bool isDropdownOpen() const noexcept { return open; }
    PresetBrowserFilterDropdown& getDropdown() noexcept { return dropdown; }

    /** The label, with " (n)" when n tags are ticked. */
    juce::String shownText() const;

    /** The drop-down's height for a number of rows and the room below the button. */
    static int dropdownHeightFor (int rowCount, int roomBelow);

    void mouseDown (const juce::MouseEvent&) override { toggleDropdown(); }
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics& g) override;

private:
    void closeOnPress (const juce::MouseEvent& press);

    TagCheckboxSource source;
    juce::String label;
    PresetBrowserFilterDropdown dropdown;
    // While open, a press outside the drop-down and its button (another control, a menu, the
    // editor beside the browser) closes it.
    ui_core::GlobalPressWatcher pressWatcher { [this] (const juce::MouseEvent& e) { closeOnPress (e); } };
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserFilterButton)
};

} // namespace Gui
