/*
 * Copies documents out of the database into owner-only files in a temporary folder and opens them
 * through a replaceable opener. privateCopy asks DocumentStore for the document's name, makes a
 * new subfolder under folder(), creates the file and streams the contents into it, removing a
 * partial file when copying fails. openInViewer chains that copy to openFile, which calls the test
 * opener when one is set and the desktop's URL handler otherwise. The folder and the opener are
 * function-local statics shared by every call, made on first use.
 */
#include "plDocumentCopies.h"

#include "plDocumentStore.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

DocumentCopies::Opener &opener()
{
    // Empty until setOpener gives a function; an empty function means the desktop handler.
    static DocumentCopies::Opener o;
    return o;
}

// Removed, with every copy in it, when the program ends.
QTemporaryDir &privateFolder()
{
    // QTemporaryDir fills in the XXXXXX with unique characters and removes the folder and
    // everything in it when the static is destroyed at program end.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/purselog-documents-XXXXXX"));
    return dir;
}

// A name that stays one name inside the folder, whatever the books hold.
QString safeName(QString name)
{
    // Example: "a/b.pdf" becomes "a_b.pdf", so the name can never reach a folder above the copy's
    // own.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document");
    return name;
}

} // namespace

QString DocumentCopies::folder()
{
    QTemporaryDir &dir = privateFolder();
    // An invalid folder stays invalid for the rest of the run, so every later copy throws as well.
    if (!dir.isValid())
        throw DocumentError(QStringLiteral("No private folder could be made for the document: %1")
                                    .arg(dir.errorString()));
    // QTemporaryDir makes it 0700; say so whatever made it.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

QString DocumentCopies::privateCopy(TIBODatabase &db, int documentId)
{
    DocumentStore store(db);
    const DocumentInfo info = store.document(documentId);
    // A folder per copy: the same document opened twice gets two copies,
    // each under the document's own name.
    static int serial = 0;
    const QString sub = folder() + QStringLiteral("/%1-%2").arg(documentId).arg(++serial);
    if (!QDir().mkdir(sub,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw DocumentError(
                QStringLiteral("No private folder could be made for %1.").arg(info.fileName));
    const QString path = sub + QLatin1Char('/') + safeName(info.fileName);
    QFile f(path);
    // NewOnly fails when the file already exists, so an earlier copy is never overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw DocumentError(QStringLiteral("%1 could not be copied out of the books: %2")
                                    .arg(info.fileName, f.errorString()));
    try {
        store.copyTo(documentId, f);
    } catch (...) {
        // A partial file is removed before the error is passed on; its subfolder stays.
        f.remove();
        throw;
    }
    f.close();
    return path;
}

bool DocumentCopies::openInViewer(TIBODatabase &db, int documentId)
{
    return openFile(privateCopy(db, documentId));
}

bool DocumentCopies::openFile(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // An std::function tests false when empty, and then the desktop opens the file.
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void DocumentCopies::setOpener(Opener o)
{
    opener() = std::move(o);
}
