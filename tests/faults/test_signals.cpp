// Signals end the program cleanly. SIGTERM, SIGINT and SIGHUP reach real
// processes: the program ends within moments, saves nothing that was only
// typed, holds the books for as long as it runs and leaves them clean for the
// next program; the admin tool's long commands, stopped half-way, leave no
// partial file. And a create that fails half-way leaves nothing behind, so
// that the same command with a good value simply works.

#include "plEngineShutdown.h"
#include "plEmbeddedEngine.h"
#include "FaultSuite.h"
#include "TestSupport.h"

#include "plArchive.h"
#include "plAuditLog.h"
#include "plPassword.h"
#include "plSignals.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <ibase.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

// Far above what ending takes; only there so that a program that does not
// end fails the test instead of hanging it.
const int kGuardMs = 30000;
// Work enough for the admin tool to be caught in the middle of it, seconds
// of it here: report pages, compressing data that does not shrink, and
// unpacking many files (each one written through to the disk).
const qint64 kEntries = 40000;
const qint64 kBigFileBytes = qint64(64) << 20;
const int kManyFiles = 1000;

QString program()
{
    return QStringLiteral(PURSELOG_PROGRAM);
}

// The engine of process pid has taken its lock on the database file, which
// it keeps for as long as it has the books open. Read from the system's lock
// table, so that looking does not disturb a program that is still starting.
bool holdsBooks(qint64 pid, const QString &dbFile)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(dbFile).constData(), &st) != 0)
        return false;
    const QString inode = QString::number(qulonglong(st.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 18782 fe:00:10952908 0 EOF"
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() >= 6 && f.at(3) == QLatin1String("WRITE") && f.at(4) == QString::number(pid)
            && f.at(5).section(QLatin1Char(':'), 2) == inode)
            return true;
    }
    return false;
}

// Attaching from this process is refused because another one holds the books.
bool heldElsewhere(const ConnectionParams &p, QString *message)
{
    TIBODatabase db;
    db.setParams(p);
    try {
        db.Connect();
    } catch (const DatabaseError &e) {
        *message = e.message();
        return e.message().contains(QLatin1String("open in another program"));
    }
    *message = QStringLiteral("the books were free");
    return false;
}

// What the books hold, in one line.
QString contents(TestBooks &books)
{
    return books.scalar(QStringLiteral("select count(*) || '|' || coalesce(sum(amount), 0) || '|' "
                                       "|| coalesce(max(pid), 0) "
                                       "from purselog"))
            + QLatin1Char('|') + books.scalar(QStringLiteral("select count(*) from accounts"))
            + QLatin1Char('|')
            + books.scalar(QStringLiteral("select company || '|' || dataversion || '|' || "
                                          "coalesce(password, '') from settings"));
}

// Every file and folder below dir (hidden ones too) with size and SHA-1;
// `except` (a name relative to dir) is left out.
QStringList folderState(const QString &dir, const QStringList &except = {})
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        QString line = QDir(dir).relativeFilePath(fi.filePath());
        if (except.contains(line))
            continue;
        if (fi.isFile()) {
            QFile f(fi.filePath());
            QCryptographicHash h(QCryptographicHash::Sha1);
            if (f.open(QIODevice::ReadOnly))
                h.addData(&f);
            line += QStringLiteral(" %1 %2").arg(fi.size()).arg(
                    QString::fromLatin1(h.result().toHex()));
        } else {
            line += QLatin1Char('/');
        }
        out << line;
    }
    out.sort();
    return out;
}

// The process has a file open whose path starts with prefix (its output
// being written, a staging folder being filled).
bool hasFileOpenUnder(qint64 pid, const QString &prefix)
{
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd :
         QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(),
                                     buf, sizeof buf - 1);
        if (n > 0 && QString::fromLocal8Bit(buf, int(n)).startsWith(prefix))
            return true;
    }
    return false;
}

void writeRandomFile(const QString &path, qint64 bytes, quint32 seed)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QRandomGenerator rnd(seed);
    std::vector<quint32> block(1 << 18);
    for (qint64 done = 0; done < bytes; done += qint64(block.size() * sizeof(quint32))) {
        rnd.fillRange(block.data(), block.size());
        f.write(reinterpret_cast<const char *>(block.data()),
                qint64(block.size() * sizeof(quint32)));
    }
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void engineKeptThroughSignal_data();
    void engineKeptThroughSignal();
    void programEndsOnSignal_data();
    void programEndsOnSignal();
    void ignoredSignalStaysIgnored();
    void editorClosesWithoutSaving_data();
    void editorClosesWithoutSaving();
    void adminStoppedHalfWay_data();
    void adminStoppedHalfWay();
    void createIsAllOrNothing_data();
    void createIsAllOrNothing();
};

