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
    QString file, ini;
    bool bad = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--ini") && i + 1 < args.size())
            ini = args.at(++i);
        else if (!a.startsWith(QLatin1String("--")) && file.isEmpty())
            file = a;
        else
            bad = true;
    }
    if (bad || file.isEmpty()) {
        fprintf(stderr, "usage: purselog-admin restore FILE [--ini FILE]\n");
        return 2;
    }
    if (ini.isEmpty())
        LoadIniConfig();
    else
        LoadIniConfigFrom(ini);

    const TBooksFileLock lock(BuildConnectionParams().path);
    const int n = RestoreFolder(QFileInfo(file).absoluteFilePath(), sStartDir);
    printf("%d data files successfully restored\n", n);
    return 0;
}
