// Undo and redo over the change record: every kind of step puts the rows back
// exactly (same PIDs, every column byte for byte) and redo takes them forward
// again; a step whose rows were changed since, or whose account is gone, is
// refused with who and what and changes nothing; a whole import is one step;
// each user undoes only their own steps; steps outlive the connection.

#include "TestBooks.h"

#include "plAuditLog.h"
#include "plJournalEntry.h"
#include "plPassword.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QtTest>

#include <functional>

namespace {

// Every row of the books' three tables, every column as its exact text ('|'
// ends each value so that blanks at the end count; '~' is NULL).
QString booksText(TIBODatabase &db)
{
    QString out;
    // The three tables are read in a fixed order, so two snapshots taken at different times can be
    // compared as single strings.
    for (const char *table : { "PURSELOG", "ACCOUNTS", "SETTINGS" }) {
        TIBOQuery cols(&db);
        // Column names come from the catalogue in declared order and are trimmed because the
        // stored names are padded; a column added to a table is picked up without changing this
        // helper.
        cols.setSQL(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where "
                                   "rdb$relation_name = :T order by rdb$field_position"));
        cols.ParamByName(QStringLiteral("T")).setAsString(QLatin1String(table));
        cols.Open();
        QStringList parts;
        // A NULL column makes the whole concatenation NULL, so coalesce gives '~', while an empty
        // string gives just '|'. This keeps NULL and blank apart: the bare row with PID 500 yields
        // '~' for each unset column.
        for (int i = 0; i < cols.store()->rowCount(); ++i)
            parts << QStringLiteral("coalesce(cast(\"%1\" as varchar(1000)) || '|', '~')")
                             .arg(cols.store()->textValue(i, 0).trimmed());
        TIBOQuery q(&db);
        // Rows are sorted by PID, so a row put back under a different PID changes the text even
        // when every other value matches.
        q.setSQL(QStringLiteral("select %1 from %2 order by pid")
                         .arg(parts.join(QStringLiteral(" || ")), QLatin1String(table)));
        q.Open();
        out += QLatin1String(table) + QLatin1Char('\n');
        for (int i = 0; i < q.store()->rowCount(); ++i)
            out += q.store()->textValue(i, 0) + QLatin1Char('\n');
    }
    return out;
}

// Each value is picked to test exact restoring: blanks at the end, non-ASCII text, a large raw
// amount and a separate GST value; only the payee and the account change per call.
JournalEntry entry(const QString &payee, const QString &account = QStringLiteral("100"))
{
    JournalEntry e;
    e.jrnlType = QStringLiteral("PURCHASES");
    e.date = QDate(2024, 3, 15);
    e.payMethod = QStringLiteral("EFT");
    e.reference = QStringLiteral("INV 7 "); // a blank at the end is part of the value
    e.payee = payee;
    e.description = QStringLiteral("Büroartikel — naïve ");
    e.accountCode = account;
    // Integer division gives a raw value of 123456789012345678, far beyond what a 32-bit value or
    // a double holds exactly.
    e.amount = Money::fromRaw(1234567890123456789LL / 10);
    e.includesGst = 1;
    e.gst = Money::fromRaw(12345);
    return e;
}

// The caller's bind callback sets the parameters between setSQL and Execute; no transaction is
// set, so the statement runs on the connection's own.
void run(TIBODatabase &db, const QString &sql, const std::function<void(TIB_DSQL &)> &bind)
{
    TIB_DSQL s(&db);
    s.setSQL(sql);
    bind(s);
    s.Execute();
}

void insertEntry(TIBODatabase &db, const JournalEntry &e)
{
    run(db, Sql::JournalInsert, [&](TIB_DSQL &s) { bindJournalEntry(s, e); });
}

// The books every test starts from: two accounts, three entries, the owner's
// settings row.
void fillBooks(TestBooks &books)
{
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("TRAVEL"));
    books.fillOwnerRow();
    for (const char *payee : { "ALPHA SUPPLIES", "BETA PTY LTD", "GAMMA" })
        insertEntry(books.db(), entry(QLatin1String(payee)));
    // Only PID and payee are given, so the other columns stay NULL; the "entry with NULLs deleted"
    // case removes this row.
    books.exec(QStringLiteral("insert into purselog (pid, payee) values (500, 'BARE')"));
}

