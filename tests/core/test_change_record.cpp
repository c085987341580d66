// The change record: every path into the books (this program, the admin
// tool, a plain isql-fb session; embedded and over the network) leaves a
// record with who made the change and each changed column's old and new
// value; the login password only as changed; records cannot be changed or
// deleted; the seal finds a record changed, deleted or reordered behind the
// program's back, and lists records not sealed yet without calling them
// faults.

#include "TestBooks.h"
#include "TestPrograms.h"

#include "plArchive.h"
#include "plAuditLog.h"
#include "plIniConfig.h"
#include "plJournalEntry.h"
#include "plSql.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

// Login name of the process's effective user from the password database, or empty when there is no
// entry. Sessions that record an operating system user should name this user.
QString osUser()
{
    const passwd *pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// Runs the SQL through isql-fb as SYSDBA, adding a password only when the books are not local, and
// ends with commit so the change stays. Closing the write channel ends isql's input so that it
// exits.
ProgramRun isql(TestBooks &books, const QString &sql)
{
    books.closeDb(); // an embedded engine in this process would keep the file from isql
    QStringList args{ QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA") };
    if (!books.params().local)
        args << QStringLiteral("-password") << QStringLiteral("secret");
    args << books.params().databaseName;
    QProcess p;
    p.start(QStringLiteral("isql-fb"), args);
    p.write(sql.toUtf8() + "\ncommit;\n");
    p.closeWriteChannel();
    ProgramRun r;
    // A run that is still going after 60 s comes back as a default-constructed ProgramRun, with no
    // output read.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// As with isql, the books are closed first so the tool can open them, and --ini points it at these
// books.
ProgramRun admin(TestBooks &books, const QStringList &args)
{
    books.closeDb();
    return runProgram(QStringLiteral(PURSELOG_ADMIN),
                      args
                              + QStringList{ QStringLiteral("--ini"),
                                             books.dir() + QStringLiteral("purselog.ini") });
}

// The newest record and its session.
struct Newest
{
    AuditRecord record;
    AuditSession session;
    // Each decoded change keyed by its column. It stays empty when the record's changes text
    // cannot be decoded.
    QMap<QString, AuditChange> changes;
};

// Asks for a single record and takes it as the newest. With no records at all, the result keeps
// its default-constructed parts.
Newest newest(TestBooks &books)
{
    AuditFilter f;
    f.limit = 1;
    const AuditListing l = readAuditRecords(books.db(), f);
    Newest n;
    if (l.records.empty())
        return n;
    n.record = l.records.front();
    // The session is looked up by the record's sid.
    n.session = l.sessions.value(n.record.sid);
    if (const auto c = decodeAuditChanges(n.record.changes))
        for (const AuditChange &ch : *c)
            n.changes.insert(ch.column, ch);
    return n;
}

// Writes a change as "before -> after", with "~" for an absent value, as in "PAYEE ~ ->
// OFFICEWORKS" for an insert.
QString pair(const AuditChange &c)
{
    return (c.before ? *c.before : QStringLiteral("~")) + QStringLiteral(" -> ")
            + (c.after ? *c.after : QStringLiteral("~"));
}

// Adds one entry through the program's own insert statement and binding, so its record is the one
// this program's path leaves: 110 with 10 GST on 2024-08-15, which the record shows as AMOUNT
// 110.0000.
void insertEntry(TIBODatabase &db, const QString &payee)
{
    JournalEntry e;
    e.jrnlType = QStringLiteral("PURCHASES");
    e.date = QDate(2024, 8, 15);
    e.payMethod = QStringLiteral("EFT");
    e.payee = payee;
    e.description = QStringLiteral("STATIONERY");
    e.accountCode = QStringLiteral("100");
    e.amount = Money::fromUnits(110);
    e.includesGst = 1;
    e.gst = Money::fromUnits(10);
    TIB_DSQL ins(&db);
    ins.setSQL(Sql::JournalInsert);
    bindJournalEntry(ins, e);
    ins.Execute();
}

// Runs statements with the change record's own guards switched off, as
// someone with the database owner's rights could.
void behindTheBack(TestBooks &books, const QStringList &statements)
{
    // The four triggers that refuse changes to the record's tables. Each is made inactive for the
    // statements, then active again after them.
    static const char *const guards[] = { "AUDITLOG_READONLY", "AUDITSESSIONS_READONLY",
                                          "AUDITCHAIN_READONLY", "AUDITSEALS_READONLY" };
    for (const char *g : guards)
        executeImmediate(books.db(),
                         QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(QLatin1String(g)));
    for (const QString &s : statements)
        books.exec(s);
    for (const char *g : guards)
        executeImmediate(books.db(),
                         QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(QLatin1String(g)));
}

} // namespace

class TestChangeRecord : public QObject
{
    Q_OBJECT
private slots:
    void everyPathLeavesARecord_data();
    void everyPathLeavesARecord();
    void valuesComeBackAsTheyWere_data();
    void valuesComeBackAsTheyWere();
    void unreadableChangesAreSaid_data();
    void unreadableChangesAreSaid();
    void passwordIsNeverRecorded();
    void recordsCannotBeChanged_data();
    void recordsCannotBeChanged();
    void verifyFindsTampering_data();
    void verifyFindsTampering();
    void verifyBeforeAnySeal();
    void sealWaitsForChangesInProgress();
    void backupKeepsTheSeal_data();
    void backupKeepsTheSeal();
};

void TestChangeRecord::everyPathLeavesARecord_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("table");
    // The operation letter: I, U or D.
    QTest::addColumn<QChar>("op");
    QTest::addColumn<QStringList>("changes"); // COLUMN before -> after
    QTest::addColumn<QString>("program"); // what the session's PROGRAM starts with
    // The program and isql-fb paths each run once embedded and once over the server. The admin
    // import row is added once, embedded only.
    for (bool server : { false, true }) {
        const char *where = server ? "server" : "embedded";
        QTest::addRow("%s: program adds an entry", where)
                << server << "program insert"
                << "PURSELOG" << QChar(u'I')
                << QStringList{ "PAYEE ~ -> OFFICEWORKS", "AMOUNT ~ -> 110.0000",
                                "JRNLDATE ~ -> 2024-08-15" }
                << QCoreApplication::applicationName();
        // Changes the entry inserted in the setup, so AMOUNT should be the only change.
        QTest::addRow("%s: program changes an amount", where)
                << server << "program update"
                << "PURSELOG" << QChar(u'U') << QStringList{ "AMOUNT 110.0000 -> 120.0000" }
                << QCoreApplication::applicationName();
        QTest::addRow("%s: program deletes an entry", where)
                << server << "program delete"
                << "PURSELOG" << QChar(u'D')
                << QStringList{ "PAYEE OFFICEWORKS -> ~", "GST 10.0000 -> ~" }
                << QCoreApplication::applicationName();
        // Rows for a plain tool expect an empty PROGRAM.
        QTest::addRow("%s: isql-fb adds an account", where)
                << server << "isql account"
                << "ACCOUNTS" << QChar(u'I')
                << QStringList{ "ACCOUNTCODE ~ -> 777", "DESCRIPTION ~ -> FROM ISQL" } << "";
        QTest::addRow("%s: isql-fb changes the settings", where)
                << server << "isql settings"
                << "SETTINGS" << QChar(u'U') << QStringList{ "PHONE ~ -> 02 9999 0000" } << "";
    }
    QTest::newRow("admin tool imports a statement")
            << false << "admin import"
            << "PURSELOG" << QChar(u'I')
            << QStringList{ "PAYEE ~ -> CORNER SHOP", "ACCOUNTCODE ~ -> 100" } << "purselog-admin";
}

void TestChangeRecord::everyPathLeavesARecord()
{
    QFETCH(bool, server);
    QFETCH(QString, path);
    QFETCH(QString, table);
    QFETCH(QChar, op);
    QFETCH(QStringList, changes);
    QFETCH(QString, program);
    TestBooks::Options o;
    o.server = server;
    TestBooks books(o);
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    // Every path starts from this entry. For the isql and admin paths, the record it leaves is
    // older than the one checked.
    insertEntry(books.db(), QStringLiteral("OFFICEWORKS"));
    // PID of that entry, used by the update and the delete and compared with the record's row PID.
    const QString pid = books.scalar(QStringLiteral("select max(pid) from purselog"));

    if (path == QLatin1String("program insert")) {
        // the entry above
    } else if (path == QLatin1String("program update")) {
        books.exec(QStringLiteral("update purselog set amount = 120 where pid = %1").arg(pid));
    } else if (path == QLatin1String("program delete")) {
        books.exec(QStringLiteral("delete from purselog where pid = %1").arg(pid));
    } else if (path == QLatin1String("isql account")) {
        const ProgramRun r = isql(books,
                                  QStringLiteral("insert into accounts (accountcode, "
                                                 "description) values ('777', 'FROM "
                                                 "ISQL');"));
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(r.err));
    } else if (path == QLatin1String("isql settings")) {
        const ProgramRun r =
                isql(books, QStringLiteral("update settings set phone = '02 9999 0000';"));
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(r.err));
    } else if (path == QLatin1String("admin import")) {
        const QString file = books.dir() + QStringLiteral("bank.csv");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A header line, skipped by --skip 1, and one day-first line: 3 September 2024, an amount
        // of -12.50, payee CORNER SHOP.
        f.write("Date,Amount,Description\n03/09/2024,-12.50,CORNER SHOP\n");
        f.close();
        const ProgramRun r =
                admin(books,
                      { QStringLiteral("import"), file, QStringLiteral("--format"),
                        QStringLiteral("csv"), QStringLiteral("--account"), QStringLiteral("100"),
                        QStringLiteral("--skip"), QStringLiteral("1"), QStringLiteral("--date-col"),
                        QStringLiteral("1"), QStringLiteral("--date-order"), QStringLiteral("dmy"),
                        QStringLiteral("--amount-col"), QStringLiteral("2"),
                        QStringLiteral("--payee-col"), QStringLiteral("3") });
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    }

    // Whichever path ran, the newest record is the one it made.
    const Newest n = newest(books);
    QCOMPARE(n.record.table, table);
    QCOMPARE(n.record.operation, op);
    QVERIFY(n.record.transaction > 0);
    // Within ten minutes either way, so the record carries the present time.
    QVERIFY(qAbs(n.record.at.secsTo(QDateTime::currentDateTime())) < 600);
    QStringList got;
    for (const AuditChange &c : n.changes)
        got << c.column + QLatin1Char(' ') + pair(c);
    // Each expected change must be among those recorded; other columns may appear too, except in
    // updates.
    for (const QString &want : changes)
        QVERIFY2(got.contains(want), qPrintable(got.join(QStringLiteral("; "))));
    if (op == u'U') // an update keeps the columns it changed, nothing else
        QCOMPARE(n.changes.size(), changes.size());
    // The import creates a new entry whose PID is not known here, so only the other PURSELOG rows
    // are checked against pid.
    if (table == QLatin1String("PURSELOG") && path != QLatin1String("admin import"))
        QCOMPARE(QString::number(n.record.rowPid), pid);

    QCOMPARE(n.session.dbUser, QStringLiteral("SYSDBA"));
    if (program.isEmpty()) {
        // A plain tool says nothing of itself; over the network the engine
        // still knows who and what it is.
        QVERIFY2(n.session.program.isEmpty(), qPrintable(n.session.program));
        if (server) {
            QCOMPARE(n.session.osUser, osUser());
            QVERIFY2(n.session.process.endsWith(QLatin1String("isql-fb")),
                     qPrintable(n.session.process));
            QVERIFY(n.session.processId > 0);
        } else {
            // An embedded plain tool leaves no operating system user.
            QVERIFY(n.session.osUser.isEmpty());
        }
    } else {
        // The program name must be followed by a blank and then more text.
        QVERIFY2(n.session.program.startsWith(program + QLatin1Char(' ')),
                 qPrintable(n.session.program));
        QCOMPARE(n.session.osUser, osUser());
        QVERIFY(n.session.processId > 0);
    }
}

