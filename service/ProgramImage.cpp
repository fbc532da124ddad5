/*
 * Tests an address against the main executable's loaded segments, and isOurs puts its own address
 * through that test once and keeps the answer.
 */
#include "service/ProgramImage.h"

#include <link.h>

#include <cstdint>

namespace Service::ProgramImage
{

bool contains (const void* address) noexcept
{
    struct Search
    {
        std::uintptr_t address;
        bool found = false;
    } search { reinterpret_cast<std::uintptr_t> (address) };

    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
    {
        // The program comes first; its segments are all that is looked at.
        auto& s = *static_cast<Search*> (data);
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];
            const auto start = info->dlpi_addr + segment.p_vaddr;
            // The end is exclusive: a segment at 0x1000 of size 0x200 holds 0x11ff but not 0x1200.
            if (segment.p_type == PT_LOAD && s.address >= start && s.address < start + segment.p_memsz)
                s.found = true;
        }
        // Non-zero ends the walk after this first object; with 0, addresses in shared libraries
        // would match too.
        return 1;
    }, &search);
    return search.found;
}

bool isOurs() noexcept
{
    static const bool ours = contains (reinterpret_cast<const void*> (&isOurs));
    return ours;
}

} // namespace Service::ProgramImage
