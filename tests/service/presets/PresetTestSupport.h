#pragma once

#include "service/AppDataPaths.h"
#include "service/TemporaryFiles.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace presets_test
{

/** A fresh temporary folder, deleted with everything in it at the end of the test, with the
    application-data roots pointed into it so nothing touches the real user or common folders. */
class TempFolders
{
public:
    TempFolders()
        : root (juce::File::createTempFile ("halvo-presets-test")),
          created (root.createDirectory()),
          roots (root.getChildFile ("user"), root.getChildFile ("common"))
    {
    }

    // The standard library's removal: it never follows a link and takes any name ("...", say),
    // where JUCE's walk leaves some behind.
    ~TempFolders()
    {
        // A note of a folder written into lands in these roots first, not after they are gone.
        Service::TemporaryFiles::waitUntilRecorded (10000);
        std::error_code ignored;
        std::filesystem::remove_all (root.getFullPathName().toStdString(), ignored);
    }

    juce::File file (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

    /** Writes a file (creating its folders) and returns it. */
    juce::File write (const juce::String& relativePath, const juce::String& content = "x") const
    {
        auto f = file (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

    const juce::File root;

private:
    bool created;
    Service::AppDataPaths::ScopedRoots roots;
};

inline juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
    }
    return block;
}

/** Hand-built pieces of JUCE's binary tree form, for blobs no JUCE writer would make. */
struct RawTreeWriter
{
    std::vector<uint8_t> bytes;

    RawTreeWriter& compressedInt (int value)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (value);
        append (out.getData(), out.getDataSize());
        return *this;
    }

    RawTreeWriter& text (const char* s)
    {
        append (s, std::strlen (s) + 1);
        return *this;
    }

    RawTreeWriter& raw (std::initializer_list<uint8_t> values)
    {
        bytes.insert (bytes.end(), values.begin(), values.end());
        return *this;
    }

    RawTreeWriter& append (const void* data, size_t size)
    {
        auto* p = static_cast<const uint8_t*> (data);
        bytes.insert (bytes.end(), p, p + size);
        return *this;
    }

    const void* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }
};

/** `depth` trees each holding the next as its only child. */
inline std::vector<uint8_t> deeplyNestedTrees (int depth, const char* rootType = "Preset")
{
    RawTreeWriter w;
    w.text (rootType).compressedInt (0).compressedInt (1);

    for (int i = 1; i < depth - 1; ++i)
        w.text ("n").compressedInt (0).compressedInt (1);

    w.text ("n").compressedInt (0).compressedInt (0);
    return w.bytes;
}

} // namespace presets_test
