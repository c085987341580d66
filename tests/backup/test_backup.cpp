// Backup and restore of the program folder: the menu commands through their
// file dialogs and messages, the archive itself as other zip tools see it,
// live books, unfriendly archives and backups that fail on the way.

#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestSupport.h"
#include "plArchive.h"
#include "plBackup.h"
#include "plData.h"
#include "plDataGrid.h"
#include "plFolderWait.h"
#include "plGlobals.h"
#include "plMain.h"
#include "plMessages.h"
#include "plProgramFolder.h"
#include "plRestoreJob.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QProgressBar>
#include <QToolButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fixed seed makes each call with the same n return the same bytes, so runs repeat exactly.
// Random data like this barely compresses, which keeps archives large.
QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.generate() & 0xFF);
    return b;
}

QStringList filesIn(const QString &dir)
{
    // Hidden and system entries are included and "." and ".." left out. Sorting by name lets the
    // result be compared with fixed, sorted lists.
    return QDir(dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using Run = ProgramRun;

Run run(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    RunOptions o;
    o.workDir = workDir;
    return runProgram(program, args, o);
}

Run admin(const QStringList &args)
{
    return run(QStringLiteral(PURSELOG_ADMIN), args);
}

// A program folder without books: the globals point at a database file
// that is not there.
void useFolder(const QString &dir)
{
    // The start-directory override and the globals together point the program at dir. The books
    // are LOCAL at "./purselog.fdb", which nothing here creates.
    setStartDirOverride(dir);
    // After cleanPath a single slash is appended, so "/tmp/x/" and "/tmp/x" both become "/tmp/x/".
    sStartDir = QDir::cleanPath(dir) + QLatin1Char('/');
    sFBProtocol = QStringLiteral("LOCAL");
    sFBPath = QStringLiteral("./");
    sFBData = QStringLiteral("purselog.fdb");
}

void writeIniWithoutBooks(const QString &dir)
{
    // The INI names the same books as useFolder, so a purselog-admin run given this INI with --ini
    // works on the same folder.
    writeTestFile(dir + QStringLiteral("/purselog.ini"),
                  "[FIREBIRD]\nFBPath=./\nFBData=purselog.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
}

// Every journal row, as text.
QStringList journal(TIBODatabase &db)
{
    TIBOQuery q(&db);
    // Rows are ordered by PID so that two journals compare line for line. Each line holds PID, ISO
    // date, payee, amount and GST, separated by spaces.
    q.setSQL(QStringLiteral("select pid, jrnldate, payee, amount, gst from purselog order by pid"));
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.FieldByName(QStringLiteral("PID")).AsInteger())
                        .arg(q.FieldByName(QStringLiteral("JRNLDATE"))
                                     .AsDate()
                                     .toString(Qt::ISODate),
                             q.FieldByName(QStringLiteral("PAYEE")).AsString(),
                             q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency().toString(),
                             q.FieldByName(QStringLiteral("GST")).AsCurrency().toString());
    return rows;
}

// The main window's side of the commands.
struct MainWindowSide
{
    // The status texts in the order they were set. Tests compare the whole list, including the
    // empty text that follows a success.
    QStringList status;
    QProgressBar bar;
    // Every value the bar took, recorded through valueChanged, so tests can check that 1000 was
    // reached and what the last value was.
    QList<int> progress;
    int reloads = 0;
    std::function<void()> onReload;

    MainWindowSide()
    {
        // The 0..1000 range matches what the tests look for at completion. The bar starts hidden
        // so a test can check that it ends hidden again.
        bar.setRange(0, 1000);
        bar.setVisible(false);
        QObject::connect(&bar, &QProgressBar::valueChanged, [this](int v) { progress << v; });
    }
    BackupUi ui()
    {
        BackupUi u;
        u.setStatusText = [this](const QString &s) { status << s; };
        u.progressBar = &bar;
        // Each reload is counted, then handed to onReload, so a test can reopen its own queries at
        // the moment the restore asks for a reload.
        u.reloadAfterRestore = [this] {
            ++reloads;
            if (onReload)
                onReload();
        };
        return u;
    }
};

// Another program holding the books (Firebird's own tool, attached and idle).
class OtherProgram
{
public:
    explicit OtherProgram(const QString &dbFile)
    {
        // isql is started quietly as SYSDBA on the database file. The select's answer only comes
        // back once it is attached.
        m_p.start(QStringLiteral(ISQL),
                  { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                    dbFile });
        m_p.waitForStarted();
        m_p.write("select 'ATTACHED' from rdb$database;\n");
        QByteArray out;
        // Output is gathered until ATTACHED appears, or until 30 seconds pass with nothing to
        // read.
        while (!out.contains("ATTACHED") && m_p.waitForReadyRead(30000))
            out += m_p.readAllStandardOutput();
        // This is false if isql failed or timed out. Tests check it before relying on the books
        // being held.
        m_attached = out.contains("ATTACHED");
    }
    ~OtherProgram() { close(); }
    bool attached() const { return m_attached; }
    void close()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        // Closing isql's input ends its session. If it has not exited within 30 seconds it is
        // killed and then waited for.
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(30000))
            m_p.kill();
        m_p.waitForFinished();
    }

private:
    QProcess m_p;
    bool m_attached = false;
};

// Makes a file or folder one that a restore can neither replace nor write
// into, for as long as it lives: immutable for root (whom permissions do not
// stop), read-only for anyone else (a folder only: renaming a read-only file
// needs nothing of the file).
class Obstacle
{
public:
    explicit Obstacle(const QString &path) : m_path(path)
    {
        // For root the path is made immutable with chattr +i. For others only a folder is made
        // read-only. In every other case m_ok stays false, and the callers then QSKIP.
        if (geteuid() == 0) {
            m_chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
            m_ok = !m_chattr.isEmpty()
                    && QProcess::execute(m_chattr, { QStringLiteral("+i"), path }) == 0;
        } else if (QFileInfo(path).isDir()) {
            m_ok = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
        }
    }
    ~Obstacle() { lift(); }
    bool ok() const { return m_ok; }
    void lift()
    {
        // Only what was applied is undone. Setting m_ok to false makes the destructor's later call
        // a no-op after an explicit lift.
        if (!m_ok)
            return;
        if (m_chattr.isEmpty())
            ::chmod(QFile::encodeName(m_path).constData(), 0755);
        else
            QProcess::execute(m_chattr, { QStringLiteral("-i"), m_path });
        m_ok = false;
    }

private:
    QString m_path, m_chattr;
    bool m_ok = false;
};

// Books with entries whose payees start with `prefix`, and a few files.
void fillFolder(TestBooks &books, const QString &prefix, int entries)
{
    // Payees run "PREFIX 1" to "PREFIX n", so payees() shows which folder's books are in place.
    books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    for (int i = 1; i <= entries; ++i) {
        TestBooks::Entry e;
        e.payee = QStringLiteral("%1 %2").arg(prefix).arg(i);
        books.addEntry(e);
    }
    books.closeDb();
    // The INI ends with a comment line holding the prefix, so two folders' INIs differ in content.
    books.writeIni(QStringLiteral("[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./"
                                  "\nFBName=SYSDBA\nFBProtocol=LOCAL\n; %1\n")
                           .arg(prefix));
    writeTestFile(books.dir() + QStringLiteral("sub/f.txt"), prefix.toUtf8() + " sub\n");
    // zz sorts after every other entry here, so zz/last.txt is among the last files a restore
    // reaches.
    writeTestFile(books.dir() + QStringLiteral("zz/last.txt"), prefix.toUtf8() + " last\n");
}

QStringList payees(TIBODatabase &db)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select payee from purselog order by pid"));
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << q.FieldByName(QStringLiteral("PAYEE")).AsString();
    return rows;
}

// Everything below a folder but the books, whose file attaching alone
// changes: they are compared by their rows.
QMap<QString, QByteArray> filesButBooks(const QString &dir)
{
    auto m = folderSnapshot(dir);
    // Only the database file is removed from the snapshot, under its path relative to the folder.
    m.remove(QStringLiteral("purselog.fdb"));
    return m;
}

// What a restore said: its first line, and the safety backup its second
// line names, relative to the program folder `prog` (empty: none named).
struct Restored
{
    QString first;
    QString safety;
};

