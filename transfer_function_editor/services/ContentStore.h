#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace transfer_function_editor
{

// Content-addressed store of immutable curve tables keyed by the XXH3-64 hash of their samples.
// Editing snapshots hold keys instead of 16384-sample tables, so a deep undo history of unchanged
// lanes costs one stored table per distinct curve. Each snapshot also holds a handle to every
// table it names, so releaseUnreferenced() can free the tables that no snapshot (in the undo
// history, a transaction or anywhere else) still needs. Safe from any thread.
class ContentStore
{
public:
    using Key = std::uint64_t;
    using Table = std::vector<double>;
    using TableHandle = std::shared_ptr<const Table>;

    // The key a table would be stored under: 0 for an empty table, else XXH3-64 (seed 0) of
    // its raw sample bytes.
    static Key keyFor (const Table& table) noexcept;

    struct Interned
    {
        Key key = 0;
        TableHandle table; // keeps the stored table alive while the holder needs it
    };

    // Stores the table unless an equal one is already stored under its key; returns the key.
    Key intern (const Table& table);
    // The same, also handing out the stored table so the caller can keep it alive.
    Interned internRetained (const Table& table);

    // The stored table, or an empty handle when the key was never interned.
    TableHandle get (Key key) const;

    std::size_t size() const;

    // Frees every stored table that nobody but the store holds a handle to; returns how many.
    std::size_t releaseUnreferenced();

private:
    mutable std::mutex mutex;
    std::unordered_map<Key, TableHandle> contents;
};

} // namespace transfer_function_editor
