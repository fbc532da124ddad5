#pragma once

#include "ui_core/theme/ThemeSettings.h"

#include <cstdint>
#include <limits>

namespace ui_core::theme
{

// A derived theme table that rebuilds itself when the theme revision has moved since it was last
// built. Keep one as a function-local static in the table's accessor; it is never freed, and a
// table that is never read is never built.
template <typename Table>
class RevisionCache
{
public:
    using Builder = Table (*)();

    explicit RevisionCache (Builder tableBuilder) : builder (tableBuilder) {}

    const Table& get()
    {
        const auto revision = currentRevision();
        if (revision != builtRevision)
        {
            // Built into a temporary and copied over, so the table is never seen half-written.
            const Table fresh = builder();
            table = fresh;
            builtRevision = revision;
            ++builds;
        }
        return table;
    }

    // How often the table has been (re)built; lets tests see that a read without a settings change
    // recomputes nothing.
    std::uint64_t buildCount() const { return builds; }

private:
    Builder builder;
    Table table {};
    // A value the revision does not hold at start, so the first read builds.
    std::uint32_t builtRevision = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t builds = 0;
};

} // namespace ui_core::theme
