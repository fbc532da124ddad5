#pragma once

namespace Service::ProgramImage
{

/** True when the code or data at the address belongs to the program itself (the executable,
    never unloaded) rather than to a module a host loaded. */
bool contains (const void* address) noexcept;

/** True when this code is built into the program (the Standalone, a test) rather than into a
    plug-in module loaded by a host, whose process is the host's to tune. */
bool isOurs() noexcept;

} // namespace Service::ProgramImage
