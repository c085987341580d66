#include "adminArgs.h"
#include "adminCommands.h"

#include "plArchive.h"
#include "plAuditLog.h"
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
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption({ QStringLiteral("out"), QStringLiteral("The archive to write."),
                  QStringLiteral("FILE") });
    if (const auto done =
                ParseCommand(p, QStringLiteral("backup"),
                             QStringLiteral("Saves the program folder into a zip archive."), args))
        return *done;
    const QString out = p.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        fprintf(stderr, "usage: purselog-admin backup --out FILE [--ini FILE]\n");
        return 2;
    }
    LoadConfig(p);

    // The change record is sealed first, and the archive keeps the seal.
    // Books that cannot be opened are still saved, without a new seal.
    SealResult seal;
    QString notSealed;
    try {
        seal = sealForBackup(sStartDir);
    } catch (const DatabaseError &e) {
        notSealed = e.message();
    }
    const QString dbFile = buildConnectionParams().path;
    std::optional<BooksFileLock> lock;
    if (!dbFile.isEmpty() && pathInsideFolder(dbFile, sStartDir))
        lock.emplace(dbFile);
    backupFolder(sStartDir, QFileInfo(out).absoluteFilePath());
    printf("Data files successfully saved to backup\n");
    if (!seal.head.isEmpty())
        printf("Change record sealed up to record %lld; chain head %s\n",
               static_cast<long long>(seal.lastAid), qPrintable(seal.head));
    else if (!notSealed.isEmpty())
        fprintf(stderr, "The change record was not sealed: %s\n", qPrintable(notSealed));
    return 0;
}
