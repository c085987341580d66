// The main window's footer shows its sums whole: a sum too wide for its cell
// is drawn smaller, never with its first digits cut off, and a sum beyond
// what an amount can hold says so instead of showing a wrapped figure.

#include "TestSupport.h"

#include "plDataGrid.h"
#include "plMain.h"

#include <QFontMetricsF>
#include <QtTest>

class TestFooterFigures : public QObject
{
    Q_OBJECT
private slots:
    void footerSumsWhole_data();
    void footerSumsWhole();
};

void TestFooterFigures::footerSumsWhole_data()
{
    QTest::addColumn<QStringList>("amounts"); // one entry each, GST a tenth of it typed in
    QTest::addColumn<QStringList>("gsts");
    QTest::addColumn<QString>("amountSum");
    QTest::addColumn<QString>("gstSum");
    QTest::newRow("fits") << QStringList{ "110.00", "55.50" } << QStringList{ "10.00", "5.05" }
                          << "165.50"
                          << "15.05";
    QTest::newRow("eight digits") << QStringList{ "11229176.69" } << QStringList{ "1020834.24" }
                                  << "11229176.69"
                                  << "1020834.24";
    QTest::newRow("fourteen digits")
            << QStringList{ "98765432109876.54", "1234567890123.45" }
            << QStringList{ "8978675646352.41", "112233444556.68" } << "99999999999999.99"
            << "9090909090909.09";
    QTest::newRow("negative") << QStringList{ "-98765432109876.54" }
                              << QStringList{ "-8978675646352.41" } << "-98765432109876.54"
                              << "-8978675646352.41";
    // Ten of the largest amounts the editor takes add up beyond 64 bits.
    QTest::newRow("beyond the range")
            << QStringList(10, QStringLiteral("99999999999999.9999"))
            << QStringList(10, QStringLiteral("0.01")) << DataGrid::sumTooLargeText() << "0.10";
}

void TestFooterFigures::footerSumsWhole()
{
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, gsts);
    QFETCH(QString, amountSum);
    QFETCH(QString, gstSum);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    for (int i = 0; i < amounts.size(); ++i) {
        TestBooks::Entry e;
        e.amount = amounts.at(i);
        e.gst = gsts.at(i);
        books.addEntry(e);
    }
    books.closeDb();
    MsgResponder msg;
    Tmain w;
    QVERIFY(w.startupCompleted());
    w.resize(1300, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.cxGrid->rowCount(), int(amounts.size()));
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVAMOUNT")), amountSum);
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVGSTAMOUNT")), gstSum);
    QCOMPARE(msg.errorCount(), 0);

    // What the footer draws: each sum whole, inside its cell.
    auto *footer = w.cxGrid->findChild<GridFooter *>(QStringLiteral("gridFooter"));
    QVERIFY(footer);
    footer->grab();
    const int amountCol = int(w.cxGrid->columns().indexOf(
            w.cxGrid->columnByName(QStringLiteral("cxGridDBTVAMOUNT"))));
    const int gstCol = int(w.cxGrid->columns().indexOf(
            w.cxGrid->columnByName(QStringLiteral("cxGridDBTVGSTAMOUNT"))));
    QVERIFY(amountCol >= 0 && gstCol >= 0);
    int checked = 0;
    for (const GridFooter::PaintedText &p : footer->paintedTexts()) {
        if (p.column != amountCol && p.column != gstCol)
            continue;
        ++checked;
        QCOMPARE(p.text, p.column == amountCol ? amountSum : gstSum);
        QVERIFY2(QRectF(p.cell).adjusted(-0.5, -0.5, 0.5, 0.5).contains(p.drawn),
                 qPrintable(QStringLiteral("%1 drawn %2 wide in a cell of %3")
                                    .arg(p.text)
                                    .arg(p.drawn.width())
                                    .arg(p.cell.width())));
        QFont f = footer->font();
        f.setPointSizeF(p.pointSize);
        f.setBold(true);
        QVERIFY(QFontMetricsF(f, footer).horizontalAdvance(p.text) <= p.cell.width());
    }
    QCOMPARE(checked, 2);
}

QTEST_MAIN(TestFooterFigures)
#include "test_footer_figures.moc"
