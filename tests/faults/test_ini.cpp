// The configuration file as people leave it: missing, keys missing, odd
// spacing, and a scrambled password that uses every character of the
// scrambler's alphabet. The program must start on the books it names (or
// say plainly why it cannot), never guess, never crash.

#include "FaultSuite.h"
#include "TestSupport.h"

#include "plCrypt.h"
#include "plDataGrid.h"
#include "plMain.h"

#include <QLabel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace Faults;

namespace {

void writeBytes(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

QString sqlLiteral(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''"))
            + QLatin1Char('\'');
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void missingFile_data();
    void missingFile();
    void oddFiles_data();
    void oddFiles();
    void scrambledPasswordWithEveryCharacter();
    void serverBooksWriteThrough();

private:
    QString m_ownServer; // a server of this test's own when the tests' server is not running
};

void TestIniFile::initTestCase()
{
    if (TestBooks::serverPort().isEmpty()) {
        m_ownServer = QDir::tempPath()
                + QStringLiteral("/purselog-faults-server-%1")
                          .arg(QCoreApplication::applicationPid());
        QCOMPARE(QProcess::execute(QStringLiteral(FBSERVER_SCRIPT),
                                   { QStringLiteral("start"), m_ownServer }),
                 0);
        qputenv("PURSELOG_TEST_FBSERVER", QFile::encodeName(m_ownServer));
    }
}

void TestIniFile::cleanupTestCase()
{
    if (!m_ownServer.isEmpty()) {
        QProcess::execute(QStringLiteral(FBSERVER_SCRIPT), { QStringLiteral("stop"), m_ownServer });
        QDir(m_ownServer).removeRecursively();
        qunsetenv("PURSELOG_TEST_FBSERVER");
    }
}

void TestIniFile::missingFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no file") << "none";
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("an empty file") << "empty";
    QTest::newRow("no FIREBIRD section") << "other section";
    QTest::newRow("binary junk") << "junk";
}

void TestIniFile::missingFile()
{
    // Every key takes its default: the embedded books at /purselog/purselog.fdb,
    // which are not there. The start-up says so and stops; the window opens.
    QFETCH(QString, how);
    TestBooks::Options o;
    o.create = false;
    TestBooks books(o);
    const QString ini = books.dir() + QStringLiteral("purselog.ini");
    QFile::remove(ini);
    if (how == QLatin1String("folder"))
        QDir().mkpath(ini);
    else if (how == QLatin1String("empty"))
        writeBytes(ini, QByteArray());
    else if (how == QLatin1String("other section"))
        writeBytes(ini, "[FIREBIRDS]\nFBPath=./\nFBData=purselog.fdb\nFBProtocol=TCP\n");
    else if (how == QLatin1String("junk"))
        writeBytes(ini,
                   QByteArray("\x00\xff\xfe[FIREBIRD\n=\n==\n\x01\x02=\x03", 22)
                           + QByteArray(3000, '\x9c'));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/purselog/purselog.fdb")));
    ++figures().badInputs;
    MsgResponder msg;
    Tmain w;
    QVERIFY(!w.startupCompleted());
    QCOMPARE(sFBPath, QStringLiteral("/purselog/"));
    QCOMPARE(sFBData, QStringLiteral("purselog.fdb"));
    QCOMPARE(sFBProtocol, QStringLiteral("LOCAL"));
    QCOMPARE(msg.errorCount(), 1);
    QVERIFY2(msg.lastMessage().contains(QLatin1String("/purselog/purselog.fdb")),
             qPrintable(msg.lastMessage()));
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog"));
    QCOMPARE(w.cxGrid->rowCount(), 0);
    QVERIFY(!QFileInfo::exists(
            QStringLiteral("/purselog/purselog.fdb"))); // nothing is created in its place
}

void TestIniFile::oddFiles_data()
{
    QTest::addColumn<QByteArray>("ini"); // {dir}: the program folder
    QTest::addColumn<QString>("folder"); // where the books are, below the program folder
    QTest::newRow("only the two keys that matter")
            << QByteArray("[FIREBIRD]\nFBPath=./\nFBData=purselog.fdb\n") << "";
    QTest::newRow("blanks and tabs everywhere")
            << QByteArray("  \t\n   [  FIREBIRD\t]   \n\tFBPath \t=\t ./ \t\n   FBData=   "
                          "purselog.fdb   \n  FBProtocol  =  LOCAL  \n")
            << "";
    QTest::newRow("Windows line ends and a byte order mark") << QByteArray(
            "\xef\xbb\xbf[FIREBIRD]\r\nFBPath=./\r\nFBData=purselog.fdb\r\nFBName=SYSDBA\r\n")
                                                             << "";
    QTest::newRow("old Mac line ends")
            << QByteArray("[FIREBIRD]\rFBPath=./\rFBData=purselog.fdb\r") << "<fails>";
    QTest::newRow("names in any case")
            << QByteArray("[firebird]\nfbpath=./\nFBDATA=purselog.fdb\nfbprotocol=local\n") << "";
    QTest::newRow("comments, other sections, repeated keys")
            << QByteArray("; a comment\n[OTHER]\nFBData=wrong.fdb\n[FIREBIRD]\n# "
                          "FBData=wrong.fdb\nFBPath=./\nFBData=purselog.fdb\n"
                          "FBData=second.fdb\n[LATER]\nFBPath=/nowhere/\n")
            << "";
    QTest::newRow("a line without an equals sign")
            << QByteArray("[FIREBIRD]\nFBPath\nFBPath=./\ngarbage\nFBData=purselog.fdb\n") << "";
    QTest::newRow("a folder with blanks and accents")
            << QByteArray("[FIREBIRD]\nFBPath=./b\xc3\xbc"
                          "cher und belege/\nFBData=purselog.fdb\n")
            << "b\u00fccher und belege";
    QTest::newRow("an absolute folder")
            << QByteArray("[FIREBIRD]\nFBPath={dir}abs/\nFBData=purselog.fdb\n") << "abs";
    QTest::newRow("the folder without its trailing separator")
            << QByteArray("[FIREBIRD]\nFBPath=./sub\nFBData=/purselog.fdb\n") << "sub";
    QTest::newRow("an empty password and an empty server") << QByteArray(
            "[FIREBIRD]\nFBPath=./\nFBData=purselog.fdb\nFBPassw=\nFBServer=\nFBPort=\n")
                                                           << "";
}

void TestIniFile::oddFiles()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, folder);
    TestBooks books;
    books.addEntry(TestBooks::Entry());
    books.closeDb();
    if (!folder.isEmpty() && folder != QLatin1String("<fails>")) {
        QDir().mkpath(books.dir() + folder);
        QVERIFY(QFile::rename(books.dbPath(),
                              books.dir() + folder + QStringLiteral("/purselog.fdb")));
    }
    ini.replace("{dir}", QFile::encodeName(books.dir()));
    writeBytes(books.dir() + QStringLiteral("purselog.ini"), ini);
    ++figures().badInputs;
    MsgResponder msg;
    Tmain w;
    if (folder == QLatin1String("<fails>")) {
        // One long line to a reader that splits at line feeds: the start-up
        // fails plainly rather than opening something else.
        QVERIFY(!w.startupCompleted());
        QCOMPARE(msg.errorCount(), 1);
        return;
    }
    QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
    QVERIFY(w.startupCompleted());
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - TEST CO"));
    QCOMPARE(w.cxGrid->rowCount(), 1);
}