using Change = std::function<void(TestBooks &)>;

} // namespace

// Registering the type lets a Change be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Change)

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void undoRedoPutsRowsBackExactly_data();
    void undoRedoPutsRowsBackExactly();
    void refusedWhenChangedSince_data();
    void refusedWhenChangedSince();
    void importIsOneStep();
    void refusedWhenAccountGone_data();
    void refusedWhenAccountGone();
    void passwordStepAsksForThePassword();
    void onlyOwnStepsAndNewChangeEndsRedo();
    void stepsOutliveTheConnection();
};

void TestUndo::undoRedoPutsRowsBackExactly_data()
{
    // Each case pairs one change with the title its step must report back from nextUndoStep.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("title");
    // Looks a row up by payee, which works because fillBooks gives each entry a distinct payee.
    const auto pidOf = [](TestBooks &b, const char *payee) {
        return b.scalar(QStringLiteral("select pid from purselog where payee = '%1'")
                                .arg(QLatin1String(payee)))
                .toInt();
    };
    QTest::newRow("entry added") << Change([](TestBooks &b) {
        insertEntry(b.db(), entry(QStringLiteral("DELTA")));
    }) << "add of entry";
    QTest::newRow("entry changed") << Change([pidOf](TestBooks &b) {
        // The entry moves to account 200, its amount becomes one unit, its reference is emptied
        // and its description is only blanks, so several columns change at once.
        JournalEntry e = entry(QStringLiteral("BETA PTY LTD"), QStringLiteral("200"));
        e.amount = Money::fromUnits(1);
        e.reference.clear();
        e.description = QStringLiteral("  ");
        const int pid = pidOf(b, "BETA PTY LTD");
        run(b.db(), Sql::JournalUpdate, [&](TIB_DSQL &s) {
            bindJournalEntry(s, e);
            s.ParamByName(QStringLiteral("PID")).setAsInteger(pid);
        });
    }) << "change of entry";
    QTest::newRow("entry deleted") << Change([pidOf](TestBooks &b) {
        const int pid = pidOf(b, "ALPHA SUPPLIES");
        run(b.db(), Sql::JournalDelete,
            [&](TIB_DSQL &s) { s.ParamByName(QStringLiteral("PID")).setAsInteger(pid); });
    }) << "delete of entry";
    // Deletes the row whose columns are mostly NULL; undo must bring back NULL and not a blank or
    // a zero.
    QTest::newRow("entry with NULLs deleted") << Change([](TestBooks &b) {
        b.exec(QStringLiteral("delete from purselog where pid = 500"));
    }) << "delete of entry";
    QTest::newRow("account added") << Change([](TestBooks &b) {
        run(b.db(), Sql::AccountInsert, [](TIB_DSQL &s) {
            s.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(QStringLiteral("300"));
            s.ParamByName(QStringLiteral("DESCRIPTION")).setAsString(QStringLiteral("RENT "));
        });
    }) << "add of account";
    QTest::newRow("account renamed") << Change([](TestBooks &b) {
        // The key column is renamed and the description set to NULL in one statement, so undo has
        // to find the row under its new code.
        b.exec(QStringLiteral("update accounts set accountcode = '210', description = null "
                              "where accountcode = '200'"));
    }) << "change of account";
    QTest::newRow("account deleted") << Change([](TestBooks &b) {
        b.exec(QStringLiteral("delete from accounts where accountcode = '200'"));
    }) << "delete of account";
    QTest::newRow("settings saved") << Change([](TestBooks &b) {
        // The update has no where clause and so changes every settings row, both numeric and text
        // columns.
        b.exec(QStringLiteral("update settings set name = 'NEW NAME', gst = 12.5, abn = null, "
                              "logo = 1"));
    }) << "settings change";
    QTest::newRow("several statements, one step") << Change([pidOf](TestBooks &b) {
        // Delete, update, insert and a settings change are all made under one step, and a single
        // undo must reverse all four.
        const int pid = pidOf(b, "GAMMA");
        b.exec(QStringLiteral("delete from purselog where pid = %1").arg(pid));
        b.exec(QStringLiteral("update purselog set amount = 0.0001 where payee = 'BETA PTY LTD'"));
        insertEntry(b.db(), entry(QStringLiteral("EPSILON")));
        b.exec(QStringLiteral("update settings set invoicenum = '42'"));
    }) << "several changes";
}

