// The grid's order and footer sums, on rows made in memory: no database and
// no widget is needed to know which row comes first or what a column adds up to.

#include "plGridRows.h"

#include <QtTest>

#include <limits>
#include <optional>

using Cell = std::optional<qint64>; // ten-thousandths; no value: NULL

// These let QTest columns and QFETCH carry std::vector values.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<Cell>)

namespace {

// Each text becomes one row of a single Text column, stored as its UTF-8 bytes, so row indexes
// follow the list's order.
RowStore textRows(const QStringList &texts)
{
    RowStore rows({ FieldDef{ QStringLiteral("PAYEE"), FieldType::Text } });
    for (const QString &t : texts) {
        RowStore::Writer w(rows);
        const QByteArray b = t.toUtf8();
        w.putText(b.constData(), size_t(b.size()));
        w.finish();
    }
    return rows;
}

// Row i gets PID i + 1 in field 0 and the cell in field 1, with a cell that has no value written
// as NULL.
RowStore moneyRows(const std::vector<Cell> &cells)
{
    RowStore rows({ FieldDef{ QStringLiteral("PID"), FieldType::Integer },
                    FieldDef{ QStringLiteral("AMOUNT"), FieldType::Money } });
    int pid = 0;
    for (const Cell &c : cells) {
        RowStore::Writer w(rows);
        w.putInt32(++pid);
        if (c)
            w.putInt64(*c);
        else
            w.putNull();
        w.finish();
    }
    return rows;
}

constexpr qint64 Most = std::numeric_limits<qint64>::max();

} // namespace

class TestGridRows : public QObject
{
    Q_OBJECT
private slots:
    void textOrder_data();
    void textOrder();
    void moneyOrder_data();
    void moneyOrder();
    void sums_data();
    void sums();
    void sumOfManyRows();
};

// Ascending, A and a tie and keep store order 1, 2, then b and B tie and keep 0, 3, giving 1, 2,
// 0, 3.
void TestGridRows::textOrder_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<std::vector<int>>("expected");

    // a-z count as capitals; rows that compare equal keep the store's order.
    QTest::newRow("case folded, stable")
            << QStringList{ "b", "A", "a", "B" } << false << std::vector<int>{ 1, 2, 0, 3 };
    // Descending reverses the values but not the ties: b (0) before B (3), then A (1) before a
    // (2).
    QTest::newRow("descending, still stable")
            << QStringList{ "b", "A", "a", "B" } << true << std::vector<int>{ 0, 3, 1, 2 };
    // Byte by byte: UTF-8 letters beyond ASCII come after Z (and z).
    QTest::newRow("bytes beyond ASCII last") << QStringList{ "\u00c9CLAIR", "zebra", "Young" }
                                             << false << std::vector<int>{ 2, 1, 0 };
    // The empty text sorts first and a prefix before any longer text: "" (2), A (1), AB (0).
    QTest::newRow("a prefix first")
            << QStringList{ "AB", "A", "" } << false << std::vector<int>{ 2, 1, 0 };
    // Compared as text, "10" < "100" < "9", giving 0, 2, 1.
    QTest::newRow("digits as text")
            << QStringList{ "10", "9", "100" } << false << std::vector<int>{ 0, 2, 1 };
}

void TestGridRows::textOrder()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, descending);
    QFETCH(std::vector<int>, expected);
    const RowStore rows = textRows(texts);
    // Column 0 is the only column, and the order comes back as row indexes in display order.
    QCOMPARE(*sortedRowOrder(rows, 0, descending), expected);
}

void TestGridRows::moneyOrder_data()
{
    QTest::addColumn<std::vector<Cell>>("cells");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<std::vector<int>>("expected");

    // Values are ten-thousandths: 50000 is 5.0000 and -10000 is -1.0000; ascending puts NULL (1)
    // first, then -1.0000 (2), then the tied 5.0000s as 0, 3.
    const std::vector<Cell> mixed{ 50000, std::nullopt, -10000, 50000 };
    QTest::newRow("NULL first, ties in store order")
            << mixed << false << std::vector<int>{ 1, 2, 0, 3 };
    // Descending puts NULL last while the tied rows still keep 0 before 3.
    QTest::newRow("descending: NULL last") << mixed << true << std::vector<int>{ 0, 3, 2, 1 };
    // By value, not by the text it shows: 9.00 before 10.00.
    QTest::newRow("by value") << std::vector<Cell>{ 100000, 90000, 1 } << false
                              << std::vector<int>{ 2, 1, 0 };
    // -Most is one above the qint64 minimum; the values Most, -Most, 0 sort as 1, 2, 0.
    QTest::newRow("the extremes") << std::vector<Cell>{ Most, -Most, 0 } << false
                                  << std::vector<int>{ 1, 2, 0 };
}

