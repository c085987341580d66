// Documents travel with the books: attached with purselog-admin, backed up,
// lost, restored byte for byte; listed and exported for the accountant with
// readable names and an index; a bad file refused with nothing stored.

#include "TestBooks.h"
#include "TestFiles.h"
#include "TestPrograms.h"

#include "plDocumentStore.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills n bytes from a generator seeded with seed, so each file's contents are the same on every
// run. bounded(256) gives each byte a value from 0 to 255, and every byte of the uninitialised
// array is overwritten.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// Lowercase hex of the SHA-256 digest, the form that the admin tool's output and the stored rows
// are compared against.
QString sha256(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// Books with one account, 100, and three purchase entries. echo (2024-07-10) and foxtrot
// (2024-08-05) fall inside the July to September export period used below; later (2024-10-05)
// falls outside it.
class AdminBooks
{
public:
    AdminBooks()
    {
        books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
        using Row = TestBooks::EntryRow;
        echo = books.addEntry(
                Row{ "ECHO, PTY LTD", "PURCHASES", "2024-07-10", "100", "226.60", "20.60" });
        foxtrot = books.addEntry(
                Row{ "FOXTROT/CO", "PURCHASES", "2024-08-05", "100", "45.50", "4.14" });
        later = books.addEntry(Row{ "LATER", "PURCHASES", "2024-10-05", "100", "99.00", "9.00" });
        books.closeDb(); // the admin tool opens the books itself
    }
    // Appends --ini with the books' own purselog.ini, so every run of the tool works on these test
    // books.
    ProgramRun admin(QStringList args)
    {
        args << QStringLiteral("--ini") << books.dir() + QStringLiteral("purselog.ini");
        return runProgram(QStringLiteral(PURSELOG_ADMIN), args);
    }
    TestBooks books;
    // PIDs returned by addEntry, passed to attach and used to build the expected export names.
    int echo = 0, foxtrot = 0, later = 0;
};

} // namespace

class TestBackupDocuments : public QObject
{
    Q_OBJECT
private slots:
    void attachBackUpLoseRestore();
    void exportForTheAccountant();
    void attachRefusesBadFiles_data();
    void attachRefusesBadFiles();
    void killedWhileAttaching();
};

void TestBackupDocuments::attachBackUpLoseRestore()
{
    AdminBooks a;
    QTemporaryDir outside;
    // Three files of very different sizes: one of about 2.5 MB, one of about 0.9 MB and one short
    // line. QMap iterates in key order, so the paths and the loops below go notes.txt, photo.jpg,
    // scan.pdf.
    const QMap<QString, QByteArray> files{
        { QStringLiteral("scan.pdf"), QByteArray("%PDF-1.4\n") + randomBytes(2500000, 1) },
        { QStringLiteral("photo.jpg"), QByteArray("\xff\xd8\xff\xe0", 4) + randomBytes(900000, 2) },
        { QStringLiteral("notes.txt"), QByteArray("paid in cash\n") },
    };
    QStringList paths;
    for (auto it = files.begin(); it != files.end(); ++it) {
        paths << outside.filePath(it.key());
        writeTestFile(paths.last(), it.value());
    }
    // All three are attached to the ECHO entry in one call. Each file's name, followed by a tab,
    // and its SHA-256 must appear in the tool's output.
    ProgramRun r =
            a.admin(QStringList{ QStringLiteral("attach"), QString::number(a.echo) } + paths);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (auto it = files.begin(); it != files.end(); ++it)
        QVERIFY2(r.out.contains(it.key() + QLatin1Char('\t')) && r.out.contains(sha256(it.value())),
                 qPrintable(r.out));
    // One line per attached document, so three newlines. The listing is kept to compare with the
    // one made after the restore.
    r = a.admin({ QStringLiteral("documents"), QStringLiteral("--pid"), QString::number(a.echo) });
    QCOMPARE(r.code, 0);
    const QString listed = r.out;
    QCOMPARE(listed.count(QLatin1Char('\n')), int(files.size()));

    const QString archive = outside.filePath(QStringLiteral("books.zip"));
    // The backup is taken while the entry and its documents still exist.
    r = a.admin({ QStringLiteral("backup"), QStringLiteral("--out"), archive });
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // Lost after the backup: the entry and its documents go.
    a.books.exec(QStringLiteral("delete from purselog where pid = %1").arg(a.echo));
    // Deleting the entry leaves no document rows either, so only the restore can bring them back.
    QCOMPARE(a.books.count(QString(), QStringLiteral("DOCUMENTS")), 0);
    // Closed again before the tool runs, as in the constructor.
    a.books.closeDb();

    r = a.admin({ QStringLiteral("restore"), archive });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Listed without --pid this time. Only ECHO has documents, so the full listing must equal the
    // one taken before the backup.
    r = a.admin({ QStringLiteral("documents") });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, listed);

    // Byte for byte, through the export.
    const QString out = outside.filePath(QStringLiteral("export"));
    // 2024-07-10 lies inside 2024-07-01 to 2024-09-30, so all three ECHO documents are exported.
    // Each is named date, payee, amount, " - " and the original name, and the comma in "ECHO, PTY
    // LTD" is kept.
    r = a.admin({ QStringLiteral("documents"), QStringLiteral("export"), QStringLiteral("--from"),
                  QStringLiteral("2024-07-01"), QStringLiteral("--to"),
                  QStringLiteral("2024-09-30"), QStringLiteral("--out"), out });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (auto it = files.begin(); it != files.end(); ++it)
        QCOMPARE(sha256(readTestFile(out + QStringLiteral("/2024-07-10 ECHO, PTY LTD 226.60 - ")
                                     + it.key())),
                 sha256(it.value()));
}