void TestUndo::undoRedoPutsRowsBackExactly()
{
    QFETCH(Change, change);
    QFETCH(QString, title);
    TestBooks books;
    // Each case starts from new books, so the steps of one case never reach another.
    fillBooks(books);
    TIBODatabase &db = books.db();
    const QString before = booksText(db);
    {
        // Changes made while this object lives are grouped under the title, and the block ends it
        // before the record is asked for steps.
        UndoStep step(db, title);
        change(books);
    }
    const QString after = booksText(db);
    // Makes sure each change really alters the snapshot; otherwise the later comparisons would
    // pass without testing anything.
    QVERIFY(before != after);

    auto undo = nextUndoStep(db);
    QVERIFY(undo);
    QCOMPARE(undo->title, title);
    // A step that was just recorded leaves nothing to redo.
    QVERIFY(!nextRedoStep(db));
    undoStep(db, *undo);
    QCOMPARE(booksText(db), before);
    // After its one step is undone, the books have nothing left to undo.
    QVERIFY(!nextUndoStep(db));

    auto redo = nextRedoStep(db);
    QVERIFY(redo);
    // Redo offers the same step under the same id, not a new one.
    QCOMPARE(redo->id, undo->id);
    redoStep(db, *redo);
    QCOMPARE(booksText(db), after);
    QVERIFY(!nextRedoStep(db));

    // And back once more: a redone step undoes like a new one.
    undo = nextUndoStep(db);
    QVERIFY(undo);
    undoStep(db, *undo);
    QCOMPARE(booksText(db), before);

    // Undo and redo are changes too: the change record has them, marked as steps.
    QVERIFY(books.scalar(QStringLiteral("select count(*) from auditlog a join undosteps s on "
                                        "s.pid = a.stepid where s.kind in ('U', 'R') and "
                                        "a.tablename <> 'UNDOSTEPS'"))
                    .toInt()
            > 0);
}

void TestUndo::refusedWhenChangedSince_data()
{
    // Columns: the statement made under the step, the statement run later on a second connection,
    // and the text the refusal must contain.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("told");
    // The refusal names the user behind the later change; here that is the user the second
    // connection logs in as.
    QTest::newRow("changed entry changed again")
            << "update purselog set amount = 5 where payee = 'GAMMA'"
            << "update purselog set payee = 'GAMMA TWO' where payee = 'GAMMA'"
            << "was changed since by SYSDBA";
    // The refusal shows the column with its old and new values in four-decimal form, so 1 reads
    // "1.0000".
    QTest::newRow("added entry changed")
            << "insert into purselog (pid, payee, amount) values (700, 'NEW', 1)"
            << "update purselog set amount = 2 where pid = 700"
            << "AMOUNT \"1.0000\" -> \"2.0000\"";
    QTest::newRow("added entry deleted")
            << "insert into purselog (pid, payee, amount) values (700, 'NEW', 1)"
            << "delete from purselog where pid = 700"
            << "entry 700 was deleted since by SYSDBA";
    // A single blank added at the end still counts as a change.
    QTest::newRow("only a blank added at the end")
            << "update purselog set payee = 'ZETA' where payee = 'GAMMA'"
            << "update purselog set payee = 'ZETA ' where payee = 'ZETA'"
            << "was changed since";
    // The entries are dated 15 March 2024; the period is lodged and locked since.
    QTest::newRow("entry of a period locked since")
            << "update purselog set amount = 5 where payee = 'GAMMA'"
            << "insert into periods (startdate, enddate, locked, lid, lodgedon) values "
               "('2024-01-01', '2024-03-31', 1, 1, '2024-04-20')"
            << "The period";
    // The account code is taken again by a new row, so the deleted account cannot come back under
    // its code.
    QTest::newRow("deleted account made again")
            << "delete from accounts where accountcode = '200'"
            << "insert into accounts (accountcode, description) values ('200', 'OTHER')"
            << "account 2 cannot be put back";
}

