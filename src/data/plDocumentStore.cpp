// Documents in the books: the checks a file passes before it is read, its
// contents streamed into a BLOB while they are hashed, the rows that describe
// them, and the contents streamed back out.

#include "plDocumentStore.h"

#include "plBlob.h"
#include "plDates.h"
#include "plSha256.h"
#include "plUndoStep.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeDatabase>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What reads and writes a document's contents hold at a time.
constexpr qsizetype kPieceBytes = 64 * 1024;

// What lists of documents read: never the contents.
const QLatin1StringView kColumns{
    "select d.docid, d.pid, d.filename, d.mimetype, d.filesize, d.sha256, d.added, p.jrnldate, "
    "p.payee, p.amount"
};
// The inner join gives each listed document its entry's date, payee and amount. select appends its
// where and order text right after this, and copyTo appends a further join.
const QLatin1StringView kFrom{ " from documents d join purselog p on p.pid = d.pid " };

// Paths in messages use the platform's separators, so on Windows a/b reads a\b.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Decodes the C library's message for err in the locale's encoding. Callers capture errno first,
// since later calls may change it.
QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Every refusal ends with the same sentence, so each message from inspect and SourceFile tells the
// user nothing was attached.
[[noreturn]] void refuse(const QString &what)
{
    throw DocumentError(what + QStringLiteral(" Nothing was attached."));
}

// The file as lstat sees it: what it is, before anything is opened.
struct stat inspect(const QString &path)
{
    struct stat st;
    // An empty path is refused first, with its own wording.
    if (path.isEmpty())
        refuse(QStringLiteral("No file was named."));
    // lstat describes the name itself and does not follow a link, so the S_ISLNK test below can
    // catch one. ENOTDIR counts as missing because some part of the path is not a folder.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            refuse(QStringLiteral("The file %1 does not exist (it may have been moved, renamed "
                                  "or deleted).")
                           .arg(shown(path)));
        refuse(QStringLiteral("The file %1 could not be read: %2.")
                       .arg(shown(path), systemError(err)));
    }
    // The tests run in this order so each file gets one specific reason: a link, then a folder,
    // then anything else that is not a regular file, then the size limits.
    if (S_ISLNK(st.st_mode))
        refuse(QStringLiteral("%1 is a link to another file, not a file itself; attach the file "
                              "it points to instead.")
                       .arg(shown(path)));
    if (S_ISDIR(st.st_mode))
        refuse(QStringLiteral("%1 is a folder; attach the files inside it instead.")
                       .arg(shown(path)));
    if (!S_ISREG(st.st_mode))
        refuse(QStringLiteral("%1 is not a plain file (it is a device, a pipe or a socket).")
                       .arg(shown(path)));
    if (st.st_size == 0)
        refuse(QStringLiteral("The file %1 is empty.").arg(shown(path)));
    // Sizes are written with documentSizeText, so the user sees units such as "12.5 MB" rather
    // than a count of bytes.
    if (st.st_size > kMaxDocumentBytes)
        refuse(QStringLiteral("The file %1 is %2; a document may be at most %3 (more than a "
                              "colour scan of a few hundred pages).")
                       .arg(shown(path), documentSizeText(st.st_size), maxDocumentSizeText()));
    // The stat result is returned so attach can total the sizes before anything is read.
    return st;
}

