#include "plEngineShutdown.h"

#include <ibase.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> g_refusedShutdowns{ 0 };

// The client library runs this from its own thread before it shuts its
// engine down on SIGINT or SIGTERM; a non-zero answer keeps the engine up.
// The signal itself reaches the program's handler, which the library calls
// as well (it keeps a handler that was there before its own).
int onEngineShutdown(const int reason, const int, void *)
{
    if (reason != fb_shutrsn_signal)
        return 0; // the program's own exit: let the engine close normally
    g_refusedShutdowns.fetch_add(1);
    return 1;
}

} // namespace

void refuseEngineShutdownOnSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ISC_STATUS_ARRAY status;
        fb_shutdown_callback(status, onEngineShutdown, fb_shut_confirmation, nullptr);
    });
}

int refusedEngineShutdowns()
{
    return g_refusedShutdowns.load();
}