Restored restoredSaid(const QString &message, const QString &prog)
{
    Restored r;
    // Worked example: for "6 data files successfully restored\nThe folder as it was before the
    // restore is saved in /r/prog/backups/x.zip" with prog "/r/prog", first is the count line and
    // safety is "backups/x.zip".
    r.first = message.section(QLatin1Char('\n'), 0, 0);
    const QString lead = QStringLiteral("The folder as it was before the restore is saved in ");
    const QString second = message.section(QLatin1Char('\n'), 1, 1);
    // If the second line does not start with the lead text, safety stays empty.
    if (second.startsWith(lead))
        r.safety = QDir(prog).relativeFilePath(QDir::fromNativeSeparators(second.mid(lead.size())));
    return r;
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    // lstat does not follow a symbolic link. Only the permission bits are kept, and a failed lstat
    // gives mode_t(-1), which matches no mode a test expects.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Starts another program that holds `folder` the way a backup does (a shared
// lock) until it is killed.
void holdAsABackupDoes(QProcess &p, const QString &folder)
{
    // The script takes a shared flock on the folder and sleeps for up to 600 seconds, until the
    // test kills it.
    p.start(QStringLiteral(PYTHON3),
            { QStringLiteral("-c"),
              QStringLiteral("import fcntl, os, sys, time\n"
                             "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                             "fcntl.flock(fd, fcntl.LOCK_SH)\n"
                             "time.sleep(600)\n"),
              folder });
    // Only the start is awaited, not the lock, so callers poll until the folder is held.
    QVERIFY(p.waitForStarted());
}

// A process id that no process has.
qint64 deadPid()
{
    QProcess p;
    // Once `true` has finished, its id belongs to no live process, as the name says.
    p.start(QStringLiteral("true"), QStringList());
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void cancelDoesNothing_data();
    void cancelDoesNothing();
    void sixEntriesBackUpAndRestore();
    void restoresArchiveMadeByInfoZip();
    void archiveNeverContainsItself();
    void liveBooksRestoreToCleanDatabase();
    void refusedWhileAnotherProgramHasTheBooks_data();
    void refusedWhileAnotherProgramHasTheBooks();
    void unfriendlyArchiveChangesNothing_data();
    void unfriendlyArchiveChangesNothing();
    void backupFailingHalfWayKeepsOlderArchive();
    void backupOntoFullDiskKeepsOlderArchive();
    void backupIntoUnwritableFolderLeavesNothing();
    void restoresBzip2ArchiveOfAnotherTool();
    void archiveIsTheOwnersAlone_data();
    void archiveIsTheOwnersAlone();
    void workingFilesNeverBackedUp();
    void restoreRefusedWhenATargetCannotBeReplaced_data();
    void restoreRefusedWhenATargetCannotBeReplaced();
    void failureWhileMovingPutsEverythingBack();
    void pipesDevicesAndFoldersGiveAClearError_data();
    void pipesDevicesAndFoldersGiveAClearError();
    void folderBusyInAnotherProgram_data();
    void folderBusyInAnotherProgram();
    void restoreCanBeTakenBack();
    void safetyBackupFailureStopsTheRestore_data();
    void safetyBackupFailureStopsTheRestore();
    void killedBackupLeftoversGo();
    void startWaitsForABackupInAnotherProgram_data();
    void startWaitsForABackupInAnotherProgram();
};

void TestBackup::initTestCase()
{
    // Files made here and the modes restored both follow the umask; these
    // tests compare them under the usual one.
    ::umask(022);
}

void TestBackup::cleanup()
{
    // The override is cleared after every test, so the next test's folder does not point at the
    // previous test's folder.
    setStartDirOverride(QString());
}

void TestBackup::cancelDoesNothing_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("backup") << true;
    QTest::newRow("restore") << false;
}

void TestBackup::cancelDoesNothing()
{
    QFETCH(bool, backup);
    TestBooks books;
    // The backups folder exists, so both dialogs are expected to open in it.
    QDir().mkpath(books.dir() + QStringLiteral("backups"));
    TData dm;
    const quint64 epoch = dm.IBODatabase.epoch();
    const auto before = folderSnapshot(books.dir());
    MsgResponder msgs;
    FileResponder files; // no answer: the dialog is cancelled
    MainWindowSide side;

    // Both commands report a cancelled file dialog as false.
    QVERIFY(!(backup ? RunBackup(side.ui()) : RunRestore(side.ui())));

    QCOMPARE(files.requests.size(), 1);
    const FileDialogRequest &r = files.requests.first();
    QCOMPARE(r.folder, books.dir() + QStringLiteral("backups/"));
    QCOMPARE(r.filter, QStringLiteral("Backup Zip file (*.zip)"));
    QCOMPARE(r.defaultSuffix, QStringLiteral("zip"));
    if (backup) {
        QCOMPARE(r.mode, FileDialogRequest::Save);
        QCOMPARE(r.title, QStringLiteral("Select a file to save the backup..."));
        // The default name is "purselog" followed by 14 digits, as in purselog20240815143005.zip.
        QVERIFY2(QRegularExpression(QStringLiteral("^purselog\\d{14}\\.zip$"))
                         .match(r.fileName)
                         .hasMatch(),
                 qPrintable(r.fileName));
        QVERIFY(r.confirmOverwrite);
    } else {
        QCOMPARE(r.mode, FileDialogRequest::Open);
        QCOMPARE(r.title, QStringLiteral("Select a backup file to restore..."));
        QVERIFY(r.fileName.isEmpty());
    }
    QVERIFY(msgs.calls.isEmpty());
    QVERIFY(side.status.isEmpty());
    QVERIFY(side.progress.isEmpty());
    QCOMPARE(side.reloads, 0);
    // The folder is unchanged, and the unchanged epoch shows that the connection was never closed
    // and reopened.
    QCOMPARE(folderSnapshot(books.dir()), before);
    // The connection was not even closed and reopened.
    QVERIFY(dm.IBODatabase.Connected());
    QCOMPARE(dm.IBODatabase.epoch(), epoch);
}

void TestBackup::sixEntriesBackUpAndRestore()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    writeTestFile(prog + QStringLiteral("/.hidden"), "hidden\n");
    writeTestFile(prog + QStringLiteral("/readonly.txt"), "read only\n");
    // There are 300,000 random bytes and 100,000 repeated 'z's, so the archive holds both data
    // that barely compresses and data that compresses well.
    writeTestFile(prog + QStringLiteral("/data.bin"), randomBytes(300000));
    writeTestFile(prog + QStringLiteral("/sub/one.txt"), "one\n");
    writeTestFile(prog + QStringLiteral("/sub/two.txt"), QByteArray(100000, 'z'));
    // readonly.txt is read-only for everyone, so the restore later has to replace a file it could
    // not write into.
    QFile::setPermissions(prog + QStringLiteral("/readonly.txt"),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    useFolder(prog);
    const auto original = folderSnapshot(prog);
    const QString archive = root.path() + QStringLiteral("/saved.zip");

    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY(RunBackup(side.ui()));

    QCOMPARE(msgs.calls.size(), 1);
    QCOMPARE(msgs.calls.first().caption, QStringLiteral("BACKUP"));
    QCOMPARE(msgs.calls.first().msg, QStringLiteral("Data files successfully saved to backup"));
    QCOMPARE(msgs.calls.first().dlgType, int(mtInformation));
    QCOMPARE(msgs.calls.first().buttons, unsigned(mbOK));
    // The success message is an information box with only OK and with a beep.
    QCOMPARE(msgs.calls.first().beep, 1);
    QCOMPARE(side.status,
             QStringList({ QStringLiteral("Saving data to backup file..."), QString() }));
    QVERIFY(!side.progress.isEmpty());
    QCOMPARE(side.progress.last(), 0); // reset when hidden
    QVERIFY(side.progress.contains(1000));
    QVERIFY(!side.bar.isVisible());

    QStringList names = archiveEntryNames(archive);
    names.sort();
    // There are five files plus the sub/ folder entry. The files' own paths are relative, with no
    // leading folder name.
    QCOMPARE(names,
             QStringList({ QStringLiteral(".hidden"), QStringLiteral("data.bin"),
                           QStringLiteral("readonly.txt"), QStringLiteral("sub/"),
                           QStringLiteral("sub/one.txt"), QStringLiteral("sub/two.txt") }));
    // Info-ZIP reads it; files deflated at the fastest level; no Zip64 records.
    const Run test = run(QStringLiteral(UNZIP), { QStringLiteral("-t"), archive });
    QVERIFY2(test.code == 0, qPrintable(test.out + test.err));
    QVERIFY(test.out.contains(QStringLiteral("No errors detected")));
    const Run info = run(QStringLiteral(ZIPINFO), { archive });
    // Exactly five " defF " lines means every file, and nothing else, is deflated at the fastest
    // level. The sub/ folder entry is stored.
    QCOMPARE(info.out.count(QStringLiteral(" defF ")), 5);
    QVERIFY(!readTestFile(archive).contains(QByteArray("PK\x06\x06", 4)));

    // Damage the folder, then restore it: a read-only file replaced, a lost
    // sub-folder made again.
    writeTestFile(prog + QStringLiteral("/data.bin"), "changed");
    // The file is made writable only long enough to change it, then set read-only again for the
    // owner.
    QFile::setPermissions(prog + QStringLiteral("/readonly.txt"),
                          QFile::ReadOwner | QFile::WriteOwner);
    writeTestFile(prog + QStringLiteral("/readonly.txt"), "changed\n");
    QFile::setPermissions(prog + QStringLiteral("/readonly.txt"), QFile::ReadOwner);
    QVERIFY(QDir(prog + QStringLiteral("/sub")).removeRecursively());

    msgs.clear();
    side.status.clear();
    side.progress.clear();
    files.answers << archive;
    QVERIFY(RunRestore(side.ui()));
    QCOMPARE(msgs.calls.size(), 1);
    QCOMPARE(msgs.calls.first().caption, QStringLiteral("RESTORE"));
    const Restored said = restoredSaid(msgs.calls.first().msg, prog);
    // Six entries counted: .hidden, data.bin, readonly.txt, sub/, sub/one.txt and sub/two.txt, so
    // the folder entry counts too.
    QCOMPARE(said.first, QStringLiteral("6 data files successfully restored"));
    QVERIFY2(said.safety.startsWith(QStringLiteral("backups/purselog-before-restore-")),
             qPrintable(msgs.calls.first().msg));
    QCOMPARE(msgs.calls.first().dlgType, int(mtInformation));
    QCOMPARE(msgs.calls.first().beep, 1);
    QCOMPARE(side.status,
             QStringList({ QStringLiteral("Restoring data from backup file..."), QString() }));
    QVERIFY(side.progress.contains(1000));
    QCOMPARE(side.reloads, 1);
    // The safety archive and the backups folder the restore created are left out. Every mode is
    // compared for the owner only.
    QCOMPARE(folderSnapshot(prog, { said.safety, QStringLiteral("backups") }),
             ownerModesOnly(original));
}