// A file opened for attaching: never through a link, never a pipe that
// could hang the read, and it must still be the plain file it was.
class SourceFile
{
public:
    // inspect runs first so that common problems get specific words. The open then enforces the
    // same rules itself, because the file can change between the lstat and the open. O_NOFOLLOW
    // fails on a link. O_NONBLOCK stops a pipe that replaced the file from blocking the open.
    // O_NOCTTY keeps a terminal from becoming the controlling one. O_CLOEXEC keeps the descriptor
    // out of child processes.
    explicit SourceFile(const QString &path) : m_path(path)
    {
        inspect(path);
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0) {
            const int err = errno;
            if (err == ENOENT)
                refuse(QStringLiteral("The file %1 vanished before it could be read (it was "
                                      "moved, renamed or deleted).")
                               .arg(shown(path)));
            // ELOOP is what O_NOFOLLOW reports for a link. inspect then refuses with the link
            // message; if it no longer sees a link, the generic message below follows.
            if (err == ELOOP)
                inspect(path); // it became a link meanwhile: say so
            refuse(QStringLiteral("The file %1 could not be opened: %2.")
                           .arg(shown(path), systemError(err)));
        }
        struct stat st;
        // fstat examines what was actually opened, not the name, so a file swapped for a device or
        // folder after inspect is caught here. The descriptor is closed before inspect may throw.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            inspect(path); // whatever it became, in words
            refuse(QStringLiteral("The file %1 changed while it was opened.").arg(shown(path)));
        }
        // This size, taken from the opened descriptor, is what checkUnchanged later compares
        // against.
        m_size = st.st_size;
        // The size limits are checked again on the opened file, and inspect is asked again so that
        // a refusal uses the same words as the first check.
        if (m_size == 0 || m_size > kMaxDocumentBytes) {
            ::close(m_fd);
            m_fd = -1;
            inspect(path);
        }
    }
    // The destructor closes the descriptor on every way out, including when attach throws in the
    // middle of reading.
    ~SourceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted so that two objects never close the same descriptor.
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    qint64 size() const { return m_size; }

    // Up to max bytes; 0 at the end.
    qsizetype read(char *buffer, qsizetype max)
    {
        // A read interrupted by a signal is retried. Any other failure ends the attach with the
        // system's reason.
        while (true) {
            const ssize_t n = ::read(m_fd, buffer, size_t(max));
            if (n >= 0)
                return qsizetype(n);
            if (errno == EINTR)
                continue;
            const int err = errno;
            refuse(QStringLiteral("The file %1 could not be read to its end: %2.")
                           .arg(shown(m_path), systemError(err)));
        }
    }

    // The file still has the size it had when it was opened, and every byte
    // of it was read.
    void checkUnchanged(qint64 readBytes) const
    {
        struct stat st;
        // Both the size and the count of bytes read must equal the opened size. A file that grew
        // is stopped in attach's loop and caught here because readBytes differs; one that shrank
        // leaves readBytes below m_size.
        if (::fstat(m_fd, &st) != 0 || st.st_size != m_size || readBytes != m_size)
            refuse(QStringLiteral("The file %1 changed while it was being attached; attach it "
                                  "again once it is complete.")
                           .arg(shown(m_path)));
    }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

// Field names are the upper-case column names from kColumns. The same reader serves select's lists
// and copyTo's single row.
DocumentInfo readInfo(const TIBOQuery &q)
{
    auto f = [&q](const char *name) { return q.FieldByName(QLatin1String(name)); };
    DocumentInfo d;
    d.id = f("DOCID").AsInteger();
    d.pid = f("PID").AsInteger();
    d.fileName = f("FILENAME").AsString();
    d.mimeType = f("MIMETYPE").AsString();
    d.size = f("FILESIZE").AsInt64();
    d.sha256 = f("SHA256").AsString();
    d.added = f("ADDED").AsDateTime();
    d.entryDate = f("JRNLDATE").AsDate();
    d.payee = f("PAYEE").AsString();
    d.amount = f("AMOUNT").AsCurrency();
    return d;
}

} // namespace

QString maxDocumentSizeText()
{
    return documentSizeText(kMaxDocumentBytes);
}

// Sizes use binary units. 1023 gives "1023 bytes"; 1536 gives (1536+512)/1024 = "2 KB"; 1572864
// gives "1.5 MB"; exactly 2097152 gives "2 MB". Anything from 100 MB up is rounded to a whole
// number, so 157286400 gives "150 MB".
QString documentSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    const double mb = double(bytes) / (1024.0 * 1024.0);
    if (bytes % (1024 * 1024) == 0 || mb >= 100)
        return QStringLiteral("%1 MB").arg(qRound64(mb));
    return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
}

// Runs the same lstat checks that attach does, without opening or reading, so a caller can refuse
// a file early with the same words.
void DocumentStore::checkFile(const QString &path)
{
    inspect(path);
}

