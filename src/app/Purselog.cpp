// Purselog: a journal of purchases and payments with GST, for a sole trader
// or a small business.

#include "plApplication.h"
#include "plCommandLine.h"
#include "plFirstRun.h"
#include "plMain.h"
#include "plEmbeddedEngine.h"
#include "plMessages.h"
#include "plMsgBox.h"
#include "plSignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    installTerminationSignals();
    QCommandLineParser cmdLine;
    cmdLine.setApplicationDescription(ProgramDescription());
    if (const auto done = answerHelpOrVersion(cmdLine, argc, argv, QStringLiteral("purselog")))
        return *done;
    prepareEmbeddedEngine();
    QApplication app(argc, argv);
    SetApplicationNames();
    QGuiApplication::setDesktopFileName(
            QStringLiteral(PURSELOG_APP_ID)); // the menu entry, for the window icon
    if (const auto bad = parseArguments(cmdLine, app.arguments()))
        return *bad;
    InstallMessageBoxHandler();
    quitOnTerminationSignal();
    if (const FirstRunResult r = PrepareUserBooks(); r != FirstRunResult::Ready)
        return terminationExitCode(r == FirstRunResult::Cancelled ? 0 : 1);

    int code = 0;
    {
        Tmain w;
        // A refused login, or a signal, during start-up ends the program here.
        if (!applicationTerminated() && !pendingTerminationSignal()) {
            w.show();
            code = app.exec();
        }
    } // the window's connection is detached here, the last thing before the end
    return terminationExitCode(code);
}
