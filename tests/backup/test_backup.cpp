// Backup and restore of the program folder: the menu commands through their
// file dialogs and messages, the archive itself as other zip tools see it,
// live books, unfriendly archives and backups that fail on the way.

#include "TestSupport.h"
#include "plArchive.h"
#include "plBackup.h"
#include "plData.h"
#include "plGlobals.h"

#include <QDirIterator>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.generate() & 0xFF);
    return b;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Everything below a folder: names (hidden ones too), contents, permissions.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = QDir(dir).relativeFilePath(path);
        struct stat st;
        ::lstat(QFile::encodeName(path).constData(), &st);
        const QByteArray mode = QByteArray::number(st.st_mode & 07777, 8);
        if (fi.isSymLink())
            m[rel] = "link:" + QFile::encodeName(fi.symLinkTarget());
        else if (fi.isDir())
            m[rel + QLatin1Char('/')] = "dir " + mode;
        else
            m[rel] = mode + ' ' + readFile(path);
    }
    return m;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

Run admin(const QStringList &args)
{
    return run(QStringLiteral(PURSELOG_ADMIN), args);
}

// A program folder without books: the globals point at a database file
// that is not there.
void useFolder(const QString &dir)
{
    SetStartDirOverride(dir);
    sStartDir = QDir::cleanPath(dir) + QLatin1Char('/');
    sFBProtocol = QStringLiteral("LOCAL");
    sFBPath = QStringLiteral("./");
    sFBData = QStringLiteral("purselog.fdb");
}

void writeIniWithoutBooks(const QString &dir)
{
    writeFile(dir + QStringLiteral("/purselog.ini"), "[FIREBIRD]\nFBPath=./\nFBData=purselog.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
}

// Every journal row, as text.
QStringList journal(TIBODatabase &db)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select pid, jrnldate, payee, amount, gst from purselog order by pid"));
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(q.FieldByName(QStringLiteral("PID")).AsInteger())
                    .arg(q.FieldByName(QStringLiteral("JRNLDATE")).AsDate().toString(Qt::ISODate),
                         q.FieldByName(QStringLiteral("PAYEE")).AsString(),
                         q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency().toString(),
                         q.FieldByName(QStringLiteral("GST")).AsCurrency().toString());
    return rows;
}

// The main window's side of the commands.
struct MainWindowSide
{
    QStringList status;
    QProgressBar bar;
    QList<int> progress;
    int reloads = 0;
    std::function<void()> onReload;

    MainWindowSide()
    {
        bar.setRange(0, 1000);
        bar.setVisible(false);
        QObject::connect(&bar, &QProgressBar::valueChanged, [this](int v) { progress << v; });
    }
    TBackupUi ui()
    {
        TBackupUi u;
        u.setStatusText = [this](const QString &s) { status << s; };
        u.progressBar = &bar;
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
        m_p.start(QStringLiteral(ISQL), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), dbFile});
        m_p.waitForStarted();
        m_p.write("select 'ATTACHED' from rdb$database;\n");
        QByteArray out;
        while (!out.contains("ATTACHED") && m_p.waitForReadyRead(30000))
            out += m_p.readAllStandardOutput();
        m_attached = out.contains("ATTACHED");
    }
    ~OtherProgram() { close(); }
    bool attached() const { return m_attached; }
    void close()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(30000))
            m_p.kill();
        m_p.waitForFinished();
    }

private:
    QProcess m_p;
    bool m_attached = false;
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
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
};

