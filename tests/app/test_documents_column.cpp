// The journal grid's documents: a column of counts that sorts and filters,
// read apart from the journal (whose statement stays as it is); files
// dropped on a row attached to that row's entry after a question; an entry
// deleted with its documents after saying so.

#include "TestFiles.h"
#include "TestSupport.h"

#include "plDataGrid.h"
#include "plDocumentStore.h"
#include "plGridView.h"
#include "plMain.h"
#include "plSql.h"

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <QtTest>

namespace {

// P0..P3 dated 1-4 January 2024; P1 has two documents, P3 one.
struct GridBooks
{
    // Adds four entries a day apart and keeps their pids in order, so pids[i] belongs to Pi. One
    // small file is written and attached twice to P1 and once to P3; P0 and P2 get none.
    GridBooks()
    {
        for (int i = 0; i < 4; ++i) {
            TestBooks::Entry e;
            e.date = QDate(2024, 1, 1).addDays(i);
            e.payee = QStringLiteral("P%1").arg(i);
            pids << books.addEntry(e);
        }
        receipt = books.dir() + QStringLiteral("receipt.pdf");
        writeTestFile(receipt, QByteArray("%PDF-1.4\n"));
        // The store uses the books' own connection, so the documents are in place before Tmain
        // reads the journal.
        DocumentStore store(books.db());
        store.attach(pids[1], { receipt, receipt });
        store.attach(pids[3], { receipt });
    }
    TestBooks books;
    QList<int> pids;
    QString receipt;
};

// Returns the index of the grid column with that object name, or -1 when no column has it.
int columnNamed(Tmain &w, const char *name)
{
    const QList<GridColumn *> cols = w.cxGrid->columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i]->objectName() == QLatin1String(name))
            return i;
    return -1;
}

int documentsColumn(Tmain &w)
{
    return columnNamed(w, "cxGridDBTVDOCUMENTS");
}

// "payee=documents" of every row shown, top to bottom.
QStringList shown(Tmain &w)
{
    const int c = documentsColumn(w);
    QAbstractItemModel *m = w.cxGrid->view()->model();
    const int payee = columnNamed(w, "cxGridDBTVPAYEE");
    QStringList out;
    // Rows come from the view's model, so they follow the sort and filters in force. A row without
    // documents shows an empty count, "P2=" rather than "P2=0".
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, payee).data().toString() + QLatin1Char('=')
                        + m->index(r, c).data().toString();
    return out;
}

} // namespace

class TestDocumentsColumn : public QObject
{
    Q_OBJECT
private slots:
    // The program clock is fixed for each test so anything dated from it is the same on every run;
    // cleanup sets it back to an empty QDateTime.
    void init() { setProgramClock(QDateTime(QDate(2024, 8, 15), QTime(14, 30, 5))); }
    void cleanup() { setProgramClock(QDateTime()); }
    void countsBesideTheJournal();
    void sortsByCount_data();
    void sortsByCount();
    void filters_data();
    void filters();
    void dropOnARow_data();
    void dropOnARow();
    void deleteSaysTheyGo();
};

void TestDocumentsColumn::countsBesideTheJournal()
{
    GridBooks g;
    MsgResponder msg;
    Tmain w;
    QVERIFY(documentsColumn(w) >= 0);
    // The documents column must be added without changing the journal's query text.
    QCOMPARE(w.dmData->qryPurselog.SQL(), QString(Sql::JournalList));
    // Newest first: P3, dated 4 January, is on top and P0 at the bottom.
    QCOMPARE(shown(w), QStringList({ "P3=1", "P2=", "P1=2", "P0=" }));
}

void TestDocumentsColumn::sortsByCount_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Equal counts keep the journal's order (newest first).
    QTest::newRow("ascending") << int(Qt::AscendingOrder)
                               << QStringList{ "P2=", "P0=", "P3=1", "P1=2" };
    QTest::newRow("descending") << int(Qt::DescendingOrder)
                                << QStringList{ "P1=2", "P3=1", "P2=", "P0=" };
}

void TestDocumentsColumn::sortsByCount()
{
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    GridBooks g;
    MsgResponder msg;
    Tmain w;
    // The order travels through the table as an int and is cast back here.
    w.cxGrid->sortByColumn(documentsColumn(w), Qt::SortOrder(order));
    QCOMPARE(shown(w), expected);
}