void TestIniFile::scrambledPasswordWithEveryCharacter()
{
    // A database user whose password is the scrambler's whole alphabet; the
    // INI holds it scrambled. The program must reach the books with it.
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    books.addEntry(TestBooks::Entry());
    const QString user = QStringLiteral("FAULTS%1").arg(QCoreApplication::applicationPid());
    books.exec(QStringLiteral("create or alter user %1 password %2").arg(user, sqlLiteral(sAMap)));
    for (const char *table : { "purselog", "accounts", "settings" })
        books.exec(QStringLiteral("grant all on %1 to user %2").arg(QLatin1String(table), user));
    const QString scrambled = KRVEncrypt(sAMap);
    QCOMPARE(scrambled.size(), sAMap.size());
    const QString port = TestBooks::serverPort();
    const QString dataDir = QFileInfo(books.dbPath()).absolutePath() + QLatin1Char('/');
    const QString file = QFileInfo(books.dbPath()).fileName();
    auto ini = [&](const QString &password) {
        return QStringLiteral("[FIREBIRD]\r\n  FBData = "
                              "%1\r\nFBPath=%2\r\nFBServer=127.0.0.1\r\nFBPort=%3\r\nFBName=%4\r\n"
                              "FBPassw=%5\r\nFBProtocol=TCP/IP\r\n")
                .arg(file, dataDir, port, user, password);
    };

    // The whole path: the file, the reader, the unscrambler, the server's check.
    books.db(); // keep the administrator's own connection, made before the INI changes
    books.writeIni(ini(scrambled));
    QCOMPARE(sFBPassw, scrambled);
    QCOMPARE(buildConnectionParams().password, sAMap);
    {
        MsgResponder msg;
        Tmain w;
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        QVERIFY(w.startupCompleted());
        QCOMPARE(w.cxGrid->rowCount(), 1);
        // A user granted only the journal's tables sees the journal, and why
        // its documents are not counted.
        QVERIFY2(w.statusPanel0->text().startsWith(
                         QLatin1String("The documents could not be counted: no permission")),
                 qPrintable(w.statusPanel0->text()));
    }
    // One character short is refused by the server, and said so.
    books.writeIni(ini(scrambled.left(scrambled.size() - 1)));
    {
        MsgResponder msg;
        Tmain w;
        QVERIFY(!w.startupCompleted());
        QCOMPARE(msg.errorCount(), 1);
        QVERIFY2(msg.lastMessage().contains(QLatin1String("password"), Qt::CaseInsensitive),
                 qPrintable(msg.lastMessage()));
    }
    books.exec(QStringLiteral("drop user %1").arg(user));
}

void TestIniFile::serverBooksWriteThrough()
{
    // Books made on a server are written through to the disk as well.
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    const Run r =
            run(QStringLiteral(FBSTAT),
                { QStringLiteral("-h"),
                  QStringLiteral("127.0.0.1/%1:%2").arg(TestBooks::serverPort(), books.dbPath()),
                  QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                  QStringLiteral("secret") });
    QVERIFY2(r.code == 0 && r.out.contains(QLatin1String("force write")),
             qPrintable(r.out + r.err));
}

namespace Faults {
QObject *NewIniTest()
{
    return new TestIniFile;
}
} // namespace Faults

#include "test_ini.moc"
