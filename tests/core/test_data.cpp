// The data layer against a real embedded Firebird database.

#include "plTextHelpers.h"
#include "plSettingsRow.h"
#include "TestBooks.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestData : public QObject
{
    Q_OBJECT
private slots:
    void schemaReadableByIsql();
    void forcedWritesOn();
    void moneyRoundTrip_data();
    void moneyRoundTrip();
    void textRoundTrip();
    void pidOrderAndJournalList();
    void commitRuleSeenFromSecondConnection();
    void nullsReadAsEmpty();
    void bofEofRules();
    void deleteCurrentRow();
    void namedParameters();
    void errorsCarryFirebirdMessage();
    void missingDatabaseIsAClearError();
    void reconnectAfterDisconnect();
    void secondProgramGetsClearMessage();
    void settingsLoad();
    void settingsWithoutRow();
    void createRefusesExisting();
    void engineLockFolderIsPrivate_data();
    void engineLockFolderIsPrivate();
};

// Feeds isql-fb a script on standard input, so only the output text is checked. The column names
// cover the PURSELOG, ACCOUNTS and SETTINGS tables together.
void TestData::schemaReadableByIsql()
{
    TestBooks books;
    QProcess p;
    p.start(QStringLiteral("isql-fb"),
            { QStringLiteral("-user"), QStringLiteral("SYSDBA"), books.dbPath() });
    p.write("show table purselog; show table accounts; show table settings; select pid, company, "
            "dataversion from settings;");
    // Closing standard input gives isql-fb end of input so it runs the script and exits. Without
    // it, waitForFinished would wait out its 30 seconds.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Each expected name is checked on its own and used as the failure text, so a failure says
    // which column is missing from the output.
    for (const char *col :
         { "PID", "JRNLTYPE", "JRNLDATE", "PAYMETHOD", "REFERENCE", "PAYEE", "DESCRIPTION",
           "ACCOUNTCODE", "AMOUNT", "INCLUDESGST", "GST", "OVERRIDEGST", "COMPANY", "DATAVERSION",
           "PASSWORD", "GSTDIV", "LOGO" })
        QVERIFY2(out.contains(QLatin1String(col)), col);
    // These patterns allow any run of spaces between column name and type, since the output pads
    // names to a width. They pin the type, not just the name.
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("JRNLDATE\\s+DATE"))));
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("AMOUNT\\s+NUMERIC\\(18, 4\\)"))));
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("PID\\s+INTEGER Not Null Identity"))));
    // TEST CO and 9.9 are the company and data version that TestBooks writes into the settings
    // row. settingsLoad expects the same values through LoadSettings.
    QVERIFY(out.contains(QStringLiteral("TEST CO")));
    QVERIFY(out.contains(QStringLiteral("9.9")));
}

// Reads only the header page with fbstat -h. The header lists the database attributes, and the
// test expects the forced-writes attribute among them.
void TestData::forcedWritesOn()
{
    TestBooks books;
    QProcess p;
    p.start(QStringLiteral("fbstat"), { QStringLiteral("-h"), books.dbPath() });
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("force write")), qPrintable(out));
}

// 12345678901234.5678 has 14 integer digits and 4 decimals, 18 digits in all, the most NUMERIC(18,
// 4) holds. 0.0001 is the smallest step it holds, and the negative rows check the sign survives.
void TestData::moneyRoundTrip_data()
{
    QTest::addColumn<QString>("amount");
    QTest::newRow("largest exact") << "12345678901234.5678";
    QTest::newRow("negative") << "-12345678901234.5678";
    QTest::newRow("ten-thousandth") << "0.0001";
    QTest::newRow("negative cent") << "-0.01";
    QTest::newRow("zero") << "0";
}

