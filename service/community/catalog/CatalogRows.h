#pragma once

#include "service/community/CommunityResults.h"
#include "service/library/BrowserItem.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace Service::CatalogRows
{

/** Tag name of the catalog file's root element. */
extern const juce::Identifier catalogRoot;

/** A row from one item of a service listing; none for an unknown type or a missing or overlong
    slug. Longer texts are cut to the caps of CommunityFieldLimits. Texts
    that many rows repeat (authors, tags) are taken from the pool when one is given, so the rows
    share one copy of each. */
std::optional<BrowserItem> communityPresetToItem (const CommunityPreset& preset, juce::StringPool* pool = nullptr);

/** Gives back the room a row's tag arrays keep beyond their entries (a copied array keeps
    room for eight): worth it for lists as long as the catalog. */
void trimStorage (BrowserItem& row);

/** The attribute texts of one "preset" element of the catalog file, as written. */
struct RowAttributes
{
    juce::String slug, title, author, description, tags, type, fileSize, downloadCount, createdAt, updatedAt;

    /** Keeps the value when the name is one of a row's attributes; others are ignored. */
    void set (juce::StringRef name, juce::String value);
};

/** A row from an element's attributes; none for an unknown type text or a missing or overlong
    slug. Longer texts are cut to the caps of CommunityFieldLimits, as for listed rows. */
std::optional<BrowserItem> catalogAttributesToItem (const RowAttributes& attributes, juce::StringPool* pool = nullptr);

/** Writes one row as a "preset" element on its own line, escaped as juce::XmlElement escapes
    attribute values, so the file reads the same with either reader. */
void writeRowElement (juce::OutputStream& out, const BrowserItem& row);

/** One "preset" element of the catalog file. */
juce::ValueTree catalogItemToTree (const BrowserItem& row);

/** The reverse; none for an unknown type text or a missing slug. The element's tag name is not
    looked at. */
std::optional<BrowserItem> catalogTreeToItem (const juce::ValueTree& tree);

/** A service time stamp in milliseconds since 1970, or none when it cannot be read. Accepts a
    blank for the T, a missing zone (UTC) and any number of fraction digits, which the plain ISO
    reader would refuse. */
std::optional<juce::int64> parseServiceTime (const juce::String& text);

/** True when `candidate` is a readable time later than `current`, or when `current` is not
    readable at all. Time stamps are compared as times: the same instant can be written with
    different zones or fraction lengths, so the texts' order says nothing. */
bool isLaterUpdate (const juce::String& candidate, const juce::String& current);

} // namespace Service::CatalogRows
