#include "adminArgs.h"
#include "adminCommands.h"

#include "plArchive.h"
#include "plData.h"
#include "plGlobals.h"

#include <QFileInfo>

#include <cstdio>

// restore FILE [--ini FILE]: an archive back into the program folder. Refused
// while a program has the books open: the database file is held exclusively
// by whoever has it open, and held by us for the whole step.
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
    const int n = restoreFolder(QFileInfo(file).absoluteFilePath(), sStartDir);
    printf("%d data files successfully restored\n", n);
    return 0;
}
