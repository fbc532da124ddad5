#include "service/community/catalog/CatalogRows.h"

#include "service/community/CommunityListing.h"
#include "service/library/PresetLibraryIndex.h"

namespace Service::CatalogRows
{

const juce::Identifier catalogRoot { "CommunityCatalog" };

namespace
{
    const juce::Identifier presetElement { "preset" };
    const juce::Identifier slugKey { "slug" };
    const juce::Identifier titleKey { "title" };
    const juce::Identifier authorKey { "author" };
    const juce::Identifier descriptionKey { "description" };
    const juce::Identifier tagsKey { "tags" };
    const juce::Identifier typeKey { "type" };
    const juce::Identifier fileSizeKey { "fileSize" };
    const juce::Identifier downloadCountKey { "downloadCount" };
    const juce::Identifier createdAtKey { "createdAt" };
    const juce::Identifier updatedAtKey { "updatedAt" };

    constexpr const char* pluginTypeText = "preset";
    constexpr const char* transferFunctionTypeText = "curve";
    // A line feed cannot occur in a tag typed into a single-line editor, so it separates them.
    constexpr juce::juce_wchar tagSeparator = '\n';

    juce::StringArray typeTagsFor (PresetType type)
    {
        return { type == PresetType::Plugin ? "PLV" : "Transfer Function" };
    }

    /** Splits at every separator, keeping empty pieces so tags read back exactly as written. */
    juce::StringArray splitTags (const juce::String& text)
    {
        juce::StringArray tags;

        if (text.isEmpty())
            return tags;

        int start = 0;

        for (;;)
        {
            const int end = text.indexOfChar (start, tagSeparator);

            if (end < 0)
            {
                tags.add (text.substring (start));
                return tags;
            }

            tags.add (text.substring (start, end));
            start = end + 1;
        }
    }

    /** Fills the fields every remote row has the same way, then its search text. */
    void completeRemoteRow (BrowserItem& row)
    {
        row.typeTags = typeTagsFor (row.type);
        row.isFactory = false;
        row.isRemote = true;
        row.file = juce::File();
        row.factoryKey.clear();
        row.folder.clear();
        row.searchText = PresetLibraryIndex::buildSearchText (row);
    }
}

std::optional<BrowserItem> communityPresetToItem (const CommunityPreset& preset)
{
    // A row without a slug could be neither updated nor downloaded.
    if (preset.slug.isEmpty())
        return std::nullopt;

    BrowserItem row;

    if (preset.type == pluginTypeText)
        row.type = PresetType::Plugin;
    else if (preset.type == transferFunctionTypeText)
        row.type = PresetType::TransferFunction;
    else
        return std::nullopt;

    row.remoteSlug = preset.slug;
    row.name = preset.title;
    row.author = preset.author;
    row.description = preset.description;
    row.tags = preset.tags;
    row.fileSize = preset.fileSize;
    row.downloadCount = preset.downloadCount;
    row.updatedAt = preset.updatedAt;
    row.createdAtMs = parseServiceTime (preset.createdAt).value_or (0);
    completeRemoteRow (row);
    return row;
}

juce::ValueTree catalogItemToTree (const BrowserItem& row)
{
    juce::ValueTree tree (presetElement);
    tree.setProperty (slugKey, row.remoteSlug, nullptr);
    tree.setProperty (titleKey, row.name, nullptr);
    tree.setProperty (authorKey, row.author, nullptr);
    tree.setProperty (descriptionKey, row.description, nullptr);
    tree.setProperty (tagsKey, row.tags.joinIntoString (juce::String::charToString (tagSeparator)), nullptr);
    tree.setProperty (typeKey, row.type == PresetType::Plugin ? pluginTypeText : transferFunctionTypeText, nullptr);
    tree.setProperty (fileSizeKey, row.fileSize, nullptr);
    tree.setProperty (downloadCountKey, row.downloadCount, nullptr);
    tree.setProperty (createdAtKey, juce::Time (row.createdAtMs).toISO8601 (true), nullptr);
    tree.setProperty (updatedAtKey, row.updatedAt, nullptr);
    return tree;
}

std::optional<BrowserItem> catalogTreeToItem (const juce::ValueTree& tree)
{
    const auto text = [&tree] (const juce::Identifier& key) { return tree.getProperty (key).toString(); };

    BrowserItem row;
    row.remoteSlug = text (slugKey);

    if (row.remoteSlug.isEmpty())
        return std::nullopt;

    // Older files wrote no type for transfer functions.
    const auto typeText = text (typeKey);

    if (typeText.isEmpty() || typeText == transferFunctionTypeText)
        row.type = PresetType::TransferFunction;
    else if (typeText == pluginTypeText)
        row.type = PresetType::Plugin;
    else
        return std::nullopt;

    row.name = text (titleKey);
    row.author = text (authorKey);
    row.description = text (descriptionKey);
    row.tags = splitTags (text (tagsKey));
    row.fileSize = text (fileSizeKey).getLargeIntValue();
    row.downloadCount = text (downloadCountKey).getIntValue();
    row.createdAtMs = parseServiceTime (text (createdAtKey)).value_or (0);
    row.updatedAt = text (updatedAtKey);
    completeRemoteRow (row);
    return row;
}

std::optional<juce::int64> parseServiceTime (const juce::String& text)
{
    auto iso = text.trim().replaceCharacter (' ', 'T');

    if (iso.isEmpty())
        return std::nullopt;

    if (iso.endsWithChar ('z'))
        iso = iso.dropLastCharacters (1) + "Z";

    // The ISO reader takes exactly three fraction digits: cut longer fractions, pad shorter ones.
    if (const int timeStart = iso.indexOfChar ('T'); timeStart > 0)
    {
        if (const int dot = iso.indexOfAnyOf (".,", timeStart); dot > 0)
        {
            int end = dot + 1;

            while (end < iso.length() && juce::CharacterFunctions::isDigit (iso[end]))
                ++end;

            if (end == dot + 1)
                return std::nullopt;

            const auto digits = (iso.substring (dot + 1, end) + "00").substring (0, 3);
            iso = iso.substring (0, dot + 1) + digits + iso.substring (end);
        }
    }

    // The reader answers 0 for anything it cannot read; the epoch itself is no real time stamp.
    const auto ms = parseIsoTimestamp (iso).toMilliseconds();

    if (ms == 0)
        return std::nullopt;

    return ms;
}

bool isLaterUpdate (const juce::String& candidate, const juce::String& current)
{
    const auto candidateTime = parseServiceTime (candidate);

    if (! candidateTime.has_value())
        return false;

    const auto currentTime = parseServiceTime (current);
    return ! currentTime.has_value() || *candidateTime > *currentTime;
}

} // namespace Service::CatalogRows
