// Kill during restores: a child restores a backup through File > Restore and
// is killed (SIGKILL) at chosen steps of the progress bar, while it unpacks
// and while it moves files into place, and at random moments. The next start,
// of the program or of the admin tool, must find the program folder wholly
// as it was or wholly as the backup has it, with no working folder left (and
// none in the admin tool's backup), and Firebird's validation must find the
// books clean.

#include "plIniConfig.h"
#include "FaultSuite.h"
#include "plAuditLog.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "plArchive.h"
#include "plRestoreJob.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

// The payees of the books, in PID order.
QStringList payees(const QString &dbFile)
{
    // Connects straight to the given books file as a local SYSDBA connection, without any INI, so
    // it can read the old, the backup's or a recovered folder's books alike; the list it returns
    // is compared with m_oldRows and m_newRows to tell which books are there.
    ConnectionParams p;
    p.local = true;
    p.databaseName = p.path = dbFile;
    p.user = QStringLiteral("SYSDBA");
    TIBODatabase db;
    db.setParams(p);
    db.Connect();
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select payee from purselog order by pid"));
    q.Open();
    QStringList rows;
    // Walks the result from First until Eof; empty books give an empty list, which matches neither
    // m_oldRows nor m_newRows and so counts as a mixed outcome.
    for (q.First(); !q.Eof(); q.Next())
        rows << q.FieldByName(QStringLiteral("PAYEE")).AsString();
    return rows;
}

// Gives the books account 100 and n entries paid to "prefix 1" up to "prefix n", in that order, so
// that payees() returns exactly the rows initTestCase builds for comparison.
void fillBooks(TestBooks &books, const QString &prefix, int n)
{
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    for (int i = 1; i <= n; ++i) {
        TestBooks::Entry e;
        e.payee = QStringLiteral("%1 %2").arg(prefix).arg(i);
        books.addEntry(e);
    }
    // Closed so that cp -a, the child and the admin tool can open the file afterwards.
    books.closeDb();
}

// What runAndKill read from the child's standard output before and after the kill.
struct ChildEnd
{
    QStringList progress; // the steps it reported
    QStringList other; // anything unexpected it said
    bool stopped = false; // reached its stop step
    // Set when the child printed RESTORED, i.e. it reported the end of a whole restore.
    bool restored = false;
};

} // namespace

// Fixture built once in initTestCase: the old folder, the backup made from the new one, and the
// snapshots and payee lists a recovered folder must match one of.
class TestKillDuringRestores : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedWhileRestoring();
    void recoveryAtEachStage_data();
    void recoveryAtEachStage();
    void unreadableRecordChangesNothing_data();
    void unreadableRecordChangesNothing();
    void othersWorkingFilesLeftAlone_data();
    void othersWorkingFilesLeftAlone();

private:
    // Runs one restore in a child and kills it at a progress step (stopAt >= 0) or delayMs after
    // it started (stopAt < 0).
    ChildEnd runAndKill(int stopAt, int delayMs);
    // Starts the program or the admin tool on m_prog and checks it is wholly old or wholly new;
    // empty on success, and *asNew tells which.
    QString recoverAndCheck(int i, bool byAdmin, bool *asNew);

    // Kept for the whole run: m_old's folder is copied to m_prog before every kill, m_new's was
    // packed into m_archive.
    std::unique_ptr<TestBooks> m_old, m_new;
    // Holds the archive, the program folder m_prog and the admin tool's backups, all removed with
    // the fixture.
    QTemporaryDir m_tmp;
    QString m_prog, m_archive;
    QString m_success; // what the child says after a whole restore
    // Folder snapshots keyed by relative path, folders ending in '/', with the books left out;
    // m_newFiles is what a whole restore over the old folder must leave.
    QMap<QString, QByteArray> m_oldFiles, m_newFiles;
    QStringList m_oldRows, m_newRows;
    // The umask found before the tests, put back by cleanupTestCase.
    mode_t m_umask = 022;
};

