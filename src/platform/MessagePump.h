#pragma once
// The "process pending messages" hook that long waits call: runs what the main thread's
// event loop has due (posted work, due timers). Without an event loop it does nothing.

namespace platform {

void ProcessMessages();

} // namespace platform
