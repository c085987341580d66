// Lodged periods: lodging keeps the worksheet's figures and the entries behind
// them and locks the period; no path (this program's windows and data layer,
// the admin tool's import, a plain isql-fb session) can then add, change,
// delete, copy or import an entry dated in it, and the refusal says so in
// words; unlocking takes the password and a reason and is recorded; locking
// again keeps the new figures next to the old; the worksheet reprints as
// lodged with every difference from the books today; audit verify finds an
// entry of a locked period changed behind the triggers' back.

#include "TestPrograms.h"
#include "TestSupport.h"

#include "plAuditLog.h"
#include "plDataGrid.h"
#include "plDateEdit.h"
#include "plJournalEntry.h"
#include "plLodgeDialogs.h"
#include "plLodgement.h"
#include "plMain.h"
#include "plMoneyEdit.h"
#include "plPassword.h"
#include "plReportPreview.h"
#include "plReports.h"
#include "plRptBASWorksheet.h"
#include "plSelectBasPeriod.h"
#include "plSettingsRow.h"
#include "plSql.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The quarter every test lodges and the date it is lodged on. The refusal text and the worksheet
// heads print them as 01/07/2024, 30/09/2024 and 28/10/2024.
const QDate kStart(2024, 7, 1), kEnd(2024, 9, 30), kLodged(2024, 10, 28);

// Jul-Sep 2024 holds ALPHA, BRAVO and CHARLIE: G1 1430.00, 1A 130.00, 1B 20.00.
void fillBooks(TestBooks &books)
{
    books.fillOwnerRow();
    books.addAccount(QStringLiteral("100"), QStringLiteral("SALES"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("COSTS"));
    using Row = TestBooks::EntryRow;
    // DELTA is dated the day before kStart and ECHO the day after kEnd, so only three of the five
    // rows fall in the quarter. G1 is ALPHA plus CHARLIE (1100 + 330 = 1430), 1A is their GST (100
    // + 30 = 130), and 1B is BRAVO's GST of 20. PURCHASES amounts do not count toward G1.
    const Row rows[] = {
        { "ALPHA", "PAYMENTS", "2024-07-01", "100", "1100.00", "100.00" },
        { "BRAVO", "PURCHASES", "2024-08-15", "200", "220.00", "20.00" },
        { "CHARLIE", "PAYMENTS", "2024-09-30", "100", "330.00", "30.00" },
        { "DELTA", "PURCHASES", "2024-06-30", "200", "55.00", "5.00" },
        { "ECHO", "PAYMENTS", "2024-10-01", "100", "77.00", "7.00" },
    };
    for (const Row &r : rows)
        books.addEntry(r);
}

// Builds one string from the row count, the amount total and every payee:date:amount. Two calls
// compare equal only if no row was added or removed and none of those columns changed, which is
// how tests prove nothing was written.
QString journal(TestBooks &books)
{
    // The derived table is ordered by pid so the list is built in a fixed order and two readings
    // can be compared as plain strings.
    return books.scalar(
            QStringLiteral("select count(*) || '|' || sum(amount) || '|' || "
                           "cast(list(payee || ':' || jrnldate || ':' || amount, ';') as "
                           "varchar(4000)) from (select * from purselog order by "
                           "pid)"));
}

// Runs the admin tool as a separate process on these same books and collects its exit code, stdout
// and stderr. The test's own connection is closed before the tool starts.
ProgramRun admin(TestBooks &books, const QStringList &args, const QByteArray &input = {})
{
    books.closeDb();
    QProcess p;
    // The caller's arguments come first, and --ini with the books' own purselog.ini is always
    // appended. This means every run reads this test's settings and not a user's.
    p.start(QStringLiteral(PURSELOG_ADMIN),
            args
                    + QStringList{ QStringLiteral("--ini"),
                                   books.dir() + QStringLiteral("purselog.ini") });
    // The input is written and the channel is then closed, so a prompt reading stdin (the unlock
    // password) gets its line followed by end of input and cannot wait forever.
    p.write(input);
    p.closeWriteChannel();
    ProgramRun r;
    // After two minutes without finishing, the ProgramRun is returned as constructed, with nothing
    // read from the process.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Prepares the BAS worksheet without showing it. Each page's texts are joined with '|' and the
// pages with newlines, so a check can search the whole report with contains.
QString worksheetText(const QDate &start, const QDate &end)
{
    BasWorksheetReport rep;
    rep.startDate = start;
    rep.endDate = end;
    const ReportDocument doc = rep.Prepare();
    QStringList pages;
    for (const ReportPage &p : doc.pages)
        pages << p.texts().join(QLatin1Char('|'));
    return pages.join(QLatin1Char('\n'));
}

// The sentence every path shows, with the period and how to unlock it.
void checkRefusal(const QString &message)
{
    // Each fragment must appear: the period and its lodging date in dd/MM/yyyy, that nothing was
    // saved, and both ways out (the Unlock... command and the full admin command line).
    for (const char *words :
         { "The period 01/07/2024 to 30/09/2024 was lodged with the BAS on 28/10/2024 and is "
           "locked",
           "Nothing was saved.", "Unlock...",
           "purselog-admin unlock --from 2024-07-01 --to 2024-09-30 --reason TEXT" })
        QVERIFY2(message.contains(QLatin1String(words)), qPrintable(message));
    // None of the database engine's own words may leak into the message; these are compared
    // without regard to case.
    for (const char *engine : { "exception", "trigger", "SQLSTATE", "PL_PERIOD" })
        QVERIFY2(!message.contains(QLatin1String(engine), Qt::CaseInsensitive),
                 qPrintable(message));
}

// Shorthand for the child<QToolButton> lookup, used to press the main window's toolbar buttons by
// object name.
QToolButton *tool(QWidget *w, const char *name)
{
    return child<QToolButton>(w, name);
}

} // namespace

// Each slot builds its own TestBooks and lodges the quarter itself, so no test depends on
// another's state. Data-driven slots have a matching _data slot that supplies the rows.
class TestLodgement : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function.
    void cleanup();
    void lodgingKeepsFiguresAndLocks();
    void lockedPeriodRefusesEveryPath_data();
    void lockedPeriodRefusesEveryPath();
    void periodsThatCannotBeLodged_data();
    void periodsThatCannotBeLodged();
    void unlockAndLockAgain();
    void reprintListsDifferences();
    void verifyFindsChangesBehindTheTriggers_data();
    void verifyFindsChangesBehindTheTriggers();
    void previewLodgesAndUnlocks();
};