void TestSignals::initTestCase()
{
    // As the program's main() does: before the first connection, so that the
    // client library, installing its own handlers, keeps calling ours.
    installTerminationSignals();
    prepareEmbeddedEngine();
}

void TestSignals::cleanup()
{
    resetTerminationSignal(); // a test that failed half-way may leave one behind
}

// In this very process: a signal leaves the engine up, so the books stay
// held and every connection keeps working; while it is pending nothing new
// starts and no box opens.
void TestSignals::engineKeptThroughSignal_data()
{
    QTest::addColumn<int>("sig");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void TestSignals::engineKeptThroughSignal()
{
    QFETCH(int, sig);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addEntry(TestBooks::Entry());
    QCOMPARE(books.count(), 1);

    QObject context;
    int seen = 0;
    onTerminationSignal(&context, [&seen](int s) { seen = s; });
    MsgResponder msg;
    QCOMPARE(::kill(::getpid(), sig), 0);
    QTRY_COMPARE_WITH_TIMEOUT(seen, sig, kGuardMs);
    QCOMPARE(pendingTerminationSignal(), sig);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, books.count());
    {
        TIBODatabase another;
        another.setParams(books.params());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, another.Connect());
    }
    QCOMPARE(ShowMsg(QStringLiteral("DELETE ITEM"), QStringLiteral("Delete this Purselog entry ?"),
                     mtConfirmation, mbYes | mbNo, 0, 1, 0),
             int(mrCancel));
    QCOMPARE(msg.calls.size(), 0);

    // The client library answers SIGINT and SIGTERM from a thread of its own
    // with this very call (when that thread is alive: its start races with
    // the library's own set-up). It is refused, and the engine stays up.
    const int refused = refusedEngineShutdowns();
    QVERIFY(fb_shutdown(5000, fb_shutrsn_signal) != 0); // not done
    QCOMPARE(refusedEngineShutdowns(), refused + 1);
    resetTerminationSignal();

    // The old connection works, a new one can be made, and the books are
    // still held: another program is refused.
    QCOMPARE(books.count(), 1);
    {
        TIBODatabase another;
        another.setParams(books.params());
        another.Connect();
        QVERIFY(another.Connected());
    }
    const Run other = run(childProgram(), { QStringLiteral("open"), books.dir() });
    QVERIFY2(other.out.contains(QLatin1String("open in another program")),
             qPrintable(other.out + other.err));
}

// The program itself (the built binary, off screen) on embedded books, with
// its journal window up or its login dialog open.
void TestSignals::programEndsOnSignal_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("login");
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        for (bool login : { false, true })
            QTest::addRow("%s, %s", qPrintable(terminationSignalName(sig)),
                          login ? "login dialog open" : "journal window")
                    << sig << login;
}

