#include "plProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_startDirOverride;

QString asFolder(const QString &dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}
} // namespace

void setStartDirOverride(const QString &dir)
{
    g_startDirOverride = dir;
}

QString startDirOverride()
{
    return g_startDirOverride;
}

QString chooseProgramFolder(const QString &programDir, const QString &userDataDir)
{
    // Anything of that name marks a portable folder, even one that cannot be
    // read: those books must never be swapped silently for another set.
    // A restore cut short there may have set the INI aside for a moment; the
    // folder stays the program folder so the restore is finished or undone.
    const QFileInfo ini(asFolder(programDir) + kIniFileName);
    const bool restoring = !QDir(programDir)
                                    .entryList({ kRestoreWorkPrefix + QLatin1Char('*') },
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                                    .isEmpty();
    return asFolder(ini.exists() || ini.isSymLink() || restoring ? programDir : userDataDir);
}

QString userDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || QDir::isRelativePath(base)) // a relative XDG_DATA_HOME is to be ignored
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return asFolder(base + QStringLiteral("/purselog"));
}

QString programFolder()
{
    if (!g_startDirOverride.isEmpty())
        return asFolder(g_startDirOverride);
    return chooseProgramFolder(QCoreApplication::applicationDirPath(), userDataFolder());
}
