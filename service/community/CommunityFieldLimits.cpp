/*
 * Caps a preset's texts by character count. isLongerThan is the test the other functions build on,
 * and texts within their caps come back unchanged.
 */
#include "service/community/CommunityFieldLimits.h"

namespace Service::CommunityFieldLimits
{

bool isLongerThan (const juce::String& text, int maxLength)
{
    // Counting stops at the cap: a text of many megabytes is not walked to its end.
    auto p = text.getCharPointer();

    for (int i = 0; i < maxLength; ++i)
        if (p.getAndAdvance() == 0)
            return false;

    // With maxLength 3, "abc" leaves p at the terminator, giving false, while "abcd" leaves it at
    // 'd', giving true.
    return ! p.isEmpty();
}

juce::String cut (const juce::String& text, int maxLength)
{
    if (! isLongerThan (text, maxLength))
        return text;

    // Steps by characters, not bytes, so no multi-byte character is split; the check above ensures
    // the text reaches that far.
    auto end = text.getCharPointer();
    end += maxLength;
    return juce::String (text.getCharPointer(), end);
}

juce::StringArray cutTags (const juce::StringArray& tags)
{
    // One tag too many or too long rebuilds the list: 40 tags become the first 32.
    const bool fits = [&]
    {
        if (tags.size() > maxTags)
            return false;

        for (const auto& tag : tags)
            if (isLongerThan (tag, maxTagLength))
                return false;

        return true;
    }();

    if (fits)
        return tags;

    juce::StringArray kept;

    for (int i = 0; i < juce::jmin (tags.size(), maxTags); ++i)
        kept.add (cut (tags[i], maxTagLength));

    return kept;
}

void fit (CommunityPreset& preset)
{
    // Exactly 200 characters still pass; 201 clear the slug.
    if (isLongerThan (preset.slug, maxSlugLength))
        preset.slug.clear();

    preset.title = cut (preset.title, maxTitleLength);
    preset.description = cut (preset.description, maxDescriptionLength);
    preset.author = cut (preset.author, maxAuthorLength);
    preset.tags = cutTags (preset.tags);
    preset.type = cut (preset.type, maxShortTextLength);
    preset.createdAt = cut (preset.createdAt, maxShortTextLength);
    preset.updatedAt = cut (preset.updatedAt, maxShortTextLength);
    preset.status = cut (preset.status, maxShortTextLength);
}

} // namespace Service::CommunityFieldLimits
