#pragma once

#include "service/community/CommunityResults.h"

#include <juce_core/juce_core.h>

namespace Service::CommunityFieldLimits
{

/** The longest texts a catalogue row keeps, in characters. A longer text is cut to the cap; a
    longer slug cannot be cut without naming another preset, so its row is refused. The same caps
    hold for rows listed by the service and rows read back from the cached catalogue file, so
    neither a hostile reply nor a damaged file can make one row cost megabytes in every copy the
    browser keeps. */
constexpr int maxSlugLength = 200;
constexpr int maxTitleLength = 200;
constexpr int maxAuthorLength = 100;
constexpr int maxDescriptionLength = 2000;
constexpr int maxTagLength = 64;
constexpr int maxTags = 32;
/** Type words and time stamps: anything longer is no valid value anyway. */
constexpr int maxShortTextLength = 64;

/** True when the text has more than maxLength characters. */
bool isLongerThan (const juce::String& text, int maxLength);

/** The text, cut to at most maxLength characters. */
juce::String cut (const juce::String& text, int maxLength);

/** The first maxTags tags, each cut to maxTagLength. */
juce::StringArray cutTags (const juce::StringArray& tags);

/** Cuts a listed preset's texts to the caps; a slug over its cap is cleared, so the preset
    becomes no row. */
void fit (CommunityPreset& preset);

} // namespace Service::CommunityFieldLimits
