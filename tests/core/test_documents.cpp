// Documents kept with journal entries, against real books: contents that
// come back byte for byte across the engine's piece boundaries, files the
// store refuses with nothing half stored, two users attaching to one entry,
// and the documents' lifetime with their entry.

#include "TestBooks.h"
#include "TestFiles.h"

#include "plAuditLog.h"
#include "plBlob.h"
#include "plDocumentStore.h"
#include "plSha256.h"
#include "plUndoStep.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

QByteArray withHead(const QByteArray &head, qsizetype size)
{
    QByteArray b = head;
    b += randomBytes(qMax<qsizetype>(0, size - head.size()), 7);
    return b;
}

int documentRows(TestBooks &books)
{
    return books.scalar(QStringLiteral("select count(*) from documents")).toInt();
}

QByteArray contentsOf(DocumentStore &store, int id)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    store.copyTo(id, out);
    return out.data();
}

// Every document of the books as "id pid name sha256", by id.
QStringList documentsText(TestBooks &books)
{
    QStringList out;
    for (const DocumentInfo &d : DocumentStore(books.db()).allDocuments())
        out << QStringLiteral("%1 %2 %3 %4").arg(d.id).arg(d.pid).arg(d.fileName, d.sha256);
    out.sort();
    return out;
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT
private slots:
    void contentsComeBackWhole_data();
    void contentsComeBackWhole();
    void refusedFilesLeaveNothing_data();
    void refusedFilesLeaveNothing();
    void oneBadFileAmongGoodOnesLeavesNone();
    void twoUsersAttachToOneEntry();
    void documentsGoWithTheirEntry();
    void removedByAnotherUser();
    void countsByEntry();
    void damagedContentsAreNoticed();
    void saveAsNeverOverwrites();
    void sha256Streams_data();
    void sha256Streams();
    void changeRecordKeepsNoContents();
    void attachAndRemoveAreUndone_data();
    void attachAndRemoveAreUndone();
    void undoneDeleteOfEntryBringsItsDocumentsBack();
    void lockedPeriodRefusesDocuments_data();
    void lockedPeriodRefusesDocuments();
};

void TestDocuments::contentsComeBackWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mime");
    QTest::newRow("one byte") << "a.txt" << QByteArray("x") << "text/plain";
    QTest::newRow("one engine piece less one")
            << "b.bin" << randomBytes(kBlobPieceBytes - 1, 1) << "application/octet-stream";
    QTest::newRow("one engine piece")
            << "c.bin" << randomBytes(kBlobPieceBytes, 2) << "application/octet-stream";
    QTest::newRow("one engine piece and one byte")
            << "d.bin" << randomBytes(kBlobPieceBytes + 1, 3) << "application/octet-stream";
    QTest::newRow("a phone photo's size, JPEG")
            << "IMG_0001.JPG" << withHead(QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), 3 << 20)
            << "image/jpeg";
    QTest::newRow("a scan, PDF") << "Invoice 2026-11.pdf"
                                 << withHead(QByteArray("%PDF-1.4\n"), 700 * 1024)
                                 << "application/pdf";
    QTest::newRow("PNG without its extension")
            << "receipt" << withHead(QByteArray("\x89PNG\r\n\x1a\n", 8), 5000) << "image/png";
    QTest::newRow("TIFF") << "scan.tif" << withHead(QByteArray("II*\0", 4), 90000) << "image/tiff";
    QTest::newRow("a UTF-8 name") << QString::fromUtf8("Café Ünïcode €.pdf")
                                  << withHead(QByteArray("%PDF-1.7\n"), 1000) << "application/pdf";
}

