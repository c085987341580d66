#pragma once
// The client library shuts its engine down on SIGINT and SIGTERM, from a
// thread of its own, while the program goes on running. The program decides
// what a signal does (plSignals.h): that shutdown is refused, so the books
// stay held until the connections are detached on the way out.

// Registers the refusal; called before the first attachment.
void refuseEngineShutdownOnSignal();
// Tests: how often the engine's shutdown on a signal was refused.
int refusedEngineShutdowns();
