#include "adminCommands.h"

#include "plArchive.h"
#include "plData.h"
#include "plGlobals.h"

#include <QFileInfo>

#include <cstdio>
#include <optional>

// backup --out FILE [--ini FILE]: the program folder into a zip archive, for
// scheduled backups. A database file inside the folder is held for the whole
// step, so the backup never copies books another program has open.
int cmdBackup(const QStringList &args)
{
    QString out, ini;
    bool bad = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--out") && i + 1 < args.size())
            out = args.at(++i);
        else if (a == QLatin1String("--ini") && i + 1 < args.size())
            ini = args.at(++i);
        else
            bad = true;
    }
    if (bad || out.isEmpty()) {
        fprintf(stderr, "usage: purselog-admin backup --out FILE [--ini FILE]\n");
        return 2;
    }
    if (ini.isEmpty())
        LoadIniConfig();
    else
        LoadIniConfigFrom(ini);

    const QString dbFile = BuildConnectionParams().path;
    std::optional<TBooksFileLock> lock;
    if (!dbFile.isEmpty() && PathInsideFolder(dbFile, sStartDir))
        lock.emplace(dbFile);
    BackupFolder(sStartDir, QFileInfo(out).absoluteFilePath());
    printf("Data files successfully saved to backup\n");
    return 0;
}
