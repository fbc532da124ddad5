#pragma once

#include "service/BrowserMetadata.h"

#include <juce_core/juce_core.h>

namespace Service::PresetMetadataReader
{

/**
    What the library shows of one local preset file, without loading it:
    - ".plvpreset": name, description, tags, artist (as author), the "createdAt" time (0 when
      empty or not parsable), lane count, mixer mode and the stored community slug;
    - ".tfunc": the transfer-function reader's browser metadata (creation time from the file);
    - anything else, or an unreadable file: default metadata.
    The library index takes this as its metadata provider.
*/
BrowserMetadata read (const juce::File& file);

} // namespace Service::PresetMetadataReader