std::vector<DocumentInfo> DocumentStore::attach(int pid, const QStringList &paths,
                                                const AttachProgress &progress)
{
    // The transaction is committed only after every file is stored; a throw from any file leaves
    // Commit unreached.
    Transaction tr(m_db);
    // One step the user can undo: the documents go, their contents stay, so
    // a redo brings the same documents back.
    UndoStep step(tr,
                  paths.size() == 1 ? QStringLiteral("attach of %1 to entry %2")
                                              .arg(QFileInfo(paths.first()).fileName())
                                              .arg(pid)
                                    : QStringLiteral("attach of %1 documents to entry %2")
                                              .arg(paths.size())
                                              .arg(pid));
    // The overload below does the work, so a caller with its own transaction can attach documents
    // as part of a larger change.
    std::vector<DocumentInfo> done = attach(tr, pid, paths, progress);
    tr.Commit();
    return done;
}

std::vector<DocumentInfo> DocumentStore::attach(Transaction &tr, int pid, const QStringList &paths,
                                                const AttachProgress &progress)
{
    // With no paths nothing is checked, not even the entry, and an empty list comes back.
    if (paths.isEmpty())
        return {};
    // Every file is looked at before any is read: a folder among twenty
    // scans is named before the first scan streams in.
    qint64 total = 0;
    // total is the sum of the sizes lstat saw, used only as the progress denominator.
    for (const QString &p : paths)
        total += qint64(inspect(p).st_size);

    {
        TIBOQuery q(&tr.database());
        q.setTransaction(&tr);
        q.setSQL(QStringLiteral("select count(*) as n from purselog where pid = :PID"));
        q.ParamByName(QStringLiteral("PID")).setAsInteger(pid);
        q.Open();
        // The entry is looked up before any contents are stored, so a missing entry is refused
        // before a single byte is streamed.
        if (q.FieldByName(QStringLiteral("N")).AsInteger() == 0)
            refuse(QStringLiteral("There is no journal entry with PID %1 (it may have been "
                                  "deleted).")
                           .arg(pid));
    }

    // The contents first, then the row that names them (the row is what the
    // change record keeps).
    TIBOQuery content(&tr.database());
    content.setTransaction(&tr);
    // Both statements are prepared once and run again for each file with fresh parameters.
    content.setSQL(QStringLiteral(
            "insert into documentcontents (content) values (:CONTENT) returning contentid"));
    TIBOQuery ins(&tr.database());
    ins.setTransaction(&tr);
    ins.setSQL(QStringLiteral(
            "insert into documents (pid, filename, mimetype, filesize, sha256, added, contentid) "
            "values (:PID, :FILENAME, :MIMETYPE, :FILESIZE, :SHA256, :ADDED, :CONTENTID) "
            "returning docid"));
    std::vector<DocumentInfo> out;
    // One 64 KB buffer is reused for every piece of every file.
    QByteArray buffer(kPieceBytes, Qt::Uninitialized);
    const QMimeDatabase mimes;
    qint64 done = 0;
    for (const QString &path : paths) {
        // Opening checks again that this is a plain file. A refusal here ends the whole attach,
        // including files already stored in this transaction.
        SourceFile src(path);
        BlobWriter blob(tr);
        Sha256 hash;
        QString mime;
        qint64 read = 0;
        while (true) {
            const qsizetype n = src.read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            // Only the first piece informs the MIME type. fromRawData wraps the buffer without
            // copying it.
            if (read == 0) // the type from the name and the first bytes
                mime = mimes.mimeTypeForFileNameAndData(
                                    QFileInfo(path).fileName(),
                                    QByteArray::fromRawData(buffer.constData(), n))
                               .name();
            // The hash and the BLOB receive the same bytes in the same order, so the stored sha256
            // describes exactly what was stored.
            hash.addData(buffer.constData(), n);
            blob.write(buffer.constData(), n);
            read += n;
            done += n;
            // Reading stops just past the limit, so a file that keeps growing cannot keep filling
            // the database.
            if (read > kMaxDocumentBytes)
                break; // it grew while read: checkUnchanged says so
            // qMax keeps the fraction at 1 or below when files grew after inspect: with total 100
            // KB and done 120 KB, progress gets (120 KB, 120 KB).
            if (progress)
                progress(done, qMax(total, done));
        }
        // Runs before anything describes the document, so a changed file never gets a row.
        src.checkUnchanged(read);
        DocumentInfo d;
        d.pid = pid;
        d.fileName = QFileInfo(path).fileName();
        d.mimeType = mime;
        d.size = read;
        d.sha256 = hash.hexResult();
        d.added = programNow();
        ins.ParamByName(QStringLiteral("PID")).setAsInteger(pid);
        ins.ParamByName(QStringLiteral("FILENAME")).setAsString(d.fileName);
        ins.ParamByName(QStringLiteral("MIMETYPE")).setAsString(d.mimeType);
        ins.ParamByName(QStringLiteral("FILESIZE")).setAsInt64(d.size);
        ins.ParamByName(QStringLiteral("SHA256")).setAsString(d.sha256);
        ins.ParamByName(QStringLiteral("ADDED")).setAsDateTime(d.added);
        // The BLOB is closed and its contents row inserted first. The returned contentid then
        // links the documents row to it.
        content.ParamByName(QStringLiteral("CONTENT")).setAsBlob(blob.close());
        content.Open();
        ins.ParamByName(QStringLiteral("CONTENTID"))
                .setAsInteger(content.FieldByName(QStringLiteral("CONTENTID")).AsInteger());
        // The foreign-key name in the database's message is how a vanished entry is told apart
        // from other failures; anything else is rethrown unchanged.
        try {
            ins.Open();
        } catch (const DatabaseError &e) {
            // The entry went between the look above and this row (another user).
            if (e.message().contains(QLatin1String("FK_DOCUMENTS_ENTRY")))
                refuse(QStringLiteral("The journal entry with PID %1 was deleted by another "
                                      "user meanwhile.")
                               .arg(pid));
            throw;
        }
        // docid comes from the insert's returning clause, so each returned DocumentInfo is
        // complete.
        d.id = ins.FieldByName(QStringLiteral("DOCID")).AsInteger();
        out.push_back(d);
    }
    return out;
}

