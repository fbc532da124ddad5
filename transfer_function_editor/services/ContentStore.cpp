#include "transfer_function_editor/services/ContentStore.h"

#include <xxhash.h>

#include <algorithm>

namespace transfer_function_editor
{

ContentStore::Key ContentStore::keyFor (const Table& table) noexcept
{
    if (table.empty())
        return 0;

    return XXH3_64bits (table.data(), table.size() * sizeof (double));
}

ContentStore::Key ContentStore::intern (const Table& table)
{
    return internRetained (table).key;
}

ContentStore::Interned ContentStore::internRetained (const Table& table)
{
    // The hash only reads the caller's table, so it is taken before locking.
    const auto key = keyFor (table);

    const std::lock_guard lock (mutex);

    if (const auto found = contents.find (key); found != contents.end())
    {
        const auto& stored = *found->second;

        // Element-wise floating comparison: a table holding NaN never matches and is stored again.
        if (stored.size() == table.size() && std::equal (stored.begin(), stored.end(), table.begin()))
            return { key, found->second };
    }

    auto stored = std::make_shared<const Table> (table);
    contents[key] = stored;
    return { key, std::move (stored) };
}

ContentStore::TableHandle ContentStore::get (Key key) const
{
    const std::lock_guard lock (mutex);

    if (const auto found = contents.find (key); found != contents.end())
        return found->second;

    return {};
}

std::size_t ContentStore::size() const
{
    const std::lock_guard lock (mutex);
    return contents.size();
}

std::size_t ContentStore::releaseUnreferenced()
{
    const std::lock_guard lock (mutex);

    // A handle held only by the map cannot gain a new holder except through get(), which waits
    // for the lock, so a count of one is final here.
    return std::erase_if (contents, [] (const auto& entry) { return entry.second.use_count() == 1; });
}

} // namespace transfer_function_editor