void TestDocuments::contentsComeBackWhole()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, mime);
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    const QString path = books.dir() + QStringLiteral("in/") + name;
    writeTestFile(path, content);
    DocumentStore store(books.db());
    const FixedClock clock(QDateTime(QDate(2026, 11, 3), QTime(14, 5, 6)));
    const std::vector<DocumentInfo> added = store.attach(pid, { path });
    QCOMPARE(added.size(), size_t(1));

    const std::vector<DocumentInfo> listed = store.documents(pid);
    QCOMPARE(listed.size(), size_t(1));
    const DocumentInfo &d = listed.front();
    QCOMPARE(d.id, added.front().id);
    QCOMPARE(d.fileName, name);
    QCOMPARE(d.mimeType, mime);
    QCOMPARE(d.size, qint64(content.size()));
    QCOMPARE(d.sha256,
             QString::fromLatin1(
                     QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(d.added, QDateTime(QDate(2026, 11, 3), QTime(14, 5, 6)));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    store.copyTo(d.id, out);
    QVERIFY(out.data() == content);

    const QString saved = books.dir() + QStringLiteral("out/") + name;
    QVERIFY(QDir().mkpath(books.dir() + QStringLiteral("out")));
    store.saveAs(d.id, saved);
    QVERIFY(readTestFile(saved) == content);
    QCOMPARE(QFileInfo(saved).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void TestDocuments::refusedFilesLeaveNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // a part of the message
    QTest::newRow("empty file") << "empty"
                                << "is empty";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("link to a file") << "link"
                                    << "is a link";
    QTest::newRow("vanished file") << "missing"
                                   << "does not exist";
    QTest::newRow("pipe") << "fifo"
                          << "not a plain file";
    QTest::newRow("unreadable") << "unreadable"
                                << "could not be";
    QTest::newRow("beyond the limit") << "huge"
                                      << "at most 100 MB";
    QTest::newRow("entry that is not there") << "noentry"
                                             << "no journal entry with PID";
}

void TestDocuments::refusedFilesLeaveNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file");
    TestBooks books;
    int pid = books.addEntry(TestBooks::Entry());
    const QString good = books.dir() + QStringLiteral("good.pdf");
    writeTestFile(good, QByteArray("%PDF-1.4\nreal enough\n"));
    const QString path = books.dir() + QStringLiteral("the-file");
    if (kind == QLatin1String("empty")) {
        writeTestFile(path, QByteArray());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(good, path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("unreadable")) {
        writeTestFile(path, QByteArray("secret"), QFile::WriteOwner);
    } else if (kind == QLatin1String("huge")) {
        // Sparse: a size beyond the limit without the disk space.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(kMaxDocumentBytes + 1));
    } else if (kind == QLatin1String("noentry")) {
        writeTestFile(path, QByteArray("%PDF-1.4\n"));
        pid += 1000;
    }
    DocumentStore store(books.db());
    try {
        store.attach(pid, { path });
        QFAIL("the file was attached");
    } catch (const DocumentError &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("Nothing was attached")),
                 qPrintable(e.message()));
    }
    QCOMPARE(documentRows(books), 0);
}

void TestDocuments::oneBadFileAmongGoodOnesLeavesNone()
{
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << books.dir() + QStringLiteral("scan%1.pdf").arg(i);
        writeTestFile(paths.last(), withHead(QByteArray("%PDF-1.4\n"), 200000 + i));
    }
    paths.insert(1, books.dir() + QStringLiteral("gone.pdf"));
    DocumentStore store(books.db());
    QVERIFY_THROWS_EXCEPTION(DocumentError, store.attach(pid, paths));
    QCOMPARE(documentRows(books), 0);

    // A file that goes after it was looked at but before it is read: the
    // ones streamed before it are taken back with it.
    paths.removeAt(1);
    const QString vanishing = books.dir() + QStringLiteral("vanishing.pdf");
    writeTestFile(vanishing, withHead(QByteArray("%PDF-1.4\n"), 1000));
    paths << vanishing;
    try {
        store.attach(pid, paths, [&](qint64 done, qint64) {
            if (done > 200000)
                QFile::remove(vanishing);
        });
        QFAIL("attached a file that vanished");
    } catch (const DocumentError &e) {
        QVERIFY2(e.message().contains(QLatin1String("vanishing.pdf")), qPrintable(e.message()));
    }
    QCOMPARE(documentRows(books), 0);
}

void TestDocuments::twoUsersAttachToOneEntry()
{
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    const QString a = books.dir() + QStringLiteral("a.pdf");
    const QString b = books.dir() + QStringLiteral("b.jpg");
    writeTestFile(a, withHead(QByteArray("%PDF-1.4\n"), 300000));
    writeTestFile(b, withHead(QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), 200000));
    TIBODatabase other;
    other.setParams(books.params());
    other.Connect();
    // Both attaches are under way at once; each commits after the other began.
    Transaction first(books.db());
    Transaction second(other);
    DocumentStore(books.db()).attach(first, pid, { a });
    DocumentStore(other).attach(second, pid, { b });
    second.Commit();
    first.Commit();
    const std::vector<DocumentInfo> docs = DocumentStore(books.db()).documents(pid);
    QCOMPARE(docs.size(), size_t(2));
    QCOMPARE(docs[0].fileName, QStringLiteral("a.pdf"));
    QCOMPARE(docs[1].fileName, QStringLiteral("b.jpg"));
}