void TestData::moneyRoundTrip()
{
    QFETCH(QString, amount);
    TestBooks books;
    TestBooks::Entry e;
    e.amount = amount;
    e.gst = amount;
    // The same text goes into both AMOUNT and GST, so one expected Money value serves both
    // comparisons.
    const int pid = books.addEntry(e);
    TIBOQuery q(&books.db());
    q.setSQL(QStringLiteral(
            "select amount, gst, amount + gst as twice from purselog where pid = :pid"));
    q.ParamByName(QStringLiteral("PID")).setAsInteger(pid);
    q.Open();
    // The parse result's value is dereferenced without a check, so every data row must be text
    // that Money::parse accepts.
    const Money m = *Money::parse(amount).value;
    QCOMPARE(q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency(), m);
    // The cast keeps the column's scale of four, so the text is compared against the value written
    // with four decimals.
    QCOMPARE(q.FieldByName(QStringLiteral("GST")).AsCurrency(), m);
    // isql-fb sees the same digits.
    QCOMPARE(books.scalar(QStringLiteral(
                                  "select cast(amount as varchar(30)) from purselog where pid = %1")
                                  .arg(pid)),
             m.toString(4));
}

// The payee mixes accented, symbol and CJK characters with quotes, a semicolon and SQL text.
// Reading it back unchanged shows the value went in as data, not as part of the statement.
void TestData::textRoundTrip()
{
    TestBooks books;
    TestBooks::Entry e;
    e.payee = QStringLiteral("Z\u00fcrich \u00c5ngstr\u00f6m \u20ac \u4e2d\u6587 O'Brien \"x\"; "
                             "DROP TABLE PURSELOG; --");
    const int pid = books.addEntry(e);
    QCOMPARE(books.scalar(QStringLiteral("select payee from purselog where pid = %1").arg(pid)),
             e.payee);
    // One row and a readable table show the SQL text in the payee ran as nothing.
    QCOMPARE(books.count(), 1);
}