void TestChangeRecord::valuesComeBackAsTheyWere_data()
{
    // before is the payee inserted and after the one it is changed to; both must come back
    // unchanged through the record's encoding.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Text made of the marks the encoding itself uses ('=', ',', ';', ':') and '~', which
    // otherwise stands for an absent value.
    QTest::newRow("the record's own marks") << "A=B,C;D:E"
                                            << "~";
    // "12:ABC" looks like a length followed by its text; the other value is a lone star.
    QTest::newRow("lengths and stars") << "12:ABC"
                                       << "*";
    // An empty payee and three blanks must both come back as given, not as absent.
    QTest::newRow("empty and blank") << ""
                                     << "   ";
    QTest::newRow("accents and emoji") << "ÄÖÜ CAFÉ 😀"
                                       << "日本語の店";
    QTest::newRow("the longest payee")
            << QString(80, QLatin1Char('W')) << QString(79, QChar(0x1F600));
    QTest::newRow("quotes and line breaks") << "O'BRIEN \"&\" SONS"
                                            << "LINE\nBREAK";
}

void TestChangeRecord::valuesComeBackAsTheyWere()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    TestBooks books;
    // The insert's record has PAYEE with no before value and this after value.
    insertEntry(books.db(), before);
    Newest n = newest(books);
    QVERIFY2(n.changes.contains(QStringLiteral("PAYEE")), qPrintable(n.record.changes));
    QCOMPARE(*n.changes.value(QStringLiteral("PAYEE")).after, before);
    TIB_DSQL upd(&books.db());
    // No WHERE clause: these books hold only the one entry, so only its payee changes, and the
    // newest record holds only the PAYEE change.
    upd.setSQL(QStringLiteral("update purselog set payee = :P"));
    upd.ParamByName(QStringLiteral("P")).setAsString(after);
    upd.Execute();
    n = newest(books);
    QCOMPARE(n.changes.size(), 1);
    const AuditChange c = n.changes.value(QStringLiteral("PAYEE"));
    QCOMPARE(*c.before, before);
    QCOMPARE(*c.after, after);
}

