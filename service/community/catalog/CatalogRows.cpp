/*
 * Turns community presets into BrowserItem rows and writes those rows as the "preset" elements of
 * the catalog file. Listing entries and stored attributes come in through separate functions that
 * apply the same slug rule, and both end in completeRemoteRow, so a row gets the same caps, flags
 * and search text whichever way it came. Rows go out either as a ValueTree or straight to a
 * stream, with the same attributes, and RowAttributes collects those texts again on reading. The
 * time stamp functions bring different spellings into one form, so that stamps are compared as
 * instants.
 */
#include "service/community/catalog/CatalogRows.h"

#include "service/community/CommunityFieldLimits.h"
#include "service/community/CommunityListing.h"
#include "service/library/PresetLibraryIndex.h"

#include <cstring>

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

    /** Copies share the one text of each kind instead of allocating it per row. */
    const juce::StringArray& typeTagsFor (PresetType type)
    {
        static const juce::StringArray plugin { "PLV" };
        static const juce::StringArray transferFunction { "Transfer Function" };
        return type == PresetType::Plugin ? plugin : transferFunction;
    }

    // Equal texts taken from one pool come back as the same reference-counted string, so a
    // thousand rows by one author hold one copy of the name. Without a pool, or for an empty text,
    // the text itself is returned.
    juce::String pooled (juce::StringPool* pool, const juce::String& text)
    {
        return pool != nullptr && text.isNotEmpty() ? juce::String (pool->getPooledString (text)) : text;
    }

    /** Splits at every separator, keeping empty pieces so tags read back exactly as written. */
    juce::StringArray splitTags (const juce::String& text)
    {
        juce::StringArray tags;

        // Without this the loop below would give one empty tag to a row that has none.
        if (text.isEmpty())
            return tags;

        int start = 0;

        for (;;)
        {
            // Writing the separator as a slash, "a//b" gives "a", "" and "b", and "a/" gives "a"
            // and "".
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

    /** Cuts the row's texts to the caps every catalogue row keeps, wherever it came from. */
    void fitToLimits (BrowserItem& row)
    {
        using namespace CommunityFieldLimits;
        // The slug is left alone here, because both functions that make rows refuse an overlong
        // one before they get this far.
        row.name = cut (row.name, maxTitleLength);
        row.author = cut (row.author, maxAuthorLength);
        row.description = cut (row.description, maxDescriptionLength);
        row.tags = cutTags (row.tags);
        row.updatedAt = cut (row.updatedAt, maxShortTextLength);
    }

    /** Fills the fields every remote row has the same way, then its search text. */
    void completeRemoteRow (BrowserItem& row, juce::StringPool* pool)
    {
        // The cut comes first, so the pool holds only texts as the rows keep them and the search
        // text is built from the shortened fields.
        fitToLimits (row);

        if (pool != nullptr)
        {
            row.author = pooled (pool, row.author);

            for (auto& tag : row.tags)
                tag = pooled (pool, tag);
        }

        row.typeTags = typeTagsFor (row.type);
        row.isFactory = false;
        row.isRemote = true;
        row.file = juce::File();
        row.factoryKey.clear();
        row.folder.clear();
        row.searchText = PresetLibraryIndex::buildSearchText (row);
        trimStorage (row);
    }
}

void trimStorage (BrowserItem& row)
{
    // An array keeps room for at least eight entries: with a catalog of hundreds of thousands
    // of rows, the room nobody uses costs more than the tags themselves.
    row.tags.minimiseStorageOverheads();
    row.typeTags.minimiseStorageOverheads();
}

std::optional<BrowserItem> communityPresetToItem (const CommunityPreset& preset, juce::StringPool* pool)
{
    // A row without a slug could be neither updated nor downloaded; a cut one would name another.
    if (preset.slug.isEmpty() || CommunityFieldLimits::isLongerThan (preset.slug, CommunityFieldLimits::maxSlugLength))
        return std::nullopt;

    BrowserItem row;

    // An empty type is refused here, while catalogAttributesToItem takes it as a transfer
    // function. Both compare the type with case.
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
    // An unreadable creation time becomes 0. It is then written out as the epoch, which
    // parseServiceTime refuses again, so the row still reads back with 0.
    row.createdAtMs = parseServiceTime (preset.createdAt).value_or (0);
    completeRemoteRow (row, pool);
    return row;
}

// An attribute added here also needs its place in writeRowElement, in RowAttributes with the table
// in set, and in catalogAttributesToItem, or one of the paths drops it.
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

void RowAttributes::set (juce::StringRef name, juce::String value)
{
    // Pairs each key with the member that takes its text: for "title" the loop stops at the second
    // entry and moves the value into title. Setting the same name again replaces the earlier
    // value.
    static const std::pair<const juce::Identifier*, juce::String RowAttributes::*> fields[] = {
        { &slugKey, &RowAttributes::slug },               { &titleKey, &RowAttributes::title },
        { &authorKey, &RowAttributes::author },           { &descriptionKey, &RowAttributes::description },
        { &tagsKey, &RowAttributes::tags },               { &typeKey, &RowAttributes::type },
        { &fileSizeKey, &RowAttributes::fileSize },       { &downloadCountKey, &RowAttributes::downloadCount },
        { &createdAtKey, &RowAttributes::createdAt },     { &updatedAtKey, &RowAttributes::updatedAt }
    };

    for (const auto& [key, field] : fields)
    {
        // Compared as text, so no juce::Identifier is made from the incoming name, which would put
        // even unknown names into JUCE's global string pool.
        if (key->toString() == name)
        {
            this->*field = std::move (value);
            return;
        }
    }
}

std::optional<BrowserItem> catalogAttributesToItem (const RowAttributes& attributes, juce::StringPool* pool)
{
    BrowserItem row;
    row.remoteSlug = attributes.slug;

    if (row.remoteSlug.isEmpty() || CommunityFieldLimits::isLongerThan (row.remoteSlug, CommunityFieldLimits::maxSlugLength))
        return std::nullopt;

    // Older files wrote no type for transfer functions.
    if (attributes.type.isEmpty() || attributes.type == transferFunctionTypeText)
        row.type = PresetType::TransferFunction;
    else if (attributes.type == pluginTypeText)
        row.type = PresetType::Plugin;
    else
        return std::nullopt;

    row.name = attributes.title;
    row.author = attributes.author;
    row.description = attributes.description;
    row.tags = splitTags (attributes.tags);
    // Both number readers give 0 for a missing or non-numeric text and stop at the first character
    // that is no digit, so "12x" reads as 12.
    row.fileSize = attributes.fileSize.getLargeIntValue();
    row.downloadCount = attributes.downloadCount.getIntValue();
    row.createdAtMs = parseServiceTime (attributes.createdAt).value_or (0);
    row.updatedAt = attributes.updatedAt;
    completeRemoteRow (row, pool);
    return row;
}

std::optional<BrowserItem> catalogTreeToItem (const juce::ValueTree& tree)
{
    RowAttributes attributes;

    // Every property passes through its text form, so a file size held as the number 2048 arrives
    // as "2048" and is parsed back. The order of the properties does not matter.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        attributes.set (name.toString(), tree.getProperty (name).toString());
    }

    return catalogAttributesToItem (attributes);
}