void TestDocuments::documentsGoWithTheirEntry()
{
    TestBooks books;
    const int kept = books.addEntry(TestBooks::Entry());
    const int deleted = books.addEntry(TestBooks::Entry());
    const QString f = books.dir() + QStringLiteral("r.png");
    writeTestFile(f, withHead(QByteArray("\x89PNG\r\n\x1a\n", 8), 4000));
    DocumentStore store(books.db());
    store.attach(kept, { f });
    store.attach(deleted, { f, f });
    books.exec(QStringLiteral("delete from purselog where pid = %1").arg(deleted));
    QCOMPARE(documentRows(books), 1);
    QCOMPARE(store.documents(kept).size(), size_t(1));
}

void TestDocuments::removedByAnotherUser()
{
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    const QString f = books.dir() + QStringLiteral("r.pdf");
    writeTestFile(f, QByteArray("%PDF-1.4\n"));
    DocumentStore store(books.db());
    const int id = store.attach(pid, { f }).front().id;
    TIBODatabase other;
    other.setParams(books.params());
    other.Connect();
    DocumentStore(other).remove(id);
    QVERIFY_THROWS_EXCEPTION(NoRowChanged, store.remove(id));
    QVERIFY_THROWS_EXCEPTION(DocumentError, store.document(id));
    QCOMPARE(documentRows(books), 0);
}

void TestDocuments::countsByEntry()
{
    TestBooks books;
    const int none = books.addEntry(TestBooks::Entry());
    const int one = books.addEntry(TestBooks::Entry());
    const int three = books.addEntry(TestBooks::Entry());
    const QString f = books.dir() + QStringLiteral("r.pdf");
    writeTestFile(f, QByteArray("%PDF-1.4\n"));
    DocumentStore store(books.db());
    store.attach(one, { f });
    store.attach(three, { f, f });
    store.attach(three, { f });
    const auto counts = store.countsByEntry();
    QCOMPARE(counts->value(none, 0), qint64(0));
    QVERIFY(!counts->contains(none));
    QCOMPARE(counts->value(one), qint64(1));
    QCOMPARE(counts->value(three), qint64(3));
}

void TestDocuments::damagedContentsAreNoticed()
{
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    const QString f = books.dir() + QStringLiteral("r.pdf");
    writeTestFile(f, withHead(QByteArray("%PDF-1.4\n"), 5000));
    DocumentStore store(books.db());
    const int id = store.attach(pid, { f }).front().id;
    books.exec(QStringLiteral("update documents set sha256 = '%1' where docid = %2")
                       .arg(QString(64, QLatin1Char('0')))
                       .arg(id));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        store.copyTo(id, out);
        QFAIL("damaged contents read back as sound");
    } catch (const DocumentError &e) {
        QVERIFY2(e.message().contains(QLatin1String("damaged")), qPrintable(e.message()));
    }
}

void TestDocuments::saveAsNeverOverwrites()
{
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    const QString f = books.dir() + QStringLiteral("r.pdf");
    writeTestFile(f, QByteArray("%PDF-1.4\nnew\n"));
    DocumentStore store(books.db());
    const int id = store.attach(pid, { f }).front().id;
    const QString target = books.dir() + QStringLiteral("existing.pdf");
    writeTestFile(target, QByteArray("the user's own file"));
    QVERIFY_THROWS_EXCEPTION(DocumentError, store.saveAs(id, target));
    QCOMPARE(readTestFile(target), QByteArray("the user's own file"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(books.dir())
                     .entryList({ QStringLiteral(".purselog-document-*") },
                                QDir::Files | QDir::Hidden),
             QStringList());
}

void TestDocuments::sha256Streams_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("digest");
    // FIPS 180-2's examples.
    QTest::newRow("empty") << QByteArray()
                           << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc")
                         << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("two blocks")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
}