void TestChangeRecord::unreadableChangesAreSaid_data()
{
    QTest::addColumn<QString>("text");
    // Each text breaks the format the other tests use: column, '=', before, ',', after, ';', where
    // a value is '~' or a length, ':' and that many characters. Here 9 asks for more than the
    // three characters of ABC.
    QTest::newRow("a length beyond the text") << "PAYEE=9:ABC,~;";
    QTest::newRow("no column") << "=~,~;";
    // No closing ';'.
    QTest::newRow("no end") << "PAYEE=~,3:ABC";
    QTest::newRow("one value") << "PAYEE=~;";
    // A length below zero is refused as well.
    QTest::newRow("a negative length") << "PAYEE=-1:,~;";
}

void TestChangeRecord::unreadableChangesAreSaid()
{
    QFETCH(QString, text);
    // Malformed text gives an empty optional rather than a partial list.
    QVERIFY(!decodeAuditChanges(text).has_value());
}

void TestChangeRecord::passwordIsNeverRecorded()
{
    TestBooks books;
    // The value the password is set to; the checks below look for pieces of it in the raw changes
    // text.
    const QString secret = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$SECRETHASH");
    TIB_DSQL upd(&books.db());
    upd.setSQL(Sql::PasswordUpdate);
    upd.ParamByName(QStringLiteral("PASSWORD")).setAsString(secret);
    // Settings row 1, set through the program's own password statement.
    upd.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    upd.Execute();
    const Newest n = newest(books);
    QCOMPARE(n.record.table, QStringLiteral("SETTINGS"));
    QVERIFY(!n.record.changes.contains(QLatin1String("SECRETHASH")));
    QVERIFY(!n.record.changes.contains(QLatin1String("argon2")));
    QCOMPARE(n.changes.size(), 1);
    const AuditChange c = n.changes.value(QStringLiteral("PASSWORD"));
    // The change is kept only as a mark that PASSWORD changed, with no before or after value.
    QVERIFY(c.hidden);
    QVERIFY(!c.before && !c.after);
}