void TestBackup::cleanup()
{
    SetStartDirOverride(QString());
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
    QDir().mkpath(books.dir() + QStringLiteral("backups"));
    TData dm;
    const quint64 epoch = dm.IBODatabase.epoch();
    const auto before = snapshot(books.dir());
    MsgResponder msgs;
    FileResponder files; // no answer: the dialog is cancelled
    MainWindowSide side;

    QVERIFY(!(backup ? RunBackup(side.ui()) : RunRestore(side.ui())));

    QCOMPARE(files.requests.size(), 1);
    const FileDialogRequest &r = files.requests.first();
    QCOMPARE(r.folder, books.dir() + QStringLiteral("backups/"));
    QCOMPARE(r.filter, QStringLiteral("Backup Zip file (*.zip)"));
    QCOMPARE(r.defaultSuffix, QStringLiteral("zip"));
    if (backup) {
        QCOMPARE(r.mode, FileDialogRequest::Save);
        QCOMPARE(r.title, QStringLiteral("Select a file to save the backup..."));
        QVERIFY2(QRegularExpression(QStringLiteral("^purselog\\d{14}\\.zip$")).match(r.fileName).hasMatch(), qPrintable(r.fileName));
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
    QCOMPARE(snapshot(books.dir()), before);
    // The connection was not even closed and reopened.
    QVERIFY(dm.IBODatabase.Connected());
    QCOMPARE(dm.IBODatabase.epoch(), epoch);
}

void TestBackup::sixEntriesBackUpAndRestore()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    writeFile(prog + QStringLiteral("/.hidden"), "hidden\n");
    writeFile(prog + QStringLiteral("/readonly.txt"), "read only\n");
    writeFile(prog + QStringLiteral("/data.bin"), randomBytes(300000));
    writeFile(prog + QStringLiteral("/sub/one.txt"), "one\n");
    writeFile(prog + QStringLiteral("/sub/two.txt"), QByteArray(100000, 'z'));
    QFile::setPermissions(prog + QStringLiteral("/readonly.txt"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    useFolder(prog);
    const auto original = snapshot(prog);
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
    QCOMPARE(msgs.calls.first().beep, 1);
    QCOMPARE(side.status, QStringList({QStringLiteral("Saving data to backup file..."), QString()}));
    QVERIFY(!side.progress.isEmpty());
    QCOMPARE(side.progress.last(), 0); // reset when hidden
    QVERIFY(side.progress.contains(1000));
    QVERIFY(!side.bar.isVisible());

    QStringList names = ArchiveEntryNames(archive);
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral(".hidden"), QStringLiteral("data.bin"), QStringLiteral("readonly.txt"),
                                 QStringLiteral("sub/"), QStringLiteral("sub/one.txt"), QStringLiteral("sub/two.txt")}));
    // Info-ZIP reads it; files deflated at the fastest level; no Zip64 records.
    const Run test = run(QStringLiteral(UNZIP), {QStringLiteral("-t"), archive});
    QVERIFY2(test.code == 0, qPrintable(test.out + test.err));
    QVERIFY(test.out.contains(QStringLiteral("No errors detected")));
    const Run info = run(QStringLiteral(ZIPINFO), {archive});
    QCOMPARE(info.out.count(QStringLiteral(" defF ")), 5);
    QVERIFY(!readFile(archive).contains(QByteArray("PK\x06\x06", 4)));

    // Damage the folder, then restore it: a read-only file replaced, a lost
    // sub-folder made again.
    writeFile(prog + QStringLiteral("/data.bin"), "changed");
    QFile::setPermissions(prog + QStringLiteral("/readonly.txt"), QFile::ReadOwner | QFile::WriteOwner);
    writeFile(prog + QStringLiteral("/readonly.txt"), "changed\n");
    QFile::setPermissions(prog + QStringLiteral("/readonly.txt"), QFile::ReadOwner);
    QVERIFY(QDir(prog + QStringLiteral("/sub")).removeRecursively());

    msgs.clear();
    side.status.clear();
    side.progress.clear();
    files.answers << archive;
    QVERIFY(RunRestore(side.ui()));
    QCOMPARE(msgs.calls.size(), 1);
    QCOMPARE(msgs.calls.first().caption, QStringLiteral("RESTORE"));
    QCOMPARE(msgs.calls.first().msg, QStringLiteral("6 data files successfully restored"));
    QCOMPARE(msgs.calls.first().dlgType, int(mtInformation));
    QCOMPARE(msgs.calls.first().beep, 1);
    QCOMPARE(side.status, QStringList({QStringLiteral("Restoring data from backup file..."), QString()}));
    QVERIFY(side.progress.contains(1000));
    QCOMPARE(side.reloads, 1);
    QCOMPARE(snapshot(prog), original);
}