// Builds both folders, packs the new one into the backup and works out both expected end states;
// every other test function in this class except the table-driven ones relies on it.
void TestKillDuringRestores::initTestCase()
{
    // umask returns the previous mask, kept in m_umask; the modes recorded in the snapshots are
    // the ones files get under 022.
    m_umask = ::umask(022); // the modes expected below are those under 022

    // The folder as it is: books of 30 entries, many small files, a program,
    // a read-only file, and a file the backup does not have.
    m_old = std::make_unique<TestBooks>();
    // The INI's last comment line differs from the backup's, so the INI too shows whether the
    // folder was restored.
    m_old->writeIni(QStringLiteral("[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./"
                                   "\nFBName=SYSDBA\nFBProtocol=LOCAL\n; as it was\n"));
    fillBooks(*m_old, QStringLiteral("OLD"), 30);
    const QString o = m_old->dir();
    // 8 folders of 25 files; the backup has 10, so d08 and d09 are folders only the restore
    // creates.
    for (int d = 0; d < 8; ++d)
        for (int f = 0; f < 25; ++f)
            writeTestFile(o
                                  + QStringLiteral("data/d%1/f%2.txt")
                                            .arg(d, 2, 10, QLatin1Char('0'))
                                            .arg(f, 3, 10, QLatin1Char('0')),
                          QStringLiteral("old %1 %2\n").arg(d).arg(f).toUtf8());
    // A script with its own permission flags, so that file modes are part of what the snapshots
    // compare.
    writeTestFile(o + QStringLiteral("tools/run.sh"), "#!/bin/sh\necho old\n",
                  QFile::Permissions(0x7544));
    // Read-only for everyone, so the restore must replace a file its owner cannot write to.
    writeTestFile(o + QStringLiteral("readonly.txt"), "old, read only\n",
                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Only in the old folder; since files missing from the backup stay, it must be there after a
    // whole restore too.
    writeTestFile(o + QStringLiteral("pllogo.png"), QByteArray(50000, 'L'));
    writeTestFile(o + QStringLiteral("oldonly/keep.txt"), "only in the folder\n");

    // The backup: books of 45 other entries, the same files with other
    // contents, new folders, and no logo.
    m_new = std::make_unique<TestBooks>();
    m_new->writeIni(QStringLiteral("[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./"
                                   "\nFBName=SYSDBA\nFBProtocol=LOCAL\n; restored\n"));
    fillBooks(*m_new, QStringLiteral("NEW"), 45);
    const QString n = m_new->dir();
    for (int d = 0; d < 10; ++d)
        for (int f = 0; f < 25; ++f)
            writeTestFile(n
                                  + QStringLiteral("data/d%1/f%2.txt")
                                            .arg(d, 2, 10, QLatin1Char('0'))
                                            .arg(f, 3, 10, QLatin1Char('0')),
                          QStringLiteral("new %1 %2\n").arg(d).arg(f).toUtf8());
    writeTestFile(n + QStringLiteral("tools/run.sh"), "#!/bin/sh\necho new\n",
                  QFile::Permissions(0x7544));
    writeTestFile(n + QStringLiteral("readonly.txt"), "new, read only\n",
                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    writeTestFile(n + QStringLiteral("extra/deep/x.txt"), "in new folders\n");
    // backupFolder packs the new folder into this zip, which every restore run reads.
    m_archive = m_tmp.path() + QStringLiteral("/backup.zip");
    backupFolder(n, m_archive);
    // The INI and the books, data/ with its 10 folders of 25 files, tools/
    // and run.sh, readonly.txt, extra/, extra/deep/ and x.txt:
    // 2 + 1 + 10 + 250 + 2 + 1 + 3 entries.
    m_success = QStringLiteral("MSG box|RESTORE|269 data files successfully restored");

    // The books are left out of byte comparison; payees() and gfix validation check them instead.
    m_oldFiles = folderSnapshot(o, { QStringLiteral("purselog.fdb") });
    // What the restore must make of it: the backup's files over the
    // folder's; folders that exist keep their modes, files not in the backup
    // stay.
    m_newFiles = m_oldFiles;
    // Restored files and folders are their owner's alone.
    const QMap<QString, QByteArray> fromBackup =
            ownerModesOnly(folderSnapshot(n, { QStringLiteral("purselog.fdb") }));
    // Files from the backup always overwrite; a backup folder is added only when the old folder
    // lacks it. Example: data/ exists in both and keeps the old entry, while data/d09/ and extra/
    // come in with the backup's owner-only mode.
    for (auto it = fromBackup.cbegin(); it != fromBackup.cend(); ++it)
        if (!it.key().endsWith(QLatin1Char('/')) || !m_newFiles.contains(it.key()))
            m_newFiles.insert(it.key(), it.value());
    // If the restore changed nothing visible, old and new outcomes could not be told apart and
    // every check would pass trivially.
    QVERIFY(m_newFiles != m_oldFiles);
    for (int i = 1; i <= 30; ++i)
        m_oldRows << QStringLiteral("OLD %1").arg(i);
    for (int i = 1; i <= 45; ++i)
        m_newRows << QStringLiteral("NEW %1").arg(i);
    // Checks that fillBooks gave the expected payees in PID order before any kill relies on them.
    QCOMPARE(payees(m_old->dbPath()), m_oldRows);
    QCOMPARE(payees(m_new->dbPath()), m_newRows);
    // Only the path: killedWhileRestoring recreates this folder from the old one on every
    // iteration.
    m_prog = m_tmp.path() + QStringLiteral("/prog");
}

void TestKillDuringRestores::cleanupTestCase()
{
    ::umask(m_umask);
}

// The kill always happens, also when the loop ended because the child exited; output is read once
// more afterwards so nothing it printed is lost.
ChildEnd TestKillDuringRestores::runAndKill(int stopAt, int delayMs)
{
    ChildEnd r;
    QProcess p;
    QStringList args{ QStringLiteral("restore"), m_prog, m_archive };
    // The stop step goes to the child only when one was chosen; without it the child runs until
    // killed or done.
    if (stopAt >= 0)
        args << QString::number(stopAt);
    p.start(childProgram(), args);
    // A child that would not start is reported through other, which the caller requires to be
    // empty.
    if (!p.waitForStarted(30000)) {
        r.other << QStringLiteral("the child did not start: ") + p.errorString();
        return r;
    }
    QByteArray out;
    QElapsedTimer clock;
    // Splits what has been read into lines; unless final, the last piece may be a half-read line
    // and stays in out. Example: out "P 12\nP 1" parses "P 12" and keeps "P 1" for the next read.
    auto lines = [&](bool final) {
        QList<QByteArray> got = out.split('\n');
        out = final ? QByteArray() : got.takeLast();
        for (const QByteArray &line : got) {
            const QString l = QString::fromUtf8(line);
            // "P " lines are progress steps, "AT " means the stop step was reached, RESTORED means
            // done; the expected start line and m_success are ignored, and any other non-empty
            // line is kept as unexpected.
            if (l.startsWith(QLatin1String("P ")))
                r.progress << l.mid(2);
            else if (l.startsWith(QLatin1String("AT ")))
                r.stopped = true;
            else if (l == QLatin1String("RESTORED"))
                r.restored = true;
            else if (!l.isEmpty() && !l.startsWith(QLatin1String("STARTED 1 30"))
                     && !l.startsWith(m_success))
                r.other << l;
        }
    };
    bool started = false;
    // Polls every 50 ms while the child runs and has not reported its stop step.
    while (p.state() == QProcess::Running && !r.stopped) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        // The delay is counted from the child's STARTED line, so its start-up time does not eat
        // into the random delay.
        if (!started && out.contains("STARTED")) {
            started = true;
            clock.start();
        }
        lines(false);
        // A timed kill only applies when no stop step was chosen.
        if (stopAt < 0 && started && clock.elapsed() >= delayMs)
            break;
    }
    p.kill(); // SIGKILL
    p.waitForFinished(30000);
    out += p.readAllStandardOutput();
    // final flushes the last piece even when it has no newline.
    lines(true);
    // Without STARTED the child never got to the restore, which must fail the iteration.
    if (!started)
        r.other << QStringLiteral("the child never started: ")
                        + QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The next start: the program's main window, or the admin tool (a backup).
// Empty when the folder is wholly old or wholly new and the books are sound.
QString TestKillDuringRestores::recoverAndCheck(int i, bool byAdmin, bool *asNew)
{
    // The admin tool's backup opens the folder and so must recover it first; its archive must hold
    // no working file.
    if (byAdmin) {
        const QString out = m_tmp.path() + QStringLiteral("/after%1.zip").arg(i);
        const Run r = run(adminProgram(),
                          { QStringLiteral("backup"), QStringLiteral("--out"), out,
                            QStringLiteral("--ini"), m_prog + QStringLiteral("/purselog.ini") });
        if (r.code != 0)
            return QStringLiteral("the admin tool failed: ") + r.err;
        for (const QString &name : archiveEntryNames(out))
            if (name.contains(QLatin1String(".purselog-")))
                return QStringLiteral("the backup holds a working file: ") + name;
        // Removed so that one backup per iteration does not pile up in m_tmp.
        QFile::remove(out);
    } else {
        // The program must report its start line and no message box.
        const Run r = run(childProgram(), { QStringLiteral("open"), m_prog });
        if (r.code != 0 || !r.out.startsWith(QLatin1String("STARTED 1 "))
            || r.out.contains(QLatin1String("MSG ")))
            return QStringLiteral("the program did not start cleanly: ") + r.out + r.err;
    }
    // Taken after the start, so it shows what the recovery left.
    QMap<QString, QByteArray> files = folderSnapshot(m_prog, { QStringLiteral("purselog.fdb") });
    // The backup that checked the books sealed their change record beside them.
    if (byAdmin)
        files.remove(QString(kSealFileName));
    // Any name with ".purselog-" left behind means the working folder or one of its files survived
    // the recovery.
    for (const QString &f : files.keys())
        if (f.contains(QLatin1String(".purselog-")))
            return QStringLiteral("a working file is left: ") + f;
    // What a restore saved of the folder before it replaced anything stays
    // beside it, whole: it is no part of either folder.
    for (const QString &f : files.keys()) {
        // Only the safety backups under backups/ are checked this way; each is tested as an
        // archive and then left out of the comparison.
        if (!f.startsWith(QLatin1String("backups/purselog-before-restore-")))
            continue;
        // unzip -t tests the archive without extracting and -q keeps it quiet; a nonzero exit
        // means it is not whole.
        const Run z = run(QStringLiteral("unzip"),
                          { QStringLiteral("-tq"), m_prog + QLatin1Char('/') + f });
        if (z.code != 0)
            return QStringLiteral("the safety backup %1 is not whole: %2").arg(f, z.out + z.err);
        files.remove(f);
    }
    // A backups/ folder with owner-only mode that the old folder did not have is the one a restore
    // made for its safety backup, so it is ignored.
    if (files.value(QStringLiteral("backups/")) == "dir 700"
        && !m_oldFiles.contains(QStringLiteral("backups/")))
        files.remove(QStringLiteral("backups/"));
    // The books decide which expected folder the files are compared with.
    const QStringList rows = payees(m_prog + QStringLiteral("/purselog.fdb"));
    *asNew = rows == m_newRows;
    if (!*asNew && rows != m_oldRows)
        return QStringLiteral("the books hold neither the old nor the restored entries: ")
                + rows.join(QLatin1Char(','));
    const QMap<QString, QByteArray> &want = *asNew ? m_newFiles : m_oldFiles;
    // Lists up to ten paths that differ or are missing, enough to see which part of the move went
    // wrong.
    if (files != want) {
        QStringList diff;
        for (const QString &k : files.keys())
            if (files.value(k) != want.value(k))
                diff << k;
        for (const QString &k : want.keys())
            if (!files.contains(k))
                diff << k + QStringLiteral(" (missing)");
        return QStringLiteral("the books are %1 but these files are not: %2")
                .arg(*asNew ? QStringLiteral("restored") : QStringLiteral("old"),
                     diff.mid(0, 10).join(QLatin1String(", ")));
    }
    // The gfix errors are added to the suite-wide tally before the result is judged.
    QString report;
    const int errors =
            validate(m_prog + QStringLiteral("/purselog.fdb"), &report, Validation::AfterKill);
    figures().validationErrors += errors;
    if (errors != 0)
        return QStringLiteral("gfix says: ") + report;
    return QString();
}

// Iteration 0 restores fully and times it; every later one kills a fresh copy of the old folder
// and checks that the next start finds it wholly old or wholly restored.
void TestKillDuringRestores::killedWhileRestoring()
{
    const int iterations = scaled(12, 120);
    // Offset from seed() so this test draws a different random sequence from the others seeded the
    // same way.
    QRandomGenerator rnd(seed() + 13);
    // Used only until iteration 0 has measured a real restore.
    qint64 restoreMs = 1000;
    int inMoves = 0, inUnpacking = 0, endedNew = 0, endedOld = 0;
    for (int i = 0; i < iterations; ++i) {
        // Each iteration starts from the old folder copied with cp -a, which keeps modes, so an
        // untouched folder matches m_oldFiles.
        QDir(m_prog).removeRecursively();
        QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                   { QStringLiteral("-a"), m_old->dir(), m_prog }),
                 0);

        // The first run goes to the end and times a whole restore; then the
        // kills land while it unpacks (steps 1..950), while it moves the
        // files into place (951..999), or after a random time.
        int stopAt = -1, delay = 0;
        // Cycles the kind by i % 3. Example: i = 4 gives kind 1, a stop step between 951 and 999,
        // since bounded(49) returns 0 to 48.
        const int kind = i == 0 ? -1 : i % 3;
        // bounded(950) returns 0 to 949, giving steps 1 to 950.
        if (kind == 0)
            stopAt = 1 + int(rnd.bounded(950));
        else if (kind == 1)
            stopAt = 951 + int(rnd.bounded(49));
        else if (kind == 2)
            delay = int(rnd.bounded(int(restoreMs) + 1));
        QElapsedTimer clock;
        clock.start();
        // The 600000 ms delay on iteration 0 lets the restore run to its end.
        const ChildEnd c = i == 0 ? runAndKill(-1, 600000) : runAndKill(stopAt, delay);
        if (i > 0)
            ++figures().restoreKills;
        QVERIFY2(c.other.isEmpty(),
                 qPrintable(QStringLiteral("iteration %1: %2")
                                    .arg(i)
                                    .arg(c.other.join(QLatin1String("; ")))));
        if (i == 0) {
            QVERIFY2(c.restored, "the uninterrupted restore did not finish");
            // At least 100 ms, so the random delays of kind 2 have a range to spread over.
            restoreMs = qMax<qint64>(100, clock.elapsed());
        }
        // A stop step that was never reached means the kill fell somewhere other than the stage
        // being counted.
        if (stopAt >= 0) {
            QVERIFY2(c.stopped,
                     qPrintable(QStringLiteral("iteration %1 never reached step %2")
                                        .arg(i)
                                        .arg(stopAt)));
            (stopAt > 950 ? inMoves : inUnpacking)++;
        }

        bool asNew = false;
        // Odd iterations are recovered by the admin tool, even ones by the program.
        const QString problem = recoverAndCheck(i, i % 2 == 1, &asNew);
        // Tallied before the check, so a failing iteration is counted too.
        if (!problem.isEmpty())
            ++figures().restoresMixed;
        QVERIFY2(problem.isEmpty(),
                 qPrintable(QStringLiteral("after kill %1 (stop at %2, %3 ms; seed %4): %5")
                                    .arg(i)
                                    .arg(stopAt)
                                    .arg(delay)
                                    .arg(seed())
                                    .arg(problem)));
        (asNew ? endedNew : endedOld)++;
        // A kill while unpacking or moving leaves the old folder; after the
        // uninterrupted run the new one.
        if (i == 0 || (stopAt >= 0))
            QCOMPARE(asNew, i == 0);
    }
    // iterations - 1 since iteration 0 is not killed.
    qInfo("%d restores killed: %d while unpacking, %d while moving, the rest at random; %d ended "
          "old, %d ended restored",
          iterations - 1, inUnpacking, inMoves, endedOld, endedNew);
}

