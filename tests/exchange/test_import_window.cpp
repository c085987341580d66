// The import window driven headless through its controls: from the main
// window's File menu to the new entries in the grid, CSV mappings with their
// preview and saved profiles, bad files, and a failing import.

#include "ExchangeKit.h"
#include "StatementFiles.h"
#include "TestSupport.h"

#include "plData.h"
#include "plImportProfiles.h"
#include "plImportStatement.h"
#include "plDataGrid.h"
#include "plMain.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace StatementFiles;
using ExchangeKit::EntryTexts;

namespace {

QString cellText(ImportStatementWindow &d, int row, int col)
{
    return d.linesModel->index(row, col).data().toString();
}

bool setCell(ImportStatementWindow &d, int row, int col, const QVariant &v, int role = Qt::EditRole)
{
    return d.linesModel->setData(d.linesModel->index(row, col), v, role);
}

QStringList statuses(ImportStatementWindow &d)
{
    QStringList out;
    for (int r = 0; r < d.linesModel->rowCount(); ++r)
        out << cellText(d, r, ImportLinesModel::ColStatus);
    return out;
}

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT
private slots:
    void fromTheFileMenu();
    void csvMappingPreviewAndProfiles();
    void badFiles_data();
    void badFiles();
    void failingImportWritesNothing();

private:
    QTemporaryDir m_files;
};

// The window as the user goes through it: the file, a default account, a
// changed description, a line left out, a refused line mended, Import.
static void driveImport(ImportStatementWindow &d, const QString &file)
{
    QCOMPARE(d.objectName(), QStringLiteral("ImportStatement"));
    QVERIFY(!d.btnImport->isEnabled());
    d.btnBrowse->click();
    QCOMPARE(d.edtFile->text(), file);
    QVERIFY(!d.grpMapping->isVisible());
    QCOMPARE(statuses(d),
             QStringList({ "READY", "DUPLICATE: already in the journal",
                           "REFUSED: no account code: no earlier entry for this payee and no "
                           "default account",
                           "REFUSED: no account code: no earlier entry for this payee and no "
                           "default account" }));
    QCOMPARE(d.lblCounts->text(),
             QStringLiteral("4 lines: 1 ready, 1 duplicate, 2 refused; 1 ticked"));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColAccount), QStringLiteral("480"));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColMethod), QStringLiteral("CHEQUE"));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColGst), QStringLiteral("22.73"));

    d.cboAccount->setCurrentText(QStringLiteral("100"));
    QCOMPARE(d.lblCounts->text(),
             QStringLiteral("4 lines: 3 ready, 1 duplicate, 0 refused; 3 ticked"));
    QCOMPARE(d.lblTotals->text(),
             QStringLiteral("PURCHASES: 2 lines, 339.95    PAYMENTS: 1 lines, 1100.00"));
    QVERIFY(d.btnImport->isEnabled());

    // Each field can be changed; a line can be left out.
    QVERIFY(setCell(d, 2, ImportLinesModel::ColDescription, QStringLiteral("consulting august")));
    QVERIFY(setCell(d, 3, ImportLinesModel::ColTick, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(d.lblTotals->text(),
             QStringLiteral("PURCHASES: 1 lines, 250.00    PAYMENTS: 1 lines, 1100.00"));
    // A refused line cannot be ticked until it is mended.
    QVERIFY(setCell(d, 0, ImportLinesModel::ColAccount, QStringLiteral("999")));
    QVERIFY(cellText(d, 0, ImportLinesModel::ColStatus)
                    .startsWith(QLatin1String("REFUSED: unknown account code")));
    QVERIFY(!(d.linesModel->flags(d.linesModel->index(0, 0)) & Qt::ItemIsUserCheckable));
    QVERIFY(!setCell(d, 0, ImportLinesModel::ColTick, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(setCell(d, 0, ImportLinesModel::ColAccount, QStringLiteral("480")));
    QCOMPARE(d.linesModel->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(setCell(d, 0, ImportLinesModel::ColDate, QStringLiteral("3/8/2024")));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColDate), QStringLiteral("03/08/2024"));
    // The file box loses the focus (the user looks at another window): the
    // mended lines stay as they are.
    emit d.edtFile->editingFinished();
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColDate), QStringLiteral("03/08/2024"));
    QCOMPARE(d.lblTotals->text(),
             QStringLiteral("PURCHASES: 1 lines, 250.00    PAYMENTS: 1 lines, 1100.00"));

    d.btnImport->click();
}