void TestSignals::programEndsOnSignal()
{
    QFETCH(int, sig);
    QFETCH(bool, login);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addEntry(TestBooks::Entry());
    if (login) {
        TIB_DSQL upd(&books.db());
        upd.setSQL(QStringLiteral("update settings set password = :P"));
        upd.ParamByName(QStringLiteral("P")).setAsString(hashPassword(QStringLiteral("secret")));
        upd.Execute();
    }
    const QString before = contents(books);
    books.closeDb();

    // The program reads the INI beside itself.
    const QString exe = books.dir() + QStringLiteral("purselog");
    QVERIFY(QFile::copy(program(), exe));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess p;
    p.start(exe, {});
    QVERIFY2(p.waitForStarted(kGuardMs), qPrintable(p.errorString()));

    // While it runs, the books are its own: another program is refused.
    QTRY_VERIFY_WITH_TIMEOUT(
            holdsBooks(p.processId(), books.dbPath()) || p.state() != QProcess::Running, kGuardMs);
    QVERIFY2(p.state() == QProcess::Running,
             qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    QString why;
    QVERIFY2(heldElsewhere(books.params(), &why), qPrintable(why));

    QCOMPARE(::kill(pid_t(p.processId()), sig), 0);
    QVERIFY2(p.waitForFinished(kGuardMs), "the program did not end on the signal");
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QCOMPARE(p.exitCode(), 128 + sig);

    // Afterwards the next program opens the books, as they were and sound.
    QCOMPARE(contents(books), before);
    books.closeDb();
    QString report;
    QVERIFY2(validate(books.dbPath(), &report) == 0, qPrintable(report));
}

// Started with SIGHUP ignored (nohup), the program keeps ignoring it: it
// ends on the SIGTERM that follows, and says so by its exit code.
void TestSignals::ignoredSignalStaysIgnored()
{
    TestBooks books;
    books.closeDb();
    const QString exe = books.dir() + QStringLiteral("purselog");
    QVERIFY(QFile::copy(program(), exe));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess p;
    p.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    p.start(exe, {});
    QVERIFY2(p.waitForStarted(kGuardMs), qPrintable(p.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(
            holdsBooks(p.processId(), books.dbPath()) || p.state() != QProcess::Running, kGuardMs);
    QVERIFY2(p.state() == QProcess::Running,
             qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));

    // The system's own view of the running program: SIGHUP ignored, SIGTERM caught.
    auto mask = [&p](const char *field) {
        QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith(field))
                    return line.mid(int(qstrlen(field))).trimmed().toULongLong(nullptr, 16);
        return 0ull;
    };
    auto bit = [](int sig) { return 1ull << (sig - 1); };
    QVERIFY(mask("SigIgn:") & bit(SIGHUP));
    QVERIFY(mask("SigCgt:") & bit(SIGTERM));

    QCOMPARE(::kill(pid_t(p.processId()), SIGHUP), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!(mask("ShdPnd:") & bit(SIGHUP)), kGuardMs);
    QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
    QVERIFY2(p.waitForFinished(kGuardMs), "the program did not end on SIGTERM");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + SIGTERM);
}

// Input typed into the entry editor is not saved when a signal ends the
// program, not even with its "save anyway?" question open (where No saves).
void TestSignals::editorClosesWithoutSaving_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("window");
    QTest::addRow("editor open") << false << QStringLiteral("Add a new Purselog Item");
    QTest::addRow("save-anyway question open")
            << true
            << QStringLiteral(
                       "WARNING: A reference number should be entered for payments by Cheque !!!");
}

void TestSignals::editorClosesWithoutSaving()
{
    QFETCH(bool, question);
    QFETCH(QString, window);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addEntry(TestBooks::Entry());
    const QString before = contents(books);
    books.closeDb();

    QProcess p;
    QStringList args{ QStringLiteral("edit"), books.dir() };
    if (question)
        args << QStringLiteral("cheque");
    p.start(childProgram(), args);
    QVERIFY2(p.waitForStarted(kGuardMs), qPrintable(p.errorString()));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains('\n')
                                     || p.state() != QProcess::Running,
                             kGuardMs);
    const QString said = QString::fromUtf8(out).trimmed();
    QVERIFY2(said.startsWith(QLatin1String("READY")),
             qPrintable(said + QString::fromLocal8Bit(p.readAllStandardError())));
    QVERIFY2(said.startsWith(QStringLiteral("READY ") + window), qPrintable(said));

    QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
    QVERIFY2(p.waitForFinished(kGuardMs), "the program did not end on the signal");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + SIGTERM);

    QCOMPARE(books.count(QStringLiteral("payee = 'SIGNAL PAYEE'")), 0);
    QCOMPARE(contents(books), before);
    books.closeDb();
    QString report;
    QVERIFY2(validate(books.dbPath(), &report) == 0, qPrintable(report));
}

// The admin tool's long commands on generated books, stopped while they
// write (an export at its next row, not after it has finished): nothing of
// their output is left, the program folder is as it was, and the books open
// cleanly afterwards.
void TestSignals::adminStoppedHalfWay_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("sig");
    QTest::addRow("report as PDF, SIGTERM") << QStringLiteral("report pdf") << int(SIGTERM);
    QTest::addRow("report as HTML, SIGINT") << QStringLiteral("report html") << int(SIGINT);
    QTest::addRow("backup, SIGTERM") << QStringLiteral("backup") << int(SIGTERM);
    QTest::addRow("backup, SIGHUP") << QStringLiteral("backup") << int(SIGHUP);
    QTest::addRow("restore, SIGTERM") << QStringLiteral("restore") << int(SIGTERM);
    QTest::addRow("restore, SIGINT") << QStringLiteral("restore") << int(SIGINT);
    QTest::addRow("export as CSV, SIGTERM") << QStringLiteral("export csv") << int(SIGTERM);
    QTest::addRow("export as XLSX, SIGTERM") << QStringLiteral("export xlsx") << int(SIGTERM);
}