// A restore stopped at each stage, laid out by hand: the folder has a.txt
// (old) and the archive brings a new a.txt and fresh/n.txt in a new folder.
// The record is written as a restore writes it.
void TestKillDuringRestores::recoveryAtEachStage_data()
{
    // Each row is a folder laid out as a restore leaves it at one stage, together with the folder
    // recovery must leave.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QStringList>("layout"); // path=content; "dir:" a folder
    QTest::addColumn<QStringList>("expected"); // the folder afterwards, working folder gone
    // In these layouts new/ holds unpacked files and old/ the folder's files set aside, named by
    // their index in the record: new/0 and old/0 are a.txt, new/2 is fresh/n.txt.
    const QString w = QStringLiteral(".purselog-restore-00000000abcd/");
    const QStringList oldFolder{ QStringLiteral("a.txt=old") };
    const QStringList newFolder{ QStringLiteral("a.txt=new"), QStringLiteral("dir:fresh"),
                                 QStringLiteral("fresh/n.txt=n") };
    QTest::newRow("unpacking") << "unpacking"
                               << QStringList{ QStringLiteral("a.txt=old"),
                                               w + QStringLiteral("new/0=new") }
                               << oldFolder;
    QTest::newRow("moving, nothing moved yet")
            << "moving"
            << QStringList{ QStringLiteral("a.txt=old"), w + QStringLiteral("new/0=new"),
                            w + QStringLiteral("new/2=n") }
            << oldFolder;
    // a.txt is set aside and fresh exists; going back to old needs old/0 moved back and fresh
    // removed.
    QTest::newRow("moving, the old file set aside")
            << "moving"
            << QStringList{ QStringLiteral("dir:fresh"), w + QStringLiteral("old/0=old"),
                            w + QStringLiteral("new/0=new"), w + QStringLiteral("new/2=n") }
            << oldFolder;
    QTest::newRow("moving, the new file in place")
            << "moving"
            << QStringList{ QStringLiteral("a.txt=new"), QStringLiteral("dir:fresh"),
                            w + QStringLiteral("old/0=old"), w + QStringLiteral("new/2=n") }
            << oldFolder;
    // Everything is in place but the stage is still moving, so recovery still goes back to the old
    // folder.
    QTest::newRow("moving, all in place")
            << "moving"
            << QStringList{ QStringLiteral("a.txt=new"), QStringLiteral("dir:fresh"),
                            QStringLiteral("fresh/n.txt=n"), w + QStringLiteral("old/0=old") }
            << oldFolder;
    // Only the done stage keeps the new folder; recovery then just removes the working folder.
    QTest::newRow("done") << "done"
                          << QStringList{ QStringLiteral("a.txt=new"), QStringLiteral("dir:fresh"),
                                          QStringLiteral("fresh/n.txt=n"),
                                          w + QStringLiteral("old/0=old") }
                          << newFolder;
    QTest::newRow("rolled back") << "rolled-back"
                                 << QStringList{ QStringLiteral("a.txt=old"),
                                                 w + QStringLiteral("new/0=new"),
                                                 w + QStringLiteral("new/2=n") }
                                 << oldFolder;
    // No record is written, so recovery removes the working folder and leaves the rest.
    QTest::newRow("no record yet")
            << "" << QStringList{ QStringLiteral("a.txt=old"), w + QStringLiteral("new/0=new") }
            << oldFolder;
}