void TestImportWindow::fromTheFileMenu()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    books.addAccount(QStringLiteral("480"), QStringLiteral("REPAIRS"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("BUNNINGS WAREHOUSE");
    e.account = QStringLiteral("480");
    e.date = QDate(2024, 1, 5);
    books.addEntry(e);
    e.payee = QStringLiteral("BLUE GUM CAFE");
    e.amount = QStringLiteral("4.50");
    e.gst = QStringLiteral("0.41");
    e.date = QDate(2024, 8, 4);
    books.addEntry(e);
    books.closeDb();
    const QString file =
            Write(m_files.path(), QStringLiteral("august.ofx"), Ofx211(SampleTransactions()));

    MsgResponder msg;
    FileResponder files;
    files.answers.enqueue(file);
    Tmain w;
    QCOMPARE(w.cxGrid->rowCount(), 2);
    bool ran = false;
    WhenModal([&](QWidget *top) {
        auto *d = qobject_cast<ImportStatementWindow *>(top);
        QVERIFY(d);
        ran = true;
        driveImport(*d, file);
        if (d->isVisible()) // a failed check above: do not leave the window waiting
            d->reject();
    });
    w.findChild<QAction *>(QStringLiteral("miImportStatement"))->trigger();
    QVERIFY(ran);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(msg.messages(), QStringList({ "Import 2 entries into the journal ?" }));
    QCOMPARE(msg.calls.first().caption, QStringLiteral("IMPORT"));
    // The grid shows the new entries.
    QCOMPARE(w.cxGrid->rowCount(), 4);
    QCOMPARE(EntryTexts(books),
             QStringList(
                     { "PURCHASES|2024-01-05|CASH||BUNNINGS "
                       "WAREHOUSE|DESCRIPTION|480|110.0000|1|10.0000|0",
                       "PURCHASES|2024-08-03|CHEQUE|100231|BUNNINGS WAREHOUSE|SHELVING & "
                       "BRACKETS|480|250.0000|1|22.7300|0",
                       "PURCHASES|2024-08-04|CASH||BLUE GUM CAFE|DESCRIPTION|480|4.5000|1|0.4100|0",
                       "PAYMENTS|2024-08-05|EFT||ACME ENGINEERING PTY LTD|CONSULTING "
                       "AUGUST|100|1100.0000|1|100.0000|0" }));

    // The whole import is one step: Edit > Undo takes all of it back.
    auto *edit = w.findChild<QMenu *>(QStringLiteral("miEdit"));
    QVERIFY(edit);
    emit edit->aboutToShow();
    auto *undo = w.findChild<QAction *>(QStringLiteral("miUndo"));
    QCOMPARE(undo->text(), QStringLiteral("&Undo import of 2 lines from august.ofx"));
    undo->trigger();
    QCOMPARE(w.cxGrid->rowCount(), 2);
    QCOMPARE(EntryTexts(books).size(), 2);
}

void TestImportWindow::csvMappingPreviewAndProfiles()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    const QString file = Write(m_files.path(), QStringLiteral("westpac.csv"),
                               "Date,Narrative,Debit Amount,Credit Amount,Balance\r\n"
                               "15/08/2024,\"OFFICEWORKS, WOLLONGONG\",\"1,234.56\",,5000.00\r\n"
                               "16/08/2024,SALARY,,2000.00,7000.00\r\n");
    MsgResponder msg;
    TData data(nullptr, true);
    {
        ImportStatementWindow d;
        d.dmData = &data;
        d.show();
        QCOMPARE(d.cboAccount->count(), 2);
        d.cboAccount->setCurrentText(QStringLiteral("100"));
        d.edtFile->setText(file);
        d.cboFormat->setCurrentIndex(
                3); // CSV: read with the first mapping (date 1, amount 2, payee 3)
        QVERIFY(d.grpMapping->isVisible());
        QCOMPARE(d.tblPreview->rowCount(), 3);
        QCOMPARE(d.tblPreview->columnCount(), 5);
        QCOMPARE(d.tblPreview->item(1, 1)->text(), QStringLiteral("OFFICEWORKS, WOLLONGONG"));
        QCOMPARE(d.tblPreview->horizontalHeaderItem(2)->text(), QStringLiteral("3"));
        QCOMPARE(statuses(d).first(), QStringLiteral("REFUSED: bad date \"Date\""));

        d.spnSkip->setValue(1);
        d.rbDebitCredit->setChecked(true);
        d.spnDebitCol->setValue(3);
        QCOMPARE(d.lblMapping->text(),
                 QStringLiteral("Give both the debit and the credit column."));
        QCOMPARE(d.linesModel->rowCount(), 0);
        d.spnCreditCol->setValue(4);
        d.spnPayeeCol->setValue(0);
        d.spnDescCol->setValue(2);
        QCOMPARE(statuses(d), QStringList({ "READY", "READY" }));
        QCOMPARE(cellText(d, 0, ImportLinesModel::ColPayee),
                 QStringLiteral("OFFICEWORKS, WOLLONGONG"));
        QCOMPARE(cellText(d, 0, ImportLinesModel::ColAmount), QStringLiteral("1234.56"));
        QCOMPARE(cellText(d, 1, ImportLinesModel::ColType), QStringLiteral("PAYMENTS"));

        d.cboProfile->setEditText(QStringLiteral("WESTPAC"));
        d.btnSaveProfile->click();
        QCOMPARE(msg.calls.size(), 0);
    }
    const auto saved = loadImportProfiles();
    QVERIFY(saved.count(QStringLiteral("WESTPAC")));
    QCOMPARE(saved.at(QStringLiteral("WESTPAC")).debitCol, 3);
    QCOMPARE(saved.at(QStringLiteral("WESTPAC")).creditCol, 4);
    QCOMPARE(saved.at(QStringLiteral("WESTPAC")).skip, 1);
    {
        ImportStatementWindow d;
        d.dmData = &data;
        d.show();
        d.edtFile->setText(file);
        const int i = d.cboProfile->findText(QStringLiteral("WESTPAC"));
        QVERIFY(i > 0);
        d.cboProfile->setCurrentIndex(i);
        emit d.cboProfile->activated(i);
        QVERIFY(d.rbDebitCredit->isChecked());
        QCOMPARE(d.spnDescCol->value(), 2);
        QCOMPARE(d.linesModel->rowCount(), 2);
        msg.answers.enqueue(mrYes);
        d.btnDeleteProfile->click();
        QCOMPARE(msg.lastMessage(), QStringLiteral("Delete the saved mapping \"WESTPAC\" ?"));
        QCOMPARE(d.cboProfile->findText(QStringLiteral("WESTPAC")), -1);
    }
    QVERIFY(loadImportProfiles().empty());
    QCOMPARE(books.count(), 0);
}