// PIDs follow insertion order, not journal date. The listing sorts by date first and by PID within
// a date.
void TestData::pidOrderAndJournalList()
{
    TestBooks books;
    TestBooks::Entry e;
    e.date = QDate(2024, 5, 1);
    e.payee = QStringLiteral("FIRST");
    const int a = books.addEntry(e);
    e.payee = QStringLiteral("SECOND");
    const int b = books.addEntry(e);
    e.date = QDate(2023, 1, 1);
    e.payee = QStringLiteral("OLD");
    const int c = books.addEntry(e);
    // OLD is inserted last with the earliest date, so its PID is the largest even though it sorts
    // last.
    QVERIFY(a < b && b < c);
    TIBOQuery q(&books.db());
    // The order is date descending, then PID descending. SECOND (2024-05-01, PID b) comes before
    // FIRST (same date, smaller a), and OLD (2023) comes last.
    q.setSQL(QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    q.Open();
    QStringList order;
    // Next on the last row sets Eof without moving, as bofEofRules shows. So the last payee is
    // appended twice: once on arrival and once after Next sets Eof, when the break ends the loop.
    for (q.First(); q.currentRecord() >= 0; q.Next()) {
        order << q.FieldByName(QStringLiteral("PAYEE")).AsString();
        if (q.Eof())
            break;
    }
    // This drops the second copy of OLD added by the final pass of the loop.
    order.removeDuplicates();
    QCOMPARE(order,
             (QStringList{ QStringLiteral("SECOND"), QStringLiteral("FIRST"),
                           QStringLiteral("OLD") }));
    // After the loop the cursor still rests on the last row, OLD, whose date is read here.
    QCOMPARE(q.FieldByName(QStringLiteral("JRNLDATE")).AsDate(), QDate(2023, 1, 1));
}

// The insert goes through connection one with no commit call. A second TData connection and a
// separate process must both see the row, so Execute has to leave it committed.
void TestData::commitRuleSeenFromSecondConnection()
{
    TestBooks books;
    // Both modules connect at construction. missingDatabaseIsAClearError instead passes false and
    // calls DataModuleCreate itself to catch its error.
    TData one(nullptr, true);
    TData two(nullptr, true);
    TIB_DSQL ins(&one.IBODatabase);
    ins.setSQL(QStringLiteral("INSERT INTO ACCOUNTS (ACCOUNTCODE, DESCRIPTION) VALUES "
                              "(:ACCOUNTCODE, :DESCRIPTION);"));
    ins.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(QStringLiteral("100"));
    ins.ParamByName(QStringLiteral("DESCRIPTION")).setAsString(QStringLiteral("FUEL"));
    ins.Execute();
    two.qryAccounts.setSQL(QStringLiteral("select * from accounts order by accountcode;"));
    two.qryAccounts.Open();
    QCOMPARE(two.qryAccounts.RecordCount(), 1);
    QCOMPARE(two.qryAccounts.FieldByName(QStringLiteral("DESCRIPTION")).AsString(),
             QStringLiteral("FUEL"));
    // And from another process.
    QCOMPARE(books.scalar(QStringLiteral("select description from accounts")),
             QStringLiteral("FUEL"));
}

// JRNLDATE is left out of the insert and the listed columns are set to null. Each accessor then
// returns its empty value: an empty string, a default Money, 0 and an invalid QDate.
void TestData::nullsReadAsEmpty()
{
    TestBooks books;
    books.exec(QStringLiteral("insert into purselog (payee, amount, gst, includesgst) values "
                              "(null, null, null, null)"));
    TIBOQuery q(&books.db());
    q.setSQL(QStringLiteral("select * from purselog"));
    q.Open();
    QVERIFY(q.FieldByName(QStringLiteral("PAYEE")).IsNull());
    QCOMPARE(q.FieldByName(QStringLiteral("PAYEE")).AsString(), QString());
    QCOMPARE(q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency(), Money());
    QCOMPARE(q.FieldByName(QStringLiteral("INCLUDESGST")).AsInteger(), 0);
    QVERIFY(!q.FieldByName(QStringLiteral("JRNLDATE")).AsDate().isValid());
}

// Bof is true on the first row, while Eof becomes true only after a Next from the last row. RecNo
// counts from 0 and does not move past either end.
void TestData::bofEofRules()
{
    TestBooks books;
    for (int i = 0; i < 3; ++i)
        books.addAccount(QStringLiteral("A%1").arg(i), QStringLiteral("X"));
    TIBOQuery q(&books.db());
    q.setSQL(QStringLiteral("select * from accounts order by accountcode"));
    q.Open();
    QVERIFY(q.Bof() && !q.Eof());
    q.Next();
    QVERIFY(!q.Bof() && !q.Eof());
    q.Next();
    QCOMPARE(q.RecNo(), 2);
    QVERIFY(!q.Eof()); // on the last row, not yet past it
    q.Next();
    // The failed step past the end sets Eof but leaves RecNo on the last row, 2.
    QVERIFY(q.Eof());
    QCOMPARE(q.RecNo(), 2);
    q.Prior();
    QVERIFY(!q.Eof());
    QCOMPARE(q.RecNo(), 1);
    // Unlike stepping onto the last row with Next, jumping there with Last sets Eof at once.
    q.Last();
    QVERIFY(q.Eof());
    q.First();
    QVERIFY(q.Bof());
    // Prior from the first row keeps Bof set and RecNo at 0.
    q.Prior();
    QVERIFY(q.Bof());
    QCOMPARE(q.RecNo(), 0);

    books.exec(QStringLiteral("delete from accounts"));
    // Opening again reruns the query on the same object and now sees no rows after the delete.
    // This needs no separate close.
    q.Open();
    QVERIFY(q.Bof() && q.Eof() && q.IsEmpty());
    // An empty result has current record -1, and a field read on it gives 0 rather than an error.
    QCOMPARE(q.currentRecord(), -1);
    QCOMPARE(q.FieldByName(QStringLiteral("PID")).AsInteger(), 0);
}

// The cursor is moved onto B and B is deleted. The row goes from the database and from the open
// result, and the cursor lands on the following row, C.
void TestData::deleteCurrentRow()
{
    TestBooks books;
    const int a = books.addAccount(QStringLiteral("A"), QStringLiteral("1"));
    const int b = books.addAccount(QStringLiteral("B"), QStringLiteral("2"));
    const int c = books.addAccount(QStringLiteral("C"), QStringLiteral("3"));
    TData dm(nullptr, true);
    dm.qryAccounts.setSQL(QStringLiteral("select * from accounts order by accountcode;"));
    dm.qryAccounts.Open();
    dm.qryAccounts.Next();
    QCOMPARE(dm.qryAccounts.FieldByName(QStringLiteral("PID")).AsInteger(), b);
    dm.qryAccounts.Delete(TIBOQuery::Table::Accounts);
    QCOMPARE(dm.qryAccounts.RecordCount(), 2);
    QCOMPARE(dm.qryAccounts.FieldByName(QStringLiteral("PID")).AsInteger(), c);
    // list() over the PIDs in order gives text like 5,7 for a = 5 and c = 7. This shows B's row is
    // gone from the table itself.
    QCOMPARE(books.scalar(QStringLiteral(
                     "select list(pid) from (select pid from accounts order by pid)")),
             QStringLiteral("%1,%2").arg(a).arg(c));
}

// The code and description hold a colon and a quote. Inside quotes, ':code' is a literal and not a
// parameter, and :code and :CODE name one parameter, so one assignment fills both.
void TestData::namedParameters()
{
    TestBooks books;
    books.addAccount(QStringLiteral("X:1"), QStringLiteral("it's"));
    TIBOQuery q(&books.db());
    q.setSQL(QStringLiteral(
            "select count(*) as n from accounts where accountcode = :code or ':code' = :CODE"));
    q.ParamByName(QStringLiteral("code")).setAsString(QStringLiteral("X:1"));
    q.Open();
    // The quoted literal never equals X:1, so the count of 1 comes only from the first condition.
    QCOMPARE(q.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    // Asking for a parameter the statement lacks throws DatabaseError rather than returning
    // something to fill.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.ParamByName(QStringLiteral("nothere")));
}

void TestData::errorsCarryFirebirdMessage()
{
    TestBooks books;
    TIBOQuery q(&books.db());
    q.setSQL(QStringLiteral("select * from no_such_table"));
    try {
        q.Open();
        QFAIL("no error");
    } catch (const DatabaseError &e) {
        // Firebird reports the unknown table by its upper-case name, and the message must pass
        // that through.
        QVERIFY2(e.message().contains(QStringLiteral("NO_SUCH_TABLE")), qPrintable(e.message()));
    }
    // A value too long for its column is refused and nothing is written.
    TIB_DSQL ins(&books.db());
    ins.setSQL(QStringLiteral("INSERT INTO ACCOUNTS (ACCOUNTCODE, DESCRIPTION) VALUES (:A, :D)"));
    // Twenty-one characters is longer than ACCOUNTCODE allows, so Execute throws.
    ins.ParamByName(QStringLiteral("A")).setAsString(QString(21, QLatin1Char('A')));
    ins.ParamByName(QStringLiteral("D")).setAsString(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ins.Execute());
    // Counting ACCOUNTS afterwards shows the failed insert left no row behind.
    QCOMPARE(books.count(QString(), QStringLiteral("ACCOUNTS")), 0);
}

// With create off, TestBooks gives a path where no database file exists.
void TestData::missingDatabaseIsAClearError()
{
    TestBooks::Options o;
    o.create = false;
    TestBooks books(o);
    TData dm(nullptr, false);
    try {
        dm.DataModuleCreate();
        QFAIL("connected to a missing file");
    } catch (const DatabaseError &e) {
        // The test accepts either the path or the system's no-such-file text, whichever the error
        // carries.
        QVERIFY2(e.message().contains(books.dbPath())
                         || e.message().contains(QStringLiteral("No such file")),
                 qPrintable(e.message()));
    }
    // A failed connect leaves the database marked as not connected.
    QVERIFY(!dm.IBODatabase.Connected());
    // The next statement tries to connect again (and fails the same way).
    dm.qrySettings.setSQL(QStringLiteral("select * from settings;"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.qrySettings.Open());
}

// DisconnectAll returns the databases it disconnected. This module's must be among them, and the
// list is handed back to ReconnectAll at the end.
void TestData::reconnectAfterDisconnect()
{
    TestBooks books;
    TData dm(nullptr, true);
    dm.qrySettings.setSQL(QStringLiteral("select * from settings;"));
    dm.qrySettings.Open();
    const auto was = TIBODatabase::DisconnectAll();
    QVERIFY(!dm.IBODatabase.Connected());
    // The returned list is searched by address for this module's database.
    QVERIFY(std::find(was.begin(), was.end(), &dm.IBODatabase) != was.end());
    // A prepared statement from the old attachment is never reused.
    dm.qrySettings.Open();
    QCOMPARE(dm.qrySettings.FieldByName(QStringLiteral("COMPANY")).AsString(),
             QStringLiteral("TEST CO"));
    // Opening the query has already reconnected this module. This call reconnects the rest of the
    // list.
    TIBODatabase::ReconnectAll(was);
}

// While this process holds an attachment, the admin program pointed at the same books must fail
// with a message and a nonzero exit code. The holding process must keep working afterwards.
void TestData::secondProgramGetsClearMessage()
{
    TestBooks books;
    TData dm(nullptr, true); // this process holds the file
    QProcess p;
    // The admin program is named by PURSELOG_ADMIN, and its generate command is given the books'
    // ini file.
    p.start(QStringLiteral(PURSELOG_ADMIN),
            { QStringLiteral("generate"), QStringLiteral("--entries"), QStringLiteral("1"),
              QStringLiteral("--ini"), books.dir() + QStringLiteral("purselog.ini") });
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("open in another program")), qPrintable(err));
    // This process keeps working.
    dm.qrySettings.setSQL(QStringLiteral("select * from settings;"));
    dm.qrySettings.Open();
    QCOMPARE(dm.qrySettings.RecordCount(), 1);
}

// The update fills the settings row that LoadSettings reads into the global variables. Company and
// data version keep the values TestBooks wrote.
void TestData::settingsLoad()
{
    TestBooks books;
    books.exec(QStringLiteral("update settings set name = 'ANN', abn = '51 824 753 556', gst = "
                              "0.1, gstdiv = 11, logo = 1, "
                              "password = '  ' where pid = 1"));
    TData dm(nullptr, true);
    LoadSettings(&dm);
    QCOMPARE(sOwnersCompany, QStringLiteral("TEST CO"));
    QCOMPARE(sOwnersName, QStringLiteral("ANN"));
    QCOMPARE(sOwnersABN, QStringLiteral("51 824 753 556"));
    QCOMPARE(sDataVersion, QStringLiteral("9.9"));
    // GST 0.1 is expected as Money::fromRaw(1000). That is 1000 units of 0.0001, the four decimals
    // of NUMERIC(18, 4).
    QCOMPARE(curGST, Money::fromRaw(1000));
    QCOMPARE(iGSTDIV, 11);
    QCOMPARE(iOwnersLogo, 1);
    // The password is stored as two spaces and compared after trimming, so the check holds whether
    // LoadSettings keeps them or not.
    QCOMPARE(trimText(sPassword), QString());
}

// The globals are given stale values first. Their reset to empty and zero then shows LoadSettings
// clears them when the settings table has no row.
void TestData::settingsWithoutRow()
{
    TestBooks books;
    books.exec(QStringLiteral("delete from settings"));
    sOwnersCompany = QStringLiteral("stale");
    iGSTDIV = 5;
    TData dm(nullptr, true);
    LoadSettings(&dm);
    QCOMPARE(sOwnersCompany, QString());
    QCOMPARE(sPassword, QString());
    QCOMPARE(iGSTDIV, 0);
    QCOMPARE(curGST, Money());
}

// Creating books at a path that already holds a database throws. The existing settings row still
// reads TEST CO afterwards.
void TestData::createRefusesExisting()
{
    TestBooks books;
    QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            createPurselogDatabase(books.params(), QStringLiteral("X"), QStringLiteral("1")));
    QCOMPARE(books.scalar(QStringLiteral("select company from settings")),
             QStringLiteral("TEST CO"));
}

