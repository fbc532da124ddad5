/*
 * Turns a saved component stream into editable trees and back into bytes. ComponentState::parse
 * runs one TreeReader over the stream for the four trees and keeps the remainder as the trailer;
 * write puts them back in the same order. Between the two, callers take a tree with find and
 * change it through the setters, which encode each value as a marker byte plus its payload.
 * Malformed input comes back as nullopt, so a caller must test the result before using it.
 */
#pragma once

// The plug-in's saved state as the host test edits it: the component stream is four binary value
// trees ("PARAMETERS", "PluginSettings", "LaneMixer", "AutomationMappings") and the VST3 wrapper's
// trailer behind them. A tree is read and written in JUCE's binary form; property values are kept
// as their stored bytes, so what the test does not touch goes back unchanged.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rt_host
{

struct Tree
{
    std::string type;
    std::vector<std::pair<std::string, std::vector<char>>> properties; // a value's stored bytes, its marker first
    std::vector<Tree> children;

    // Replaces the bytes in place when the name exists, so the property order of the saved state
    // is kept; a new name goes to the end.
    void set (const std::string& name, std::vector<char> stored)
    {
        for (auto& [key, value] : properties)
            if (key == name)
            {
                value = std::move (stored);
                return;
            }
        properties.emplace_back (name, std::move (stored));
    }

    void setInt (const std::string& name, int32_t value) { set (name, withMarker (1, &value, sizeof (value))); }
    void setDouble (const std::string& name, double value) { set (name, withMarker (4, &value, sizeof (value))); }
    // A bool has no payload: the marker itself is the value, so one byte is stored.
    void setBool (const std::string& name, bool value) { set (name, { value ? '\x02' : '\x03' }); }
    // The size includes the terminating zero, which is part of the stored value.
    void setString (const std::string& name, const std::string& text) { set (name, withMarker (5, text.c_str(), text.size() + 1)); }

    // Gives a value only for marker 1 with exactly four payload bytes; a missing property or one
    // stored as another type gives nullopt, which compares unequal to every int.
    std::optional<int32_t> getInt (const std::string& name) const
    {
        for (const auto& [key, value] : properties)
            if (key == name && value.size() == 5 && value[0] == 1)
            {
                int32_t result;
                std::memcpy (&result, value.data() + 1, 4);
                return result;
            }
        return std::nullopt;
    }

    // The pointer goes into the children vector, so adding or removing children can invalidate it.
    Tree* child (const std::string& childType)
    {
        for (auto& c : children)
            if (c.type == childType)
                return &c;
        return nullptr;
    }

    static std::vector<char> withMarker (char marker, const void* data, size_t size)
    {
        std::vector<char> stored (1 + size);
        stored[0] = marker;
        std::memcpy (stored.data() + 1, data, size);
        return stored;
    }
};

// Holds a reference to the bytes, so the vector must outlive the reader. Nested reads share
// position and ok; once ok is false it stays false, and every enclosing read fails too.
class TreeReader
{
public:
    TreeReader (const std::vector<char>& bytesIn) : bytes (bytesIn) {}

    std::optional<Tree> read()
    {
        Tree tree;
        if (! readString (tree.type) || tree.type.empty())
            return std::nullopt;
        const auto numProperties = readCompressedInt();
        for (int i = 0; i < numProperties && ok; ++i)
        {
            std::string name;
            readString (name);
            const auto size = readCompressedInt();
            // Checked before the copy, so a damaged size cannot take the iterators past the end.
            if (size < 0 || position + (size_t) size > bytes.size())
                return std::nullopt;
            tree.properties.emplace_back (name, std::vector<char> (bytes.begin() + (long) position, bytes.begin() + (long) (position + (size_t) size)));
            position += (size_t) size;
        }
        const auto numChildren = readCompressedInt();
        for (int i = 0; i < numChildren && ok; ++i)
        {
            auto child = read();
            if (! child)
                return std::nullopt;
            tree.children.push_back (std::move (*child));
        }
        return ok ? std::optional<Tree> (std::move (tree)) : std::nullopt;
    }

    size_t offset() const { return position; }

private:
    bool readString (std::string& text)
    {
        const auto end = std::find (bytes.begin() + (long) position, bytes.end(), '\0');
        if (end == bytes.end())
            return ok = false;
        text.assign (bytes.begin() + (long) position, end);
        position = (size_t) (end - bytes.begin()) + 1;
        return true;
    }

    // The low seven bits of the first byte count the magnitude bytes that follow, lowest first,
    // and the top bit is the sign: 02 2C 01 is 300, 82 2C 01 is -300. On failure it returns 0, so
    // a loop over the count does not run.
    int readCompressedInt()
    {
        if (position >= bytes.size())
            return (ok = false), 0;
        const auto sizeByte = (uint8_t) bytes[position++];
        const int count = sizeByte & 0x7f;
        if (count > 4 || position + (size_t) count > bytes.size())
            return (ok = false), 0;
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= (uint32_t) (uint8_t) bytes[position++] << (8 * i);
        return (sizeByte & 0x80) != 0 ? -(int) value : (int) value;
    }

    const std::vector<char>& bytes;
    size_t position = 0;
    bool ok = true;
};

inline void writeCompressedInt (std::vector<char>& out, int value)
{
    auto magnitude = (uint32_t) (value < 0 ? -value : value);
    char data[5];
    int count = 0;
    // Zero skips this loop and is written as the single byte 00.
    while (magnitude > 0)
    {
        data[++count] = (char) (magnitude & 0xff);
        magnitude >>= 8;
    }
    data[0] = (char) (count | (value < 0 ? 0x80 : 0));
    out.insert (out.end(), data, data + count + 1);
}

inline void writeTree (std::vector<char>& out, const Tree& tree)
{
    out.insert (out.end(), tree.type.begin(), tree.type.end());
    out.push_back ('\0');
    writeCompressedInt (out, (int) tree.properties.size());
    for (const auto& [name, value] : tree.properties)
    {
        out.insert (out.end(), name.begin(), name.end());
        out.push_back ('\0');
        writeCompressedInt (out, (int) value.size());
        out.insert (out.end(), value.begin(), value.end());
    }
    writeCompressedInt (out, (int) tree.children.size());
    for (const auto& child : tree.children)
        writeTree (out, child);
}

// The component's stream: its trees and the bytes behind them.
struct ComponentState
{
    std::vector<Tree> trees;
    std::vector<char> trailer;

    static std::optional<ComponentState> parse (const std::vector<char>& stream)
    {
        ComponentState state;
        TreeReader reader (stream);
        for (int i = 0; i < 4; ++i)
        {
            auto tree = reader.read();
            if (! tree)
                return std::nullopt;
            state.trees.push_back (std::move (*tree));
        }
        // The fourth read leaves the offset just behind the last tree, so the trailer is whatever
        // remains, possibly nothing.
        state.trailer.assign (stream.begin() + (long) reader.offset(), stream.end());
        return state;
    }

    std::vector<char> write() const
    {
        std::vector<char> out;
        for (const auto& tree : trees)
            writeTree (out, tree);
        out.insert (out.end(), trailer.begin(), trailer.end());
        return out;
    }

    // Searches only the top-level trees. The pointer stays valid while the trees vector is not
    // resized, so several trees can be edited side by side.
    Tree* find (const std::string& type)
    {
        for (auto& tree : trees)
            if (tree.type == type)
                return &tree;
        return nullptr;
    }
};

} // namespace rt_host