void TestDocumentsColumn::filters_data()
{
    // choice is the index in the documents filter box: 0 all rows, 1 with documents, 2 without.
    // find goes to the grid's find box, which narrows the rows as well.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << 0 << "" << QStringList{ "P3=1", "P2=", "P1=2", "P0=" };
    QTest::newRow("with documents") << 1 << "" << QStringList{ "P3=1", "P1=2" };
    QTest::newRow("without") << 2 << "" << QStringList{ "P2=", "P0=" };
    QTest::newRow("with documents and found") << 1 << "P1" << QStringList{ "P1=2" };
    // Both narrow together: P1 has documents, so rows without documents that also match P1 leave
    // none.
    QTest::newRow("without and found") << 2 << "P1" << QStringList{};
}

void TestDocumentsColumn::filters()
{
    QFETCH(int, choice);
    QFETCH(QString, find);
    QFETCH(QStringList, expected);
    GridBooks g;
    MsgResponder msg;
    Tmain w;
    w.cxGrid->setFindText(find);
    child<QComboBox>(&w, "documentsFilter")->setCurrentIndex(choice);
    QCOMPARE(shown(w), expected);
    // The footer under the pid column counts the rows left, so it must equal the number expected.
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVPID")),
             QString::number(expected.size()));
}

void TestDocumentsColumn::dropOnARow_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(mrYes);
    QTest::newRow("no") << int(mrNo);
}

// Drags receipt.pdf onto P2, which has no documents yet. The drag must be accepted on entering;
// the drop then asks one question, captioned ATTACH, naming the file and P2's pid. Only a yes
// attaches it and shows 1 in P2's row.
void TestDocumentsColumn::dropOnARow()
{
    QFETCH(int, answer);
    GridBooks g;
    MsgResponder msg;
    Tmain w;
    // Shown so the rows are laid out and visualRect gives a real place to drop on.
    w.show();
    QWidget *viewport = w.cxGrid->view()->viewport();
    // The row of P2 (second from the top).
    const QRect cell = w.cxGrid->view()->visualRect(w.cxGrid->view()->model()->index(1, 0));
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(g.receipt) });
    QDragEnterEvent enter(cell.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    // The answer is queued before the drop, because the question is asked while the drop is
    // handled.
    msg.answers << answer;
    QDropEvent drop(QPointF(cell.center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("ATTACH"));
    QVERIFY2(msg.lastMessage().contains(QLatin1String("receipt.pdf"))
                     && msg.lastMessage().contains(QStringLiteral("PID %1").arg(g.pids[2])),
             qPrintable(msg.lastMessage()));
    const bool yes = answer == int(mrYes);
    // Documents stored for P2: 1 after yes, 0 after no.
    QCOMPARE(g.books.count(QStringLiteral("pid = %1").arg(g.pids[2]), QStringLiteral("DOCUMENTS")),
             yes ? 1 : 0);
    QCOMPARE(shown(w),
             yes ? QStringList({ "P3=1", "P2=1", "P1=2", "P0=" })
                 : QStringList({ "P3=1", "P2=", "P1=2", "P0=" }));
}

// Two delete rounds on P1, which has two documents. Answered yes then no, everything stays;
// answered yes twice, P1 goes together with its two documents, and only P3's one is left.
void TestDocumentsColumn::deleteSaysTheyGo()
{
    GridBooks g;
    MsgResponder msg;
    Tmain w;
    // Row 2 from the top in newest-first order is P1.
    w.cxGrid->setFocusedRowIndex(2); // P1, two documents
    msg.answers << int(mrYes) << int(mrNo);
    child<QToolButton>(&w, "cxButtonDELETE")->click();
    // Each delete asks two questions; the second names the two documents and the five years.
    QCOMPARE(msg.calls.size(), 2);
    QVERIFY2(msg.lastMessage().contains(QLatin1String("2 documents attached"))
                     && msg.lastMessage().contains(QLatin1String("five years")),
             qPrintable(msg.lastMessage()));
    // No to the second question stops the delete: four entries and all three documents remain.
    QCOMPARE(g.books.count(), 4);
    QCOMPARE(g.books.count(QString(), QStringLiteral("DOCUMENTS")), 3);

    msg.answers << int(mrYes) << int(mrYes);
    child<QToolButton>(&w, "cxButtonDELETE")->click();
    QCOMPARE(g.books.count(), 3);
    QCOMPARE(g.books.count(QString(), QStringLiteral("DOCUMENTS")), 1);
    // The grid refreshes without P1, and the other rows keep their counts.
    QCOMPARE(shown(w), QStringList({ "P3=1", "P2=", "P0=" }));
}

QTEST_MAIN(TestDocumentsColumn)
#include "test_documents_column.moc"