void TestChangeRecord::recordsCannotBeChanged_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::newRow("a record changed") << "update auditlog set changes = 'X'"
                                      << "AUDITLOG";
    QTest::newRow("a record deleted") << "delete from auditlog"
                                      << "AUDITLOG";
    QTest::newRow("a session changed") << "update auditsessions set dbuser = 'X'"
                                       << "AUDITSESSIONS";
    QTest::newRow("a session deleted") << "delete from auditsessions"
                                       << "AUDITSESSIONS";
    QTest::newRow("the chain changed") << "update auditchain set links = 'X'"
                                       << "AUDITCHAIN";
    QTest::newRow("a seal deleted") << "delete from auditseals"
                                    << "AUDITSEALS";
}

void TestChangeRecord::recordsCannotBeChanged()
{
    QFETCH(QString, sql);
    QFETCH(QString, table);
    TestBooks books;
    insertEntry(books.db(), QStringLiteral("KEEP"));
    // Sealed first, so the chain and seals tables have rows to try to change or delete.
    sealAuditLog(books.db());
    // Fingerprint of the table: its row count and the hash of each row's db key. If the refused
    // statement had removed or added a row, this would differ.
    const QString before = books.scalar(
            QStringLiteral("select count(*) || '|' || list(hash(%1.rdb$db_key)) from %1")
                    .arg(table));
    QString message;
    // books.exec reports the refusal as ChangeRefused. If nothing is thrown, message stays empty
    // and the check below fails.
    try {
        books.exec(sql);
    } catch (const ChangeRefused &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QLatin1String("can only be added to, never changed or deleted")),
             qPrintable(message));
    // The message must read as plain words, with none of the database engine's own terms.
    for (const char *engine : { "exception", "trigger", "SQLSTATE", "PL_" })
        QVERIFY2(!message.contains(QLatin1String(engine), Qt::CaseInsensitive),
                 qPrintable(message));
    QCOMPARE(books.scalar(QStringLiteral("select count(*) || '|' || list(hash(%1.rdb$db_key)) "
                                         "from %1")
                                  .arg(table)),
             before);
    // A plain SQL session is refused the same.
    const ProgramRun r = isql(books, sql + QLatin1Char(';'));
    QVERIFY2(r.err.contains(QLatin1String("can only be added to, never changed or deleted")),
             qPrintable(r.err));
    // The table still has rows after the isql attempt too.
    QVERIFY(books.scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt() > 0);
}

