// Books of every earlier schema version open and are upgraded to the same
// schema new books get, with their rows intact; books newer than the
// program are refused; a failing step leaves the books exactly as they were
// before it; two programs at the same step upgrade the books once.

#include "TestBooks.h"
#include "TestPrograms.h"

#include "plArchive.h"
#include "plIniConfig.h"
#include "plSchemaUpgrade.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The steps of the program and one more of the test's own.
std::vector<SchemaStep> stepsWith(const QStringList &statements)
{
    std::vector<SchemaStep> steps = schemaSteps();
    steps.push_back(
            { programSchemaVersion() + 1, QStringLiteral("a step of the test"), statements });
    return steps;
}

// A connection that opens the books as they are.
std::unique_ptr<TIBODatabase> rawConnection(ConnectionParams p)
{
    p.openAsIs = true;
    auto db = std::make_unique<TIBODatabase>();
    db->setParams(p);
    db->Connect();
    return db;
}

QString adminIni(const TestBooks &books)
{
    return books.dir() + QStringLiteral("purselog.ini");
}

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void oldBooksUpgrade_data();
    void oldBooksUpgrade();
    void newerBooksRefused_data();
    void newerBooksRefused();
    void failedStepLeavesBooksAsTheyWere_data();
    void failedStepLeavesBooksAsTheyWere();
    void anotherProgramUpgrading_data();
    void anotherProgramUpgrading();
    void restoredOldBackupUpgrades();
};

void TestSchemaUpgrade::oldBooksUpgrade_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("opener");
    for (int v = 0; v < programSchemaVersion(); ++v)
        QTest::addRow("version %d, connection", v) << v << "connection";
    QTest::newRow("version 0, admin upgrade") << 0 << "admin upgrade";
    QTest::newRow("version 0, admin export") << 0 << "admin export";
}

void TestSchemaUpgrade::oldBooksUpgrade()
{
    QFETCH(int, from);
    QFETCH(QString, opener);
    QStringList fresh;
    {
        TestBooks books;
        fresh = booksSignature(books.db());
    }
    TestBooks::Options o;
    o.schemaVersion = from;
    TestBooks books(o);
    QCOMPARE(booksSchemaVersion(books.db()), from);
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("KEPT PAYEE");
    e.amount = QStringLiteral("12345678901234.5678");
    e.gst = QStringLiteral("0.0001");
    const int pid = books.addEntry(e);
    books.closeDb();

    if (opener == QLatin1String("connection")) {
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        db.Connect();
    } else {
        const QStringList args = opener == QLatin1String("admin upgrade")
                ? QStringList{ QStringLiteral("upgrade"), QStringLiteral("--ini"), adminIni(books) }
                : QStringList{ QStringLiteral("export"),
                               QStringLiteral("--format"),
                               QStringLiteral("csv"),
                               QStringLiteral("--out"),
                               books.dir() + QStringLiteral("out.csv"),
                               QStringLiteral("--ini"),
                               adminIni(books) };
        const ProgramRun r = runProgram(QStringLiteral(PURSELOG_ADMIN), args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        if (opener == QLatin1String("admin upgrade"))
            QVERIFY2(r.out.contains(QStringLiteral("upgraded from schema version %1 to %2")
                                            .arg(from)
                                            .arg(programSchemaVersion())),
                     qPrintable(r.out));
    }

    TIBODatabase &db = books.db();
    QCOMPARE(booksSchemaVersion(db), programSchemaVersion());
    QCOMPARE(booksSignature(db), fresh);
    QCOMPARE(books.scalar(QStringLiteral("select payee || '|' || amount || '|' || gst from "
                                         "purselog where pid = %1")
                                  .arg(pid)),
             QStringLiteral("KEPT PAYEE|12345678901234.5678|0.0001"));
    QCOMPARE(books.scalar(QStringLiteral("select company from settings")),
             QStringLiteral("TEST CO"));
}

void TestSchemaUpgrade::newerBooksRefused_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("connection") << "connection";
    QTest::newRow("data module") << "data module";
    QTest::newRow("admin report") << "admin report";
    QTest::newRow("admin upgrade") << "admin upgrade";
}

