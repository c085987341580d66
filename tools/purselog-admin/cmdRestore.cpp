#include "adminArgs.h"
#include "adminCommands.h"

#include "plArchive.h"
#include "plData.h"
#include "plGlobals.h"

#include <QFileInfo>

#include <cstdio>

// restore FILE [--ini FILE]: an archive back into the program folder, with
// the folder as it stood saved first. Refused while a program has the books
// open: the database file is held exclusively by whoever has it open, and
// held by us for the whole step.
int cmdRestore(const QStringList &args)
{
    QCommandLineParser p;
    p.addOption(IniOption());
    if (const auto done = ParseCommand(
                p, QStringLiteral("restore FILE"),
                QStringLiteral("Puts the files of a backup archive back into the program folder."),
                args, 1))
        return *done;
    if (p.positionalArguments().size() != 1) {
        fprintf(stderr, "usage: purselog-admin restore FILE [--ini FILE]\n");
        return 2;
    }
    const QString file = p.positionalArguments().first();
    LoadConfig(p);

    const BooksFileLock lock(buildConnectionParams().path);
    const RestoreResult r =
            restoreFolderWithSafetyBackup(QFileInfo(file).absoluteFilePath(), sStartDir);
    printf("%s\n", qPrintable(restoredMessage(r)));
    return 0;
}
