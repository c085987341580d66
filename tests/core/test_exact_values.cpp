// Figures are kept exactly or refused: every 64-bit money value survives the
// row store and the books, sums beyond that range are an error, texts longer
// than their column are refused in words, and a write that changed no row
// says so.

#include "TestBooks.h"

#include "plFindFilter.h"
#include "plRowStore.h"

#include <QtTest>

#include <limits>

// Each slot whose name ends in _data fills a table of rows, and QtTest then runs the slot of the
// same name once for each row, with QFETCH reading that row's columns.
class TestExactValues : public QObject
{
    Q_OBJECT
private slots:
    void moneyKeptExactly_data();
    void moneyKeptExactly();
    void moneySums_data();
    void moneySums();
    void sumInTheDatabase();
    void textParameters_data();
    void textParameters();
    void writesThatFoundNoRow();
};

// Raw values count ten-thousandths, so 12345600 is 1234.5600 with four places and 1234.56 with
// two.
void TestExactValues::moneyKeptExactly_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("four"); // as the books write it
    QTest::addColumn<QString>("two"); // as the grid shows it
    QTest::newRow("zero") << 0LL << "0.0000"
                          << "0.00";
    QTest::newRow("whole cents") << 12345600LL << "1234.5600"
                                 << "1234.56";
    // -1 is -0.0001: four places keep the sign, but rounded to the cent it is zero, and zero is
    // shown without a minus.
    QTest::newRow("ten-thousandth") << -1LL << "-0.0001"
                                    << "0.00";
    // 99999999999999.9999 rounds up at the cent, so the two-place text gains a fifteenth integer
    // digit: 100000000000000.00.
    QTest::newRow("largest 18 digits") << 999999999999999999LL << "99999999999999.9999"
                                       << "100000000000000.00";
    // A double's 53-bit mantissa cannot hold 2^62 - 1, so the rows either side of 2^62 must give
    // texts ending 7903 and 7904 for the value to have kept all its bits.
    QTest::newRow("2^62 - 1") << 4611686018427387903LL << "461168601842738.7903"
                              << "461168601842738.79";
    QTest::newRow("2^62") << 4611686018427387904LL << "461168601842738.7904"
                          << "461168601842738.79";
    QTest::newRow("2^62 whole cents") << 4611686018427387900LL << "461168601842738.7900"
                                      << "461168601842738.79";
    QTest::newRow("-2^62 - 1") << -4611686018427387905LL << "-461168601842738.7905"
                               << "-461168601842738.79";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "922337203685477.5807"
                             << "922337203685477.58";
    QTest::newRow("largest whole cents") << 9223372036854775800LL << "922337203685477.5800"
                                         << "922337203685477.58";
    // The most negative value has no positive counterpart, and its four-place text ends in 5808,
    // one more than the largest value's 5807.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-922337203685477.5808"
                                   << "-922337203685477.58";
}

