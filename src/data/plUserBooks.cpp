#include "plUserBooks.h"

#include "plCheckedSaveFile.h"
#include "plData.h"
#include "plProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// What createUserBooks made, taken away again unless it is kept.
struct Undo
{
    QString books;
    QStringList folders; // innermost last
    bool keep = false;
    ~Undo()
    {
        if (keep)
            return;
        if (!books.isEmpty())
            QFile::remove(books);
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            QDir().rmdir(*it); // only when empty: nothing of anyone else's goes
    }
};

void makeFolder(const QString &path, Undo &undo)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        fail(QStringLiteral("The folder %1 cannot be created.")
                     .arg(QDir::toNativeSeparators(path)));
    undo.folders << path;
}

// The program folder: made, or found, the user's alone (0700). One that
// another user owns or others can write to is refused as it is.
void makeProgramFolder(const QString &path, Undo &undo)
{
    const QString problem = programFolderProblem(path);
    if (!problem.isEmpty())
        fail(problem);
    const QString clean = QDir::cleanPath(path);
    if (!QFileInfo(clean).isDir()) {
        const QString parent = QFileInfo(clean).absolutePath();
        if (!QFileInfo(parent).isDir())
            makeFolder(parent, undo);
        if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0)
            undo.folders << clean;
        else if (errno != EEXIST)
            fail(QStringLiteral("The folder %1 cannot be created: %2")
                         .arg(QDir::toNativeSeparators(clean),
                              QString::fromLocal8Bit(strerror(errno))));
        if (!QFileInfo(clean).isDir())
            fail(QStringLiteral("The folder %1 cannot be created: something else of that name "
                                "is in the way.")
                         .arg(QDir::toNativeSeparators(clean)));
        // Another start may have made it a moment ago: the same rule for it.
        const QString now = programFolderProblem(clean);
        if (!now.isEmpty())
            fail(now);
    }
    ::chmod(QFile::encodeName(clean).constData(), 0700); // whatever the umask took away
}

} // namespace

QString userBooksIni()
{
    return QStringLiteral("[FIREBIRD]\n"
                          "FBData=%1\n"
                          "FBPath=./\n"
                          "FBServer=localhost\n"
                          "FBName=SYSDBA\n"
                          "FBPassw=\n"
                          "FBPort=3050\n"
                          "FBProtocol=LOCAL\n")
            .arg(kUserBooksFile);
}

bool userBooksWithoutIni(const QString &folder)
{
    const QString dir = withSlash(folder);
    return !QFileInfo::exists(dir + kIniFileName) && QFileInfo(dir + kUserBooksFile).isFile();
}

bool createUserBooks(const QString &folder, const QString &company, const QString &dataVersion)
{
    const QString dir = withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    const QString iniFile = dir + kIniFileName;
    Undo undo;
    makeProgramFolder(dir, undo);
    // Two first starts at once (a double click on the menu entry) make one
    // set of books: the second finds the INI the first wrote.
    QLockFile setUp(dir + QStringLiteral(".purselog-setup.lock"));
    if (!setUp.lock())
        fail(QStringLiteral("The folder %1 cannot be written.").arg(QDir::toNativeSeparators(dir)));
    if (QFileInfo::exists(iniFile)) {
        undo.keep = true;
        return false;
    }
    makeFolder(dir + QStringLiteral("backups"), undo);

    ConnectionParams p;
    p.local = true;
    p.path = p.databaseName = dir + kUserBooksFile;
    p.user = QStringLiteral("SYSDBA");
    if (!QFileInfo(p.path).isFile()) { // anything else there is refused below, never replaced
        undo.books = p.path;
        createPurselogDatabase(p, company, dataVersion);
    }

    // Written whole or not at all: an empty INI would leave books no start
    // can open.
    CheckedSaveFile ini(iniFile);
    ini.setFinalPermissions(0600);
    if (!ini.open(QIODevice::WriteOnly) || ini.write(userBooksIni().toUtf8()) < 0 || !ini.commit())
        fail(QStringLiteral("%1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(iniFile), ini.errorString()));
    undo.keep = true;
    return true;
    // setUp lets go before undo may take the folder away
}
