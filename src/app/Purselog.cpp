// Purselog: a journal of purchases and payments with GST, for a sole trader
// or a small business.

#include "plApplication.h"
#include "plMain.h"
#include "plGlobals.h"
#include "plMsgBox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    PrepareEmbeddedEngine();
    QApplication app(argc, argv);
    SetApplicationTitle();
    InstallMessageBoxHandler();

    Tmain w;
    if (ApplicationTerminated())
        return 0; // the login was refused during start-up
    w.show();
    return app.exec();
}