// where holds the rest of the statement after kFrom. The dates are bound only when from is valid,
// and KEY only when key is not 0, so the text must use exactly the parameters those arguments
// supply.
std::vector<DocumentInfo> DocumentStore::select(const QString &where, QDate from, QDate to, int key)
{
    TIBOQuery q(&m_db);
    q.setSQL(QString(kColumns) + kFrom + where);
    if (from.isValid()) {
        q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(from);
        q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(to);
    }
    if (key != 0)
        q.ParamByName(QStringLiteral("KEY")).setAsInteger(key);
    q.Open();
    std::vector<DocumentInfo> out;
    // RecordCount only sizes the reservation; the loop reads however many rows come.
    out.reserve(size_t(q.RecordCount()));
    for (q.First(); !q.Eof(); q.Next())
        out.push_back(readInfo(q));
    return out;
}

std::vector<DocumentInfo> DocumentStore::documents(int pid)
{
    return select(QStringLiteral("where d.pid = :KEY order by d.docid"), QDate(), QDate(), pid);
}

std::vector<DocumentInfo> DocumentStore::allDocuments(QDate from, QDate to)
{
    // Both dates must be valid to filter. Otherwise every document is listed, in entry date order.
    if (from.isValid() && to.isValid())
        return select(QStringLiteral("where p.jrnldate >= :STARTDATE and p.jrnldate <= :ENDDATE "
                                     "order by p.jrnldate, d.pid, d.docid"),
                      from, to, 0);
    return select(QStringLiteral("order by p.jrnldate, d.pid, d.docid"), QDate(), QDate(), 0);
}

DocumentInfo DocumentStore::document(int id)
{
    const std::vector<DocumentInfo> d =
            select(QStringLiteral("where d.docid = :KEY"), QDate(), QDate(), id);
    // An empty result throws rather than returning a blank DocumentInfo.
    if (d.empty())
        throw DocumentError(QStringLiteral("There is no document %1 (it may have been removed "
                                           "by another user).")
                                    .arg(id));
    return d.front();
}

// Keys are PIDs and values are their document counts. An entry without documents has no key at
// all, rather than a 0.
std::shared_ptr<const QHash<qint64, qint64>> DocumentStore::countsByEntry()
{
    TIBOQuery q(&m_db);
    q.setSQL(QStringLiteral("select pid, count(*) as n from documents group by pid"));
    q.Open();
    auto counts = std::make_shared<QHash<qint64, qint64>>();
    const auto rows = q.store();
    counts->reserve(rows->rowCount());
    for (int r = 0; r < rows->rowCount(); ++r)
        counts->insert(rows->int64Value(r, 0), rows->int64Value(r, 1));
    return counts;
}

