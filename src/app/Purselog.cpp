// Purselog: a journal of purchases and payments with GST, for a sole trader
// or a small business.

#include "plMain.h"
#include "plGlobals.h"
#include "plMsgBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    // The embedded engine keeps its lock files in /tmp/firebird, which only
    // its own group may write; a user outside it gets a folder of their own.
    if (access("/tmp/firebird", W_OK) != 0 && !getenv("FIREBIRD_LOCK")) {
        const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/purselog-firebird-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromLocal8Bit(dir));
        setenv("FIREBIRD_LOCK", dir.constData(), 1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Purselog System"));
    QApplication::setApplicationDisplayName(QStringLiteral("Purselog System"));
    InstallMessageBoxHandler();

    Tmain w;
    if (ApplicationTerminated())
        return 0; // the login was refused during start-up
    w.show();
    return app.exec();
}
