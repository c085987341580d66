/*
 * Gives the embedded engine a lock folder that only the current user can reach, and records why
 * when it cannot. prepareEmbeddedEngine picks the folder and has preparePrivateFolder create or
 * vet it. Only on success does it point FIREBIRD_LOCK at the folder. The outcome is kept in
 * g_engineProblem, which embeddedEngineProblem hands out afterwards. preparePrivateFolder works on
 * an open descriptor of the folder, so the owner and mode it checks and the mode it sets belong to
 * the same folder.
 */
#include "plEmbeddedEngine.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Empty when the last prepareEmbeddedEngine succeeded or found FIREBIRD_LOCK already set;
// otherwise the reason the folder was refused.
QString g_engineProblem;
} // namespace

QString preparePrivateFolder(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    const QString shown = QDir::toNativeSeparators(path);
    // An existing folder (EEXIST) is not an error: it goes on to the same checks, with made false
    // so its mode is judged rather than simply set.
    const bool made = ::mkdir(p.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return QStringLiteral(
                       "Cannot create the folder %1 for the database engine's lock files: %2")
                .arg(shown, QString::fromLocal8Bit(strerror(errno)));
    auto refused = [&shown](const QString &why) {
        return QStringLiteral("The folder %1 for the database engine's lock files %2, so other "
                              "users could "
                              "tamper with the books. Remove it (or set FIREBIRD_LOCK to a folder "
                              "of your own) "
                              "and start again.")
                .arg(shown, why);
    };
    // O_NOFOLLOW and O_DIRECTORY make the open fail on a symbolic link or a non-folder instead of
    // following it; every later check and fchmod uses this descriptor.
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first because lstat may overwrite it; lstat is needed to tell a link
        // apart from the other failures that arrive here.
        const int e = errno;
        struct stat lst;
        if (::lstat(p.constData(), &lst) == 0 && S_ISLNK(lst.st_mode))
            return refused(QStringLiteral("is a symbolic link"));
        if (e == ENOTDIR)
            return refused(QStringLiteral("is not a folder"));
        return QStringLiteral("Cannot open the folder %1 for the database engine's lock files: %2")
                .arg(shown, QString::fromLocal8Bit(strerror(e)));
    }
    struct stat st;
    QString problem;
    // A folder just made is set to 0700, whatever the umask removed. An existing one with no group
    // or other write bit and none of the setuid, setgid or sticky bits (07000) is narrowed to
    // 0700, so 0755 becomes 0700. Anything else that is not exactly 0700, such as 0777 or 1700, is
    // refused with its mode in octal.
    if (::fstat(fd, &st) != 0)
        problem =
                QStringLiteral("Cannot open the folder %1 for the database engine's lock files: %2")
                        .arg(shown, QString::fromLocal8Bit(strerror(errno)));
    else if (st.st_uid != ::geteuid())
        problem = refused(QStringLiteral("belongs to another user"));
    else if (made)
        ::fchmod(fd, 0700); // whatever the umask took away
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & 07000) == 0)
        ::fchmod(fd, 0700); // ours, and nobody else could have written into it: just close it
    else if ((st.st_mode & 07777) != 0700)
        problem = refused(QStringLiteral("has mode %1 instead of 0700")
                                  .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    ::close(fd);
    return problem;
}

void prepareEmbeddedEngine()
{
    // Cleared first so a later call that succeeds, or that finds FIREBIRD_LOCK set, leaves no
    // earlier refusal behind.
    g_engineProblem.clear();
    // A lock folder the user chose is theirs to keep private.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    // Firebird's shared /tmp/firebird would let every member of its group
    // into our lock files: the engine gets a private folder of its own, in
    // the user's runtime folder where there is one.
    QString dir;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    // The runtime folder is used only when it is an absolute path to an existing folder owned by
    // the effective user; otherwise the temp folder, with the uid in the name so each user gets
    // their own.
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &st) == 0
        && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        dir = runtime + QStringLiteral("/purselog-firebird");
    else
        dir = QDir::tempPath() + QStringLiteral("/purselog-firebird-")
                + QString::number(::geteuid());
    g_engineProblem = preparePrivateFolder(dir);
    // FIREBIRD_LOCK is set only for a folder that passed, so a refused folder is never handed to
    // the engine.
    if (g_engineProblem.isEmpty())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
}

QString embeddedEngineProblem()
{
    return g_engineProblem;
}