void TestImportWindow::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QByteArray ofx = Ofx102(SampleTransactions());
    QTest::newRow("truncated OFX") << ofx.left(ofx.indexOf("TELSTRA")) << "cut.ofx"
                                   << "cut short";
    QByteArray binary;
    for (int i = 0; i < 2048; ++i)
        binary += char((i * 97 + 1) & 0xff);
    QTest::newRow("binary") << binary << "image.qif"
                            << "binary data";
    QTest::newRow("empty") << QByteArray() << "empty.csv"
                           << "is empty";
}

void TestImportWindow::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    const QString file = Write(m_files.path(), name, content);
    MsgResponder msg;
    FileResponder files;
    files.answers.enqueue(file);
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.btnBrowse->click();
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("IMPORT"));
    QVERIFY2(msg.lastMessage().contains(message), qPrintable(msg.lastMessage()));
    QCOMPARE(d.linesModel->rowCount(), 0);
    QVERIFY(!d.btnImport->isEnabled());
    QCOMPARE(d.lblCounts->text(), QStringLiteral("No statement read."));
    QCOMPARE(books.count(), 0);
}

void TestImportWindow::failingImportWritesNothing()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    books.exec(QStringLiteral(
            "alter table purselog add constraint ck_window_test check (amount < 1000)"));
    books.closeDb();
    const QString file =
            Write(m_files.path(), QStringLiteral("big.ofx"), Ofx102(SampleTransactions()));
    MsgResponder msg;
    FileResponder files;
    files.answers.enqueue(file);
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.cboAccount->setCurrentText(QStringLiteral("100"));
    d.btnBrowse->click();
    QCOMPARE(d.session()->tickedCount(), 4);
    d.btnImport->click();
    QCOMPARE(msg.errorCount(), 1);
    QVERIFY(d.isVisible());
    QVERIFY(d.isEnabled());
    QCOMPARE(d.result(), 0);
    QCOMPARE(d.importedCount(), 0);
    QCOMPARE(books.count(), 0);
    // Still there to try again without the one the books refuse.
    QVERIFY(setCell(d, 2, ImportLinesModel::ColTick, Qt::Unchecked, Qt::CheckStateRole));
    d.btnImport->click();
    QCOMPARE(d.importedCount(), 3);
    QCOMPARE(books.count(), 3);
}

QTEST_MAIN(TestImportWindow)
#include "test_import_window.moc"