void TestBackup::restoresArchiveMadeByInfoZip()
{
    QTemporaryDir root;
    const QString src = root.path() + QStringLiteral("/src");
    writeFile(src + QStringLiteral("/purselog.ini"), "[FIREBIRD]\n");
    writeFile(src + QStringLiteral("/.hidden"), "h");
    writeFile(src + QStringLiteral("/pllogo.png"), randomBytes(50000));
    writeFile(src + QStringLiteral("/backups/old.zip"), randomBytes(1000));
    writeFile(src + QStringLiteral("/a/b/deep.txt"), QByteArray(200000, 'd'));
    QDir().mkpath(src + QStringLiteral("/empty"));
    const QString archive = root.path() + QStringLiteral("/infozip.zip");
    const Run z = run(QStringLiteral(ZIP), {QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral(".")}, src);
    QVERIFY2(z.code == 0, qPrintable(z.err));
    const int entries = run(QStringLiteral(ZIPINFO), {QStringLiteral("-1"), archive}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    QCOMPARE(entries, 9);

    const QString prog = root.path() + QStringLiteral("/prog");
    writeFile(prog + QStringLiteral("/pllogo.png"), "older logo");
    useFolder(prog);
    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY(RunRestore(side.ui()));
    QCOMPARE(msgs.lastMessage(), QStringLiteral("%1 data files successfully restored").arg(entries));
    QCOMPARE(snapshot(prog), snapshot(src));
}

void TestBackup::archiveNeverContainsItself()
{
    QTemporaryDir root;
    writeFile(root.path() + QStringLiteral("/purselog.ini"), "[FIREBIRD]\n");
    QDir().mkpath(root.path() + QStringLiteral("/backups"));
    useFolder(root.path());
    const QString first = root.path() + QStringLiteral("/backups/purselog20240815143005.zip");
    const QString second = root.path() + QStringLiteral("/backups/purselog20240816090000.zip");
    MsgResponder msgs;
    FileResponder files;
    MainWindowSide side;

    files.answers << first;
    QVERIFY(RunBackup(side.ui()));
    QVERIFY(!ArchiveEntryNames(first).contains(QStringLiteral("backups/purselog20240815143005.zip")));
    // Onto the same name: the old archive is replaced, not added to or taken in.
    files.answers << first;
    QVERIFY(RunBackup(side.ui()));
    QCOMPARE(ArchiveEntryNames(first).filter(QStringLiteral(".zip")), QStringList());
    // Under another name, the earlier archives are part of the folder.
    files.answers << second;
    QVERIFY(RunBackup(side.ui()));
    const QStringList names = ArchiveEntryNames(second);
    QVERIFY(names.contains(QStringLiteral("backups/purselog20240815143005.zip")));
    QVERIFY(!names.contains(QStringLiteral("backups/purselog20240816090000.zip")));
    QCOMPARE(filesIn(root.path() + QStringLiteral("/backups")),
             QStringList({QStringLiteral("purselog20240815143005.zip"), QStringLiteral("purselog20240816090000.zip")}));
}

void TestBackup::liveBooksRestoreToCleanDatabase()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    for (int i = 1; i <= 40; ++i) {
        TestBooks::Entry e;
        e.amount = QStringLiteral("%1.25").arg(i * 11);
        e.gst = QStringLiteral("%1.02").arg(i);
        e.payee = QStringLiteral("PAYEE %1").arg(i);
        books.addEntry(e);
    }
    const QStringList committed = journal(books.db());
    auto dm = std::make_unique<TData>();
    dm->qryPurselog.setSQL(QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    dm->qryPurselog.Open();
    QCOMPARE(dm->qryPurselog.RecordCount(), 40);
    const quint64 epoch = dm->IBODatabase.epoch();

    QDir().mkpath(books.dir() + QStringLiteral("backups"));
    const QString archive = books.dir() + QStringLiteral("backups/") + DefaultBackupName();
    MsgResponder msgs;
    FileResponder files;
    MainWindowSide side;
    files.answers << archive;
    QVERIFY(RunBackup(side.ui()));
    QCOMPARE(msgs.messages(), QStringList({QStringLiteral("Data files successfully saved to backup")}));
    // Closed for the copy, open again afterwards.
    QVERIFY(dm->IBODatabase.Connected());
    QVERIFY(dm->IBODatabase.epoch() > epoch);

    // Committed after the backup: gone once it is restored.
    books.addEntry(TestBooks::Entry());
    QCOMPARE(books.count(), 41);

    int seen = -1;
    side.onReload = [&] {
        dm->qryPurselog.Close();
        dm->qryPurselog.Open();
        seen = dm->qryPurselog.RecordCount();
    };
    files.answers << archive;
    QVERIFY(RunRestore(side.ui()));
    QCOMPARE(msgs.lastMessage(), QStringLiteral("%1 data files successfully restored").arg(ArchiveEntryNames(archive).size()));
    QCOMPARE(side.reloads, 1);
    QCOMPARE(seen, 40);
    QCOMPARE(books.count(), 40);

    // Full validation needs the file to itself.
    dm.reset();
    books.closeDb();
    const Run gfix = run(QStringLiteral(GFIX), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                                QStringLiteral("SYSDBA"), books.dbPath()});
    QVERIFY2(gfix.code == 0 && gfix.out.trimmed().isEmpty() && gfix.err.trimmed().isEmpty(), qPrintable(gfix.out + gfix.err));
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
    if (!backup) {
        BackupFolder(books.dir(), archive);
        books.addEntry(TestBooks::Entry()); // the restore would take this away
        writeFile(books.dir() + QStringLiteral("pllogo.png"), "a logo the archive does not have");
    }
    const QStringList rows = journal(books.db());
    books.closeDb(); // only the other program has them open
    // The database file is compared by its rows: attaching alone rewrites its header.
    auto files = [&] {
        auto m = snapshot(books.dir());
        m.remove(QStringLiteral("purselog.fdb"));
        return m;
    };
    const auto before = files();

    MsgResponder msgs;
    FileResponder chooser;
    MainWindowSide side;
    auto attempt = [&] {
        if (commandLine)
            return backup ? admin({QStringLiteral("backup"), QStringLiteral("--out"), archive, QStringLiteral("--ini"), ini})
                          : admin({QStringLiteral("restore"), archive, QStringLiteral("--ini"), ini});
        chooser.answers << archive;
        Run r;
        r.code = (backup ? RunBackup(side.ui()) : RunRestore(side.ui())) ? 0 : 1;
        r.out = msgs.lastMessage();
        return r;
    };
    {
        OtherProgram other(books.dbPath());
        QVERIFY(other.attached());
        const Run r = attempt();
        QCOMPARE(r.code, 1);
        const QString shown = commandLine ? r.err : r.out;
        QVERIFY2(shown.contains(QStringLiteral("open in another program")), qPrintable(shown));
        if (!commandLine) {
            QVERIFY(shown.startsWith(QStringLiteral("Exception: ")));
            QCOMPARE(side.reloads, 0);
        }
        QCOMPARE(files(), before);
        if (backup)
            QVERIFY(!QFileInfo::exists(archive));
    }
    QCOMPARE(journal(books.db()), rows);
    books.closeDb();
    // Once the other program has closed them, the same command goes through.
    const Run r = attempt();
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    const QString expected = backup ? QStringLiteral("Data files successfully saved to backup")
                                    : QStringLiteral("%1 data files successfully restored").arg(ArchiveEntryNames(archive).size());
    QCOMPARE(r.out.trimmed(), expected);
    if (!backup) {
        QCOMPARE(books.count(), 1);
        QVERIFY(QFileInfo::exists(books.dir() + QStringLiteral("pllogo.png"))); // not in the archive: kept
    }
}

