#include "plUserBooks.h"

#include "plData.h"
#include "plProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <stdexcept>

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

void createUserBooks(const QString &folder, const QString &company, const QString &dataVersion)
{
    const QString dir = withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    const QString iniFile = dir + kIniFileName;
    Undo undo;
    makeFolder(dir, undo);
    // Two first starts at once (a double click on the menu entry) make one
    // set of books: the second finds the INI the first wrote.
    QLockFile setUp(dir + QStringLiteral(".purselog-setup.lock"));
    if (!setUp.lock())
        fail(QStringLiteral("The folder %1 cannot be written.").arg(QDir::toNativeSeparators(dir)));
    if (QFileInfo::exists(iniFile)) {
        undo.keep = true;
        return;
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

    QSaveFile ini(iniFile);
    if (!ini.open(QIODevice::WriteOnly) || ini.write(userBooksIni().toUtf8()) < 0 || !ini.commit())
        fail(QStringLiteral("%1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(iniFile), ini.errorString()));
    undo.keep = true;
    // setUp lets go before undo may take the folder away
}
