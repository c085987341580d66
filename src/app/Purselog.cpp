// Purselog: a journal of purchases and payments with GST, for a sole trader
// or a small business.

#include "plMain.h"
#include "plGlobals.h"
#include "plMsgBox.h"
#include "plSignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    InstallTerminationSignals();
    PrepareEmbeddedEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Purselog System"));
    QApplication::setApplicationDisplayName(QStringLiteral("Purselog System"));
    InstallMessageBoxHandler();
    QuitOnTerminationSignal();

    int code = 0;
    {
        Tmain w;
        // A refused login, or a signal, during start-up ends the program here.
        if (!ApplicationTerminated() && !PendingTerminationSignal()) {
            w.show();
            code = app.exec();
        }
    } // the window's connection is detached here, the last thing before the end
    return TerminationExitCode(code);
}