void TestBackup::restoresArchiveMadeByInfoZip()
{
    QTemporaryDir root;
    const QString src = root.path() + QStringLiteral("/src");
    writeTestFile(src + QStringLiteral("/purselog.ini"), "[FIREBIRD]\n");
    writeTestFile(src + QStringLiteral("/.hidden"), "h");
    writeTestFile(src + QStringLiteral("/pllogo.png"), randomBytes(50000));
    writeTestFile(src + QStringLiteral("/backups/old.zip"), randomBytes(1000));
    writeTestFile(src + QStringLiteral("/a/b/deep.txt"), QByteArray(200000, 'd'));
    QDir().mkpath(src + QStringLiteral("/empty"));
    const QString archive = root.path() + QStringLiteral("/infozip.zip");
    // Info-ZIP archives "." from inside src, so entry names carry no src/ prefix.
    const Run z =
            run(QStringLiteral(ZIP),
                { QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral(".") }, src);
    QVERIFY2(z.code == 0, qPrintable(z.err));
    const int entries = run(QStringLiteral(ZIPINFO), { QStringLiteral("-1"), archive })
                                .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                .size();
    // Nine entries: purselog.ini, .hidden, pllogo.png, backups/, backups/old.zip, a/, a/b/,
    // a/b/deep.txt and empty/.
    QCOMPARE(entries, 9);

    const QString prog = root.path() + QStringLiteral("/prog");
    // A different logo is already in place, so the restore has to replace an existing file.
    writeTestFile(prog + QStringLiteral("/pllogo.png"), "older logo");
    useFolder(prog);
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY(RunRestore(side.ui()));
    const Restored said = restoredSaid(msgs.lastMessage(), prog);
    QCOMPARE(said.first, QStringLiteral("%1 data files successfully restored").arg(entries));
    QVERIFY2(!said.safety.isEmpty(), qPrintable(msgs.lastMessage()));
    // The archive's modes count for the owner only.
    QCOMPARE(folderSnapshot(prog, { said.safety }), ownerModesOnly(folderSnapshot(src)));
}

void TestBackup::archiveNeverContainsItself()
{
    QTemporaryDir root;
    writeTestFile(root.path() + QStringLiteral("/purselog.ini"), "[FIREBIRD]\n");
    writeTestFile(root.path() + QStringLiteral("/data.bin"), randomBytes(200000));
    writeTestFile(root.path() + QStringLiteral("/backups/notes.txt"), "kept with the backups\n");
    // An upper-case .ZIP file in a sub-folder of backups is also expected to stay out of every
    // archive. The list below has backups/old/ but not the file.
    writeTestFile(root.path() + QStringLiteral("/backups/old/OLDER.ZIP"), randomBytes(300000));
    useFolder(root.path());
    const QStringList archives{ QStringLiteral("purselog20240815143005.zip"),
                                QStringLiteral("purselog20240816090000.zip"),
                                QStringLiteral("purselog20240817090000.zip") };
    MsgResponder msgs;
    FileResponder files;
    MainWindowSide side;

    const QString first = root.path() + QStringLiteral("/backups/") + archives.at(0);
    files.answers << first;
    QVERIFY(RunBackup(side.ui()));
    // Onto the same name: the old archive is replaced, not added to or taken in.
    files.answers << first;
    QVERIFY(RunBackup(side.ui()));
    // Backup after backup into the backups folder: none takes in the ones
    // before it, so none grows; everything else of the folder is in each.
    const QStringList expected{ QStringLiteral("backups/"), QStringLiteral("backups/notes.txt"),
                                QStringLiteral("backups/old/"), QStringLiteral("data.bin"),
                                QStringLiteral("purselog.ini") };
    // The first archive already exists. Each later one is made inside the loop, and every one must
    // hold the same five entries and stay within 1,000 bytes of the first.
    for (const QString &name : archives) {
        const QString archive = root.path() + QStringLiteral("/backups/") + name;
        if (name != archives.first()) {
            files.answers << archive;
            QVERIFY(RunBackup(side.ui()));
        }
        QStringList names = archiveEntryNames(archive);
        names.sort();
        QCOMPARE(names, expected);
        QVERIFY2(QFileInfo(archive).size() < QFileInfo(first).size() + 1000, qPrintable(name));
    }
    const QStringList kept{ QStringLiteral("notes.txt"), QStringLiteral("old") };
    // The backups folder holds notes.txt, old and the three archives, in name order, with no
    // second copy of the one made twice.
    QCOMPARE(filesIn(root.path() + QStringLiteral("/backups")), kept + archives);
}