void TestBackupDocuments::exportForTheAccountant()
{
    AdminBooks a;
    QTemporaryDir outside;
    // Two different files that share the name receipt.png, each made of 8 header bytes plus random
    // data: 5008 and 7008 bytes.
    const QString one = outside.filePath(QStringLiteral("receipt.png"));
    writeTestFile(one, QByteArray("\x89PNG\r\n\x1a\n", 8) + randomBytes(5000, 3));
    const QString other = outside.filePath(QStringLiteral("other/receipt.png"));
    writeTestFile(other, QByteArray("\x89PNG\r\n\x1a\n", 8) + randomBytes(7000, 4));
    // FOXTROT gets both files and LATER only the first. LATER's date, 2024-10-05, keeps it out of
    // the export.
    for (const auto &[pid, paths] : std::vector<std::pair<int, QStringList>>{
                 { a.foxtrot, { one, other } }, { a.later, { one } } }) {
        const ProgramRun r =
                a.admin(QStringList{ QStringLiteral("attach"), QString::number(pid) } + paths);
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    const QString out = outside.filePath(QStringLiteral("for accountant"));
    const ProgramRun r = a.admin({ QStringLiteral("documents"), QStringLiteral("export"),
                                   QStringLiteral("--from"), QStringLiteral("2024-07-01"),
                                   QStringLiteral("--to"), QStringLiteral("2024-09-30"),
                                   QStringLiteral("--out"), out });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Only the period's; the payee's slash made harmless; the same name twice
    // numbered.
    QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so the folder may hold nothing besides the two documents and
    // index.csv. After sorting, "receipt (2).png" comes before "receipt.png" because a blank sorts
    // before a full stop.
    names.sort();
    QCOMPARE(names,
             QStringList({ QStringLiteral("2024-08-05 FOXTROT_CO 45.50 - receipt (2).png"),
                           QStringLiteral("2024-08-05 FOXTROT_CO 45.50 - receipt.png"),
                           QStringLiteral("index.csv") }));
    // Empty parts are dropped, so a trailing newline adds no line. That leaves a header plus one
    // row per exported document, three in all.
    const QStringList index = QString::fromUtf8(readTestFile(out + QStringLiteral("/index.csv")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(index.size(), 3);
    QVERIFY(index[0].startsWith(QLatin1String("file,date,pid,payee,amount")));
    // The first document's row keeps the payee's slash and the original file name. Its size is 8 +
    // 5000 = 5008 bytes; the columns after the size are not checked.
    QVERIFY2(index[1].startsWith(QStringLiteral("2024-08-05 FOXTROT_CO 45.50 - receipt.png,"
                                                "2024-08-05,%1,FOXTROT/CO,45.50,receipt.png,"
                                                "image/png,5008,")
                                         .arg(a.foxtrot)),
             qPrintable(index[1]));
    // The numbered name holds the second file attached, byte for byte.
    QCOMPARE(readTestFile(out + QStringLiteral("/2024-08-05 FOXTROT_CO 45.50 - receipt (2).png")),
             readTestFile(other));

    // A folder with something in it is never written into.
    const ProgramRun again = a.admin({ QStringLiteral("documents"), QStringLiteral("export"),
                                       QStringLiteral("--from"), QStringLiteral("2024-07-01"),
                                       QStringLiteral("--to"), QStringLiteral("2024-09-30"),
                                       QStringLiteral("--out"), out });
    QVERIFY(again.code != 0);
    QVERIFY2(again.err.contains(QLatin1String("not an empty folder")), qPrintable(again.err));
}

void TestBackupDocuments::attachRefusesBadFiles_data()
{
    // kind picks how the second file, or for "pid" the entry, is made unacceptable; expected is a
    // phrase the error output must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "empty"
                           << "is empty";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("no such entry") << "pid"
                                   << "no journal entry with PID 999";
    QTest::newRow("beyond the limit") << "huge"
                                      << "at most 100 MB";
}

void TestBackupDocuments::attachRefusesBadFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    AdminBooks a;
    QTemporaryDir outside;
    // A valid file is listed before the bad one, so the test shows that the good file is not
    // stored either when the batch is refused.
    const QString good = outside.filePath(QStringLiteral("good.pdf"));
    writeTestFile(good, QByteArray("%PDF-1.4\n"));
    const QString bad = outside.filePath(QStringLiteral("bad"));
    // Attached to ECHO, unless the "pid" case replaces the PID with 999, which no entry has.
    QString pid = QString::number(a.echo);
    // "missing" matches no branch, so nothing is created at bad.
    if (kind == QLatin1String("empty")) {
        writeTestFile(bad, QByteArray());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bad));
    } else if (kind == QLatin1String("pid")) {
        writeTestFile(bad, QByteArray("x"));
        pid = QStringLiteral("999");
    } else if (kind == QLatin1String("huge")) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Grows the empty file to (100 << 20) + 1 = 104857601 bytes, one byte past 100 MiB, the
        // smallest size the limit must refuse.
        QVERIFY(f.resize((qint64(100) << 20) + 1));
    }
    const ProgramRun r = a.admin({ QStringLiteral("attach"), pid, good, bad });
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("Nothing was attached")), qPrintable(r.err));
    // The empty documents table shows the refused call stored nothing, not even good.pdf.
    QCOMPARE(a.books.count(QString(), QStringLiteral("DOCUMENTS")), 0);
}