void TestBackup::unfriendlyArchiveChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("climbs out") << "traversal" << "outside the program folder";
    QTest::newRow("climbs out from a sub-folder") << "traversal-nested" << "outside the program folder";
    QTest::newRow("climbs out with backslashes") << "traversal-backslash" << "outside the program folder";
    QTest::newRow("absolute name") << "absolute" << "absolute name";
    QTest::newRow("symbolic link, then a file through it") << "symlink" << "symbolic link";
    QTest::newRow("device entry") << "device" << "special file";
    QTest::newRow("bomb: entries sharing one stream") << "bomb-overlap" << "zip bomb";
    QTest::newRow("bomb: header smaller than the data") << "bomb-lying" << "zip bomb";
    QTest::newRow("bomb: impossible size claim") << "bomb-claim" << "zip bomb";
    QTest::newRow("too many entries") << "too-many" << "100003 entries";
    QTest::newRow("last entry damaged") << "damaged" << "damaged";
    QTest::newRow("not a zip file") << "not-zip" << "is not a zip archive";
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
    writeFile(prog + QStringLiteral("/new.txt.keep"), "canary");
    writeFile(prog + QStringLiteral("/sub/keep.txt"), "canary");
    const QString archive = root.path() + QStringLiteral("/unfriendly.zip");
    const Run made = run(QStringLiteral(PYTHON3), {QStringLiteral(MAKE_ZIP), kind, archive, outside});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    useFolder(prog);
    const auto before = snapshot(root.path());

    MsgResponder msgs;
    FileResponder files;
    files.answers << archive;
    MainWindowSide side;
    QVERIFY(!RunRestore(side.ui()));

    QCOMPARE(msgs.calls.size(), 1);
    const QString msg = msgs.lastMessage();
    QVERIFY2(msg.startsWith(QStringLiteral("Exception: ")) && msg.contains(reason), qPrintable(msg));
    QCOMPARE(msgs.calls.first().buttons, unsigned(mbOK));
    QCOMPARE(side.reloads, 0);
    // The progress text stays; there is no success.
    QCOMPARE(side.status, QStringList({QStringLiteral("Restoring data from backup file...")}));
    QVERIFY(!side.bar.isVisible());
    QCOMPARE(snapshot(root.path()), before);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/evil.txt")));

    // The command-line restore refuses it the same way.
    const Run r = admin({QStringLiteral("restore"), archive, QStringLiteral("--ini"), prog + QStringLiteral("/purselog.ini")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QCOMPARE(snapshot(root.path()), before);
}

void TestBackup::backupFailingHalfWayKeepsOlderArchive()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/out");
    writeFile(prog + QStringLiteral("/a.bin"), randomBytes(2000000));
    writeFile(prog + QStringLiteral("/z.bin"), randomBytes(2000000));
    const QString archive = target + QStringLiteral("/purselog.zip");
    writeFile(archive, "the older archive");
    useFolder(prog);

    // A file that goes away while the archive is being written.
    MainWindowSide side;
    bool removed = false;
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
    QVERIFY2(msgs.lastMessage().startsWith(QStringLiteral("Exception: ")), qPrintable(msgs.lastMessage()));
    QCOMPARE(side.status, QStringList({QStringLiteral("Saving data to backup file...")}));
    QCOMPARE(readFile(archive), QByteArray("the older archive"));
    QCOMPARE(filesIn(target), QStringList({QStringLiteral("purselog.zip")}));
}