void TestUndo::refusedWhenChangedSince()
{
    QFETCH(QString, step);
    QFETCH(QString, since);
    QFETCH(QString, told);
    TestBooks books;
    fillBooks(books);
    TIBODatabase &db = books.db();
    {
        UndoStep s(db, QStringLiteral("the step"));
        books.exec(step);
    }
    // Another connection (another user of shared books) changes a row since.
    {
        TIBODatabase other;
        other.setParams(books.params());
        other.Connect();
        TIB_DSQL s(&other);
        s.setSQL(since);
        s.Execute();
    }
    // The snapshot is taken after the later change, so the refusal must leave exactly this state.
    const QString before = booksText(db);
    const auto undo = nextUndoStep(db);
    QVERIFY(undo);
    try {
        undoStep(db, *undo);
        QFAIL("the undo went ahead");
    } catch (const ChangeRefused &e) {
        QVERIFY2(e.message().contains(told), qPrintable(e.message()));
        // The message must say both what blocked the step and that nothing was undone.
        QVERIFY2(e.message().contains(QLatin1String("Nothing was undone")),
                 qPrintable(e.message()));
    }
    // A refused undo leaves every row byte for byte as it was.
    QCOMPARE(booksText(db), before);
    // Still there to undo once the row is mended.
    QCOMPARE(nextUndoStep(db)->id, undo->id);
}

void TestUndo::importIsOneStep()
{
    TestBooks books;
    fillBooks(books);
    TIBODatabase &db = books.db();
    const QString before = booksText(db);
    {
        // The whole import runs in one explicit transaction. The step is built on that
        // transaction, and every insert is bound to it, so all 40 lines become one step.
        Transaction tr(db);
        UndoStep step(tr, QStringLiteral("import of 40 lines from march.ofx"));
        TIB_DSQL ins(&db);
        ins.setTransaction(&tr);
        ins.setSQL(Sql::JournalInsert);
        for (int i = 0; i < 40; ++i) {
            bindJournalEntry(ins, entry(QStringLiteral("LINE %1").arg(i)));
            ins.Execute();
        }
        ins.setTransaction(nullptr);
        // The commit is what keeps the rows and the step.
        tr.Commit();
    }
    const QString after = booksText(db);
    // A cancelled import is no step at all.
    {
        // This block never commits, so both the NEVER row and its step are gone once the
        // transaction ends. The redo comparison below, which must match the state after the
        // import, shows that no NEVER row remains.
        Transaction tr(db);
        UndoStep step(tr, QStringLiteral("import cancelled"));
        TIB_DSQL ins(&db);
        ins.setTransaction(&tr);
        ins.setSQL(Sql::JournalInsert);
        bindJournalEntry(ins, entry(QStringLiteral("NEVER")));
        ins.Execute();
    }
    auto undo = nextUndoStep(db);
    QVERIFY(undo);
    QCOMPARE(undo->title, QStringLiteral("import of 40 lines from march.ofx"));

    undoStep(db, *undo);
    QCOMPARE(booksText(db), before);
    redoStep(db, *nextRedoStep(db));
    QCOMPARE(booksText(db), after);

    // One of its entries edited since, even when put back by hand: all of it stays.
    const int edited =
            books.scalar(QStringLiteral("select pid from purselog where payee = 'LINE 36'"))
                    .toInt();
    // The payee is changed and then set back, so the snapshot equals the state after the import
    // again. The undo is still refused, which shows the check follows the change record and not
    // the current values.
    books.exec(QStringLiteral("update purselog set payee = 'EDITED' where pid = %1").arg(edited));
    books.exec(QStringLiteral("update purselog set payee = 'LINE 36' where pid = %1").arg(edited));
    QCOMPARE(booksText(db), after);
    undo = nextUndoStep(db);
    QVERIFY(undo);
    try {
        undoStep(db, *undo);
        QFAIL("the undo went ahead");
    } catch (const ChangeRefused &e) {
        QVERIFY2(e.message().contains(QStringLiteral("entry %1 was changed since").arg(edited)),
                 qPrintable(e.message()));
    }
    // The refused undo leaves all 40 imported rows in place.
    QCOMPARE(booksText(db), after);
}

