#pragma once
// Documents kept with journal entries (receipts, tax invoices, any file):
// inside the books, in the table DOCUMENTS (the contents in DOCUMENTCONTENTS),
// so a backup and a restore carry them with the entries. Each keeps its file
// name, type, size, SHA-256 and when it was added; its contents stream in and
// out in pieces (plBlob.h) and are never read with the journal.
//
// An attach is all or nothing: the files of one attach are checked, streamed
// in and committed in one transaction, so a failure, a file that vanishes or
// a killed program leaves none of them. Two users attaching to one entry on
// shared books each add their own rows; neither waits for the other.
//
// Attaching and removing are recorded like every change and are steps the
// user can undo (plUndoStep.h). A removed document's contents stay in the
// books, so its undo (and the undo of its entry's delete) puts it back.
// A document of an entry dated in a locked period is neither attached nor
// removed: the books refuse it (ChangeRefused, naming the period).

#include "plData.h"
#include "plError.h"
#include "plMoney.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// A document that cannot be attached or read back, in words for the user;
// the books were left as they were.
class DocumentError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

struct DocumentInfo
{
    int id = 0; // DOCID
    int pid = 0; // the entry it belongs to
    QString fileName; // as attached, without its folder
    QString mimeType;
    qint64 size = 0; // bytes
    QString sha256; // 64 lower-case hex digits
    QDateTime added;
    // The entry's own date, payee and amount (for names and lists).
    QDate entryDate;
    QString payee;
    Money amount;
};

// The largest document the books take: more than a colour scan of a few
// hundred pages at 300 dpi, or a long phone video's worth of photos.
constexpr qint64 kMaxDocumentBytes = qint64(100) << 20;
// "100 MB", as the messages say it.
QString maxDocumentSizeText();
// A size as people read it: "512 bytes", "48 KB", "3.2 MB".
QString documentSizeText(qint64 bytes);

// Bytes streamed so far of all the files of one attach, and their total.
using AttachProgress = std::function<void(qint64 done, qint64 total)>;

class DocumentStore
{
public:
    explicit DocumentStore(TIBODatabase &db) : m_db(db) { }

    // Attaches the files to entry `pid` in one transaction of its own: all
    // of them or none. Refuses with DocumentError (naming the file) an empty
    // file, a folder, a link, anything but a regular file, a file beyond
    // kMaxDocumentBytes, one that cannot be read or vanishes, one that
    // changes while it is read, and an entry that does not exist.
    std::vector<DocumentInfo> attach(int pid, const QStringList &paths,
                                     const AttachProgress &progress = {});
    // The same inside a caller's transaction (a new entry saved with its
    // documents); nothing is committed here.
    std::vector<DocumentInfo> attach(Transaction &tr, int pid, const QStringList &paths,
                                     const AttachProgress &progress = {});
    // The checks attach makes before it reads a byte; throws DocumentError.
    static void checkFile(const QString &path);

    // The documents of one entry, in the order they were attached.
    std::vector<DocumentInfo> documents(int pid);
    // Every document, by entry date, entry and then as attached; with valid
    // dates, only those of entries dated in the period.
    std::vector<DocumentInfo> allDocuments(QDate from = QDate(), QDate to = QDate());
    DocumentInfo document(int id); // throws DocumentError when there is none
    // How many documents each entry has (PID -> count), entries without none
    // left out; one small query, whatever the documents weigh.
    std::shared_ptr<const QHash<qint64, qint64>> countsByEntry();

    // Removes one document; NoRowChanged when another user removed it first.
    void remove(int id);

    // Streams the contents into `out` piece by piece and checks them against
    // the SHA-256 kept with them (DocumentError when they differ).
    DocumentInfo copyTo(int id, QIODevice &out);
    // The contents into a new file: written beside `path` under a temporary
    // name, readable by its owner only, and given its name only when whole
    // and checked. An existing file of that name is never overwritten.
    DocumentInfo saveAs(int id, const QString &path);

private:
    std::vector<DocumentInfo> select(const QString &where, QDate from, QDate to, int key);
    TIBODatabase &m_db;
};