void TestLodgement::cleanup()
{
    // The show hook in previewLodgesAndUnlocks captures that test's locals (seen, msg, the enabled
    // lists). Clearing it keeps a later preview from calling into them once they are gone.
    ReportPreview::setShowHook({});
    // Any WhenModal handler that never fired is dropped here, so it cannot act on a dialog in the
    // next test.
    CancelPendingWhenModal();
}

void TestLodgement::lodgingKeepsFiguresAndLocks()
{
    TestBooks books;
    fillBooks(books);
    // Lodges through the library, with no window and no admin tool. The returned figures must
    // match the sums worked out for fillBooks.
    const Lodgement l = lodgeBasPeriod(books.db(), kStart, kEnd, kLodged);
    QCOMPARE(l.figures.g1.toString(2), QStringLiteral("1430.00"));
    QCOMPARE(l.figures.a1.toString(2), QStringLiteral("130.00"));
    QCOMPARE(l.figures.b1.toString(2), QStringLiteral("20.00"));
    // Only ALPHA, BRAVO and CHARLIE are counted; DELTA and ECHO lie outside the dates.
    QCOMPARE(l.entries, 3);
    QCOMPARE(l.lodgedOn, kLodged);
    // The seal covers the lock itself, and the worksheet will print its head.
    const SealResult seal = lastAuditSeal(books.db());
    // The lodgement stores the audit chain head and last sealed record id. Comparing them with the
    // seal read afterwards shows that nothing was sealed after the lock.
    QCOMPARE(l.chainHead, seal.head);
    QCOMPARE(l.sealedAid, seal.lastAid);
    // With a limit of 1, the test expects the first record listed to be the PERIODS change with
    // the seal's last id. In other words, the lock itself is the newest audit record and is
    // already sealed.
    AuditFilter f;
    f.limit = 1;
    const AuditListing last = readAuditRecords(books.db(), f);
    QCOMPARE(last.records.front().table, QStringLiteral("PERIODS"));
    QCOMPARE(last.records.front().aid, seal.lastAid);
    QVERIFY(last.records.front().sealed);

    // lodgedPeriod's result is checked for presence before locked is read; one lodgement exists so
    // far.
    const auto p = lodgedPeriod(books.db(), kStart, kEnd);
    QVERIFY(p && p->locked);
    QCOMPARE(int(p->lodgements.size()), 1);
    // lodgedentries must hold copies of exactly the three in-period entries, and no others.
    QCOMPARE(books.scalar(QStringLiteral("select list(payee, ',') from (select l.payee from "
                                         "lodgedentries l order by l.pid)")),
             QStringLiteral("ALPHA,BRAVO,CHARLIE"));
    // Locking must leave the audit chain verifiable, and verifyLodgements must return no
    // disagreements.
    const AuditVerifyReport v = verifyAuditLog(books.db());
    QVERIFY2(v.ok(), qPrintable(v.faults.join(QLatin1Char('\n'))));
    QVERIFY(verifyLodgements(books.db()).isEmpty());
    // The worksheet's own figures for the period are the lodged ones.
    const QString text = worksheetText(kStart, kEnd);
    QVERIFY2(text.contains(QLatin1String("As lodged on 28/10/2024")), qPrintable(text));
    QVERIFY2(text.contains(seal.head), qPrintable(text));
    // The lodgement's snapshot text must appear on the worksheet exactly as returned.
    QVERIFY2(text.contains(l.snapshot), qPrintable(text));
    // Nothing has changed since lodging, so the differences section must say so.
    QVERIFY2(text.contains(QLatin1String("None: the books today agree with what was lodged.")),
             qPrintable(text));
}