void TestUndo::refusedWhenAccountGone_data()
{
    // Each case changes an entry or an account under a step, and then changes the other side of
    // that link.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("told");
    // Undoing would bring back an entry whose account 100 has been deleted.
    QTest::newRow("entry's account deleted")
            << "delete from purselog where payee = 'GAMMA'"
            << "delete from accounts where accountcode = '100'"
            << "needs account 100, which has since been deleted or renamed";
    // The entry's old account code 100 no longer exists after the rename to 110.
    QTest::newRow("entry's account renamed")
            << "update purselog set accountcode = '200' where payee = 'GAMMA'"
            << "update accounts set accountcode = '110' where accountcode = '100'"
            << "needs account 100";
    // Undoing the account insert would remove account 300 while a newer entry uses it.
    QTest::newRow("added account in use since")
            << "insert into accounts (accountcode, description) values ('300', 'RENT')"
            << "insert into purselog (payee, accountcode) values ('LANDLORD', '300')"
            << "account 300 is used by entries made since";
}

void TestUndo::refusedWhenAccountGone()
{
    QFETCH(QString, step);
    QFETCH(QString, since);
    QFETCH(QString, told);
    TestBooks books;
    fillBooks(books);
    TIBODatabase &db = books.db();
    {
        UndoStep s(db, QStringLiteral("the step"));
        books.exec(step);
    }
    // Unlike refusedWhenChangedSince, the later change runs on the main connection itself.
    books.exec(since);
    const QString before = booksText(db);
    try {
        undoStep(db, *nextUndoStep(db));
        QFAIL("the undo went ahead");
    } catch (const ChangeRefused &e) {
        QVERIFY2(e.message().contains(told), qPrintable(e.message()));
    }
    QCOMPARE(booksText(db), before);
}

void TestUndo::passwordStepAsksForThePassword()
{
    TestBooks books;
    fillBooks(books);
    TIBODatabase &db = books.db();
    // Stores the hash of the given text in the settings row with PID 1, never the plain text.
    const auto setPassword = [&](const QString &plain) {
        run(db, Sql::PasswordUpdate, [&](TIB_DSQL &s) {
            s.ParamByName(QStringLiteral("PASSWORD")).setAsString(hashPassword(plain));
            s.ParamByName(QStringLiteral("PID")).setAsInteger(1);
        });
    };
    // The first password is set before the step, so the step records only the change from old to
    // new.
    setPassword(QStringLiteral("old secret"));
    {
        UndoStep s(db, QStringLiteral("password change"));
        setPassword(QStringLiteral("new secret"));
    }
    const auto stored = [&] {
        return books.scalar(QStringLiteral("select password from settings"));
    };
    const auto undo = nextUndoStep(db);
    QVERIFY(undo);
    // The step is flagged as one that changes the password.
    QVERIFY(undo->changesPassword);
    // Without the password, undo throws UndoNeedsPassword and the stored hash still matches the
    // new password.
    QVERIFY_THROWS_EXCEPTION(UndoNeedsPassword, undoStep(db, *undo));
    QVERIFY(passwordMatches(stored(), QStringLiteral("new secret")));

    UndoOptions o;
    o.password = QStringLiteral("old secret");
    // Giving the previous password lets the undo restore the old hash.
    undoStep(db, *undo, o);
    QVERIFY(passwordMatches(stored(), QStringLiteral("old secret")));
    // The record never holds either password.
    QCOMPARE(books.scalar(QStringLiteral("select count(*) from auditlog where changes "
                                         "containing 'secret' or changes containing '$argon'")),
             QStringLiteral("0"));

    const auto redo = nextRedoStep(db);
    // Redo is flagged too, and needs the newer password.
    QVERIFY(redo && redo->changesPassword);
    o.password = QStringLiteral("new secret");
    redoStep(db, *redo, o);
    QVERIFY(passwordMatches(stored(), QStringLiteral("new secret")));
}