void TestSignals::adminStoppedHalfWay()
{
    QFETCH(QString, command);
    QFETCH(int, sig);
    TestBooks books;
    books.closeDb();
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    QTemporaryDir elsewhere;
    const QString outDir = elsewhere.path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(outDir));

    QStringList args;
    QString busyUnder; // a file open below this says it is writing
    if (command.startsWith(QLatin1String("report"))) {
        const Run gen = run(adminProgram(),
                            { QStringLiteral("generate"), QStringLiteral("--entries"),
                              QString::number(kEntries), QStringLiteral("--ini"), ini });
        QVERIFY2(gen.code == 0, qPrintable(gen.err));
        const QString format = command.section(QLatin1Char(' '), 1);
        args = { QStringLiteral("report"),   QStringLiteral("journal"),
                 QStringLiteral("--format"), format,
                 QStringLiteral("--out"),    outDir + QStringLiteral("/journal.") + format,
                 QStringLiteral("--from"),   QStringLiteral("1990-01-01"),
                 QStringLiteral("--to"),     QStringLiteral("2100-12-31"),
                 QStringLiteral("--ini"),    ini };
        busyUnder = outDir + QLatin1Char('/');
    } else if (command.startsWith(QLatin1String("export"))) {
        // A CSV row costs little: many more of them, so the signal lands while it writes.
        const QString format = command.section(QLatin1Char(' '), 1);
        const qint64 entries = format == QLatin1String("csv") ? 5 * kEntries : kEntries;
        const Run gen = run(adminProgram(),
                            { QStringLiteral("generate"), QStringLiteral("--entries"),
                              QString::number(entries), QStringLiteral("--ini"), ini });
        QVERIFY2(gen.code == 0, qPrintable(gen.err));
        args = { QStringLiteral("export"),
                 QStringLiteral("--format"),
                 format,
                 QStringLiteral("--out"),
                 outDir + QStringLiteral("/journal.") + format,
                 QStringLiteral("--ini"),
                 ini };
        busyUnder = outDir + QLatin1Char('/');
    } else if (command == QLatin1String("backup")) {
        writeRandomFile(books.dir() + QStringLiteral("scans.bin"), kBigFileBytes, 1);
        args = { QStringLiteral("backup"), QStringLiteral("--out"),
                 outDir + QStringLiteral("/backup.zip"), QStringLiteral("--ini"), ini };
        busyUnder = outDir + QLatin1Char('/');
    } else {
        // An archive from another folder: many small files.
        QTemporaryDir source;
        QVERIFY(QDir().mkpath(source.path() + QStringLiteral("/receipts")));
        for (int i = 0; i < kManyFiles; ++i)
            writeFile(source.path() + QStringLiteral("/receipts/%1.txt").arg(i),
                      QByteArray(4096, char('a' + i % 26)));
        const QString archive = elsewhere.path() + QStringLiteral("/backup.zip");
        backupFolder(source.path(), archive);
        args = { QStringLiteral("restore"), archive, QStringLiteral("--ini"), ini };
        busyUnder = QDir(books.dir()).absolutePath() + QStringLiteral("/.purselog-restore-");
    }
    // Reading the books changes their file (transaction counters): a report's
    // books are compared by what they hold; the archive commands never open them.
    const QString dbName = QFileInfo(books.dbPath()).fileName();
    const bool reads = command.startsWith(QLatin1String("report"))
            || command.startsWith(QLatin1String("export"));
    QStringList except;
    if (reads)
        except << dbName;
    // A backup first seals the change record, a step of its own that ends
    // before the archive is begun: the seal is kept in the books and beside
    // them, so those two files may change; what the books hold may not.
    if (command.startsWith(QLatin1String("backup")))
        except << dbName << QString(kSealFileName);
    const QString booksBefore = contents(books);
    books.closeDb();
    const QStringList folderBefore = folderState(books.dir(), except);
    const QStringList outBefore = folderState(outDir);

    QProcess p;
    p.start(adminProgram(), args);
    QVERIFY2(p.waitForStarted(kGuardMs), qPrintable(p.errorString()));
    // A file opens and closes again as each is written: once seen, it counts.
    bool seenBusy = false;
    auto busyOrEnded = [&] {
        seenBusy = seenBusy || hasFileOpenUnder(p.processId(), busyUnder);
        return seenBusy || p.state() != QProcess::Running;
    };
    QTRY_VERIFY_WITH_TIMEOUT(busyOrEnded(), 120000);
    QVERIFY2(p.state() == QProcess::Running,
             "the command ended before it was seen writing; give it more work to do");
    QCOMPARE(::kill(pid_t(p.processId()), sig), 0);
    QVERIFY2(p.waitForFinished(kGuardMs), "the command did not end on the signal");
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 128 + sig,
             qPrintable(QStringLiteral("exit code %1: %2").arg(p.exitCode()).arg(err)));
    QVERIFY2(err.contains(QStringLiteral("Stopped: the program was asked to end (%1).")
                                  .arg(terminationSignalName(sig))),
             qPrintable(err));

    QCOMPARE(folderState(outDir), outBefore);
    QCOMPARE(folderState(books.dir(), except), folderBefore);
    // The books open cleanly afterwards, as they were.
    QCOMPARE(contents(books), booksBefore);
    books.closeDb();
    QString report;
    QVERIFY2(validate(books.dbPath(), &report) == 0, qPrintable(report));
}