namespace {

// The modes a restore gives its working folder and its record.
void asARestoreMakesThem(const QString &work)
{
    // 0700 on the folder and 0600 on the record are the modes othersWorkingFilesLeftAlone turns
    // away from.
    QVERIFY(::chmod(QFile::encodeName(work).constData(), 0700) == 0);
    const QByteArray record = QFile::encodeName(work + QStringLiteral("/journal"));
    // The record is optional, as in the "no record yet" row.
    if (QFileInfo::exists(work + QStringLiteral("/journal")))
        QVERIFY(::chmod(record.constData(), 0600) == 0);
}

// "path=content" writes a file, splitting at the first '='; "dir:path" only creates a folder.
void layOut(const QString &dir, const QStringList &layout)
{
    for (const QString &item : layout) {
        if (item.startsWith(QLatin1String("dir:")))
            QDir().mkpath(dir + QLatin1Char('/') + item.mid(4));
        else
            writeTestFile(dir + QLatin1Char('/') + item.section(QLatin1Char('='), 0, 0),
                          item.section(QLatin1Char('='), 1).toUtf8());
    }
}

// Sorted list of everything under dir, hidden names included so the working folder shows; the INI
// is skipped since every test writes it and no layout lists it.
QStringList layoutOf(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (rel == QLatin1String("purselog.ini"))
            continue;
        out << (it.fileInfo().isDir()
                        ? QStringLiteral("dir:") + rel
                        : rel + QLatin1Char('=') + QString::fromUtf8(readTestFile(path)));
    }
    out.sort();
    return out;
}

} // namespace

