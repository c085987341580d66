#include "plSignals.h"

#include "plMessages.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Read by the handler, other threads and the client library's shutdown
// thread: it must be lock-free to be touched from a signal handler.
std::atomic<int> g_signal{ 0 };
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = { -1, -1 }; // the handler writes a byte, the event loop reads it
std::once_flag g_installed;

void wake()
{
    if (g_pipe[1] < 0)
        return;
    const char b = 1;
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
}

void onSignal(int sig)
{
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    wake();
    errno = saved;
}

void drainPipe()
{
    char buf[64];
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buf, sizeof buf) > 0) { }
}

} // namespace

void installTerminationSignals()
{
    std::call_once(g_installed, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            g_pipe[0] = g_pipe[1] = -1;
        // Installed before the first connection, ours is kept and called by
        // the client library's handler; installed later, it replaces that
        // handler. Either way the decision is ours.
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : { SIGTERM, SIGINT, SIGHUP }) {
            // One that whoever started us ignores (nohup, a background job)
            // stays ignored.
            struct sigaction old = {};
            if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO)
                && old.sa_handler == SIG_IGN)
                continue;
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

int pendingTerminationSignal()
{
    return g_signal.load();
}

QString terminationSignalName(int sig)
{
    switch (sig) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(sig);
    }
}

QString terminationMessage()
{
    return QStringLiteral("Stopped: the program was asked to end (%1).")
            .arg(terminationSignalName(pendingTerminationSignal()));
}

void onTerminationSignal(QObject *context, std::function<void(int)> fn)
{
    installTerminationSignals();
    if (g_pipe[0] < 0)
        return;
    auto *n = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, context);
    QObject::connect(n, &QSocketNotifier::activated, context, [fn = std::move(fn)] {
        drainPipe();
        if (const int sig = pendingTerminationSignal())
            fn(sig);
    });
}

void quitOnTerminationSignal()
{
    onTerminationSignal(QCoreApplication::instance(), [](int) { applicationTerminate(); });
}

int terminationExitCode(int normalCode)
{
    const int sig = pendingTerminationSignal();
    return sig ? 128 + sig : normalCode;
}

void resetTerminationSignal()
{
    g_signal.store(0);
    drainPipe();
}
