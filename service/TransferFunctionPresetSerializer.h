#pragma once

#include "service/BrowserMetadata.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/**
    The ".tfunc" curve preset file: one binary ValueTree, root "Preset", "formatVersion" 5, with a
    "metadata" child and the 16384-sample table as zlib-compressed float32 in
    "transferFunction"/"baseLayer". Readers accept versions 3 to 5, "compression" "zlib" or
    "none", and float64 samples under "data".

    Pure functions: no state but their arguments (readBrowserMetadata reads the file).
*/
namespace Service::TransferFunctionPresetSerializer
{

constexpr int writtenFormatVersion = 5;
constexpr int tableSamples = 16384;
/** Inflating stops past this many bytes: four times the largest valid payload (16384 float64
    samples), so a hostile stream cannot exhaust memory. */
constexpr size_t maxInflatedBytes = 4 * 16384 * 8;

namespace Ids
{
extern const juce::Identifier preset;           // "Preset"
extern const juce::Identifier formatVersion;    // "formatVersion"
extern const juce::Identifier metadata;         // "metadata"
extern const juce::Identifier name;             // "name"
extern const juce::Identifier artist;           // "artist"
extern const juce::Identifier tags;             // "tags"
extern const juce::Identifier description;      // "description"
extern const juce::Identifier remoteSlug;       // "remoteSlug"
extern const juce::Identifier transferFunction; // "transferFunction"
extern const juce::Identifier tableSize;        // "tableSize"
extern const juce::Identifier baseLayer;        // "baseLayer"
extern const juce::Identifier compression;      // "compression"
extern const juce::Identifier dataF32;          // "dataF32"
extern const juce::Identifier data;             // "data"
} // namespace Ids

struct WriteResult
{
    bool ok = false;
    /** The file's bytes; empty when not ok. */
    juce::MemoryBlock data;
    /** Empty when ok. */
    juce::String error;
};

struct ReadResult
{
    bool ok = false;
    /** The samples; empty when not ok. */
    std::vector<double> table;
    juce::String error;
};

struct Metadata
{
    juce::String name;
    juce::String artist;
    juce::String tags;
    juce::String description;
    juce::String remoteSlug;
};

/** The table must hold exactly 16384 samples. */
WriteResult serialize (const std::vector<double>& table, const juce::String& artist);

/** Parses the bytes (through the binary tree guard), then fromValueTree. */
ReadResult deserialize (const void* data, int size, int expectedSamples);

/** Validates and decodes an already parsed tree. */
ReadResult fromValueTree (const juce::ValueTree& tree, int expectedSamples);

/** count samples read from the start of the block (float32 widened, float64 copied); samples
    the block does not cover are 0, and so is each NaN or infinite one. */
std::vector<double> decodeTable (const juce::MemoryBlock& bytes, int count, bool isFloat32);

/** Never fails: empty fields for anything that is not a readable "Preset" with "metadata". */
Metadata readMetadata (const void* data, int size);

/** The same from a tree parseTree already gave. */
Metadata readMetadata (const juce::ValueTree& tree);

/** 0 for anything that is not a readable "Preset" with a "formatVersion". */
int readFormatVersion (const void* data, int size);

/** Metadata plus the file's creation time (FileCreationTime); numLanes and mixerMode stay -1. */
Service::BrowserMetadata readBrowserMetadata (const juce::File& file);

/** The guarded parse every reader of this format uses; invalid for refused bytes. */
juce::ValueTree parseTree (const void* data, int size);

} // namespace Service::TransferFunctionPresetSerializer