void TestDocuments::sha256Streams()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, digest);
    QCOMPARE(Sha256::hexOf(data), digest);
    // The same in pieces of every size.
    for (int piece = 1; piece <= 7; ++piece) {
        Sha256 h;
        for (qsizetype i = 0; i < data.size(); i += piece)
            h.addData(data.mid(i, piece));
        QCOMPARE(h.hexResult(), digest);
    }
}

void TestDocuments::changeRecordKeepsNoContents()
{
    TestBooks books;
    const int pid = books.addEntry(TestBooks::Entry());
    const QString f = books.dir() + QStringLiteral("receipt.pdf");
    // Contents that would show in the record if it kept them.
    writeTestFile(f, QByteArray("%PDF-1.4\nTHE-CONTENTS-THEMSELVES\n"));
    DocumentStore store(books.db());
    const DocumentInfo d = store.attach(pid, { f }).front();
    store.remove(d.id);
    TIBOQuery q(&books.db());
    q.setSQL(QStringLiteral("select operation, changes from auditlog where tablename = "
                            "'DOCUMENTS' and rowpid = :ID order by aid"));
    q.ParamByName(QStringLiteral("ID")).setAsInteger(d.id);
    q.Open();
    QStringList ops;
    for (q.First(); !q.Eof(); q.Next()) {
        ops << q.FieldByName(QStringLiteral("OPERATION")).AsString();
        const QString text = q.FieldByName(QStringLiteral("CHANGES")).AsString();
        QVERIFY2(!text.contains(QLatin1String("THE-CONTENTS")), qPrintable(text));
        const auto changes = decodeAuditChanges(text);
        QVERIFY2(changes, qPrintable(text));
        QHash<QString, QString> values;
        for (const AuditChange &c : *changes)
            values.insert(c.column, c.before.value_or(c.after.value_or(QString())));
        QCOMPARE(values.value(QStringLiteral("DOCID")), QString::number(d.id));
        QCOMPARE(values.value(QStringLiteral("PID")), QString::number(pid));
        QCOMPARE(values.value(QStringLiteral("FILENAME")), QStringLiteral("receipt.pdf"));
        QCOMPARE(values.value(QStringLiteral("MIMETYPE")), QStringLiteral("application/pdf"));
        QCOMPARE(values.value(QStringLiteral("FILESIZE")), QString::number(d.size));
        QCOMPARE(values.value(QStringLiteral("SHA256")), d.sha256);
        QVERIFY(values.value(QStringLiteral("ADDED"))
                        .startsWith(d.added.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        QVERIFY(!values.contains(QStringLiteral("CONTENT")));
    }
    QCOMPARE(ops, QStringList({ QStringLiteral("I"), QStringLiteral("D") }));
}

void TestDocuments::attachAndRemoveAreUndone_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("attach of two files") << false;
    QTest::newRow("remove of one") << true;
}

void TestDocuments::attachAndRemoveAreUndone()
{
    QFETCH(bool, remove);
    TestBooks books;
    TIBODatabase &db = books.db();
    const int pid = books.addEntry(TestBooks::Entry());
    const QByteArray scan = withHead(QByteArray("%PDF-1.4\n"), kBlobPieceBytes * 2 + 5);
    const QByteArray photo = withHead(QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), 70000);
    writeTestFile(books.dir() + QStringLiteral("scan.pdf"), scan);
    writeTestFile(books.dir() + QStringLiteral("photo.jpg"), photo);
    DocumentStore store(db);
    const std::vector<DocumentInfo> added =
            store.attach(pid,
                         { books.dir() + QStringLiteral("scan.pdf"),
                           books.dir() + QStringLiteral("photo.jpg") });
    const QStringList before = remove ? documentsText(books) : QStringList();
    if (remove)
        store.remove(added.front().id);
    const QStringList after = documentsText(books);
    // Undo: as before the step; redo: as after it, over the same contents.
    const auto undo = nextUndoStep(db);
    QVERIFY(undo);
    QVERIFY2(undo->title.startsWith(remove ? QLatin1String("remove of scan.pdf from entry")
                                           : QLatin1String("attach of 2 documents to entry")),
             qPrintable(undo->title));
    undoStep(db, *undo);
    QCOMPARE(documentsText(books), before);
    if (remove) {
        QCOMPARE(contentsOf(store, added.front().id), scan);
        QCOMPARE(contentsOf(store, added.back().id), photo);
    }
    const auto redo = nextRedoStep(db);
    QVERIFY(redo);
    redoStep(db, *redo);
    QCOMPARE(documentsText(books), after);
    if (!remove) {
        QCOMPARE(contentsOf(store, added.front().id), scan);
        QCOMPARE(contentsOf(store, added.back().id), photo);
    }
}