void TestBackup::liveBooksRestoreToCleanDatabase()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    for (int i = 1; i <= 40; ++i) {
        TestBooks::Entry e;
        // Worked example: entry 3 has amount 33.25 and GST 3.02, so each row's amounts differ.
        e.amount = QStringLiteral("%1.25").arg(i * 11);
        e.gst = QStringLiteral("%1.02").arg(i);
        e.payee = QStringLiteral("PAYEE %1").arg(i);
        books.addEntry(e);
    }
    const QStringList committed = journal(books.db());
    // dm has its own open connection and query, so the backup has to deal with books that are in
    // use.
    auto dm = std::make_unique<TData>();
    dm->qryPurselog.setSQL(
            QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    dm->qryPurselog.Open();
    QCOMPARE(dm->qryPurselog.RecordCount(), 40);
    const quint64 epoch = dm->IBODatabase.epoch();

    QDir().mkpath(books.dir() + QStringLiteral("backups"));
    // The archive goes inside the backups folder of the folder being backed up, under the default
    // name.
    const QString archive = books.dir() + QStringLiteral("backups/") + DefaultBackupName();
    MsgResponder msgs;
    FileResponder files;
    MainWindowSide side;
    files.answers << archive;
    QVERIFY(RunBackup(side.ui()));
    QCOMPARE(msgs.messages(),
             QStringList({ QStringLiteral("Data files successfully saved to backup") }));
    // Closed for the copy, open again afterwards.
    QVERIFY(dm->IBODatabase.Connected());
    // A larger epoch shows the connection was closed and then reopened.
    QVERIFY(dm->IBODatabase.epoch() > epoch);

    // Committed after the backup: gone once it is restored.
    books.addEntry(TestBooks::Entry());
    QCOMPARE(books.count(), 41);

    int seen = -1;
    // The query is reopened at the moment of reload, so seen shows what the program's own
    // connection finds after the restore: 40 rows.
    side.onReload = [&] {
        dm->qryPurselog.Close();
        dm->qryPurselog.Open();
        seen = dm->qryPurselog.RecordCount();
    };
    files.answers << archive;
    QVERIFY(RunRestore(side.ui()));
    // purselog.ini, purselog.fdb, the change record's seal purselog-seal.txt
    // and the folder entry backups/ (the archive itself is never among its
    // contents).
    QCOMPARE(restoredSaid(msgs.lastMessage(), books.dir()).first,
             QStringLiteral("4 data files successfully restored"));
    QCOMPARE(side.reloads, 1);
    QCOMPARE(seen, 40);
    QCOMPARE(books.count(), 40);

    // Full validation needs the file to itself.
    dm.reset();
    books.closeDb();
    const Run gfix = run(QStringLiteral(GFIX),
                         { QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                           QStringLiteral("SYSDBA"), books.dbPath() });
    QVERIFY2(gfix.code == 0 && gfix.out.trimmed().isEmpty() && gfix.err.trimmed().isEmpty(),
             qPrintable(gfix.out + gfix.err));
    // The journal matches, row for row, the one read before the backup.
    QCOMPARE(journal(books.db()), committed);
}

void TestBackup::refusedWhileAnotherProgramHasTheBooks_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("menu backup") << true << false;
    QTest::newRow("menu restore") << false << false;
    QTest::newRow("admin backup") << true << true;
    QTest::newRow("admin restore") << false << true;
}

void TestBackup::refusedWhileAnotherProgramHasTheBooks()
{
    QFETCH(bool, backup);
    QFETCH(bool, commandLine);
    TestBooks books;
    books.addEntry(TestBooks::Entry());
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/books.zip");
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    // For a restore, an archive is taken with one entry. Then a second entry and a logo the
    // archive lacks are added, so a restore would visibly change the folder.
    if (!backup) {
        backupFolder(books.dir(), archive);
        books.addEntry(TestBooks::Entry()); // the restore would take this away
        writeTestFile(books.dir() + QStringLiteral("pllogo.png"),
                      "a logo the archive does not have");
    }
    const QStringList rows = journal(books.db());
    books.closeDb(); // only the other program has them open
    // The database file is compared by its rows: attaching alone rewrites its header.
    auto files = [&] {
        auto m = folderSnapshot(books.dir());
        m.remove(QStringLiteral("purselog.fdb"));
        return m;
    };
    const auto before = files();

    MsgResponder msgs;
    FileResponder chooser;
    MainWindowSide side;
    auto attempt = [&] {
        // The command-line case runs purselog-admin. The menu case queues the file answer, maps
        // the result to exit code 0 or 1, and keeps the message shown as its output.
        if (commandLine)
            return backup
                    ? admin({ QStringLiteral("backup"), QStringLiteral("--out"), archive,
                              QStringLiteral("--ini"), ini })
                    : admin({ QStringLiteral("restore"), archive, QStringLiteral("--ini"), ini });
        chooser.answers << archive;
        Run r;
        r.code = (backup ? RunBackup(side.ui()) : RunRestore(side.ui())) ? 0 : 1;
        r.out = msgs.lastMessage();
        return r;
    };
    {
        // isql stays attached only inside this block, and its destructor detaches it before the
        // retry below.
        OtherProgram other(books.dbPath());
        QVERIFY(other.attached());
        const Run r = attempt();
        QCOMPARE(r.code, 1);
        // The command line reports on its error output, while the menu reports through a message.
        const QString shown = commandLine ? r.err : r.out;
        QVERIFY2(shown.contains(QStringLiteral("open in another program")), qPrintable(shown));
        if (!commandLine) {
            QVERIFY(shown.startsWith(QStringLiteral("Exception: ")));
            QCOMPARE(side.reloads, 0);
        }
        QCOMPARE(files(), before);
        // A refused backup leaves no archive behind.
        if (backup)
            QVERIFY(!QFileInfo::exists(archive));
    }
    QCOMPARE(journal(books.db()), rows);
    books.closeDb();
    // Once the other program has closed them, the same command goes through.
    const Run r = attempt();
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    const QString expected = backup
            ? QStringLiteral("Data files successfully saved to backup")
            : QStringLiteral("2 data files successfully restored"); // the INI and the books
    QCOMPARE(r.out.section(QLatin1Char('\n'), 0, 0), expected);
    if (!backup) {
        // One entry is left: the one the archive held. The later entry is gone.
        QCOMPARE(books.count(), 1);
        QVERIFY(QFileInfo::exists(books.dir()
                                  + QStringLiteral("pllogo.png"))); // not in the archive: kept
    }
}

void TestBackup::unfriendlyArchiveChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("climbs out") << "traversal"
                                << "outside the program folder";
    QTest::newRow("climbs out from a sub-folder") << "traversal-nested"
                                                  << "outside the program folder";
    QTest::newRow("climbs out with backslashes") << "traversal-backslash"
                                                 << "outside the program folder";
    QTest::newRow("absolute name") << "absolute"
                                   << "absolute name";
    QTest::newRow("symbolic link, then a file through it") << "symlink"
                                                           << "symbolic link";
    QTest::newRow("device entry") << "device"
                                  << "special file";
    QTest::newRow("bomb: entries sharing one stream") << "bomb-overlap"
                                                      << "zip bomb";
    QTest::newRow("bomb: header smaller than the data") << "bomb-lying"
                                                        << "zip bomb";
    QTest::newRow("bomb: impossible size claim") << "bomb-claim"
                                                 << "zip bomb";
    QTest::newRow("bomb: bzip2, a million to one") << "bzip2-bomb"
                                                   << "zip bomb";
    QTest::newRow("bomb: bzip2 header smaller than the data") << "bzip2-lying"
                                                              << "zip bomb";
    // Refused either way: as a method this libzip cannot read, or as a bomb.
    QTest::newRow("bomb: lzma") << "lzma-bomb"
                                << (zip_compression_method_supported(ZIP_CM_LZMA, 0)
                                            ? "zip bomb"
                                            : "cannot read");
    QTest::newRow("one name twice") << "duplicate"
                                    << "appears twice";
    QTest::newRow("one name twice, once with ./") << "duplicate-dot"
                                                  << "appears twice";
    QTest::newRow("too many entries") << "too-many"
                                      << "100003 entries";
    QTest::newRow("last entry damaged") << "damaged"
                                        << "damaged";
    QTest::newRow("not a zip file") << "not-zip"
                                    << "is not a zip archive";
}

void TestBackup::unfriendlyArchiveChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString outside = root.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    writeIniWithoutBooks(prog);
    // Canary files stand where an unfriendly archive might write. The snapshot of the whole root
    // catches any change to them, to outside, or to the archive.
    writeTestFile(prog + QStringLiteral("/new.txt.keep"), "canary");
    writeTestFile(prog + QStringLiteral("/sub/keep.txt"), "canary");
    const QString archive = root.path() + QStringLiteral("/unfriendly.zip");
    // The MAKE_ZIP script builds the archive of the given kind and is also given the outside
    // folder.
    const Run made =
            run(QStringLiteral(PYTHON3), { QStringLiteral(MAKE_ZIP), kind, archive, outside });
    QVERIFY2(made.code == 0, qPrintable(made.err));
    useFolder(prog);
    const auto before = folderSnapshot(root.path());

    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY(!RunRestore(side.ui()));

    QCOMPARE(msgs.calls.size(), 1);
    const QString msg = msgs.lastMessage();
    QVERIFY2(msg.startsWith(QStringLiteral("Exception: ")) && msg.contains(reason),
             qPrintable(msg));
    QCOMPARE(msgs.calls.first().buttons, unsigned(mbOK));
    QCOMPARE(side.reloads, 0);
    // The progress text stays; there is no success.
    QCOMPARE(side.status, QStringList({ QStringLiteral("Restoring data from backup file...") }));
    QVERIFY(!side.bar.isVisible());
    QCOMPARE(folderSnapshot(root.path()), before);
    // This checks that the absolute-name case did not write at the root of the file system.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/evil.txt")));

    // The command-line restore refuses it the same way.
    const Run r = admin({ QStringLiteral("restore"), archive, QStringLiteral("--ini"),
                          prog + QStringLiteral("/purselog.ini") });
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QCOMPARE(folderSnapshot(root.path()), before);
}