void TestGridRows::moneyOrder()
{
    QFETCH(std::vector<Cell>, cells);
    QFETCH(bool, descending);
    QFETCH(std::vector<int>, expected);
    const RowStore rows = moneyRows(cells);
    // Column 1 holds the money; column 0 holds the PIDs.
    QCOMPARE(*sortedRowOrder(rows, 1, descending), expected);
}

void TestGridRows::sums_data()
{
    QTest::addColumn<std::vector<Cell>>("cells");
    QTest::addColumn<std::vector<int>>("order"); // empty: every row
    QTest::addColumn<qint64>("sum"); // ten-thousandths
    QTest::addColumn<bool>("tooLarge");

    QTest::newRow("NULL adds nothing") << std::vector<Cell>{ 15000, 22500, std::nullopt }
                                       << std::vector<int>{} << qint64(37500) << false;
    // Only rows 2 and 0 are summed: 1000000 + 15000 = 1015000, leaving out row 1's 22500.
    QTest::newRow("only the shown rows") << std::vector<Cell>{ 15000, 22500, 1000000 }
                                         << std::vector<int>{ 2, 0 } << qint64(1015000) << false;
    // The -1 is dropped in sums(), leaving an empty list that is still passed, so no row is summed
    // and the total is 0.
    QTest::newRow("nothing shown")
            << std::vector<Cell>{ 15000 } << std::vector<int>{ -1 } << qint64(0) << false;
    // The order of the rows never decides whether the sum fits.
    QTest::newRow("over and back")
            << std::vector<Cell>{ Most, 1, -1 } << std::vector<int>{} << Most << false;
    // Unlike over and back, where Most + 1 - 1 ends at Most, the true total Most + 1 has no qint64
    // value.
    QTest::newRow("beyond the range")
            << std::vector<Cell>{ Most, 1 } << std::vector<int>{} << qint64(0) << true;
    // -Most twice is about -2^64, below the range.
    QTest::newRow("below the range")
            << std::vector<Cell>{ -Most, -Most } << std::vector<int>{} << qint64(0) << true;
}

void TestGridRows::sums()
{
    QFETCH(std::vector<Cell>, cells);
    QFETCH(std::vector<int>, order);
    QFETCH(qint64, sum);
    QFETCH(bool, tooLarge);
    const RowStore rows = moneyRows(cells);
    std::vector<int> shown;
    for (int r : order)
        if (r >= 0)
            shown.push_back(r);
    const std::vector<ColumnSum> sums =
            sumMoneyColumns(rows, order.empty() ? nullptr : &shown, { 1 });
    QCOMPARE(sums.size(), size_t(1));
    QCOMPARE(sums[0].tooLarge, tooLarge);
    // A sum marked too large has no value worth comparing.
    if (!tooLarge)
        QCOMPARE(sums[0].sum.raw(), sum);
}

void TestGridRows::sumOfManyRows()
{
    // Enough rows to be split across the cores: every part is counted once.
    std::vector<Cell> cells(120001, 1); // 0.0001 each
    // With one NULL among 120001 ones the total is 120000.
    cells[7] = std::nullopt;
    const RowStore rows = moneyRows(cells);
    const std::vector<ColumnSum> all = sumMoneyColumns(rows, nullptr, { 1 });
    QCOMPARE(all[0].sum, Money::fromRaw(120000));
    // Even indexes 0 to 120000 are 60001 rows; 7 is odd, so the NULL is not among them and the
    // total is 60001.
    std::vector<int> evens;
    for (int i = 0; i < 120001; i += 2)
        evens.push_back(i);
    const std::vector<ColumnSum> some = sumMoneyColumns(rows, &evens, { 1 });
    QCOMPARE(some[0].sum, Money::fromRaw(60001));
}

QTEST_GUILESS_MAIN(TestGridRows)
#include "test_grid_rows.moc"