void TestExactValues::moneyKeptExactly()
{
    QFETCH(qint64, raw);
    QFETCH(QString, four);
    QFETCH(QString, two);
    // fromRaw takes ten-thousandths directly, so no parsing or rounding stands between the row's
    // number and the Money.
    const Money m = Money::fromRaw(raw);
    QCOMPARE(m.toString(4), four);
    QCOMPARE(gridMoneyText(m), two);

    // The compact row store.
    RowStore store({ FieldDef{ QStringLiteral("AMOUNT"), FieldType::Money },
                     FieldDef{ QStringLiteral("N"), FieldType::Integer } });
    // Fields are written in the order the definitions list them, and finish closes the row, which
    // becomes row 0.
    RowStore::Writer w(store);
    w.putInt64(raw);
    w.putInt32(7); // the field after it is read from where the money ends
    w.finish();
    QCOMPARE(store.moneyValue(0, 0).raw(), raw);
    // textValue of a money field must give the same four-place text as Money::toString(4).
    QCOMPARE(store.textValue(0, 0), four);
    QCOMPARE(store.int64Value(0, 1), 7LL);
    // The find panel reads the stored bytes itself (a leading '-' would mean "must not").
    QVERIFY(FindFilter(two.mid(two.startsWith(QLatin1Char('-')) ? 1 : 0))
                    .matchesRow(store, { 0 }, 0));

    // The books, read back through the data layer and through isql-fb.
    TestBooks books;
    // The insert names only PAYEE, AMOUNT and GST, and GST is bound to a default-constructed
    // Money.
    TIB_DSQL ins(&books.db());
    ins.setSQL(QStringLiteral(
            "INSERT INTO PURSELOG (PAYEE, AMOUNT, GST) VALUES (:PAYEE, :AMOUNT, :GST)"));
    ins.ParamByName(QStringLiteral("PAYEE")).setAsString(QStringLiteral("EXACT"));
    ins.ParamByName(QStringLiteral("AMOUNT")).setAsCurrency(m);
    ins.ParamByName(QStringLiteral("GST")).setAsCurrency(Money());
    ins.Execute();
    TData dm(nullptr, true);
    dm.qryPurselog.setSQL(
            QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
    dm.qryPurselog.Open();
    // A count of 1 requires the books to start empty for each data row, so the inserted entry is
    // the only one read back.
    QCOMPARE(dm.qryPurselog.RecordCount(), 1);
    QCOMPARE(dm.qryPurselog.FieldByName(QStringLiteral("AMOUNT")).AsCurrency().raw(), raw);
    // AsString of the money field gives the same four-place text as Money and RowStore.
    QCOMPARE(dm.qryPurselog.FieldByName(QStringLiteral("AMOUNT")).AsString(), four);
    dm.qryPurselog.Close();
    dm.IBODatabase.Disconnect();
    // The data layer's connection and the books are closed before the scalar query, so the last
    // read does not go through TData.
    books.closeDb();
    // The database turns AMOUNT into text itself; matching the four-place text shows the column
    // keeps all four decimal places and the whole 64-bit value.
    QCOMPARE(books.scalar(QStringLiteral("select cast(amount as varchar(30)) from purselog")),
             four);
}

// Worked rows: (max - 1) + 1 is exactly max, while max + 1 is refused; max - 1 is ...5806 and min
// + 1 is -...5807, both in range, while min - 1 is refused.
void TestExactValues::moneySums_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<QString>("sum"); // empty: beyond the range
    QTest::addColumn<QString>("difference"); // a - b, empty: beyond the range
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // 1.5000 + (-2.5000) is -1.0000 and 1.5000 - (-2.5000) is 4.0000.
    QTest::newRow("small") << 15000LL << -25000LL << "-1.0000"
                           << "4.0000";
    QTest::newRow("up to the largest") << max - 1 << 1LL << "922337203685477.5807"
                                       << "922337203685477.5805";
    QTest::newRow("one past the largest") << max << 1LL << ""
                                          << "922337203685477.5806";
    // 2^62 + 2^62 is 2^63, one past the largest qint64, so the sum is refused though the
    // difference is zero.
    QTest::newRow("two 2^62") << 4611686018427387904LL << 4611686018427387904LL << ""
                              << "0.0000";
    QTest::newRow("below the most negative") << min << 1LL << "-922337203685477.5807"
                                             << "";
    // max + min is -1, that is -0.0001, but max - min is nearly 2^64 and is refused.
    QTest::newRow("largest less most negative") << max << min << "-0.0001"
                                                << "";
    // 2 x 999999999999999999 is 1999999999999999998, far below the largest qint64, so both results
    // fit.
    QTest::newRow("18 digits twice")
            << 999999999999999999LL << 999999999999999999LL << "199999999999999.9998"
            << "0.0000";
}