void TestBackup::backupFailingHalfWayKeepsOlderArchive()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/out");
    // Two files of 2,000,000 random bytes each, so the archive is still being written while
    // progress rises.
    writeTestFile(prog + QStringLiteral("/a.bin"), randomBytes(2000000));
    writeTestFile(prog + QStringLiteral("/z.bin"), randomBytes(2000000));
    const QString archive = target + QStringLiteral("/purselog.zip");
    writeTestFile(archive, "the older archive");
    useFolder(prog);

    // A file that goes away while the archive is being written.
    MainWindowSide side;
    bool removed = false;
    // z.bin is removed at the first progress value between 0 and 1000, which is after the backup
    // has started and before it ends. `removed` shows the removal really happened.
    QObject::connect(&side.bar, &QProgressBar::valueChanged, [&](int v) {
        if (!removed && v > 0 && v < 1000)
            removed = QFile::remove(prog + QStringLiteral("/z.bin"));
    });
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    QVERIFY(!RunBackup(side.ui()));
    QVERIFY(removed);
    QCOMPARE(msgs.calls.size(), 1);
    QVERIFY2(msgs.lastMessage().startsWith(QStringLiteral("Exception: ")),
             qPrintable(msgs.lastMessage()));
    QCOMPARE(side.status, QStringList({ QStringLiteral("Saving data to backup file...") }));
    // The older archive is untouched, and no partial file is left beside it.
    QCOMPARE(readTestFile(archive), QByteArray("the older archive"));
    QCOMPARE(filesIn(target), QStringList({ QStringLiteral("purselog.zip") }));
}

void TestBackup::backupOntoFullDiskKeepsOlderArchive()
{
    // A file-size limit makes every write past 1 MiB fail the way a full disk does.
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/out");
    writeIniWithoutBooks(prog);
    // 4,000,000 random bytes cannot fit under the limit, so the archive write is sure to fail.
    writeTestFile(prog + QStringLiteral("/big.bin"), randomBytes(4000000));
    const QString archive = target + QStringLiteral("/purselog.zip");
    writeTestFile(archive, "the older archive");
    const Run r =
            run(QStringLiteral("/bin/sh"),
                { QStringLiteral("-c"),
                  QStringLiteral("ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$@\""),
                  QStringLiteral(PURSELOG_ADMIN), QStringLiteral("backup"), QStringLiteral("--out"),
                  archive, QStringLiteral("--ini"), prog + QStringLiteral("/purselog.ini") });
    QCOMPARE(r.code, 1);
    QVERIFY2(!r.err.isEmpty(), "no message");
    QCOMPARE(readTestFile(archive), QByteArray("the older archive"));
    QCOMPARE(filesIn(target), QStringList({ QStringLiteral("purselog.zip") }));
}

void TestBackup::backupIntoUnwritableFolderLeavesNothing()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/out");
    writeIniWithoutBooks(prog);
    writeTestFile(prog + QStringLiteral("/data.txt"), "data");
    const QString archive = target + QStringLiteral("/purselog.zip");
    writeTestFile(archive, "the older archive");
    QStringList command;
    if (geteuid() == 0) {
        // Permissions do not stop root: write as an ordinary user instead.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs setpriv to drop root");
        // 0x7755 in Qt's flags gives the owner full access and lets group and others read and
        // enter. This lets user 65534 reach prog inside root's temporary folder.
        for (const QString &d : { root.path(), prog })
            QFile::setPermissions(d, QFile::Permissions(0x7755));
        // The program folder is that user's own; only the target is not.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   { QStringLiteral("-R"), QStringLiteral("65534:65534"), prog }),
                 0);
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534")
                << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
    } else {
        // For an ordinary user, the target is made read-and-enter for the owner only, so no file
        // can be created in it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
    }
    command << QStringLiteral(PURSELOG_ADMIN) << QStringLiteral("backup") << QStringLiteral("--out")
            << archive << QStringLiteral("--ini") << prog + QStringLiteral("/purselog.ini");
    // The first word of the list is the program to run, and the rest are its arguments.
    const Run r = run(command.takeFirst(), command);
    // Owner access is given back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(target, QFile::Permissions(0x7700));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Cannot save the backup file")), qPrintable(r.err));
    QCOMPARE(readTestFile(archive), QByteArray("the older archive"));
    QCOMPARE(filesIn(target), QStringList({ QStringLiteral("purselog.zip") }));
}

void TestBackup::restoresBzip2ArchiveOfAnotherTool()
{
    // bzip2 is bounded, not refused: a real folder compressed with it by
    // another tool (text, random data, real books) comes back whole.
    TestBooks src;
    src.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    src.addEntry(TestBooks::Entry());
    src.closeDb();
    writeTestFile(src.dir() + QStringLiteral("notes.txt"),
                  QByteArray("ledger line\n").repeated(2000));
    writeTestFile(src.dir() + QStringLiteral("sub/data.bin"), randomBytes(100000));
    QTemporaryDir root;
    const QString archive = root.path() + QStringLiteral("/bzip2.zip");
    const Run made =
            run(QStringLiteral(PYTHON3),
                { QStringLiteral(MAKE_ZIP), QStringLiteral("bzip2-folder"), archive, src.dir() });
    QVERIFY2(made.code == 0, qPrintable(made.err));
    // " bzp2 " in zipinfo's listing shows the entries really are bzip2-compressed.
    QVERIFY(run(QStringLiteral(ZIPINFO), { archive }).out.contains(QStringLiteral(" bzp2 ")));

    const QString prog = root.path() + QStringLiteral("/prog");
    writeIniWithoutBooks(prog);
    useFolder(prog);
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY2(RunRestore(side.ui()), qPrintable(msgs.lastMessage()));
    const Restored said = restoredSaid(msgs.lastMessage(), prog);
    auto restored = filesButBooks(prog);
    restored.remove(said.safety);
    restored.remove(QStringLiteral("backups/"));
    // The safety archive and the backups folder the restore added are left out, and the source's
    // modes are reduced to the owner's.
    QCOMPARE(restored, ownerModesOnly(filesButBooks(src.dir())));
    // The database file comes back byte for byte, and gfix below validates it.
    QCOMPARE(readTestFile(prog + QStringLiteral("/purselog.fdb")), readTestFile(src.dbPath()));
    // The engine makes its files writable by the group; a restored file is
    // the owner's alone.
    QCOMPARE(modeOf(src.dbPath()), mode_t(0660));
    QCOMPARE(modeOf(prog + QStringLiteral("/purselog.fdb")), mode_t(0600));
    const Run gfix = run(QStringLiteral(GFIX),
                         { QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                           QStringLiteral("SYSDBA"), prog + QStringLiteral("/purselog.fdb") });
    QVERIFY2(gfix.code == 0 && gfix.out.trimmed().isEmpty() && gfix.err.trimmed().isEmpty(),
             qPrintable(gfix.out + gfix.err));
}

void TestBackup::archiveIsTheOwnersAlone_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("replacing"); // an older archive readable by all
    QTest::newRow("umask 022") << 022 << false;
    QTest::newRow("umask 000") << 000 << false;
    QTest::newRow("umask 077") << 077 << false;
    QTest::newRow("umask 022, over an archive readable by all") << 022 << true;
    QTest::newRow("umask 000, over an archive readable by all") << 000 << true;
}

void TestBackup::archiveIsTheOwnersAlone()
{
    QFETCH(int, mask);
    QFETCH(bool, replacing);
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    writeIniWithoutBooks(prog);
    writeTestFile(prog + QStringLiteral("/data.txt"), "data");
    useFolder(prog);
    const QString archive = root.path() + QStringLiteral("/out.zip");
    if (replacing) {
        writeTestFile(archive, "an older archive");
        QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0644) == 0);
    }
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    // The umask is changed only around RunBackup and put back straight away, before any check can
    // fail.
    const mode_t old = ::umask(mode_t(mask));
    const bool ok = RunBackup(side.ui());
    ::umask(old);
    QVERIFY2(ok, qPrintable(msgs.lastMessage()));
    // The archive is 0600 whatever the umask, even when it replaces an older archive that was
    // 0644.
    QCOMPARE(modeOf(archive), mode_t(0600));
    const Run test = run(QStringLiteral(UNZIP), { QStringLiteral("-t"), archive });
    QVERIFY2(test.code == 0, qPrintable(test.out + test.err));
    // Only out.zip and prog are left: no working file of the backup remains beside the archive.
    QCOMPARE(filesIn(root.path()),
             QStringList({ QStringLiteral("out.zip"), QStringLiteral("prog") }));
}

