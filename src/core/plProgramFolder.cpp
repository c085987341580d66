#include "plProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

QString programFolderProblem(const QString &dir)
{
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(dir));
    const QByteArray p = QFile::encodeName(QDir::cleanPath(dir));
    struct stat lst;
    if (::lstat(p.constData(), &lst) != 0)
        return QString(); // not made yet: whoever makes it makes it private
    const uid_t me = ::geteuid();
    // A link in a shared place can be pointed elsewhere by whoever owns it.
    if (S_ISLNK(lst.st_mode) && lst.st_uid != me && lst.st_uid != 0)
        return QStringLiteral("The program folder %1 is a link that belongs to another user, who "
                              "could point it at books of their own. Remove the link and start "
                              "again.")
                .arg(shown);
    struct stat st;
    if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString(); // not a folder: whoever uses it says so
    if (st.st_uid != me)
        return QStringLiteral("The program folder %1 belongs to another user, who could change "
                              "the books and what Purselog does with them. Purselog works only "
                              "in a folder of your own: remove it (or use another) and start "
                              "again.")
                .arg(shown);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("The program folder %1 can be written by other users (mode %2), "
                              "who could change the books and what Purselog does with them. "
                              "Make it yours alone (chmod go-w %1) and start again.")
                .arg(shown)
                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}