void TestUndo::onlyOwnStepsAndNewChangeEndsRedo()
{
    TestBooks books;
    fillBooks(books);
    TIBODatabase &db = books.db();
    {
        UndoStep s(db, QStringLiteral("mine"));
        books.exec(QStringLiteral("update purselog set amount = 1 where payee = 'GAMMA'"));
    }
    // Another OS user on the same books.
    TIBODatabase other;
    // A second connection to the same books acts as another person.
    other.setParams(books.params());
    other.Connect();
    {
        TIBOQuery q(&other);
        // Sets the session context value PL_OSUSER to 'ann' on that connection only. With it set,
        // that connection is offered none of the main connection's steps.
        q.setSQL(QStringLiteral("select rdb$set_context('USER_SESSION', 'PL_OSUSER', 'ann') from "
                                "rdb$database"));
        q.Open();
    }
    QVERIFY(!nextUndoStep(other));
    {
        UndoStep s(other, QStringLiteral("ann's"));
        TIB_DSQL u(&other);
        u.setSQL(QStringLiteral("update purselog set amount = 2 where payee = 'BETA PTY LTD'"));
        u.Execute();
    }
    // Each connection gets its own latest step, even though Ann's step came later.
    QCOMPARE(nextUndoStep(db)->title, QStringLiteral("mine"));
    QCOMPARE(nextUndoStep(other)->title, QStringLiteral("ann's"));

    undoStep(db, *nextUndoStep(db));
    QVERIFY(nextRedoStep(db));
    // Only the user who undid a step can redo it.
    QVERIFY(!nextRedoStep(other));
    // Ann's new change leaves my redo alone; mine ends it.
    {
        UndoStep s(other, QStringLiteral("ann's second"));
        TIB_DSQL u(&other);
        u.setSQL(QStringLiteral("update purselog set amount = 3 where payee = 'BETA PTY LTD'"));
        u.Execute();
    }
    // A new step by another user does not end this user's redo.
    QVERIFY(nextRedoStep(db));
    {
        // This step changes no rows, so it must not end the redo either.
        UndoStep s(db, QStringLiteral("nothing changed"));
    }
    QVERIFY(nextRedoStep(db)); // a step that changed nothing is no change
    {
        UndoStep s(db, QStringLiteral("mine again"));
        books.exec(QStringLiteral("update purselog set amount = 4 where payee = 'ALPHA SUPPLIES'"));
    }
    // A real change by the same user ends the redo.
    QVERIFY(!nextRedoStep(db));
    QCOMPARE(nextUndoStep(db)->title, QStringLiteral("mine again"));
}

void TestUndo::stepsOutliveTheConnection()
{
    TestBooks books;
    fillBooks(books);
    const QString before = booksText(books.db());
    // A hundred and ten steps, then the program ends.
    for (int i = 0; i < 110; ++i) {
        // Each pass makes its own step with a numbered title and inserts one entry.
        UndoStep s(books.db(), QStringLiteral("step %1").arg(i));
        insertEntry(books.db(), entry(QStringLiteral("N%1").arg(i)));
    }
    // The connection is closed, and db() is taken again below, so the steps must be read back from
    // the books.
    books.closeDb();
    TIBODatabase &db = books.db();
    // All 110 steps come back newest first, from step 109 down to step 0, and undoing them all
    // restores the starting rows.
    for (int i = 109; i >= 0; --i) {
        const auto undo = nextUndoStep(db);
        QVERIFY(undo);
        QCOMPARE(undo->title, QStringLiteral("step %1").arg(i));
        undoStep(db, *undo);
    }
    QVERIFY(!nextUndoStep(db));
    QCOMPARE(booksText(db), before);
}

QTEST_GUILESS_MAIN(TestUndo)
#include "test_undo.moc"