void TestBackup::workingFilesNeverBackedUp()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    writeIniWithoutBooks(prog);
    writeTestFile(prog + QStringLiteral("/a.txt"), "a");
    writeTestFile(prog + QStringLiteral("/backups/old.zip"), randomBytes(1000));
    // What a restore and two backups killed half-way leave behind, and the
    // partial file of a backup that is still being written (by this process).
    writeTestFile(prog + QStringLiteral("/.purselog-restore-0123456789ab/new/1"),
                  randomBytes(5000));
    // As a restore makes its working folder: the user's alone.
    QVERIFY(::chmod(QFile::encodeName(prog + QStringLiteral("/.purselog-restore-0123456789ab"))
                            .constData(),
                    0700)
            == 0);
    // Left-overs named with this dead PID belong to no running backup, and so does libzip's longer
    // variant. The live one carries this process's own PID.
    const QString dead = QString::number(deadPid());
    writeTestFile(
            prog + QStringLiteral("/backups/purselog1.zip.purselog-partial-%1-AbC123").arg(dead),
            "partial");
    writeTestFile(
            prog
                    + QStringLiteral("/backups/purselog1.zip.purselog-partial-%1-AbC123.x1Y2z3")
                              .arg(dead),
            "libzip's");
    const QString live = QStringLiteral("purselog2.zip.purselog-partial-%1-QwE456")
                                 .arg(QCoreApplication::applicationPid());
    writeTestFile(prog + QStringLiteral("/backups/") + live, "being written");
    useFolder(prog);

    const QString archive = root.path() + QStringLiteral("/out.zip");
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY2(RunBackup(side.ui()), qPrintable(msgs.lastMessage()));
    QStringList names = archiveEntryNames(archive);
    names.sort();
    // Neither the working files nor old.zip are taken in. Only the empty backups/ folder entry is.
    QCOMPARE(names,
             QStringList({ QStringLiteral("a.txt"), QStringLiteral("backups/"),
                           QStringLiteral("purselog.ini") }));
    // Left-overs nobody works on any more are gone; the live one stays.
    QCOMPARE(filesIn(prog),
             QStringList({ QStringLiteral("a.txt"), QStringLiteral("backups"),
                           QStringLiteral("purselog.ini") }));
    QCOMPARE(filesIn(prog + QStringLiteral("/backups")),
             QStringList({ QStringLiteral("old.zip"), live }));
}

void TestBackup::restoreRefusedWhenATargetCannotBeReplaced_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("read-only sub-folder") << "sub";
    QTest::newRow("unchangeable file") << "sub/f.txt";
    QTest::newRow("unchangeable books") << "purselog.fdb";
}

void TestBackup::restoreRefusedWhenATargetCannotBeReplaced()
{
    QFETCH(QString, obstacle);
    TestBooks newer;
    // The archive holds seven NEW entries with NEW file contents, and the folder it is restored
    // over holds three OLD ones.
    fillFolder(newer, QStringLiteral("NEW"), 7);
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/newer.zip");
    backupFolder(newer.dir(), archive);

    TestBooks books;
    fillFolder(books, QStringLiteral("OLD"), 3);
    const auto before = filesButBooks(books.dir());
    // The obstacle is set after the before-snapshot. Its own mode change is left out of that
    // snapshot, except for a read-only sub-folder, whose mode the snapshot compares.
    Obstacle block(books.dir() + obstacle);
    if (!block.ok())
        QSKIP("cannot make this path unchangeable here");

    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY(!RunRestore(side.ui()));
    QCOMPARE(msgs.calls.size(), 1);
    const QString msg = msgs.lastMessage();
    // The refusal must say nothing was changed and must name the obstacle's path, in native
    // separators.
    QVERIFY2(msg.startsWith(QStringLiteral("Exception: The backup file "))
                     && msg.contains(QStringLiteral("nothing was changed"))
                     && msg.contains(QDir::toNativeSeparators(books.dir() + obstacle)),
             qPrintable(msg));
    QCOMPARE(side.reloads, 0);
    QCOMPARE(filesButBooks(books.dir()), before);
    block.lift(); // the engine opens no books it cannot write
    QCOMPARE(payees(books.db()),
             QStringList({ QStringLiteral("OLD 1"), QStringLiteral("OLD 2"),
                           QStringLiteral("OLD 3") }));
    books.closeDb();

    // Without the obstacle the same archive restores.
    files.answers << archive;
    QVERIFY2(RunRestore(side.ui()), qPrintable(msgs.lastMessage()));
    QCOMPARE(payees(books.db()).size(), 7);
    QCOMPARE(readTestFile(books.dir() + QStringLiteral("sub/f.txt")), QByteArray("NEW sub\n"));
}

void TestBackup::failureWhileMovingPutsEverythingBack()
{
    TestBooks newer;
    fillFolder(newer, QStringLiteral("NEW"), 7);
    // fresh/ is a folder the current books lack, so putting everything back must also remove it.
    writeTestFile(newer.dir() + QStringLiteral("fresh/new.txt"), "a new folder");
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/newer.zip");
    backupFolder(newer.dir(), archive);

    TestBooks books;
    fillFolder(books, QStringLiteral("OLD"), 3);
    const auto before = filesButBooks(books.dir());

    // Once the first file has moved, the folder of the last one stops
    // taking changes.
    MainWindowSide side;
    std::unique_ptr<Obstacle> block;
    // Once progress passes 950, late in the restore, zz is made unchangeable. The obstacle is
    // created only once, so zz/last.txt can no longer be replaced.
    QObject::connect(&side.bar, &QProgressBar::valueChanged, [&](int v) {
        if (v > 950 && !block)
            block = std::make_unique<Obstacle>(books.dir() + QStringLiteral("zz"));
    });
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    QVERIFY(!RunRestore(side.ui()));
    // block exists only if progress went past 950, so the failure did come late in the restore.
    QVERIFY(block);
    if (!block->ok())
        QSKIP("cannot make a folder unchangeable here");
    // The obstacle is lifted before the folder is compared and the books are opened.
    block.reset();
    QCOMPARE(msgs.calls.size(), 1);
    const QString msg = msgs.lastMessage();
    QVERIFY2(msg.startsWith(QStringLiteral("Exception: Restoring %1 failed: ")
                                    .arg(QDir::toNativeSeparators(books.dir()
                                                                  + QStringLiteral("zz/last.txt"))))
                     && msg.endsWith(QStringLiteral(
                             "Nothing was changed: every file is as it was before the restore.")),
             qPrintable(msg));
    QCOMPARE(side.reloads, 0);
    QVERIFY(!side.bar.isVisible());
    // Every file is back as before and fresh/ is gone. The books still hold the three OLD entries
    // and pass gfix.
    QCOMPARE(filesButBooks(books.dir()), before);
    QCOMPARE(payees(books.db()),
             QStringList({ QStringLiteral("OLD 1"), QStringLiteral("OLD 2"),
                           QStringLiteral("OLD 3") }));
    books.closeDb();
    const Run gfix = run(QStringLiteral(GFIX),
                         { QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                           QStringLiteral("SYSDBA"), books.dbPath() });
    QVERIFY2(gfix.code == 0 && gfix.out.trimmed().isEmpty() && gfix.err.trimmed().isEmpty(),
             qPrintable(gfix.out + gfix.err));
}

void TestBackup::pipesDevicesAndFoldersGiveAClearError_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("books"); // what stands where the books should be
    QTest::addColumn<QString>("archive"); // what the archive is
    QTest::addColumn<QString>("expected");
    QTest::newRow("restore, books a pipe") << false << "pipe"
                                           << "zip"
                                           << "purselog.fdb is a pipe, not a database";
    QTest::newRow("restore, books a folder") << false << "folder"
                                             << "zip"
                                             << "purselog.fdb is a folder, not a database";
    QTest::newRow("restore, books a device") << false << "device"
                                             << "zip"
                                             << "purselog.fdb is a device, not a database";
    QTest::newRow("backup, books a pipe") << true << "pipe"
                                          << "new"
                                          << "purselog.fdb is a pipe, not a database";
    QTest::newRow("restore from a pipe") << false << "none"
                                         << "pipe"
                                         << "in.zip is a pipe, not a backup file.";
    QTest::newRow("restore from a folder") << false << "none"
                                           << "folder"
                                           << "in.zip is a folder, not a backup file.";
    QTest::newRow("restore from a device") << false << "none"
                                           << "device"
                                           << "in.zip is a device, not a backup file.";
    QTest::newRow("backup onto a pipe") << true << "none"
                                        << "pipe"
                                        << "in.zip: it is a pipe, not a file.";
    QTest::newRow("backup onto a folder") << true << "none"
                                          << "folder"
                                          << "in.zip: it is a folder.";
}

