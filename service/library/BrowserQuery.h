#pragma once

#include "service/library/BrowserItem.h"

#include <juce_core/juce_core.h>

#include <array>

namespace Service
{

/** Which kinds of preset qualify; any other value behaves like All. */
enum class BrowserTypeFilter : juce::int32
{
    All = 0,
    PluginOnly = 1,           // type 0
    TransferFunctionOnly = 2  // type 1
};

/** Order of a result list; any other value keeps the rows in the order they were collected. */
enum class BrowserSortOrder : juce::int32
{
    AToZ = 0,          // name, ignoring case
    Logical = 1,       // type, then folder and name ignoring case
    Newest = 2,        // creation time descending, then name
    Oldest = 3,        // creation time ascending, then name
    MostDownloaded = 4 // download count descending, then name
};

/** What the browser shows for an order: "A-Z", "Logical", "Newest", "Oldest", "Most Downloaded";
    empty for a value outside them. */
juce::String sortOrderLabel (BrowserSortOrder order);

/** The orders in the sequence the sort menu lists them. */
const std::array<BrowserSortOrder, 5>& sortMenuOrders();

/** One row filter and order, shared by the local library and the online catalogue. */
struct BrowserQuery
{
    /** Free-text search, any case; every word must occur in a row's search text. */
    juce::String text;
    /** Every selected tag must be among a row's tags or type tags (ignoring case). */
    juce::StringArray tags;
    BrowserTypeFilter typeFilter = BrowserTypeFilter::All;
    BrowserSortOrder sortOrder = BrowserSortOrder::AToZ;
    /** A folder label: the folder itself and everything below it; empty for none. */
    juce::String folder;
    /** With a folder label of an extra scan folder: only rows found in this one, since scan
        folders of one name share their labels. Empty: any. */
    juce::File scanFolder;
    /** Plugin or TransferFunction restricts to one library; Other means both. */
    PresetType library = PresetType::Other;

    /** The lower-case words of `text`, split at blanks, tabs and line breaks. */
    juce::StringArray searchTokens() const;
};

} // namespace Service