// Each row names one way in. The last four rows fall through to the branch that opens the main
// window.
void TestLodgement::lockedPeriodRefusesEveryPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a new entry, through the data layer") << "insert";
    QTest::newRow("an entry changed") << "update";
    QTest::newRow("an entry moved into the period") << "move in";
    QTest::newRow("an entry moved out of the period") << "move out";
    QTest::newRow("an entry deleted") << "delete";
    QTest::newRow("a plain isql-fb session") << "isql";
    QTest::newRow("the admin tool's import") << "admin import";
    QTest::newRow("the entry editor, a new entry") << "editor add";
    QTest::newRow("the entry editor, a changed entry") << "editor edit";
    QTest::newRow("the main window's Delete") << "window delete";
    QTest::newRow("the main window's Copy, dated today") << "window copy";
}

void TestLodgement::lockedPeriodRefusesEveryPath()
{
    QFETCH(QString, path);
    TestBooks books;
    fillBooks(books);
    // Today falls in the period for the copy (a copy is dated today).
    FixedClock clock(QDateTime(QDate(2024, 9, 20), QTime(10, 0)));
    // The clock is fixed before lodging, so every step of this test sees 20/09/2024 as today.
    lodgeBasPeriod(books.db(), kStart, kEnd, kLodged);
    const QString before = journal(books);
    // Records of the books' own tables: a window's undo step, opened for the
    // change and dropped when nothing changed, is bookkeeping of the undo.
    const QString bookRecords = QStringLiteral("select count(*) from auditlog where tablename in "
                                               "('PURSELOG', 'ACCOUNTS', 'SETTINGS')");
    // PERIODS and the lodging tables are left out of this count. Only changes to the books
    // themselves would break the comparison at the end.
    const QString records = books.scalar(bookRecords);

    QString message;
    // Only ChangeRefused is caught; any other exception fails the test. If f succeeds, message
    // stays empty and checkRefusal fails on its first fragment.
    auto refused = [&message](const std::function<void()> &f) {
        try {
            f();
        } catch (const ChangeRefused &e) {
            message = e.message();
        }
    };
    if (path == QLatin1String("insert")) {
        refused([&] {
            TestBooks::Entry e;
            // 01/08/2024 lies inside the locked quarter. The other fields keep TestBooks::Entry's
            // defaults.
            e.date = QDate(2024, 8, 1);
            books.addEntry(e);
        });
    } else if (path == QLatin1String("update")) {
        refused([&] {
            books.exec(QStringLiteral("update purselog set amount = 1 where payee = 'BRAVO'"));
        });
    } else if (path == QLatin1String("move in")) {
        refused([&] {
            // ECHO is dated 2024-10-01, outside the quarter. Moving it to 2024-08-01 would bring a
            // new entry into the locked period.
            books.exec(QStringLiteral("update purselog set jrnldate = '2024-08-01' where payee = "
                                      "'ECHO'"));
        });
    } else if (path == QLatin1String("move out")) {
        refused([&] {
            // ALPHA's old date of 2024-07-01 is inside the quarter. Moving it out to 2024-10-02
            // would still take an entry out of the locked period.
            books.exec(QStringLiteral("update purselog set jrnldate = '2024-10-02' where payee = "
                                      "'ALPHA'"));
        });
    } else if (path == QLatin1String("delete")) {
        refused([&] {
            books.exec(QStringLiteral("delete from purselog where payee = 'CHARLIE'"));
        });
    } else if (path == QLatin1String("isql")) {
        // The connection is closed before isql-fb opens the same database file as SYSDBA.
        books.closeDb();
        QProcess p;
        p.start(QStringLiteral("isql-fb"),
                { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                  books.dbPath() });
        // The delete and its commit are fed through stdin, as in a typed session.
        p.write("delete from purselog where payee = 'ALPHA';\ncommit;\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // isql-fb shows the engine's own words; they still name the period.
        QVERIFY2(err.contains(QLatin1String("PERIOD 2024-07-01 2024-09-30 2024-10-28 "
                                            "2024-07-01")),
                 qPrintable(err));
    } else if (path == QLatin1String("admin import")) {
        const QString file = books.dir() + QStringLiteral("bank.csv");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One row falls after the quarter and one inside it. Because the journal comparison at the
        // end must still match, not even the 02/10/2024 row may be written when the import is
        // refused.
        f.write("Date,Amount,Description\n02/10/2024,-12.50,AFTER THE QUARTER\n"
                "15/09/2024,-20.00,IN THE LOCKED QUARTER\n");
        f.close();
        // Columns are numbered from 1 (Date, Amount, Description), --skip 1 passes over the
        // header, and dmy reads 02/10/2024 as 2 October.
        const ProgramRun r = admin(
                books,
                { QStringLiteral("import"), file, QStringLiteral("--account"),
                  QStringLiteral("100"), QStringLiteral("--skip"), QStringLiteral("1"),
                  QStringLiteral("--date-col"), QStringLiteral("1"), QStringLiteral("--date-order"),
                  QStringLiteral("dmy"), QStringLiteral("--amount-col"), QStringLiteral("2"),
                  QStringLiteral("--payee-col"), QStringLiteral("3") });
        // A refused import exits with code 1, and its stderr is checked like any other refusal.
        QCOMPARE(r.code, 1);
        message = r.err;
    } else {
        // MsgResponder records every message box shown from here on, so the window's refusal can
        // be read back.
        MsgResponder msg;
        Tmain w;
        QVERIFY(w.startupCompleted());
        auto *grid = w.cxGrid;
        // Scans the model's column 4 for the payee, moves the grid's focus there, and reports
        // whether the payee was found.
        auto focusPayee = [grid](const QString &payee) {
            QAbstractItemModel *m = grid->view()->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, 4).data().toString() == payee) {
                    grid->setFocusedRowIndex(r);
                    return true;
                }
            return false;
        };
        bool stayedOpen = false;
        // For add, the handler fills a complete new entry dated 03/08/2024, inside the quarter.
        // For edit, BRAVO is focused first and only its payee is changed.
        if (path == QLatin1String("editor add") || path == QLatin1String("editor edit")) {
            const bool add = path == QLatin1String("editor add");
            QVERIFY(add || focusPayee(QStringLiteral("BRAVO")));
            WhenModal([&](QWidget *dlg) {
                if (add) {
                    child<QLineEdit>(dlg, "cxTextEditPAYEE")->setText(QStringLiteral("NEW"));
                    child<QLineEdit>(dlg, "cxTextEditDESCRIPTION")
                            ->setText(QStringLiteral("IN THE QUARTER"));
                    child<QComboBox>(dlg, "cxComboBoxACCOUNTCODE")
                            ->setEditText(QStringLiteral("100"));
                    child<MoneyEdit>(dlg, "cxCurrencyEditAMOUNT")->setValue(Money::fromUnits(11));
                    child<DateEdit>(dlg, "cxDateEditJRNLDATE")->setDate(QDate(2024, 8, 3));
                } else {
                    child<QLineEdit>(dlg, "cxTextEditPAYEE")->setText(QStringLiteral("CHANGED"));
                }
                // A refused save must leave the editor open so the user keeps what they typed.
                // Cancel then closes it so the modal loop can end.
                child<QPushButton>(dlg, "cxButtonSAVE")->click();
                stayedOpen = dlg->isVisible();
                if (stayedOpen)
                    child<QPushButton>(dlg, "cxButtonCANCEL")->click();
            });
            // The click opens the editor modally, and the handler above runs inside that loop
            // before the click returns.
            tool(&w, add ? "cxButtonADD" : "cxButtonEDIT")->click();
            QVERIFY(stayedOpen);
        } else if (path == QLatin1String("window delete")) {
            QVERIFY(focusPayee(QStringLiteral("ALPHA")));
            tool(&w, "cxButtonDELETE")->click();
            // All five of fillBooks' rows must still be in the grid after Delete.
            QCOMPARE(grid->rowCount(), 5);
        } else if (path == QLatin1String("window copy")) {
            QVERIFY(focusPayee(QStringLiteral("ECHO")));
            // ECHO itself is dated 01/10/2024, outside the quarter. The copy is refused because a
            // copy is dated today, and FixedClock makes that 20/09/2024.
            tool(&w, "cxButtonCOPY")->click();
        }
        // Exactly one error box must appear. Its text is then taken as the refusal message.
        QCOMPARE(msg.errorCount(), 1);
        for (const ShowMsgCall &c : msg.calls)
            if (c.isError)
                message = c.msg;
    }
    // isql-fb shows the engine's words, so checkRefusal would fail on it by design; that path was
    // checked above.
    if (path != QLatin1String("isql"))
        checkRefusal(message);
    // Nothing was written, and nothing was recorded.
    QCOMPARE(journal(books), before);
    QCOMPARE(books.scalar(bookRecords), records);
}

