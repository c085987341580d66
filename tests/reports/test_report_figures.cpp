// A figure is printed whole or not at all: amounts too wide for their boxes
// are printed smaller, never cut; every text stays inside its box; totals
// beyond what an amount can hold stop the report with a clear error.

#include "ReportFixture.h"

#include "plReportEngine.h"
#include "plReportFrame.h"
#include "plReportOutput.h"
#include "plReportPreview.h"
#include "plReports.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QtTest>

class TestReportFigures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeFigures_data();
    void wholeFigures();
    void engineFigures_data();
    void engineFigures();
    void totalsBeyondRange_data();
    void totalsBeyondRange();

private:
    std::unique_ptr<TestBooks> m_books;
};

namespace {

// Width of a text in a style's font, in millimetres on the engine's 1200 dpi reference.
double advanceMm(const ReportFont &font, const QString &text)
{
    QImage ref(8, 8, QImage::Format_ARGB32);
    ref.setDotsPerMeterX(int(1200 / 0.0254 + 0.5));
    ref.setDotsPerMeterY(int(1200 / 0.0254 + 0.5));
    return QFontMetricsF(reportQFont(font), &ref).horizontalAdvance(text) * 25.4 / 1200;
}

// Every text of the document inside its box; the texts, in order.
QStringList checkedTexts(const ReportDocument &doc)
{
    QStringList out;
    for (const ReportPage &p : doc.pages)
        for (const ReportItem &it : p.items) {
            if (it.kind != ReportItem::Text)
                continue;
            const QString t = p.itemText(it);
            const double w = advanceMm(doc.styles.at(it.style).font, t);
            if (w > it.w + 0.05)
                qWarning("'%s' is %.2f mm wide in a box of %.2f mm", qPrintable(t), w,
                         double(it.w));
            out << (w > it.w + 0.05 ? QStringLiteral("TOO WIDE: ") + t : t);
        }
    return out;
}

} // namespace

void TestReportFigures::initTestCase()
{
    m_books = std::make_unique<TestBooks>();
    TestBooks &b = *m_books;
    b.exec(QStringLiteral(
            "update settings set company = 'FIGURES CO', addr1 = '1 MAIN ST', suburb = 'TOWN', "
            "state = 'NSW', pcode = '2000', phone = '02 9999 0000', abn = '12 345 678 901' where "
            "pid = 1"));
    b.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TestBooks::Entry e;
    e.date = QDate(2024, 3, 5);
    e.payee = QStringLiteral("LARGE");
    e.amount = QStringLiteral("98765432109876.54");
    e.gst = QStringLiteral("8978675646352.41");
    b.addEntry(e);
    e.date = QDate(2024, 3, 6);
    e.payee = QStringLiteral("SMALLER");
    e.amount = QStringLiteral("1234567890123.45");
    e.gst = QStringLiteral("112233444556.68");
    b.addEntry(e);
}

void TestReportFigures::wholeFigures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("figures");
    // Rows, then totals: 98765432109876.54 + 1234567890123.45 = 99999999999999.99,
    // GST 8978675646352.41 + 112233444556.68 = 9090909090909.09.
    const QStringList rows = { "98765432109876.54", "8978675646352.41", "1234567890123.45",
                               "112233444556.68" };
    const QStringList totals = { "$99999999999999.99", "$9090909090909.09" };
    QTest::newRow("journal") << "journal" << rows + totals;
    QTest::newRow("custom") << "custom" << rows + totals;
    QTest::newRow("by-account") << "by-account"
                                << rows + QStringList{ "99999999999999.99", "9090909090909.09" }
                    + totals;
    QTest::newRow("account-summary")
            << "account-summary" << QStringList{ "99999999999999.99", "9090909090909.09" } + totals;
    QTest::newRow("gst") << "gst"
                         << QStringList{ "$98,765,432,109,876.54", "$8,978,675,646,352.41",
                                         "$1,234,567,890,123.45",  "$112,233,444,556.68",
                                         "$99,999,999,999,999.99", "$9,090,909,090,909.09" };
}

void TestReportFigures::wholeFigures()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, figures);
    ReportRequest r;
    r.kind = kind;
    r.start = QDate(2024, 3, 1);
    r.end = QDate(2024, 3, 31);
    const QString pdf = m_books->dir() + kind + QStringLiteral(".pdf");
    const QString html = m_books->dir() + kind + QStringLiteral(".html");
    exportReport(r, QStringLiteral("pdf"), pdf);
    exportReport(r, QStringLiteral("html"), html);
    // The page model: each figure whole, and nothing beyond its box.
    QStringList texts;
    {
        ReportJob job(r);
        texts = checkedTexts(job.form().Prepare());
    }
    QVERIFY2(texts.filter(QStringLiteral("TOO WIDE")).isEmpty(),
             qPrintable(texts.filter(QStringLiteral("TOO WIDE")).join(QLatin1Char('\n'))));
    const QString text = PdfText(pdf);
    QFile f(html);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    for (const QString &fig : figures) {
        QVERIFY2(texts.contains(fig),
                 qPrintable(fig + QStringLiteral(" not in the page model:\n")
                            + texts.join(QLatin1Char('\n'))));
        QVERIFY2(text.contains(fig),
                 qPrintable(fig + QStringLiteral(" not printed whole:\n") + text));
        QVERIFY2(page.contains(QLatin1Char('>') + fig + QLatin1Char('<')),
                 qPrintable(fig + QStringLiteral(" not whole in the HTML")));
    }
    // Words are still cut to their boxes, as before: the long title and the
    // page number print as they always did.
    QVERIFY(text.contains(QLatin1String("Page -1-")));
}