void TestChangeRecord::verifyFindsTampering_data()
{
    QTest::addColumn<QStringList>("tamper");
    // fault is a phrase the verify output must contain; empty means no fault may be reported.
    QTest::addColumn<QString>("fault"); // empty: everything agrees
    QTest::newRow("untouched") << QStringList() << "";
    // Record 8, the accounts change made after the second seal, has the highest AID and is not
    // sealed, so changing it is no fault.
    QTest::newRow("only records not sealed yet changed")
            << QStringList{ "update auditlog set changes = 'PAYEE=~,1:X;' where aid = (select "
                            "max(aid) from auditlog)" }
            << "";
    // Record 3 is ALPHA's insert, sealed by the first seal; its 110.0000 becomes 990.0000.
    QTest::newRow("a sealed record changed")
            << QStringList{ "update auditlog set changes = replace(changes, '110.0000', "
                            "'990.0000') where aid = 3" }
            << "record 3 (";
    QTest::newRow("a sealed record deleted") << QStringList{ "delete from auditlog where aid = 3" }
                                             << "Record 3 was sealed but has been deleted";
    // Record 3 moves to -3 out of the way, 4 takes number 3, then the old 3 takes number 4, so the
    // two trade places.
    QTest::newRow("two sealed records swapped")
            << QStringList{ "update auditlog set aid = -3 where aid = 3",
                            "update auditlog set aid = 3 where aid = 4",
                            "update auditlog set aid = 4 where aid = -3" }
            << "record 3 (";
    // A copy of record 1 with AID 0, placed before the sealed records.
    QTest::newRow("a record slipped in among the sealed")
            << QStringList{ "insert into auditlog (aid, sid, transid, changedat, tablename, "
                            "rowpid, operation, changes) select 0, sid, transid, changedat, "
                            "tablename, rowpid, operation, changes from auditlog where aid = 1" }
            << "record 0 (";
    // Every session's user changes, so the fault shows from record 1.
    QTest::newRow("who made them changed")
            << QStringList{ "update auditsessions set dbuser = 'MALLORY'" } << "record 1 (";
    QTest::newRow("a seal's head changed")
            << QStringList{ "update auditseals set head = lpad('', 64, '0') where sealid = 1" }
            << "does not agree with the records it covers";
    // Drops the newest seal, the one covering records 6 and 7.
    QTest::newRow("the last seal removed")
            << QStringList{ "delete from auditseals where sealid = (select max(sealid) from "
                            "auditseals)" }
            << "has been removed";
    // min(lastaid) is 5, the end of the first seal. Records 6 to 8 and the chain parts starting
    // after 5 go, while the second seal still claims 6 and 7.
    QTest::newRow("sealed records deleted with their part of the chain")
            << QStringList{ "delete from auditlog where aid > (select min(lastaid) from "
                            "auditseals)",
                            "delete from auditchain where firstaid > (select min(lastaid) from "
                            "auditseals)" }
            << "covers records that are not in the chain";
}