void TestData::engineLockFolderIsPrivate_data()
{
    // The admin tool creates books with the embedded engine, which keeps its
    // lock files in a folder of the user's own.
    QTest::addColumn<bool>("runtime"); // XDG_RUNTIME_DIR names a folder of the user's
    QTest::addColumn<QString>("before"); // what stands at the lock folder's place
    QTest::addColumn<QString>("problem"); // empty: the books are made
    QTest::newRow("runtime folder") << true << "none"
                                    << "";
    // Each problem row expects this text in the admin program's error output, alongside "lock
    // files".
    QTest::newRow("runtime folder, lock folder open to all") << true << "open"
                                                             << "has mode 0777 instead of 0700";
    QTest::newRow("runtime folder, lock folder a link") << true << "link"
                                                        << "is a symbolic link";
    QTest::newRow("no runtime folder") << false << "none"
                                       << "";
    QTest::newRow("no runtime folder, lock folder open to all") << false << "open"
                                                                << "has mode 0777 instead of 0700";
    QTest::newRow("no runtime folder, lock folder a link") << false << "link"
                                                           << "is a symbolic link";
}

void TestData::engineLockFolderIsPrivate()
{
    QFETCH(bool, runtime);
    QFETCH(QString, before);
    QFETCH(QString, problem);
    // Everything lives in one temporary folder. run stands for the runtime folder and gets mode
    // 0700, temp stands for TMPDIR, and prog holds the ini file and the new database.
    QTemporaryDir tmp;
    const QString run = tmp.path() + QStringLiteral("/run");
    const QString temp = tmp.path() + QStringLiteral("/temp");
    const QString prog = tmp.path() + QStringLiteral("/prog");
    for (const QString &d : { run, temp, prog })
        QVERIFY(QDir().mkpath(d));
    QVERIFY(::chmod(QFile::encodeName(run).constData(), 0700) == 0);
    // With a runtime folder the lock folder sits inside it. Otherwise it sits under TMPDIR with
    // the effective user ID in its name.
    const QString lock = runtime ? run + QStringLiteral("/purselog-firebird")
                                 : temp + QStringLiteral("/purselog-firebird-%1").arg(geteuid());
    // Another user's preparations: a folder anyone may write, holding a link
    // named like one of the engine's files to a file of the victim's.
    const QString victim = tmp.path() + QStringLiteral("/victim.txt");
    {
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("the victim's file\n");
    }
    // The victim file starts with mode 0600 and known text. The end of the test checks both are
    // unchanged in every row.
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0600) == 0);
    // In the "open" case, a lock folder with mode 0777 already exists and holds an fb_init link to
    // the victim.
    if (before == QLatin1String("open")) {
        QVERIFY(QDir().mkdir(lock));
        QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0777) == 0);
        QVERIFY(QFile::link(victim, lock + QStringLiteral("/fb_init")));
    } else if (before == QLatin1String("link")) {
        const QString theirs = tmp.path() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkdir(theirs));
        QVERIFY(::chmod(QFile::encodeName(theirs).constData(), 0777) == 0);
        QVERIFY(QFile::link(victim, theirs + QStringLiteral("/fb_init")));
        QVERIFY(QFile::link(theirs, lock));
    }
    QFile ini(prog + QStringLiteral("/purselog.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // FBPath ./ with FBData made.fdb, and the test expects the database as made.fdb inside prog,
    // beside this ini.
    ini.write("[FIREBIRD]\nFBPath=./\nFBData=made.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing FIREBIRD_LOCK and setting TMPDIR means the lock folder the tool picks is one of the
    // two paths built above.
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    if (runtime)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    else
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PURSELOG_ADMIN),
            { QStringLiteral("create"), QStringLiteral("--ini"), ini.fileName() });
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());

    struct stat st;
    if (problem.isEmpty()) {
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY(QFileInfo::exists(prog + QStringLiteral("/made.fdb")));
        // lstat reports a link itself rather than its target, so a symbolic link at the lock path
        // would fail the directory check.
        QVERIFY(::lstat(QFile::encodeName(lock).constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so only exactly 0700
        // passes.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, geteuid());
        // The engine really keeps its files there.
        QVERIFY(!QDir(lock).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    } else {
        // Each refusal exits with code 1 and names both the problem and the lock files. No
        // database may be created.
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(problem) && err.contains(QStringLiteral("lock files")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(prog + QStringLiteral("/made.fdb")));
    }
    // In every row the victim's text, mode and owner stay as written, so nothing was written
    // through the planted links.
    QFile v(victim);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("the victim's file\n"));
    QVERIFY(::stat(QFile::encodeName(victim).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    QCOMPARE(st.st_uid, geteuid());
}

QTEST_GUILESS_MAIN(TestData)
#include "test_data.moc"