void TestSchemaUpgrade::newerBooksRefused()
{
    QFETCH(QString, opener);
    TestBooks books;
    const int newer = programSchemaVersion() + 3;
    books.closeDb();
    executeImmediate(*rawConnection(books.params()), schemaVersionStatement(newer));
    const QStringList before = [&] {
        auto raw = rawConnection(books.params());
        return booksSignature(*raw);
    }();

    QString message;
    if (opener == QLatin1String("connection")) {
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        try {
            db.Connect();
        } catch (const BooksTooNewError &e) {
            message = e.message();
        }
        QVERIFY(!db.Connected());
    } else if (opener == QLatin1String("data module")) {
        try {
            TData dm(nullptr, true);
        } catch (const DatabaseError &e) {
            message = e.message();
        }
    } else {
        const QString out = books.dir() + QStringLiteral("list.pdf");
        const QStringList args = opener == QLatin1String("admin upgrade")
                ? QStringList{ QStringLiteral("upgrade"), QStringLiteral("--ini"), adminIni(books) }
                : QStringList{ QStringLiteral("report"),   QStringLiteral("account-list"),
                               QStringLiteral("--format"), QStringLiteral("pdf"),
                               QStringLiteral("--out"),    out,
                               QStringLiteral("--ini"),    adminIni(books) };
        const ProgramRun r = runProgram(QStringLiteral(PURSELOG_ADMIN), args);
        QCOMPARE(r.code, 1);
        QVERIFY(!QFile::exists(out));
        message = r.err;
    }
    QVERIFY2(message.contains(QStringLiteral("schema version %1").arg(newer))
                     && message.contains(
                             QStringLiteral("up to version %1").arg(programSchemaVersion())),
             qPrintable(message));
    auto raw = rawConnection(books.params());
    QCOMPARE(booksSchemaVersion(*raw), newer);
    QCOMPARE(booksSignature(*raw), before);
}

void TestSchemaUpgrade::failedStepLeavesBooksAsTheyWere_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reason"); // in the message
    const QString bad = QStringLiteral("CREATE TABLE PURSELOG (A INTEGER)");
    const QString table = QStringLiteral("CREATE TABLE UPGRADE_TEST (A INTEGER, B VARCHAR(10))");
    const QString index = QStringLiteral("CREATE INDEX IX_UPGRADE_TEST ON UPGRADE_TEST (A)");
    const QString trigger = QStringLiteral(
            "CREATE TRIGGER UPGRADE_TEST_BI FOR UPGRADE_TEST BEFORE INSERT AS BEGIN NEW.B = 'X'; "
            "END");
    const QString data = QStringLiteral("UPDATE SETTINGS SET COMPANY = 'CHANGED', GSTDIV = 7");
    QTest::newRow("its first statement fails") << QStringList{ bad, table } << "PURSELOG";
    QTest::newRow("after a table and an index") << QStringList{ table, index, bad } << "PURSELOG";
    QTest::newRow("after a data change") << QStringList{ data, table, trigger, bad } << "PURSELOG";
    QTest::newRow("a statement the engine cannot read")
            << QStringList{ table, QStringLiteral("CREATE TABEL X (A INTEGER)") } << "TABEL";
}

void TestSchemaUpgrade::failedStepLeavesBooksAsTheyWere()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    TestBooks books;
    const int version = programSchemaVersion();
    auto db = rawConnection(books.params());
    const QStringList before = booksSignature(*db);
    const QString settings = books.scalar(
            QStringLiteral("select company || '|' || gstdiv from settings where pid = 1"));

    int left = -1;
    QString message;
    try {
        upgradeBooks(*db, stepsWith(statements));
    } catch (const UpgradeError &e) {
        left = e.versionLeft();
        message = e.message();
    }
    QCOMPARE(left, version);
    QVERIFY2(message.contains(QStringLiteral("version %1 (a step of the test)").arg(version + 1))
                     && message.contains(reason)
                     && message.contains(QStringLiteral("still at version %1").arg(version)),
             qPrintable(message));
    QCOMPARE(booksSchemaVersion(*db), version);
    QCOMPARE(booksSignature(*db), before);
    QCOMPARE(books.scalar(QStringLiteral("select company || '|' || gstdiv from settings where "
                                         "pid = 1")),
             settings);

    // Mended, the same step simply runs.
    QStringList mended;
    for (const QString &s : statements)
        if (!s.contains(QLatin1String("PURSELOG")) && !s.contains(QLatin1String("TABEL")))
            mended << s;
    const UpgradeResult r = upgradeBooks(*db, stepsWith(mended));
    QCOMPARE(r.from, version);
    QCOMPARE(r.to, version + 1);
    QCOMPARE(booksSchemaVersion(*db), version + 1);
    QCOMPARE(books.scalar(QStringLiteral("select count(*) from rdb$relations where "
                                         "rdb$relation_name = 'UPGRADE_TEST'")),
             QStringLiteral("1"));
}