// Builds the stage by hand, lets the INI load recover it, and checks the result, then that a
// second recovery finds nothing to do.
void TestKillDuringRestores::recoveryAtEachStage()
{
    QFETCH(QString, stage);
    QFETCH(QStringList, layout);
    QFETCH(QStringList, expected);
    QTemporaryDir tmp;
    const QString prog = tmp.path() + QStringLiteral("/prog");
    const QString w = prog + QStringLiteral("/.purselog-restore-00000000abcd");
    writeTestFile(prog + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBPath=./\n");
    // Both subfolders exist even when the layout puts no file in them.
    QDir().mkpath(w + QStringLiteral("/new"));
    QDir().mkpath(w + QStringLiteral("/old"));
    layOut(prog, layout);
    if (!stage.isEmpty()) {
        // Paths in the record escape '/' as %2F, as fresh%2Fn.txt below.
        QByteArray record = "purselog-restore 1\nstage " + stage.toUtf8() + "\nwork .\n";
        if (stage == QLatin1String("moving"))
            record += "dir 755 fresh\nfile 0 0 1 a.txt\nfile 2 0 0 fresh%2Fn.txt\n";
        writeTestFile(w + QStringLiteral("/journal"), record + "end\n");
    }
    asARestoreMakesThem(w);
    // Sorted like layoutOf so the lists compare element by element.
    expected.sort();
    // The next start of the admin tool or the program reads the INI first.
    loadIniConfigFrom(prog + QStringLiteral("/purselog.ini"));
    QCOMPARE(layoutOf(prog), expected);
    // Done once is done: a second start finds nothing to do.
    QVERIFY(!recoverInterruptedRestore(prog));
    QCOMPARE(layoutOf(prog), expected);
}

void TestKillDuringRestores::unreadableRecordChangesNothing_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("not a record") << QByteArray("hello\n");
    // No end line, so the record cannot be known to be complete.
    QTest::newRow("cut short") << QByteArray(
            "purselog-restore 1\nstage moving\nwork .\nfile 0 0 1 a.txt\n");
    QTest::newRow("a path that climbs out") << QByteArray(
            "purselog-restore 1\nstage moving\nwork .\nfile 0 0 1 ..%2Foutside%2Fx.txt\nend\n");
    QTest::newRow("an absolute path") << QByteArray(
            "purselog-restore 1\nstage moving\nwork .\nfile 0 0 1 %2Ftmp%2Fx.txt\nend\n");
    QTest::newRow("a working folder that climbs out")
            << QByteArray("purselog-restore 1\nstage moving\nwork .\nwork ..\nend\n");
    QTest::newRow("an unknown stage")
            << QByteArray("purselog-restore 1\nstage sideways\nwork .\nend\n");
}