void TestBackup::backupOntoFullDiskKeepsOlderArchive()
{
    // A file-size limit makes every write past 1 MiB fail the way a full disk does.
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/out");
    writeIniWithoutBooks(prog);
    writeFile(prog + QStringLiteral("/big.bin"), randomBytes(4000000));
    const QString archive = target + QStringLiteral("/purselog.zip");
    writeFile(archive, "the older archive");
    const Run r = run(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$@\""),
                       QStringLiteral(PURSELOG_ADMIN), QStringLiteral("backup"), QStringLiteral("--out"), archive,
                       QStringLiteral("--ini"), prog + QStringLiteral("/purselog.ini")});
    QCOMPARE(r.code, 1);
    QVERIFY2(!r.err.isEmpty(), "no message");
    QCOMPARE(readFile(archive), QByteArray("the older archive"));
    QCOMPARE(filesIn(target), QStringList({QStringLiteral("purselog.zip")}));
}

void TestBackup::backupIntoUnwritableFolderLeavesNothing()
{
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString target = root.path() + QStringLiteral("/out");
    writeIniWithoutBooks(prog);
    writeFile(prog + QStringLiteral("/data.txt"), "data");
    const QString archive = target + QStringLiteral("/purselog.zip");
    writeFile(archive, "the older archive");
    QStringList command;
    if (geteuid() == 0) {
        // Permissions do not stop root: write as an ordinary user instead.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs setpriv to drop root");
        for (const QString &d : {root.path(), prog})
            QFile::setPermissions(d, QFile::Permissions(0x7755));
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                << QStringLiteral("--clear-groups");
    } else {
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
    }
    command << QStringLiteral(PURSELOG_ADMIN) << QStringLiteral("backup") << QStringLiteral("--out") << archive
            << QStringLiteral("--ini") << prog + QStringLiteral("/purselog.ini");
    const Run r = run(command.takeFirst(), command);
    QFile::setPermissions(target, QFile::Permissions(0x7700));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Cannot save the backup file")), qPrintable(r.err));
    QCOMPARE(readFile(archive), QByteArray("the older archive"));
    QCOMPARE(filesIn(target), QStringList({QStringLiteral("purselog.zip")}));
}

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