void TestSchemaUpgrade::anotherProgramUpgrading_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("otherFinishes");
    QTest::newRow("embedded, the other finishes") << false << true;
    QTest::newRow("embedded, the other never finishes") << false << false;
    QTest::newRow("server, the other finishes") << true << true;
    QTest::newRow("server, the other never finishes") << true << false;
}

void TestSchemaUpgrade::anotherProgramUpgrading()
{
    QFETCH(bool, server);
    QFETCH(bool, otherFinishes);
    TestBooks::Options o;
    o.server = server;
    TestBooks books(o);
    const int version = programSchemaVersion();
    const QStringList step = {
        QStringLiteral("CREATE TABLE UPGRADE_TEST (A INTEGER)"),
        QStringLiteral("CREATE INDEX IX_UPGRADE_TEST ON UPGRADE_TEST (A)"),
    };

    // The other program has claimed the step and is in the middle of it.
    auto other = rawConnection(books.params());
    auto otherStep = std::make_unique<Transaction>(*other);
    otherStep->execute(schemaVersionStatement(version + 1));
    for (const QString &s : step)
        otherStep->execute(s);

    auto db = rawConnection(books.params());
    UpgradeOptions options;
    options.waitForOthers = std::chrono::seconds(otherFinishes ? 120 : 2);
    QStringList told;
    options.waiting = [&](const QString &what) {
        told << what;
        if (otherFinishes && otherStep)
            otherStep->Commit();
    };
    if (otherFinishes) {
        const UpgradeResult r = upgradeBooks(*db, stepsWith(step), options);
        QCOMPARE(r.to, version + 1);
        QCOMPARE(r.stepsRun, 0);
    } else {
        QString message;
        try {
            upgradeBooks(*db, stepsWith(step), options);
        } catch (const DatabaseError &e) {
            QVERIFY(e.lockConflict());
            message = e.message();
        }
        QVERIFY2(message.contains(QStringLiteral("being upgraded by another program")),
                 qPrintable(message));
        otherStep.reset(); // the other program gives up: its step is undone
    }
    QVERIFY(!told.isEmpty());
    QVERIFY2(told.first().contains(QStringLiteral("version %1").arg(version + 1)),
             qPrintable(told.first()));
    QCOMPARE(booksSchemaVersion(*db), otherFinishes ? version + 1 : version);
    TIBOQuery q(db.get());
    q.setSQL(QStringLiteral("select count(*) from rdb$indices where rdb$index_name = "
                            "'IX_UPGRADE_TEST'"));
    q.Open();
    QCOMPARE(q.store()->int64Value(0, 0), otherFinishes ? 1 : 0);
}

void TestSchemaUpgrade::restoredOldBackupUpgrades()
{
    TestBooks::Options o;
    o.schemaVersion = 0;
    TestBooks old(o);
    TestBooks::Entry e;
    e.payee = QStringLiteral("FROM THE OLD BACKUP");
    old.addEntry(e);
    old.closeDb();
    QTemporaryDir keep;
    const QString archive = keep.path() + QStringLiteral("/old.zip");
    backupFolder(old.dir(), archive);

    TestBooks::Options none;
    none.create = false;
    TestBooks books(none);
    restoreFolder(archive, books.dir());
    LoadIniConfig();
    TIBODatabase db;
    db.setParams(buildConnectionParams());
    db.Connect();
    QCOMPARE(booksSchemaVersion(db), programSchemaVersion());
    QCOMPARE(books.scalar(QStringLiteral("select payee from purselog")),
             QStringLiteral("FROM THE OLD BACKUP"));
}

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