void TestLodgement::periodsThatCannotBeLodged_data()
{
    // Each row pairs a period that must be refused with a phrase its refusal must contain.
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("why");
    QTest::newRow("a month inside the lodged quarter")
            << QDate(2024, 8, 1) << QDate(2024, 8, 31) << "overlaps the lodged period";
    QTest::newRow("across its last day")
            << QDate(2024, 9, 1) << QDate(2024, 10, 31) << "overlaps the lodged period";
    QTest::newRow("the same quarter again") << kStart << kEnd << "is locked already";
    QTest::newRow("a last day before the first")
            << QDate(2024, 12, 31) << QDate(2024, 10, 1) << "the last not before the first";
}

void TestLodgement::periodsThatCannotBeLodged()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, why);
    TestBooks books;
    fillBooks(books);
    // The quarter is lodged first, and every row is tried against it.
    lodgeBasPeriod(books.db(), kStart, kEnd, kLodged);
    const QString periods = books.scalar(QStringLiteral("select count(*) from lodgements"));
    QString message;
    try {
        // If nothing is thrown, message stays empty and the contains check below fails.
        lodgeBasPeriod(books.db(), start, end, kLodged);
    } catch (const ChangeRefused &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(why), qPrintable(message));
    QCOMPARE(books.scalar(QStringLiteral("select count(*) from lodgements")), periods);
    // The command line says the same and leaves the books as they were.
    const ProgramRun r =
            admin(books,
                  { QStringLiteral("lodge"), QStringLiteral("--from"), start.toString(Qt::ISODate),
                    QStringLiteral("--to"), end.toString(Qt::ISODate) });
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    QCOMPARE(books.scalar(QStringLiteral("select count(*) from lodgements")), periods);
}

