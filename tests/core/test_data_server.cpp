// The same data layer over TCP/IP, against the tests' own Firebird server.

#include "plIniConfig.h"
#include "TestBooks.h"

#include "plCrypt.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestDataServer : public QObject
{
    Q_OBJECT
private slots:
    void moneyAndTextRoundTrip();
    void commitRuleAcrossConnections();
    void wrongPasswordRefused();
    void wrongPortRefused();
    void serverLockFolderIsPrivate();
};

void TestDataServer::moneyAndTextRoundTrip()
{
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    QVERIFY(!books.params().local);
    QVERIFY(books.params().databaseName.startsWith(QStringLiteral("127.0.0.1/")));
    TestBooks::Entry e;
    e.amount = QStringLiteral("-12345678901234.5678");
    e.payee = QStringLiteral("\u00c5ngstr\u00f6m \u20ac");
    const int pid = books.addEntry(e);
    TData dm(nullptr, true);
    dm.qryPurselog.setSQL(QStringLiteral("select * from purselog where pid = :PID"));
    dm.qryPurselog.ParamByName(QStringLiteral("PID")).setAsInteger(pid);
    dm.qryPurselog.Open();
    QCOMPARE(dm.qryPurselog.FieldByName(QStringLiteral("AMOUNT")).AsCurrency().raw(),
             -123456789012345678LL);
    QCOMPARE(dm.qryPurselog.FieldByName(QStringLiteral("PAYEE")).AsString(), e.payee);
}

void TestDataServer::commitRuleAcrossConnections()
{
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    TData one(nullptr, true), two(nullptr, true);
    TIB_DSQL ins(&one.IBODatabase);
    ins.setSQL(QStringLiteral("INSERT INTO ACCOUNTS (ACCOUNTCODE, DESCRIPTION) VALUES "
                              "(:ACCOUNTCODE, :DESCRIPTION);"));
    ins.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(QStringLiteral("200"));
    ins.ParamByName(QStringLiteral("DESCRIPTION")).setAsString(QStringLiteral("SALES"));
    ins.Execute();
    two.qryAccounts.setSQL(QStringLiteral("select * from accounts;"));
    two.qryAccounts.Open();
    QCOMPARE(two.qryAccounts.RecordCount(), 1);
}

void TestDataServer::wrongPasswordRefused()
{
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    sFBPassw = KRVEncrypt(QStringLiteral("wrong"));
    TData dm(nullptr, false);
    try {
        dm.DataModuleCreate();
        QFAIL("connected with a wrong password");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("password"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    sFBPassw = KRVEncrypt(QStringLiteral("secret"));
}

void TestDataServer::wrongPortRefused()
{
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    sFBPort = QStringLiteral("1"); // nothing listens there
    TData dm(nullptr, false);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.DataModuleCreate());
    LoadIniConfig();
    dm.DataModuleCreate();
    QVERIFY(dm.IBODatabase.Connected());
}

void TestDataServer::serverLockFolderIsPrivate()
{
    // The tests' own server keeps its lock files where no other user can reach.
    const QString dir = qEnvironmentVariable("PURSELOG_TEST_FBSERVER");
    QVERIFY(!dir.isEmpty());
    for (const QString &d : { dir, dir + QStringLiteral("/lock") }) {
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(d).constData(), &st) == 0);
        QVERIFY2(S_ISDIR(st.st_mode), qPrintable(d));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, geteuid());
    }
}

QTEST_GUILESS_MAIN(TestDataServer)
#include "test_data_server.moc"