void TestChangeRecord::verifyFindsTampering()
{
    QFETCH(QStringList, tamper);
    QFETCH(QString, fault);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    for (const char *payee : { "ALPHA", "BRAVO", "CHARLIE" })
        insertEntry(books.db(), QLatin1String(payee));
    // The settings row the books were made with, the account, three entries.
    QCOMPARE(sealAuditLog(books.db()).records, qint64(5));
    // This and the next change become records 6 and 7, sealed by the second seal.
    books.exec(QStringLiteral("update purselog set amount = 55 where payee = 'ALPHA'"));
    books.exec(QStringLiteral("update settings set phone = '1'"));
    QCOMPARE(sealAuditLog(books.db()).records, qint64(2));
    // Record 8, left unsealed.
    books.exec(QStringLiteral("update accounts set description = 'OFFICE COSTS'"));
    // The tampering runs with the guards off, after both seals were made.
    behindTheBack(books, tamper);

    const ProgramRun r = admin(books, { QStringLiteral("audit"), QStringLiteral("verify") });
    // With nothing tampered, or only the unsealed record, the report counts 5 + 2 = 7 sealed
    // records and record 8 alone as not sealed.
    if (fault.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QLatin1String("7 records sealed by 2 seals")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("1 records not sealed yet (records 8 to 8)")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QLatin1String("Everything agrees.")));
        QVERIFY(!r.out.contains(QLatin1String("FAULT")));
        return;
    }
    // Exit code 1 is what verify returns when it finds a fault.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains(QLatin1String("FAULT: ")) && r.out.contains(fault), qPrintable(r.out));
}

// Books nobody has sealed yet (new books, or a seal killed before it ended)
// agree with their record: nothing is among the sealed records.
void TestChangeRecord::verifyBeforeAnySeal()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    insertEntry(books.db(), QStringLiteral("ALPHA"));
    // Checked through the library in this process first, then through the admin tool.
    const AuditVerifyReport v = verifyAuditLog(books.db());
    QVERIFY2(v.ok(), qPrintable(v.faults.join(QLatin1Char('\n'))));
    // The settings row the books were made with, the account and ALPHA: records 1 to 3.
    QCOMPARE(v.unsealedRecords, qint64(3));
    const ProgramRun r = admin(books, { QStringLiteral("audit"), QStringLiteral("verify") });
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(QLatin1String("3 records not sealed yet (records 1 to 3)")),
             qPrintable(r.out));
}