void TestExactValues::moneySums()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(QString, sum);
    QFETCH(QString, difference);
    // Each expected result is checked through the plain operator and through the compound one.
    const Money x = Money::fromRaw(a), y = Money::fromRaw(b);
    if (sum.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, x + y);
        Money acc = x;
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, acc += y);
        QCOMPARE(acc, x); // a refused sum leaves the total as it was
    } else {
        QCOMPARE((x + y).toString(4), sum);
        Money acc = x;
        acc += y;
        QCOMPARE(acc.toString(4), sum);
    }
    if (difference.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, x - y);
        Money acc = x;
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, acc -= y);
    } else {
        QCOMPARE((x - y).toString(4), difference);
    }
    // Negating the most negative value would give 2^63, one past the largest, so it must throw as
    // well.
    if (a == std::numeric_limits<qint64>::min())
        QVERIFY_THROWS_EXCEPTION(MoneyRangeError, -x);
    // The message says what went wrong.
    try {
        (void)(Money::fromRaw(std::numeric_limits<qint64>::max()) + Money::fromRaw(1));
        // Reached only when the addition of max and 0.0001 did not throw; the catch takes
        // std::exception so the message can be read through what().
        QFAIL("no error");
    } catch (const std::exception &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(
                         QLatin1String("beyond what the books can hold")),
                 e.what());
    }
}

// Ten entries of 99999999999999.9999 total 999999999999999.9990, raw 9999999999999999990, which is
// above the largest qint64 of 9223372036854775807.
void TestExactValues::sumInTheDatabase()
{
    // A report's sum worked out by the database: Firebird refuses it, and the
    // error says in words what happened.
    TestBooks books;
    TestBooks::Entry e;
    e.amount = QStringLiteral("99999999999999.9999");
    for (int i = 0; i < 10; ++i)
        books.addEntry(e);
    TData dm(nullptr, true);
    TIBOQuery &q = dm.qryPurselog;
    q.setSQL(QStringLiteral("select sum(amount) as total from purselog"));
    try {
        q.Open();
        // Reaching this means Open returned a total, and the failure message shows the text it
        // came back as.
        QFAIL(qPrintable(QStringLiteral("a sum beyond the range came back as ")
                         + q.FieldByName(QStringLiteral("TOTAL")).AsString()));
    } catch (const DatabaseError &err) {
        QVERIFY2(err.message().contains(QLatin1String("beyond what the books can hold")),
                 qPrintable(err.message()));
    }
}

// Each row gives the statement, the text bound to its one parameter, and the words a refusal must
// contain; PAYEE rows insert and JRNLTYPE rows search.
void TestExactValues::textParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: accepted; else what the message must say
    const QString insert =
            QStringLiteral("INSERT INTO PURSELOG (JRNLTYPE, PAYEE) VALUES ('PURCHASES', :PAYEE)");
    const QString find =
            QStringLiteral("select count(*) as n from purselog where jrnltype = :JRNLTYPE");
    QTest::newRow("payee at its length") << insert << QString(80, QLatin1Char('P')) << "";
    QTest::newRow("payee one over") << insert << QString(81, QLatin1Char('P'))
                                    << "PAYEE is 81 characters long, but the books keep at most 80";
    // 80 euro signs are 80 characters but 240 UTF-8 bytes, and they are accepted, so the limit
    // counts characters, not bytes.
    QTest::newRow("80 euro signs") << insert << QString(80, QChar(0x20ac)) << "";
    QTest::newRow("81 euro signs") << insert << QString(81, QChar(0x20ac)) << "at most 80";
    // These 80 code points take 160 UTF-16 units; being accepted shows the count is by code point
    // rather than by QString::size.
    QTest::newRow("80 letters beyond the BMP")
            << insert << QString::fromUcs4(std::u32string(80, U'\U0001F600').c_str(), 80) << "";
    QTest::newRow("journal type at its length") << find << QStringLiteral("PURCHASES") << "";
    // 65545 taken modulo 65536 is 9, the length of PURCHASES, so a length held in 16 bits would
    // let the text through and match; the message must give the full 65545.
    QTest::newRow("length wraps at 65536")
            << find << QStringLiteral("PURCHASES") + QString(65536, QLatin1Char('X'))
            << "JRNLTYPE is 65545 characters long";
    // Even a 70000-character text must be named with its full length in the refusal.
    QTest::newRow("longest a message can carry")
            << find << QString(70000, QLatin1Char('P')) << "JRNLTYPE is 70000";
}