namespace
{
    /** Escapes as juce::XmlElement does for attribute values: letters, digits and a few marks
        as they are, the markup characters by name, everything else (line ends and every
        non-ASCII character included) as a numeric reference. */
    void writeEscaped (juce::OutputStream& out, const juce::String& text)
    {
        // strchr also finds the zero that ends its list, so a zero character is ruled out
        // separately. The test for c below 128 must come before it: strchr narrows its argument to
        // a char, and U+0120 would pass as 0x20, a blank.
        static const auto isPlain = [] (juce::juce_wchar c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr && c != 0);
        };

        // Plain characters gather here so that the stream gets one write for a run of them instead
        // of one for each. The buffer is emptied as soon as it is full, so there is room for the
        // next character.
        char plain[256];
        size_t used = 0;
        const auto flush = [&] { out.write (plain, used); used = 0; };

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (isPlain (c))
            {
                plain[used++] = (char) c;

                if (used == sizeof (plain))
                    flush();

                continue;
            }

            // The run gathered so far must go out before the reference, or the characters would
            // change order: "R&B" is written as "R", then "&amp;", then "B".
            flush();

            switch (c)
            {
                case '&': out << "&amp;"; break;
                case '"': out << "&quot;"; break;
                case '>': out << "&gt;"; break;
                case '<': out << "&lt;"; break;
                // A line feed becomes "&#10;". Written raw, an XML parser may turn it into a blank
                // inside an attribute value, and the tags it separates would run together.
                default:  out << "&#" << (int) c << ';'; break;
            }
        }

        // Writes the last run, which no special character or full buffer has pushed out.
        flush();
    }

    // Only the value is escaped; the keys are the fixed names defined above and hold nothing that
    // needs it.
    void writeAttribute (juce::OutputStream& out, const juce::Identifier& key, const juce::String& value)
    {
        out << ' ' << key.toString() << "=\"";
        writeEscaped (out, value);
        out << '"';
    }
}

// Streams the element without building a tree for it first. The root element around the rows is
// not written here.
void writeRowElement (juce::OutputStream& out, const BrowserItem& row)
{
    out << "  <" << presetElement.toString();
    writeAttribute (out, slugKey, row.remoteSlug);
    writeAttribute (out, titleKey, row.name);
    writeAttribute (out, authorKey, row.author);
    writeAttribute (out, descriptionKey, row.description);
    writeAttribute (out, tagsKey, row.tags.joinIntoString (juce::String::charToString (tagSeparator)));
    writeAttribute (out, typeKey, row.type == PresetType::Plugin ? pluginTypeText : transferFunctionTypeText);
    writeAttribute (out, fileSizeKey, juce::String (row.fileSize));
    writeAttribute (out, downloadCountKey, juce::String (row.downloadCount));
    // The text is in local time with its offset, so it names the same instant to the millisecond
    // in whatever zone it is read.
    writeAttribute (out, createdAtKey, juce::Time (row.createdAtMs).toISO8601 (true));
    writeAttribute (out, updatedAtKey, row.updatedAt);
    out << "/>\r\n";
}

// A time part of " 10:20:30.5z" becomes "T10:20:30.500Z" on its way to the reader: the blank turns
// into T, the z into Z, and the fraction is filled to three digits.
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
        // The search starts at the T, so a dot within the date is not taken for the start of a
        // fraction.
        if (const int dot = iso.indexOfAnyOf (".,", timeStart); dot > 0)
        {
            int end = dot + 1;

            while (end < iso.length() && juce::CharacterFunctions::isDigit (iso[end]))
                ++end;

            // A dot or comma with no digit after it makes the whole stamp unreadable.
            if (end == dot + 1)
                return std::nullopt;

            // "5" becomes "500" and "123456" becomes "123". Digits are dropped, not rounded, so
            // stamps that differ only after the third digit count as equal.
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

    // An unreadable candidate is not later than anything, even when the current stamp is
    // unreadable too.
    if (! candidateTime.has_value())
        return false;

    const auto currentTime = parseServiceTime (current);
    // Equal instants are not later: 12:00+02:00 against 10:00Z on the same day gives false.
    return ! currentTime.has_value() || *candidateTime > *currentTime;
}

} // namespace Service::CatalogRows