void TestBackup::pipesDevicesAndFoldersGiveAClearError()
{
    QFETCH(bool, backup);
    QFETCH(QString, books);
    QFETCH(QString, archive);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    writeIniWithoutBooks(prog);
    writeTestFile(prog + QStringLiteral("/data.txt"), "data");
    // A pipe is made with mkfifo, a folder with mkpath, and a device as a symbolic link to
    // /dev/zero. Any other kind, such as "none" or "new", makes nothing.
    auto make = [](const QString &path, const QString &kind) {
        const QByteArray p = QFile::encodeName(path);
        if (kind == QLatin1String("pipe"))
            QVERIFY(::mkfifo(p.constData(), 0600) == 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    };
    make(prog + QStringLiteral("/purselog.fdb"), books);
    const QString file = root.path() + QStringLiteral("/in.zip");
    // "zip" takes a real backup of prog, with the odd books already in place. For other kinds
    // nothing, or the odd object itself, stands at in.zip.
    if (archive == QLatin1String("zip"))
        backupFolder(prog, file);
    else
        make(file, archive);
    useFolder(prog);
    const auto before = folderSnapshot(root.path());

    MsgResponder msgs;
    FileResponder files;
    files.answers << file;
    MainWindowSide side;
    QVERIFY(!(backup ? RunBackup(side.ui()) : RunRestore(side.ui())));
    QCOMPARE(msgs.calls.size(), 1);
    QVERIFY2(msgs.lastMessage().startsWith(QStringLiteral("Exception: "))
                     && msgs.lastMessage().contains(expected),
             qPrintable(msgs.lastMessage()));
    QCOMPARE(side.reloads, 0);
    // The whole root is compared, so neither prog nor in.zip may have changed.
    QCOMPARE(folderSnapshot(root.path()), before);
}

void TestBackup::folderBusyInAnotherProgram_data()
{
    // Another program holds the program folder the way a backup (shared) or
    // a restore (alone) does.
    QTest::addColumn<bool>("otherRestoring");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("goesAhead");
    // Only a backup alongside another backup goes ahead: both hold the folder shared. Anything
    // involving a restore, which holds it alone, is refused.
    QTest::newRow("backup while another backs up") << false << true << true;
    QTest::newRow("backup while another restores") << true << true << false;
    QTest::newRow("restore while another backs up") << false << false << false;
    QTest::newRow("restore while another restores") << true << false << false;
}

void TestBackup::folderBusyInAnotherProgram()
{
    QFETCH(bool, otherRestoring);
    QFETCH(bool, backup);
    QFETCH(bool, goesAhead);
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    writeIniWithoutBooks(prog);
    writeTestFile(prog + QStringLiteral("/data.txt"), "data");
    const QString archive = root.path() + QStringLiteral("/out.zip");
    if (!backup) {
        backupFolder(prog, archive);
        // data.txt changes after the archive is made, so a restore would show in the snapshot.
        writeTestFile(prog + QStringLiteral("/data.txt"), "changed since");
    }
    useFolder(prog);
    const auto before = folderSnapshot(root.path());
    {
        // The lock is held only inside this block. It is released at the closing brace, or on the
        // early return.
        const FolderLock other(prog, otherRestoring ? FolderLock::Exclusive : FolderLock::Shared);
        MsgResponder msgs;
        FileResponder files;
        files.answers << (backup ? root.path() + QStringLiteral("/new.zip") : archive);
        MainWindowSide side;
        QCOMPARE(backup ? RunBackup(side.ui()) : RunRestore(side.ui()), goesAhead);
        if (goesAhead)
            return;
        QCOMPARE(msgs.calls.size(), 1);
        QCOMPARE(msgs.lastMessage(),
                 QStringLiteral(
                         "Exception: Another program is backing up or restoring the folder %1. "
                         "Try again when it has finished.")
                         .arg(QDir::toNativeSeparators(QDir::cleanPath(prog))));
        QCOMPARE(folderSnapshot(root.path()), before);
    }
    // Once the other program has finished, the same command goes through.
    MsgResponder msgs;
    FileResponder files;
    files.answers << (backup ? root.path() + QStringLiteral("/new.zip") : archive);
    MainWindowSide side;
    QVERIFY2(backup ? RunBackup(side.ui()) : RunRestore(side.ui()), qPrintable(msgs.lastMessage()));
}

void TestBackup::restoreCanBeTakenBack()
{
    // A week of work, then a restore of an older archive by mistake: the
    // folder as it stood was saved first, and restoring that brings the
    // week back.
    FixedClock clock(QDateTime(QDate(2024, 8, 15), QTime(14, 30, 5)));
    TestBooks older;
    fillFolder(older, QStringLiteral("OLD"), 3);
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/older.zip");
    backupFolder(older.dir(), archive);

    TestBooks books;
    fillFolder(books, QStringLiteral("WEEK"), 6);
    // An earlier backup in the backups folder must be neither replaced nor taken into the safety
    // archive.
    writeTestFile(books.dir() + QStringLiteral("backups/purselog20240801090000.zip"),
                  randomBytes(50000)); // an earlier backup: kept, never taken in
    const auto week = filesButBooks(books.dir());
    const QStringList weekRows = payees(books.db());
    books.closeDb();

    MsgResponder msgs;
    FileResponder files;
    MainWindowSide side;
    files.answers << archive;
    QVERIFY2(RunRestore(side.ui()), qPrintable(msgs.lastMessage()));
    const QString saved =
            books.dir() + QStringLiteral("backups/purselog-before-restore-20240815143005.zip");
    QCOMPARE(msgs.lastMessage(),
             QStringLiteral("6 data files successfully restored\nThe folder as it was before the "
                            "restore is saved in %1")
                     .arg(QDir::toNativeSeparators(saved)));
    QCOMPARE(payees(books.db()).size(), 3);
    books.closeDb();
    QCOMPARE(modeOf(saved), mode_t(0600));
    QStringList names = archiveEntryNames(saved);
    names.sort();
    // The safety archive holds the week's folder: seven entries, with no earlier .zip inside it.
    QCOMPARE(names,
             QStringList({ QStringLiteral("backups/"), QStringLiteral("purselog.fdb"),
                           QStringLiteral("purselog.ini"), QStringLiteral("sub/"),
                           QStringLiteral("sub/f.txt"), QStringLiteral("zz/"),
                           QStringLiteral("zz/last.txt") }));

    // Taken back, in the same second: that restore keeps a safety backup of
    // its own beside the first.
    msgs.clear();
    files.answers << saved;
    // The second restore happens at the same fixed second, so its safety archive gets a "-2"
    // suffix instead of replacing the first.
    QVERIFY2(RunRestore(side.ui()), qPrintable(msgs.lastMessage()));
    QCOMPARE(restoredSaid(msgs.lastMessage(), books.dir()).safety,
             QStringLiteral("backups/purselog-before-restore-20240815143005-2.zip"));
    QCOMPARE(payees(books.db()), weekRows);
    books.closeDb();
    auto now = filesButBooks(books.dir());
    now.remove(QStringLiteral("backups/purselog-before-restore-20240815143005.zip"));
    now.remove(QStringLiteral("backups/purselog-before-restore-20240815143005-2.zip"));
    // The files that came back through the restores are the owner's alone;
    // folders that were there keep their modes, and the archive in the
    // backups folder was never replaced.
    auto expected = ownerModesOnly(week);
    // Folders that were already there, and the earlier archive, keep their original modes; every
    // other file is expected with owner-only modes.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (it.key().endsWith(QLatin1Char('/'))
            || it.key() == QLatin1String("backups/purselog20240801090000.zip"))
            it.value() = week.value(it.key());
    QCOMPARE(now, expected);

    // The command line says the same, on a line of its own.
    const Run r = admin({ QStringLiteral("restore"), archive, QStringLiteral("--ini"),
                          books.dir() + QStringLiteral("purselog.ini") });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("6 data files successfully restored"));
    QVERIFY2(lines.at(1).startsWith(
                     QStringLiteral("The folder as it was before the restore is saved in %1")
                             .arg(QDir::toNativeSeparators(
                                     books.dir()
                                     + QStringLiteral("backups/purselog-before-restore-")))),
             qPrintable(lines.at(1)));
    // The path after " saved in " must be an existing file.
    QVERIFY(QFileInfo::exists(
            QDir::fromNativeSeparators(lines.at(1).section(QStringLiteral(" saved in "), 1))));
}

