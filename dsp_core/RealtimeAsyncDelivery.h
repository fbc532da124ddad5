#pragma once

namespace dsp_core
{

// Message thread: every request that a RealtimeAsyncUpdater of the process has raised off the
// message thread (or with requestAsyncUpdate) is delivered now, as the shared poll's next tick
// would deliver it. For a caller that must see the controls follow a change before it goes on
// (a test, a synchronous refresh) rather than wait for the poll.
void deliverRealtimeAsyncRequestsNow();

} // namespace dsp_core