// Each bad record must throw ArchiveError and leave every file, inside and outside the folder, as
// it was.
void TestKillDuringRestores::unreadableRecordChangesNothing()
{
    QFETCH(QByteArray, record);
    QTemporaryDir tmp;
    const QString prog = tmp.path() + QStringLiteral("/prog");
    const QString w = prog + QStringLiteral("/.purselog-restore-00000000abcd");
    writeTestFile(prog + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBPath=./\n");
    writeTestFile(prog + QStringLiteral("/a.txt"), "new");
    writeTestFile(w + QStringLiteral("/old/0"), "old");
    writeTestFile(w + QStringLiteral("/journal"), record);
    asARestoreMakesThem(w);
    // Sits where the climbing record points, so the before/after comparison over tmp.path() covers
    // it.
    writeTestFile(tmp.path() + QStringLiteral("/outside/x.txt"), "outside");
    const QStringList before = layoutOf(tmp.path());
    try {
        recoverInterruptedRestore(prog);
        QFAIL("an unreadable record was acted on");
    } catch (const ArchiveError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("cannot be read"))
                         && e.message().contains(QStringLiteral("Nothing was changed")),
                 qPrintable(e.message()));
        // The message names the record by its native path, so the user can find it.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(w + QStringLiteral("/journal"))),
                 qPrintable(e.message()));
    }
    QCOMPARE(layoutOf(tmp.path()), before);
    // The program itself says so and opens its window; it does not abort.
    const Run r = run(childProgram(), { QStringLiteral("open"), prog });
    // The program shows the error, then still starts with an empty window instead of aborting.
    QVERIFY2(r.code == 0 && r.out.startsWith(QLatin1String("MSG error|"))
                     && r.out.contains(QStringLiteral("cannot be read"))
                     && r.out.contains(QLatin1String("\nSTARTED 0 0|Purselog")),
             qPrintable(r.out + r.err));
    QCOMPARE(layoutOf(tmp.path()), before);
}

