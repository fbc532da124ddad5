/*
 * Supplies the sort menu's labels and sequence, and cuts a query's free text into the lower-case
 * words a search matches.
 */
#include "service/library/BrowserQuery.h"

namespace Service
{

juce::String sortOrderLabel (BrowserSortOrder order)
{
    switch (order)
    {
        case BrowserSortOrder::AToZ:           return "A-Z";
        case BrowserSortOrder::Logical:        return "Logical";
        case BrowserSortOrder::Newest:         return "Newest";
        case BrowserSortOrder::Oldest:         return "Oldest";
        case BrowserSortOrder::MostDownloaded: return "Most Downloaded";
    }

    return {};
}

const std::array<BrowserSortOrder, 5>& sortMenuOrders()
{
    // Position here differs from the enum value: MostDownloaded is 4 but sits at index 0, so a
    // menu index can't be cast to an order.
    static const std::array<BrowserSortOrder, 5> orders { BrowserSortOrder::MostDownloaded, BrowserSortOrder::AToZ,
                                                          BrowserSortOrder::Logical, BrowserSortOrder::Newest,
                                                          BrowserSortOrder::Oldest };
    return orders;
}

juce::StringArray BrowserQuery::searchTokens() const
{
    auto tokens = juce::StringArray::fromTokens (text.toLowerCase(), " \t\n\r", "");

    // Adjacent separators leave empty tokens: two blanks between "big" and "bass" give three.
    // Walking backwards keeps the unvisited indices valid after a removal.
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].trim().isEmpty())
            tokens.remove (i);

    return tokens;
}

} // namespace Service