// purselog-admin create with a value the settings row cannot keep: a clear
// message, no database left, and the same command with a good value works.
void TestSignals::createIsAllOrNothing_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("good");
    const QString c101 = QString(101, QLatin1Char('C'));
    const QString e101 = QString(101, QChar(0x00C9)); // 101 characters, 202 bytes
    const QString v31 = QString(31, QLatin1Char('9'));
    for (bool server : { false, true }) {
        const char *where = server ? "server" : "embedded";
        QTest::addRow("%s: company of 101 letters", where)
                << server << QStringLiteral("--company") << c101
                << QStringLiteral("The business name has 101 characters; the books keep at most "
                                  "100.\nNothing was created.")
                << QString(100, QLatin1Char('C'));
        QTest::addRow("%s: data version of 31 characters", where)
                << server << QStringLiteral("--data-version") << v31
                << QStringLiteral("The data version has 31 characters; the books keep at most "
                                  "30.\nNothing was created.")
                << QString(30, QLatin1Char('9'));
    }
    QTest::addRow("embedded: company of 101 accented letters")
            << false << QStringLiteral("--company") << e101
            << QStringLiteral("The business name has 101 characters; the books keep at most "
                              "100.\nNothing was created.")
            << QString(100, QChar(0x00C9));
}

void TestSignals::createIsAllOrNothing()
{
    QFETCH(bool, server);
    QFETCH(QString, option);
    QFETCH(QString, bad);
    QFETCH(QString, message);
    QFETCH(QString, good);
    if (server && TestBooks::serverPort().isEmpty())
        QSKIP("the tests' Firebird server is not running (ctest starts it)");
    TestBooks::Options o;
    o.server = server;
    o.create = false;
    TestBooks books(o);
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    const QStringList folderBefore = folderState(books.dir());

    const Run failed = run(adminProgram(),
                           { QStringLiteral("create"), option, bad, QStringLiteral("--ini"), ini });
    QCOMPARE(failed.code, 1);
    QVERIFY2(failed.err.contains(message), qPrintable(failed.err));
    QVERIFY2(!QFile::exists(books.dbPath()), qPrintable(books.dbPath()));
    QCOMPARE(folderState(books.dir()), folderBefore);

    const Run made = run(adminProgram(),
                         { QStringLiteral("create"), option, good, QStringLiteral("--ini"), ini });
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QVERIFY(QFile::exists(books.dbPath()));
    const QString column = option == QLatin1String("--company") ? QStringLiteral("company")
                                                                : QStringLiteral("dataversion");
    QCOMPARE(books.scalar(QStringLiteral("select %1 from settings where pid = 1").arg(column)),
             good);
    QCOMPARE(books.count(QString(), QStringLiteral("settings")), 1);
}

QTEST_MAIN(TestSignals)
#include "test_signals.moc"