void TestBackup::safetyBackupFailureStopsTheRestore_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::newRow("backups is a file") << "file"
                                       << "backups is not a folder";
    QTest::newRow("backups cannot be written") << "unwritable"
                                               << "Cannot save the backup file";
}

void TestBackup::safetyBackupFailureStopsTheRestore()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    TestBooks older;
    fillFolder(older, QStringLiteral("OLD"), 2);
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/older.zip");
    backupFolder(older.dir(), archive);

    TestBooks books;
    fillFolder(books, QStringLiteral("WEEK"), 4);
    std::unique_ptr<Obstacle> block;
    if (obstacle == QLatin1String("file")) {
        // A plain file named backups leaves nowhere to put the safety archive.
        writeTestFile(books.dir() + QStringLiteral("backups"), "not a folder");
    } else {
        QVERIFY(QDir().mkpath(books.dir() + QStringLiteral("backups")));
        block = std::make_unique<Obstacle>(books.dir() + QStringLiteral("backups"));
        if (!block->ok())
            QSKIP("cannot make a folder unchangeable here");
    }
    const auto before = filesButBooks(books.dir());

    MsgResponder msgs;
    FileResponder files;
    MainWindowSide side;
    files.answers << archive;
    QVERIFY(!RunRestore(side.ui()));
    // The obstacle is lifted before the folder and the books are checked.
    block.reset();
    QCOMPARE(msgs.calls.size(), 1);
    QVERIFY2(msgs.lastMessage().startsWith(
                     QStringLiteral("Exception: The backup file %1 was not restored and nothing "
                                    "was changed: the folder as it stands could not be saved "
                                    "first.")
                             .arg(QDir::toNativeSeparators(archive)))
                     && msgs.lastMessage().contains(reason),
             qPrintable(msgs.lastMessage()));
    QCOMPARE(side.reloads, 0);
    QCOMPARE(filesButBooks(books.dir()), before);
    // The four WEEK entries are still there.
    QCOMPARE(payees(books.db()).size(), 4);
}

void TestBackup::killedBackupLeftoversGo()
{
    // A backup killed half way left its partial archive (the books inside)
    // in the folder it wrote to; the next backup there removes it, and
    // leaves one that a running backup is still writing.
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/usb");
    writeIniWithoutBooks(prog);
    writeTestFile(prog + QStringLiteral("/data.txt"), "data");
    const QString dead = QString::number(deadPid());
    const QString left = QStringLiteral("friday.zip.purselog-partial-%1-AbC123").arg(dead);
    const QString leftByLibzip = left + QStringLiteral(".x1Y2z3");
    // PID 1 always exists, so this partial counts as being written by a running backup.
    const QString live = QStringLiteral("other.zip.purselog-partial-1-QwE456");
    // The left-overs are readable and writable by the owner only, like a half-written archive.
    for (const QString &name : { left, leftByLibzip, live })
        writeTestFile(target + QLatin1Char('/') + name, "the books, half written",
                      QFile::ReadOwner | QFile::WriteOwner);
    writeTestFile(target + QStringLiteral("/photos.zip"), "someone else's archive");

    const Run r = admin({ QStringLiteral("backup"), QStringLiteral("--out"),
                          target + QStringLiteral("/monday.zip"), QStringLiteral("--ini"),
                          prog + QStringLiteral("/purselog.ini") });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // In name order, the new archive, the live partial and someone else's archive remain; both
    // dead left-overs are gone.
    QCOMPARE(filesIn(target),
             QStringList({ QStringLiteral("monday.zip"), live, QStringLiteral("photos.zip") }));
}

void TestBackup::startWaitsForABackupInAnotherProgram_data()
{
    QTest::addColumn<bool>("stop"); // the user stops waiting
    QTest::newRow("waits, then starts") << false;
    QTest::newRow("stops waiting") << true;
}

void TestBackup::startWaitsForABackupInAnotherProgram()
{
    // Another program (a scheduled purselog-admin backup; here a small
    // program holding the folder the way a backup does) is at work on the
    // program folder when the program starts: it says so and waits, never
    // aborts.
    QFETCH(bool, stop);
    TestBooks books;
    fillFolder(books, QStringLiteral("BOOKS"), 2);
    QProcess other;
    holdAsABackupDoes(other, books.dir());
    // Held once a restore could not have it.
    QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                try {
                    FolderLock probe(books.dir(), FolderLock::Exclusive);
                    return false;
                } catch (const ArchiveError &) {
                    return true;
                }
            }(),
            30000);

    MsgResponder msgs;
    QString said;
    bool waited = false;
    // The wait dialog appears while Tmain is being built. The handler records its text, then
    // either clicks Stop or kills the other program.
    WhenModal([&](QWidget *m) {
        auto *dlg = modalAs<FolderWaitDialog>(m);
        if (!dlg)
            return;
        waited = true;
        said = dlg->labelWait->text();
        if (stop)
            QTest::mouseClick(dlg->buttonStop, Qt::LeftButton);
        else
            other.kill(); // the backup ends; the start goes on by itself
    });
    // The window is held by a pointer so it can be destroyed before the admin tool is run.
    auto window = std::make_unique<Tmain>();
    Tmain &w = *window;
    QVERIFY(waited);
    QVERIFY2(said.startsWith(QStringLiteral("Another program is backing up or restoring the "
                                            "folder %1. Waiting for it to finish...")
                                     .arg(QDir::toNativeSeparators(QDir::cleanPath(books.dir())))),
             qPrintable(said));
    if (!stop) {
        QVERIFY(w.startupCompleted());
        QCOMPARE(w.cxGrid->rowCount(), 2);
        QCOMPARE(msgs.calls.size(), 0);
        return;
    }
    // Stopped: the start-up ends there with the message, and the next
    // command, once the other program has finished, completes it.
    QVERIFY(!w.startupCompleted());
    // Stopping the wait shows exactly one error message, which says to try again.
    QCOMPARE(msgs.errorCount(), 1);
    QVERIFY2(msgs.lastMessage().contains(QStringLiteral("Try again when it has finished")),
             qPrintable(msgs.lastMessage()));
    other.kill();
    other.waitForFinished();
    // After the holder is gone, this command is expected to finish the start-up and fill the grid
    // with the two entries.
    w.findChild<QToolButton *>(QStringLiteral("cxButtonLAST"))->click();
    QVERIFY(w.startupCompleted());
    QCOMPARE(w.cxGrid->rowCount(), 2);
    QCOMPARE(msgs.errorCount(), 1);
    // The window is destroyed so that its connection no longer holds the books.
    window.reset(); // the books are the tool's to open

    // The admin tool waits the same way, saying so on its error output.
    QProcess again;
    holdAsABackupDoes(again, books.dir());
    QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                try {
                    FolderLock probe(books.dir(), FolderLock::Exclusive);
                    return false;
                } catch (const ArchiveError &) {
                    return true;
                }
            }(),
            30000);
    QProcess tool;
    tool.start(QStringLiteral(PURSELOG_ADMIN),
               { QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                 QStringLiteral("--out"), books.dir() + QStringLiteral("out.csv"),
                 QStringLiteral("--ini"), books.dir() + QStringLiteral("purselog.ini") });
    QByteArray err;
    // Standard error is gathered until the tool says it is waiting, for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
            (err += tool.readAllStandardError()).contains("Waiting for it to finish"), 60000);
    // While the folder is held, the tool keeps running and has written no CSV.
    QCOMPARE(tool.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(books.dir() + QStringLiteral("out.csv")));
    again.kill();
    again.waitForFinished();
    // Once the holder is killed, the tool must finish by itself with exit code 0 and produce the
    // CSV.
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY2(tool.exitCode() == 0, (err + tool.readAllStandardError()).constData());
    QVERIFY(QFileInfo::exists(books.dir() + QStringLiteral("out.csv")));
}

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