void TestLodgement::unlockAndLockAgain()
{
    TestBooks books;
    fillBooks(books);
    // Only the hash is stored. The admin tool's unlock prompt is checked against it.
    books.exec(QStringLiteral("update settings set password = '%1'")
                       .arg(hashPassword(QStringLiteral("secret1"))));
    ProgramRun r =
            admin(books,
                  { QStringLiteral("lodge"), QStringLiteral("--from"), QStringLiteral("2024-07-01"),
                    QStringLiteral("--to"), QStringLiteral("2024-09-30"),
                    QStringLiteral("--lodged-on"), QStringLiteral("2024-10-28") });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The summary printed by the tool must match the figures worked out for fillBooks.
    QVERIFY2(r.out.contains(QLatin1String("G1 1430.00, 1A 130.00, 1B 20.00 (3 entries)")),
             qPrintable(r.out));

    // A plain SQL session cannot unlock without a reason either.
    books.closeDb();
    {
        QProcess p;
        p.start(QStringLiteral("isql-fb"),
                { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                  books.dbPath() });
        // Clearing the lock flag directly must be refused with a message asking for a reason.
        p.write("update periods set locked = 0;\ncommit;\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(QString::fromUtf8(p.readAllStandardError())
                         .contains(QLatin1String("unlocked only with a reason")),
                 "isql-fb unlocked without a reason");
    }
    const QStringList unlock = { QStringLiteral("unlock"),
                                 QStringLiteral("--from"),
                                 QStringLiteral("2024-07-01"),
                                 QStringLiteral("--to"),
                                 QStringLiteral("2024-09-30"),
                                 QStringLiteral("--reason"),
                                 QStringLiteral("BRAVO WAS KEYED TWICE") };
    // A wrong password read from stdin must fail with code 1 and leave the period locked.
    r = admin(books, unlock, "wrong\n");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QLatin1String("password is not right")), qPrintable(r.err));
    QVERIFY(lodgedPeriod(books.db(), kStart, kEnd)->locked);
    r = admin(books, unlock, "secret1\n");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(!lodgedPeriod(books.db(), kStart, kEnd)->locked);
    // The unlock is in the change record, with its reason.
    AuditFilter f;
    f.table = QStringLiteral("PERIODS");
    const AuditListing l = readAuditRecords(books.db(), f);
    // Two PERIODS records exist: the lock and the unlock. The first one listed must carry LOCKED
    // going from 1 to 0 together with the reason text.
    QCOMPARE(int(l.records.size()), 2);
    QVERIFY2(l.records.front().changes.contains(QLatin1String("LOCKED=1,0;"))
                     && l.records.front().changes.contains(QLatin1String("BRAVO WAS KEYED TWICE")),
             qPrintable(l.records.front().changes));

    // Mended, and lodged again: the new figures stand next to the old.
    books.exec(QStringLiteral("update purselog set amount = 110, gst = 10 where payee = 'BRAVO'"));
    // BRAVO's GST is now 10, so lodging again must record 1B as 10.00 beside the first lodging's
    // 20.00.
    r = admin(books,
              { QStringLiteral("lodge"), QStringLiteral("--from"), QStringLiteral("2024-07-01"),
                QStringLiteral("--to"), QStringLiteral("2024-09-30"), QStringLiteral("--lodged-on"),
                QStringLiteral("2024-11-02") });
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = admin(books, { QStringLiteral("periods") });
    QVERIFY2(r.out.contains(QLatin1String("01/07/2024 to 30/09/2024  locked"))
                     && r.out.contains(QLatin1String("lodged on 28/10/2024"))
                     && r.out.contains(QLatin1String("1B 20.00"))
                     && r.out.contains(QLatin1String("lodged on 02/11/2024"))
                     && r.out.contains(QLatin1String("1B 10.00")),
             qPrintable(r.out));
    // The worksheet heads with the latest lodging and still prints the earlier one's figures, in
    // currency form.
    const QString text = worksheetText(kStart, kEnd);
    QVERIFY2(text.contains(QLatin1String("As lodged on 02/11/2024"))
                     && text.contains(QLatin1String("Lodged before on 28/10/2024: G1 $1,430.00, "
                                                    "1A $130.00, 1B $20.00 (3 entries)")),
             qPrintable(text));
}