void TestChangeRecord::sealWaitsForChangesInProgress()
{
    TestBooks::Options o;
    // Runs over the server, which the second connection below shares.
    o.server = true;
    TestBooks books(o);
    insertEntry(books.db(), QStringLiteral("FIRST"));
    // Another program is in the middle of saving an entry.
    TIBODatabase other;
    other.setParams(books.params());
    // The transaction stays open after the insert, so its record exists but is not committed.
    auto open = std::make_unique<Transaction>(other);
    TIB_DSQL ins(&other);
    ins.setTransaction(open.get());
    ins.setSQL(QStringLiteral("insert into purselog (payee) values ('IN PROGRESS')"));
    ins.Execute();
    ins.setTransaction(nullptr);
    // Commits the other connection's transaction from another thread after half a second. A seal
    // called meanwhile must wait for it in order to count three records.
    std::thread finish([&open] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        open->Commit();
    });
    const SealResult s = sealAuditLog(books.db());
    // Joined before checking, so the commit has happened.
    finish.join();
    // The seal waited for it: no record can turn up among the sealed ones
    // later. (The settings row, FIRST, IN PROGRESS.)
    QCOMPARE(s.records, qint64(3));
    const AuditVerifyReport v = verifyAuditLog(books.db());
    QVERIFY2(v.ok(), qPrintable(v.faults.join(QLatin1Char('\n'))));
    QCOMPARE(v.unsealedRecords, qint64(0));
}

void TestChangeRecord::backupKeepsTheSeal_data()
{
    QTest::addColumn<QString>("sealFile"); // what becomes of the archive's seal; empty: kept
    QTest::addColumn<QString>("fault");
    QTest::newRow("the archive's seal") << ""
                                        << "";
    QTest::newRow("another head") << "head"
                                  << "does not agree with";
    // Changing "last record: 2" to 1 makes the file claim a seal the books never made.
    QTest::newRow("a record the books never sealed") << "record"
                                                     << "have no seal at record 1";
}

void TestChangeRecord::backupKeepsTheSeal()
{
    QFETCH(QString, sealFile);
    QFETCH(QString, fault);
    // The archive outlives the books it is made from, which are destroyed at the end of the block
    // below.
    QTemporaryDir keep;
    const QString archive = keep.path() + QStringLiteral("/backup.zip");
    {
        TestBooks books;
        insertEntry(books.db(), QStringLiteral("BACKED UP"));
        // The backup seals the record first: record 1 is the settings row, record 2 the BACKED UP
        // insert.
        const ProgramRun r =
                admin(books, { QStringLiteral("backup"), QStringLiteral("--out"), archive });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("Change record sealed up to record 2; chain head ")),
                 qPrintable(r.out));
    }
    QVERIFY(archiveEntryNames(archive).contains(QStringLiteral("purselog-seal.txt")));

    TestBooks::Options none;
    // The books are not created, only given a folder for the restore to fill.
    none.create = false;
    TestBooks books(none);
    restoreFolder(archive, books.dir());
    // Called after the restore has put the books' files back in the folder.
    LoadIniConfig();
    const QString seal = books.dir() + QStringLiteral("purselog-seal.txt");
    QFile f(seal);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QString text = QString::fromUtf8(f.readAll());
    // The seal file names the last sealed record and the head of the books' last seal.
    QVERIFY2(text.contains(QLatin1String("last record: 2\n"))
                     && text.contains(lastAuditSeal(books.db()).head),
             qPrintable(text));
    if (sealFile == QLatin1String("head"))
        text.replace(lastAuditSeal(books.db()).head, QString(64, QLatin1Char('a')));
    else if (sealFile == QLatin1String("record"))
        text.replace(QLatin1String("last record: 2"), QLatin1String("last record: 1"));
    // The whole file was read, so it is emptied before the edited text is written back.
    f.resize(0);
    f.write(text.toUtf8());
    f.close();
    // --seal makes verify also check the books against this file.
    const ProgramRun r = admin(
            books,
            { QStringLiteral("audit"), QStringLiteral("verify"), QStringLiteral("--seal"), seal });
    if (fault.isEmpty()) {
        QVERIFY2(r.code == 0 && r.out.contains(QLatin1String("Everything agrees.")),
                 qPrintable(r.out + r.err));
    } else {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(fault), qPrintable(r.out));
    }
}

QTEST_GUILESS_MAIN(TestChangeRecord)
#include "test_change_record.moc"