// Killed (SIGKILL) at moments from before the books open to after the
// commit: the attach of two scans is whole or absent, never a part, and the
// books open cleanly afterwards.
void TestBackupDocuments::killedWhileAttaching()
{
    AdminBooks a;
    QTemporaryDir outside;
    // Expected digest for each file name, looked up for each row read below.
    QMap<QString, QString> shaOf; // file name -> SHA-256
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        // Each scan is 9 header bytes plus 12000000 random ones, 12000009 bytes in all. Seeds 10
        // and 11 make the two differ.
        const QByteArray content = QByteArray("%PDF-1.4\n") + randomBytes(12000000, 10 + i);
        paths << outside.filePath(QStringLiteral("scan%1.pdf").arg(i));
        writeTestFile(paths.last(), content);
        shaOf.insert(QFileInfo(paths.last()).fileName(), sha256(content));
    }
    int whole = 0, none = 0;
    // Each delay is how long the attach may run before it is killed. A run that ends sooner is
    // left alone, and 60000 ms gives the last run room to finish.
    for (const int delayMs : { 50, 150, 300, 500, 800, 1200, 2000, 4000, 60000 }) {
        QProcess p;
        p.start(QStringLiteral(PURSELOG_ADMIN),
                QStringList{ QStringLiteral("attach"), QString::number(a.echo) } + paths
                        + QStringList{ QStringLiteral("--ini"),
                                       a.books.dir() + QStringLiteral("purselog.ini") });
        QVERIFY(p.waitForStarted(30000));
        // waitForFinished returns false while the process is still running after delayMs. Only
        // then is it killed, which on Unix sends SIGKILL, and the second wait collects the dead
        // process.
        if (!p.waitForFinished(delayMs)) {
            p.kill();
            QVERIFY(p.waitForFinished(30000));
        }
        QStringList seen;
        {
            // The query lives in its own block, so it is closed and destroyed before the store
            // reads the books below.
            TIBOQuery q(&a.books.db());
            q.setSQL(QStringLiteral("select filename, sha256, filesize from documents"));
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) {
                const QString name = q.FieldByName(QStringLiteral("FILENAME")).AsString();
                // A row must carry the digest of the file its name belongs to and the full size,
                // so a row written from a partial copy fails here.
                QCOMPARE(q.FieldByName(QStringLiteral("SHA256")).AsString(), shaOf.value(name));
                QCOMPARE(q.FieldByName(QStringLiteral("FILESIZE")).AsInt64(), qint64(12000009));
                seen << name;
            }
            q.Close();
        }
        // One scan without the other would be a partial attach.
        QVERIFY2(seen.isEmpty() || seen.size() == 2, qPrintable(seen.join(QLatin1Char(','))));
        // Read back whole through the store: the contents match what the row says.
        for (const DocumentInfo &d : DocumentStore(a.books.db()).documents(a.echo)) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            // Copies each document's contents out through a store on the same connection. The
            // whole 12000009 bytes must come back, not just a row that claims them.
            DocumentStore(a.books.db()).copyTo(d.id, out);
            QCOMPARE(out.size(), qint64(12000009));
        }
        (seen.isEmpty() ? none : whole) += 1;
        // Cleared and closed, so the next run starts with no documents and the tool can open the
        // books.
        a.books.exec(QStringLiteral("delete from documents"));
        a.books.closeDb();
    }
    // The last run is never killed: it attaches both.
    QVERIFY(whole >= 1);
    // Only reports how many of the nine runs died before committing; the test does not fail on
    // this count.
    qInfo("attaches killed before their commit: %d of 9", none);
}

QTEST_GUILESS_MAIN(TestBackupDocuments)
#include "test_backup_documents.moc"