void TestDocuments::undoneDeleteOfEntryBringsItsDocumentsBack()
{
    TestBooks books;
    TIBODatabase &db = books.db();
    // The entry's account: an undone delete puts back only entries whose
    // account is there.
    books.exec(QStringLiteral("insert into accounts (accountcode, description) values ('100', "
                              "'SUPPLIES')"));
    const int pid = books.addEntry(TestBooks::Entry());
    const QByteArray scan = withHead(QByteArray("%PDF-1.4\n"), 100000);
    writeTestFile(books.dir() + QStringLiteral("scan.pdf"), scan);
    DocumentStore store(db);
    store.attach(
            pid,
            { books.dir() + QStringLiteral("scan.pdf"), books.dir() + QStringLiteral("scan.pdf") });
    const QStringList before = documentsText(books);
    {
        // As the main window deletes an entry.
        UndoStep step(
                db,
                entryStepTitle(QStringLiteral("delete"), pid, QStringLiteral("PAYEE"), Money()));
        books.exec(QStringLiteral("delete from purselog where pid = %1").arg(pid));
    }
    QCOMPARE(documentRows(books), 0);
    undoStep(db, *nextUndoStep(db));
    QCOMPARE(books.scalar(QStringLiteral("select count(*) from purselog where pid = %1").arg(pid)),
             QStringLiteral("1"));
    QCOMPARE(documentsText(books), before);
    for (const DocumentInfo &d : store.documents(pid))
        QCOMPARE(contentsOf(store, d.id), scan);
    // And the delete done again takes them again.
    redoStep(db, *nextRedoStep(db));
    QCOMPARE(documentRows(books), 0);
}

void TestDocuments::lockedPeriodRefusesDocuments_data()
{
    QTest::addColumn<QDate>("entryDate");
    QTest::addColumn<bool>("refused");
    QTest::newRow("first day of the locked period") << QDate(2024, 1, 1) << true;
    QTest::newRow("last day of the locked period") << QDate(2024, 3, 31) << true;
    QTest::newRow("the day after it") << QDate(2024, 4, 1) << false;
}

void TestDocuments::lockedPeriodRefusesDocuments()
{
    QFETCH(QDate, entryDate);
    QFETCH(bool, refused);
    TestBooks books;
    TestBooks::Entry e;
    e.date = entryDate;
    const int pid = books.addEntry(e);
    const QString f = books.dir() + QStringLiteral("r.pdf");
    writeTestFile(f, withHead(QByteArray("%PDF-1.4\n"), 5000));
    DocumentStore store(books.db());
    const int kept = store.attach(pid, { f }).front().id;
    books.exec(QStringLiteral("insert into periods (startdate, enddate, locked, lid, lodgedon) "
                              "values ('2024-01-01', '2024-03-31', 1, 1, '2024-04-20')"));
    const QStringList before = documentsText(books);
    const QString contentsBefore =
            books.scalar(QStringLiteral("select count(*) from documentcontents"));
    auto expectRefusal = [&](const std::function<void()> &change) {
        try {
            change();
            if (refused)
                QFAIL("a document of a locked period changed");
        } catch (const ChangeRefused &err) {
            if (!refused)
                QFAIL(qPrintable(err.message()));
            QVERIFY2(err.message().startsWith(QLatin1String("The period")),
                     qPrintable(err.message()));
            QVERIFY2(err.message().contains(QLatin1String("documents attached or removed")),
                     qPrintable(err.message()));
        }
    };
    expectRefusal([&] { store.attach(pid, { f }); });
    if (refused) {
        QCOMPARE(documentsText(books), before);
        QCOMPARE(books.scalar(QStringLiteral("select count(*) from documentcontents")),
                 contentsBefore);
    }
    expectRefusal([&] { store.remove(kept); });
    if (refused)
        QCOMPARE(documentsText(books), before);
    // Also on a path around the program.
    expectRefusal([&] {
        books.exec(QStringLiteral("delete from documents where docid = %1").arg(kept));
    });
}

QTEST_GUILESS_MAIN(TestDocuments)
#include "test_documents.moc"