void TestKillDuringRestores::othersWorkingFilesLeftAlone_data()
{
    QTest::addColumn<QString>("what");
    // The folder cases are passed over silently; the record cases name why the record is refused.
    QTest::addColumn<QString>("refusal"); // empty: left alone without a word
    QTest::newRow("a working folder others may enter (0755)") << "folder 0755"
                                                              << "";
    QTest::newRow("a working folder of another user") << "folder of another user"
                                                      << "";
    QTest::newRow("a record others may read (0644)") << "record 0644"
                                                     << "it has mode 0644 instead of 0600";
    QTest::newRow("a record of another user") << "record of another user"
                                              << "it belongs to another user";
}

void TestKillDuringRestores::othersWorkingFilesLeftAlone()
{
    // A record that would put the "old" a.txt back in place of the folder's
    // own, planted by someone else: never acted on.
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    // Changing a file's owner needs root; other users skip these rows.
    if (what.endsWith(QLatin1String("another user")) && geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QTemporaryDir tmp;
    const QString prog = tmp.path() + QStringLiteral("/prog");
    const QString w = prog + QStringLiteral("/.purselog-restore-00000000abcd");
    writeTestFile(prog + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBPath=./\n");
    // The planted old/0 would replace the folder's own a.txt if the record were acted on.
    layOut(prog,
           { QStringLiteral("a.txt=mine"), QStringLiteral("dir:fresh"),
             QStringLiteral(".purselog-restore-00000000abcd/old/0=planted"),
             QStringLiteral(".purselog-restore-00000000abcd/new/2=n") });
    writeTestFile(w + QStringLiteral("/journal"),
                  "purselog-restore 1\nstage moving\nwork .\ndir 755 fresh\nfile 0 0 1 "
                  "a.txt\nfile 2 0 0 fresh%2Fn.txt\nend\n");
    asARestoreMakesThem(w);
    const QByteArray folder = QFile::encodeName(w);
    const QByteArray record = QFile::encodeName(w + QStringLiteral("/journal"));
    if (what == QLatin1String("folder 0755"))
        QVERIFY(::chmod(folder.constData(), 0755) == 0);
    else if (what == QLatin1String("folder of another user"))
        QVERIFY(::chown(folder.constData(), 65534, 65534) == 0);
    else if (what == QLatin1String("record 0644"))
        QVERIFY(::chmod(record.constData(), 0644) == 0);
    else
        QVERIFY(::chown(record.constData(), 65534, 65534) == 0);
    // Taken after the modes or owner were changed, so only the recovery could alter it.
    const QStringList before = layoutOf(prog);

    QString said;
    // Loading the INI is what would act on the record; a refusal arrives as ArchiveError.
    try {
        loadIniConfigFrom(prog + QStringLiteral("/purselog.ini"));
    } catch (const ArchiveError &e) {
        said = e.message();
    }
    if (refusal.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said));
    } else {
        QVERIFY2(said.contains(QStringLiteral("is not one this program wrote (%1)").arg(refusal))
                         && said.contains(QStringLiteral("Nothing was changed")),
                 qPrintable(said));
    }
    // Whether refused silently or with a message, nothing in the folder moved and a.txt is still
    // the folder's own.
    QCOMPARE(layoutOf(prog), before);
    QCOMPARE(readTestFile(prog + QStringLiteral("/a.txt")), QByteArray("mine"));
}

namespace Faults {
// Creates a new test object each call, for the suite to run.
QObject *NewRestoreKillTest()
{
    return new TestKillDuringRestores;
}
} // namespace Faults

#include "test_kill_restore.moc"
