#pragma once
// Ending on a signal. SIGTERM (logout, shutdown, systemd), SIGINT (Ctrl+C)
// and SIGHUP (the terminal went away) ask the program to end, and the
// program itself decides how. Left alone, the Firebird client library would
// shut its engine down on SIGINT and SIGTERM while the program went on
// running: the books released to other programs with our window still up,
// and every later command failing.
//
// Once a signal has arrived:
//  - no connection is made and no statement starts; a fetch in progress stops;
//  - long work (archives, report output) stops at its next safe point and
//    removes what it had written of its output;
//  - no message box opens (ShowMsg answers as if it had been closed);
//  - quitOnTerminationSignal() ends every event loop, so open dialogs close
//    without saving, and main() detaches the connections and exits.
// The engine is never shut down under the program, so the books stay held
// until the connections are detached on the way out.

#include <QString>

#include <functional>

class QObject;

// Call first in main(). A signal ignored when the program starts (nohup)
// stays ignored. The client library installs its handlers for SIGINT
// and SIGTERM on the first attach and calls a handler that was there before;
// its own reaction, an engine shutdown run from a thread of its own, is
// refused by the data layer (plEngineShutdown.h).
void installTerminationSignals();

// The first signal that asked the program to end, 0 while none has.
int pendingTerminationSignal();
// "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
QString terminationSignalName(int sig);
// The sentence every stopped piece of work reports.
QString terminationMessage();

// fn(signal) runs on context's thread, from its event loop, once a signal
// has arrived (also for one that arrived before this call).
void onTerminationSignal(QObject *context, std::function<void(int)> fn);
// The application's answer: applicationTerminate(), which ends every event loop.
void quitOnTerminationSignal();

// What main() returns: 128 + the signal after one ended the program, else normalCode.
int terminationExitCode(int normalCode);

// Tests: forget a signal that a test raised on purpose.
void resetTerminationSignal();