void TestReportFigures::engineFigures_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("figure"); // the label says its text is a figure
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("smaller");
    QTest::newRow("fits as it is") << "1234.50" << 20.0 << false << true << false;
    QTest::newRow("amount too wide") << "$123457889.99" << 12.0 << false << true << true;
    QTest::newRow("negative grouped") << "($1,234,567.89)" << 10.0 << false << true << true;
    QTest::newRow("date") << "05/03/2024" << 8.0 << false << true << true;
    QTest::newRow("words are cut")
            << "A PAYEE NAME FAR TOO LONG" << 12.0 << false << false << false;
    QTest::newRow("words with digits are cut")
            << "INVOICE 12345678901234" << 12.0 << false << false << false;
    QTest::newRow("currency with letters, marked")
            << "1 234 567,89 kr" << 10.0 << true << true << true;
    QTest::newRow("currency with letters, unmarked")
            << "1 234 567,89 kr" << 10.0 << false << false << false;
}

void TestReportFigures::engineFigures()
{
    QFETCH(QString, caption);
    QFETCH(double, width);
    QFETCH(bool, figure);
    QFETCH(bool, whole);
    QFETCH(bool, smaller);
    BandReport rep;
    ReportBand *b = rep.addBand(BandType::Summary, QStringLiteral("s"), 5.6);
    ReportLabel *l = b->addLabel(QStringLiteral("l"), 10, 0.5, width, 4.6, caption, 8, false,
                                 Qt::AlignRight);
    l->Figure = figure;
    const ReportDocument doc = rep.Generate();
    const ReportPage &page = doc.pages.front();
    QCOMPARE(page.texts().size(), 1);
    const QString printed = page.texts().first();
    QCOMPARE(printed == caption, whole);
    QVERIFY(caption.startsWith(printed) && !printed.isEmpty());
    const ReportItem *item = nullptr;
    for (const ReportItem &it : page.items)
        if (it.kind == ReportItem::Text)
            item = &it;
    QVERIFY(item);
    const ReportFont font = doc.styles.at(item->style).font;
    QCOMPARE(font.size < 8, smaller);
    QVERIFY(font.size >= 1);
    QCOMPARE(doc.styles.at(item->style).hAlign, int(Qt::AlignRight));
    QVERIFY2(advanceMm(font, printed) <= width + 0.05,
             qPrintable(QString::number(advanceMm(font, printed))));
    QCOMPARE(bool(item->flags & ReportItem::Whole), whole);
    // A shrunk figure is no smaller than it needs to be: a quarter point more would not fit.
    if (smaller) {
        ReportFont bigger = font;
        bigger.size += 0.25;
        QVERIFY(advanceMm(bigger, printed) > width);
    }
    // The HTML keeps a whole figure visible even where a browser's font runs wider.
    QCOMPARE(QString::fromUtf8(reportHtml(doc)).contains(QLatin1String(" w\" style=")), whole);
}

void TestReportFigures::totalsBeyondRange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("journal") << "journal"; // totals added up by the report
    QTest::newRow("gst") << "gst"; // group and grand totals
    QTest::newRow("account-summary") << "account-summary"; // sums worked out by the database
    QTest::newRow("custom") << "custom";
}

void TestReportFigures::totalsBeyondRange()
{
    QFETCH(QString, kind);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    // Ten of the largest amounts the editor takes: the sum is beyond 64 bits.
    TestBooks::Entry e;
    e.date = QDate(2024, 3, 5);
    e.amount = QStringLiteral("99999999999999.9999");
    e.gst = QStringLiteral("0");
    for (int i = 0; i < 10; ++i)
        books.addEntry(e);
    ReportRequest r;
    r.kind = kind;
    r.start = QDate(2024, 3, 1);
    r.end = QDate(2024, 3, 31);
    const QString pdf = books.dir() + QStringLiteral("over.pdf");
    try {
        exportReport(r, QStringLiteral("pdf"), pdf);
        QFAIL(qPrintable(QStringLiteral("printed:\n") + PdfText(pdf)));
    } catch (const std::exception &ex) {
        const QString m = dynamic_cast<const DatabaseError *>(&ex)
                ? dynamic_cast<const DatabaseError *>(&ex)->message()
                : QString::fromUtf8(ex.what());
        QVERIFY2(m.contains(QLatin1String("beyond what the books can hold")), qPrintable(m));
    }
    QVERIFY(!QFile::exists(pdf));

    // From the preview, the same failure is the application's error box and no preview.
    MsgResponder msg;
    bool shown = false;
    ReportPreview::setShowHook([&shown](ReportPreview &) { shown = true; });
    ReportJob job(r);
    job.form().Preview();
    ReportPreview::setShowHook({});
    QVERIFY(!shown);
    QCOMPARE(msg.errorCount(), 1);
    QVERIFY2(msg.lastMessage().contains(QLatin1String("beyond what the books can hold")),
             qPrintable(msg.lastMessage()));
}

QTEST_MAIN(TestReportFigures)
#include "test_report_figures.moc"