void TestLodgement::reprintListsDifferences()
{
    TestBooks books;
    fillBooks(books);
    lodgeBasPeriod(books.db(), kStart, kEnd, kLodged);
    // This unlocks directly through the library, with no password asked.
    unlockPeriod(books.db(), kStart, kEnd, QStringLiteral("CORRECTIONS"));
    // ALPHA goes from 1100 to 1200, so G1 becomes 1200 + 330 = 1530, a difference of 100.
    books.exec(QStringLiteral("update purselog set amount = 1200 where payee = 'ALPHA'"));
    // BRAVO's deletion takes its 20 out of 1B. FOXTROT's GST of 4 leaves 1B at 4.00, a difference
    // of -16, which prints in brackets.
    books.exec(QStringLiteral("delete from purselog where payee = 'BRAVO'"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("FOXTROT");
    e.type = QStringLiteral("PURCHASES");
    e.date = QDate(2024, 9, 2);
    e.account = QStringLiteral("200");
    e.amount = QStringLiteral("44.00");
    e.gst = QStringLiteral("4.00");
    // addEntry returns the new entry's id, which the worksheet names in its "added" line.
    const int added = books.addEntry(e);
    const QString text = worksheetText(kStart, kEnd);
    for (const QString &want :
         { QStringLiteral("The period was unlocked: CORRECTIONS"),
           // The labels print as lodged...
           QStringLiteral("$1,430.00"),
           // ...and every difference from the books today is listed.
           QStringLiteral("G1: lodged $1,430.00, the books today $1,530.00, a difference of "
                          "$100.00"),
           QStringLiteral("1B: lodged $20.00, the books today $4.00, a difference of ($16.00)"),
           QStringLiteral("(01/07/2024, ALPHA) changed: AMOUNT 1100.00 lodged, 1200.00 now"),
           QStringLiteral("(15/08/2024, BRAVO) deleted after lodging"),
           QStringLiteral("Entry %1 (02/09/2024, FOXTROT) added after lodging").arg(added) })
        // The differences come last: the failure shows them.
        QVERIFY2(text.contains(want),
                 qPrintable(want + QStringLiteral("\n---\n")
                            + text.mid(text.indexOf(QLatin1String("Differences")))));
}

void TestLodgement::verifyFindsChangesBehindTheTriggers_data()
{
    // The trigger is switched off only around the one statement and switched back on straight
    // after. The change slips past it, while verify still runs with every trigger active.
    QTest::addColumn<QString>("trigger"); // switched off for the change
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("fault");
    // With nothing changed, verify must exit 0 and say that everything agrees.
    QTest::newRow("untouched") << ""
                               << ""
                               << "";
    QTest::newRow("an entry changed")
            << "PURSELOG_AUDIT"
            << "update purselog set amount = 999 where payee = 'BRAVO'"
            << "of the locked period 01/07/2024 to 30/09/2024 was changed behind the triggers' "
               "back: AMOUNT 220.00 lodged, 999.00 now";
    QTest::newRow("an entry deleted") << "PURSELOG_AUDIT"
                                      << "delete from purselog where payee = 'CHARLIE'"
                                      << "(CHARLIE) of the locked period 01/07/2024 to 30/09/2024 "
                                         "was deleted behind the triggers' back";
    QTest::newRow("an entry added")
            << "PURSELOG_AUDIT"
            << "insert into purselog (payee, jrnldate, amount) values ('SNEAKY', '2024-08-08', 5)"
            << "(SNEAKY) is in the locked period 01/07/2024 to 30/09/2024 but was not lodged";
    // The last two rows change the lodgement's own stored copy and figures, not the books. Verify
    // must notice that these no longer match what was lodged.
    QTest::newRow("the lodgement's copy changed") << "LODGEDENTRIES_READONLY"
                                                  << "update lodgedentries set amount = 1"
                                                  << "no longer agrees with what was lodged";
    QTest::newRow("the lodged figures changed") << "LODGEMENTS_READONLY"
                                                << "update lodgements set label1a = 0"
                                                << "no longer agrees with what was lodged";
}

void TestLodgement::verifyFindsChangesBehindTheTriggers()
{
    QFETCH(QString, trigger);
    QFETCH(QString, sql);
    QFETCH(QString, fault);
    TestBooks books;
    fillBooks(books);
    lodgeBasPeriod(books.db(), kStart, kEnd, kLodged);
    if (!trigger.isEmpty()) {
        // ALTER TRIGGER is sent through executeImmediate because it is a schema statement, not a
        // change to the data.
        executeImmediate(books.db(), QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(trigger));
        books.exec(sql);
        executeImmediate(books.db(), QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(trigger));
    }
    const ProgramRun r = admin(books, { QStringLiteral("audit"), QStringLiteral("verify") });
    if (fault.isEmpty()) {
        QVERIFY2(r.code == 0 && r.out.contains(QLatin1String("Everything agrees.")),
                 qPrintable(r.out + r.err));
        return;
    }
    QCOMPARE(r.code, 1);
    // On any fault, the tool must exit with 1 and print a FAULT line containing the expected
    // words.
    QVERIFY2(r.out.contains(QLatin1String("FAULT: ")) && r.out.contains(fault), qPrintable(r.out));
}

void TestLodgement::previewLodgesAndUnlocks()
{
    TestBooks books;
    fillBooks(books);
    books.exec(QStringLiteral("update settings set password = '%1'")
                       .arg(hashPassword(QStringLiteral("secret1"))));
    books.closeDb();
    // The test's connection is closed and settings are loaded through a fresh TData, as the
    // program does before opening a report window.
    LoadSettings(std::make_unique<TData>(nullptr, true).get());
    // The clock reads 28/10/2024, but the lodge dialog is then set to 27/10/2024. The worksheet
    // must print 27/10/2024, which shows the dialog's date is the one used.
    FixedClock clock(QDateTime(QDate(2024, 10, 28), QTime(9, 0)));
    MsgResponder msg;
    QStringList seen; // the first page's texts after each step
    QList<bool> lodgeEnabled, unlockEnabled;
    // The hook runs when the preview window shows. It records the first page and both actions'
    // enabled state three times: as shown, after Lodge, and after Unlock.
    ReportPreview::setShowHook([&](ReportPreview &p) {
        auto *lodge = p.findChild<QAction *>(QStringLiteral("actLodge"));
        auto *unlock = p.findChild<QAction *>(QStringLiteral("actUnlock"));
        QVERIFY(lodge && unlock);
        auto state = [&] {
            seen << p.document().pages.front().texts().join(QLatin1Char('|'));
            lodgeEnabled << lodge->isEnabled();
            unlockEnabled << unlock->isEnabled();
        };
        state();
        WhenModal([](QWidget *w) {
            // A modal that is not a LodgeDialog, such as a message box, is left alone.
            auto *dlg = modalAs<LodgeDialog>(w);
            if (!dlg)
                return;
            // The summary only reads G1 1430.00 when the chosen period is the quarter that
            // fillBooks filled.
            QVERIFY(dlg->lodgeSummary->text().contains(QLatin1String("G1 1430.00")));
            dlg->cxDateEditLODGEDON->setDate(QDate(2024, 10, 27));
            dlg->cxButtonLODGE->click();
        });
        lodge->trigger();
        state();
        WhenModal([&msg](QWidget *w) {
            auto *dlg = modalAs<UnlockPeriodDialog>(w);
            if (!dlg)
                return;
            QVERIFY(dlg->cxTextEditPASSWORD);
            // A wrong password must keep the dialog open and show "Incorrect password!". The right
            // password is then entered and Unlock is pressed again.
            dlg->cxTextEditPASSWORD->setText(QStringLiteral("wrong"));
            dlg->cxTextEditREASON->setText(QStringLiteral("A LATE INVOICE"));
            dlg->cxButtonUNLOCK->click();
            QVERIFY(dlg->isVisible());
            QCOMPARE(msg.lastMessage(), QStringLiteral("Incorrect password!"));
            dlg->cxTextEditPASSWORD->setText(QStringLiteral("secret1"));
            dlg->cxButtonUNLOCK->click();
        });
        unlock->trigger();
        state();
    });
    // This handler answers the period picker that runBasWorksheetReport opens, taking whatever
    // period it offers.
    WhenModal([](QWidget *w) {
        auto *dlg = modalAs<BasPeriodDialog>(w);
        if (dlg)
            child<QPushButton>(w, "selectButton")->click();
    });
    runBasWorksheetReport(QDate(2024, 10, 28));
    QCOMPARE(seen.size(), 3);
    QVERIFY(!seen[0].contains(QLatin1String("As lodged")));
    QVERIFY2(seen[1].contains(QLatin1String("As lodged on 27/10/2024"))
                     && seen[1].contains(QLatin1String("The period is locked.")),
             qPrintable(seen[1]));
    QVERIFY2(seen[2].contains(QLatin1String("The period was unlocked: A LATE INVOICE")),
             qPrintable(seen[2]));
    // Lodge must be offered before locking and again after unlocking. Unlock must be offered only
    // while the period is locked.
    QCOMPARE(lodgeEnabled, (QList<bool>{ true, false, true }));
    QCOMPARE(unlockEnabled, (QList<bool>{ false, true, false }));
    // Lodging must announce itself in a message captioned LODGED that mentions the chain head.
    bool told = false;
    for (const ShowMsgCall &c : msg.calls)
        told = told
                || (c.caption == QLatin1String("LODGED")
                    && c.msg.contains(QLatin1String("chain head")));
    QVERIFY2(told, qPrintable(msg.messages().join(QLatin1String(" / "))));
    // The "Incorrect password!" message checked above is not counted as an error box.
    QCOMPARE(msg.errorCount(), 0);
}

// QTEST_MAIN supplies main() and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLodgement)
#include "test_lodgement.moc"