void TestExactValues::textParameters()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    TestBooks books;
    // An accepted search therefore finds exactly one row.
    books.addEntry(TestBooks::Entry()); // a PURCHASES entry the search could match
    const int before = books.count();
    TIBOQuery q(&books.db());
    q.setSQL(sql);
    // Each statement has a single parameter, so the first name is the only one.
    q.ParamByName(q.paramNames().first()).setAsString(text);
    // The prefix test is case-sensitive; both searches here start with lower-case select and both
    // inserts with upper-case INSERT.
    const bool isSelect = sql.startsWith(QLatin1String("select"));
    try {
        if (isSelect)
            q.Open();
        else
            q.ExecSQL();
        // Reached when the statement ran; a row that expects a refusal fails here.
        QVERIFY2(refusal.isEmpty(), "a text too long for its column was taken");
    } catch (const DatabaseError &e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("refused")), qPrintable(e.message()));
        // A refused insert must leave the number of entries as it was.
        QCOMPARE(books.count(), before);
        return;
    }
    if (isSelect) {
        // N counts entries of type PURCHASES, and the only one is the entry added at the start.
        QCOMPARE(q.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    } else {
        QCOMPARE(books.count(), before + 1);
        // The newest row by pid must hold the payee exactly as bound, so no character was cut or
        // changed.
        QCOMPARE(
                books.scalar(QStringLiteral("select payee from purselog order by pid desc rows 1")),
                text);
    }
}

// kept is updated and later deleted through the query; gone is deleted behind the open query's
// back, so the query's rows and the books disagree.
void TestExactValues::writesThatFoundNoRow()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    const int kept = books.addEntry(TestBooks::Entry());
    const int gone = books.addEntry(TestBooks::Entry());
    TData dm(nullptr, true);
    TIB_DSQL upd(&dm.IBODatabase);
    upd.setSQL(QStringLiteral("UPDATE PURSELOG SET PAYEE = :PAYEE WHERE PID = :PID"));
    upd.ParamByName(QStringLiteral("PAYEE")).setAsString(QStringLiteral("CHANGED"));
    upd.ParamByName(QStringLiteral("PID")).setAsInteger(kept);
    // The message given is only thrown when no row changes; here the row with PID kept is changed,
    // so it is never used.
    upd.ExecuteExpectingRow(QStringLiteral("not expected"));
    QCOMPARE(upd.RowsAffected(), 1ULL);

    // The live journal query holds both rows; another connection deletes one.
    TIBOQuery &q = dm.qryPurselog;
    q.setSQL(QStringLiteral("select * from purselog order by pid"));
    q.Open();
    // books.exec deletes through another connection, so the open query still holds both rows.
    books.exec(QStringLiteral("delete from purselog where pid = %1").arg(gone));

    upd.ParamByName(QStringLiteral("PID")).setAsInteger(gone);
    try {
        // No row has that PID any more, so the update must throw NoRowChanged carrying these words
        // unchanged.
        upd.ExecuteExpectingRow(QStringLiteral("That entry is gone."));
        QFAIL("an update of a deleted row passed");
    } catch (const NoRowChanged &e) {
        QCOMPARE(e.message(), QStringLiteral("That entry is gone."));
    }
    // RowsAffected reports the last execution, which changed nothing.
    QCOMPARE(upd.RowsAffected(), 0ULL);

    // Ordered by pid, the last row is gone, the entry already deleted.
    q.Last();
    QCOMPARE(q.FieldByName(QStringLiteral("PID")).AsInteger(), gone);
    QVERIFY_THROWS_EXCEPTION(
            NoRowChanged, q.Delete(TIBOQuery::Table::Journal, QStringLiteral("Already deleted.")));
    // The rows stay as they were: a failed delete changes nothing it shows.
    QCOMPARE(q.RecordCount(), 2);
    // After the refused delete the current row is still gone.
    QCOMPARE(q.FieldByName(QStringLiteral("PID")).AsInteger(), gone);
    q.First();
    // Deleting the first row, kept, works; the query then holds one row and the books none, since
    // gone was removed earlier.
    q.Delete(TIBOQuery::Table::Journal, QStringLiteral("not expected"));
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(books.count(), 0);
}

QTEST_GUILESS_MAIN(TestExactValues)
#include "test_exact_values.moc"