void DocumentStore::remove(int id)
{
    // The row is read only to name the undo step. If it is already gone, the step is named by the
    // id, and the delete below reports it.
    const std::vector<DocumentInfo> d =
            select(QStringLiteral("where d.docid = :KEY"), QDate(), QDate(), id);
    // One step the user can undo: the contents stay in the books, so the
    // undo puts the same document back.
    UndoStep step(m_db,
                  d.empty() ? QStringLiteral("remove of document %1").arg(id)
                            : QStringLiteral("remove of %1 from entry %2")
                                      .arg(d.front().fileName)
                                      .arg(d.front().pid));
    TIB_DSQL del(&m_db);
    del.setSQL(QStringLiteral("delete from documents where docid = :DOCID"));
    del.ParamByName(QStringLiteral("DOCID")).setAsInteger(id);
    // The text given here is the message for a docid that no longer has a row.
    del.ExecuteExpectingRow(QStringLiteral(
            "This document was already removed by another user; nothing was removed."));
}

DocumentInfo DocumentStore::copyTo(int id, QIODevice &out)
{
    // The transaction gives the row and its BLOB one consistent view while the contents stream
    // out.
    Transaction tr(m_db);
    TIBOQuery q(&m_db);
    q.setTransaction(&tr);
    q.setSQL(QString(kColumns) + QStringLiteral(", c.content") + kFrom
             + QStringLiteral("join documentcontents c on c.contentid = d.contentid where "
                              "d.docid = :KEY"));
    q.ParamByName(QStringLiteral("KEY")).setAsInteger(id);
    q.Open();
    if (q.IsEmpty())
        throw DocumentError(QStringLiteral("There is no document %1 (it may have been removed "
                                           "by another user).")
                                    .arg(id));
    const DocumentInfo d = readInfo(q);
    // The contents come out in 64 KB pieces and are hashed as they are written.
    BlobReader blob(tr, q.FieldByName(QStringLiteral("CONTENT")).AsBlobId());
    Sha256 hash;
    QByteArray buffer(kPieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        const qsizetype n = blob.read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        hash.addData(buffer.constData(), n);
        // A short write throws at once with the device's own error text.
        if (out.write(buffer.constData(), n) != n)
            throw DocumentError(QStringLiteral("The document %1 could not be written out: %2")
                                        .arg(d.fileName, out.errorString()));
        total += n;
    }
    // The check comes after every byte is written, so out already holds the contents when a
    // mismatch throws. saveAs then never links its temporary file to the target name.
    if (total != d.size || hash.hexResult() != d.sha256)
        throw DocumentError(QStringLiteral("The document %1 in the books no longer matches the "
                                           "SHA-256 it was attached with; it is damaged.")
                                    .arg(d.fileName));
    return d;
}

DocumentInfo DocumentStore::saveAs(int id, const QString &path)
{
    const QFileInfo target(path);
    // isSymLink is tested too because exists follows links, so a dangling link at the target
    // counts as taken.
    if (target.exists() || target.isSymLink())
        throw DocumentError(
                QStringLiteral("%1 already exists; it was not overwritten.").arg(shown(path)));
    // The temporary file sits in the target's folder, since a hard link cannot cross file systems.
    // QTemporaryFile removes its own name when it goes out of scope, and the link then keeps the
    // contents.
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.purselog-document-XXXXXX"));
    if (!tmp.open())
        throw DocumentError(
                QStringLiteral("%1 could not be written: %2").arg(shown(path), tmp.errorString()));
    // The link shares this file's permissions, so the saved document ends up readable and writable
    // only by its owner.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const DocumentInfo d = copyTo(id, tmp);
    // fsync puts the contents on disk before the name appears, so the target name points only at
    // contents already flushed.
    if (!tmp.flush() || ::fsync(tmp.handle()) != 0)
        throw DocumentError(
                QStringLiteral("%1 could not be written: %2").arg(shown(path), tmp.errorString()));
    // A hard link takes the name only when nothing has it: never an overwrite.
    if (::link(QFile::encodeName(tmp.fileName()).constData(),
               QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        const int err = errno;
        throw DocumentError(err == EEXIST
                                    ? QStringLiteral("%1 already exists; it was not overwritten.")
                                              .arg(shown(path))
                                    : QStringLiteral("%1 could not be written: %2")
                                              .arg(shown(path), systemError(err)));
    }
    return d;
}
