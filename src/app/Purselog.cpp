// Purselog: a journal of purchases and payments with GST, for a sole trader
// or a small business.

#include "plApplication.h"
#include "plCommandLine.h"
#include "plFirstRun.h"
#include "plMain.h"
#include "plGlobals.h"
#include "plMsgBox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QCommandLineParser cmdLine;
    cmdLine.setApplicationDescription(ProgramDescription());
    if (const auto done = AnswerHelpOrVersion(cmdLine, argc, argv, QStringLiteral("purselog")))
        return *done;
    PrepareEmbeddedEngine();
    QApplication app(argc, argv);
    SetApplicationNames();
    QGuiApplication::setDesktopFileName(QStringLiteral(PURSELOG_APP_ID)); // the menu entry, for the window icon
    if (const auto bad = ParseArguments(cmdLine, app.arguments()))
        return *bad;
    InstallMessageBoxHandler();
    if (const FirstRunResult r = PrepareUserBooks(); r != FirstRunResult::Ready)
        return r == FirstRunResult::Cancelled ? 0 : 1;

    Tmain w;
    if (ApplicationTerminated())
        return 0; // the login was refused during start-up
    w.show();
    return app.exec();
}
