// The import window driven headless through its controls: from the main
// window's File menu to the new entries in the grid, CSV mappings with their
// preview and saved profiles, bad files, and a failing import.

#include "ExchangeKit.h"
#include "StatementFiles.h"
#include "TestSupport.h"

#include "plData.h"
#include "plImportProfiles.h"
#include "plImportRules.h"
#include "plImportRulesWindow.h"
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
#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

using namespace StatementFiles;
using ExchangeKit::EntryTexts;

namespace {

// Reads the model itself, not the sorting view over it, so row numbers here always follow the
// order of the file's lines, whatever sort or filter the grid shows.
QString cellText(ImportStatementWindow &d, int row, int col)
{
    return d.linesModel->index(row, col).data().toString();
}

// Goes through the model's setData as an edit in the grid would, and passes on its result, so a
// refused edit (such as ticking a refused line) comes back as false. Ticks need
// Qt::CheckStateRole; every other field uses the default EditRole.
bool setCell(ImportStatementWindow &d, int row, int col, const QVariant &v, int role = Qt::EditRole)
{
    return d.linesModel->setData(d.linesModel->index(row, col), v, role);
}

// The file is read on a thread of its own: wait for the reading to end, as
// the user does. A reading that ended before the thread started (a file
// that cannot be opened) has nothing to wait for.
bool waitForRead(ImportStatementWindow &d)
{
    // The check comes before the spy because a reading that has already ended sends no
    // statementRead, and the spy would wait out its whole limit and then return false.
    if (!d.isReading())
        return true;
    // Waits at most 300000 ms (five minutes) and returns false if statementRead has not come by
    // then.
    QSignalSpy spy(&d, &ImportStatementWindow::statementRead);
    return spy.wait(300000);
}

QStringList statuses(ImportStatementWindow &d)
{
    // One status text per model row, in file order; an empty list when nothing was read.
    QStringList out;
    for (int r = 0; r < d.linesModel->rowCount(); ++r)
        out << cellText(d, r, ImportLinesModel::ColStatus);
    return out;
}

// Six months of one supermarket on account 460; accounts 100 and 470 unused.
void addShopHistory(TestBooks &books)
{
    // Only 460 has history; 100 serves as the window's default account and 470 is free for the
    // user to choose by hand.
    for (const char *code : { "100", "460", "470" })
        books.addAccount(QLatin1String(code), QStringLiteral("X"));
    // Six entries, from 2 January to 2 June 2024, all to WOOLWORTHS on 460: the history from which
    // the bank's "EFTPOS WOOLWORTHS ..." line is expected to get 460.
    for (int month = 1; month <= 6; ++month) {
        TestBooks::Entry e;
        e.payee = QStringLiteral("WOOLWORTHS");
        e.description = QStringLiteral("WOOLWORTHS 1234 NEWTOWN AU");
        e.account = QStringLiteral("460");
        e.date = QDate(2024, month, 2);
        books.addEntry(e);
    }
}

// A bank's CSV (date, amount, text): the supermarket as the bank writes it,
// between two lines of a supplier the books never saw.
const QByteArray kShopLines = "02/08/2024,-110.00,ZEPHYR DESIGNS 4411 SYDNEY\r\n"
                              "03/08/2024,-44.00,EFTPOS WOOLWORTHS 0871 PARRAMATTA\r\n"
                              "09/08/2024,-220.00,ZEPHYR DESIGNS 9902\r\n";

// The window reads the bank's CSV (date 1, amount 2, payee 3) with 100 as
// the default account.
bool readShopLines(ImportStatementWindow &d, const QString &file)
{
    // Account and file are set before the format; the reading that waitForRead then waits on has
    // to see both.
    d.show();
    d.cboAccount->setCurrentText(QStringLiteral("100"));
    d.edtFile->setText(file);
    d.cboFormat->setCurrentIndex(3);
    return waitForRead(d);
}

} // namespace

// QTest runs each private slot as one test case; badFiles_data supplies the rows that badFiles
// runs once each.
class TestImportWindow : public QObject
{
    Q_OBJECT
private slots:
    void fromTheFileMenu();
    void csvMappingPreviewAndProfiles();
    void badFiles_data();
    void badFiles();
    void failingImportWritesNothing();
    void csvControlsAndNotes();
    void ambiguousDatesSaySo();
    void accountsOfTheFileOneAtATime();
    void readingCanBeCancelled();
    void fitsASmallScreenWithTextsWhole();
    void confidenceSortFilterAndCorrection();
    void booksLearnedOnceForTheWindow();
    void rulesWindowKeepsRulesInOrder();

private:
    // One temporary directory for the whole class, into which every test writes its files; the
    // file names differ from test to test so none overwrites another.
    QTemporaryDir m_files;
};

// The window as the user goes through it: the file, the books' guesses
// marked for checking, an account corrected, a changed description, a line
// left out, a refused line mended, Import.
static void driveImport(ImportStatementWindow &d, const QString &file)
{
    // A failed QCOMPARE or QVERIFY returns from this function only, not from the test that called
    // it; that is why the caller checks QTest::currentTestFailed afterwards.
    QCOMPARE(d.objectName(), QStringLiteral("ImportStatement"));
    // Nothing has been read yet, so there is nothing to import.
    QVERIFY(!d.btnImport->isEnabled());
    // Browse gets its path from the caller's FileResponder, which answers with the queued file;
    // the reading starts from there.
    d.btnBrowse->click();
    QVERIFY(waitForRead(d));
    QCOMPARE(d.edtFile->text(), file);
    // An OFX file needs no column mapping, so the mapping group stays hidden.
    QVERIFY(!d.grpMapping->isVisible());
    // Payees the books never saw get their best guess, marked for checking.
    QCOMPARE(statuses(d),
             QStringList({ "READY", "DUPLICATE: already in the journal", "READY", "READY" }));
    // Rows 2 and 3 have payees with no history in the books; rows 0 and 1 do.
    for (int r : { 2, 3 })
        QVERIFY(cellText(d, r, ImportLinesModel::ColConfidence).startsWith(QLatin1String("CHECK")));
    // Row 0 takes 480 from the BUNNINGS WAREHOUSE entry already in the books. 22.73 is one
    // eleventh of 250.00 rounded to cents, the same ratio as 100.00 on 1100.00 in the journal
    // below.
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColAccount), QStringLiteral("480"));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColMethod), QStringLiteral("CHEQUE"));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColGst), QStringLiteral("22.73"));

    // The money in is coded by hand.
    QVERIFY(setCell(d, 2, ImportLinesModel::ColAccount, QStringLiteral("100")));
    QCOMPARE(d.lblCounts->text(),
             QStringLiteral("4 lines: 3 ready, 1 duplicate, 0 refused; 3 ticked"));
    QCOMPARE(d.lblTotals->text(),
             QStringLiteral("PURCHASES: 2 lines, 339.95    PAYMENTS: 1 lines, 1100.00"));
    QVERIFY(d.btnImport->isEnabled());

    // Each field can be changed; a line can be left out.
    QVERIFY(setCell(d, 2, ImportLinesModel::ColDescription, QStringLiteral("consulting august")));
    // Unticking row 3 takes its 89.95 out of PURCHASES, which leaves 250.00.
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
    // A date typed without leading zeros is shown padded. It is read day first: the journal below
    // holds 2024-08-03.
    QVERIFY(setCell(d, 0, ImportLinesModel::ColDate, QStringLiteral("3/8/2024")));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColDate), QStringLiteral("03/08/2024"));
    // The file box loses the focus (the user looks at another window): the
    // mended lines stay as they are.
    emit d.edtFile->editingFinished();
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColDate), QStringLiteral("03/08/2024"));
    QCOMPARE(d.lblTotals->text(),
             QStringLiteral("PURCHASES: 1 lines, 250.00    PAYMENTS: 1 lines, 1100.00"));

    // Rows 0 and 2 are ticked, so the caller's MsgResponder is asked about 2 entries.
    d.btnImport->click();
}

void TestImportWindow::fromTheFileMenu()
{
    // e is reused, so the second entry keeps account 480 and every field the first left unset, and
    // changes only payee, amount, GST and date.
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

    // The responders exist before the main window so that every message box and file dialog it
    // opens gets answered; the queued file answers Browse.
    MsgResponder msg;
    FileResponder files;
    files.answers.enqueue(file);
    Tmain w;
    // The two entries added above are in the grid.
    QCOMPARE(w.cxGrid->rowCount(), 2);
    bool ran = false;
    // The callback is given the modal window the menu action opens. trigger only returns once that
    // window has closed, so the window is either imported from or rejected before trigger returns.
    WhenModal([&](QWidget *top) {
        auto *d = qobject_cast<ImportStatementWindow *>(top);
        QVERIFY(d);
        ran = true;
        driveImport(*d, file);
        // After a failed check the window would still be open and the test would never get past
        // trigger.
        if (d->isVisible()) // a failed check above: do not leave the window waiting
            d->reject();
    });
    w.findChild<QAction *>(QStringLiteral("miImportStatement"))->trigger();
    QVERIFY(ran);
    QVERIFY(!QTest::currentTestFailed());
    // Only one message is shown, the confirmation, and it counts rows 0 and 2.
    QCOMPARE(msg.messages(), QStringList({ "Import 2 entries into the journal ?" }));
    QCOMPARE(msg.calls.first().caption, QStringLiteral("IMPORT"));
    // The grid shows the new entries.
    QCOMPARE(w.cxGrid->rowCount(), 4);
    // The imported description comes back in capitals although it was typed in lower case, and row
    // 0's date is the mended 2024-08-03. The BLUE GUM CAFE entry appears only once, because the
    // duplicate line was not ticked.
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
    // Emitted as opening the menu would, before the Undo text is read, so the menu can bring that
    // text up to date.
    emit edit->aboutToShow();
    auto *undo = w.findChild<QAction *>(QStringLiteral("miUndo"));
    // The label names the number of lines and the file they came from.
    QCOMPARE(undo->text(), QStringLiteral("&Undo import of 2 lines from august.ofx"));
    undo->trigger();
    QCOMPARE(w.cxGrid->rowCount(), 2);
    // One undo removes both imported entries.
    QCOMPARE(EntryTexts(books).size(), 2);
}

void TestImportWindow::csvMappingPreviewAndProfiles()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    // A heading line, a quoted narrative that contains a comma, a debit written with a thousands
    // separator, and empty debit or credit cells.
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
        // Column numbers count from 1, and 0 leaves a field unmapped (the payee is set to 0
        // further down).
        d.cboFormat->setCurrentIndex(
                3); // CSV: read with the first mapping (date 1, amount 2, payee 3)
        QVERIFY(waitForRead(d));
        QVERIFY(d.grpMapping->isVisible());
        // The preview shows every line of the file, heading included, split into its five columns.
        // A preview heading is the column's number counted from 1, so index 2 is headed "3".
        QCOMPARE(d.tblPreview->rowCount(), 3);
        QCOMPARE(d.tblPreview->columnCount(), 5);
        QCOMPARE(d.tblPreview->item(1, 1)->text(), QStringLiteral("OFFICEWORKS, WOLLONGONG"));
        QCOMPARE(d.tblPreview->horizontalHeaderItem(2)->text(), QStringLiteral("3"));
        // The heading is no transaction: skipped and said, not refused.
        QCOMPARE(d.lblNotes->text(),
                 QStringLiteral("Line 1 was skipped: \"Date\" in the date column is not a date."));
        QCOMPARE(statuses(d).first(),
                 QStringLiteral("REFUSED: bad amount \"OFFICEWORKS, WOLLONGONG\""));

        // Skipping one line drops the heading. Until a credit column is given, the debit and
        // credit mapping yields a message and no lines at all.
        d.spnSkip->setValue(1);
        d.rbDebitCredit->setChecked(true);
        d.spnDebitCol->setValue(3);
        QVERIFY(waitForRead(d));
        QCOMPARE(d.lblMapping->text(),
                 QStringLiteral("Give both the debit and the credit column."));
        QCOMPARE(d.linesModel->rowCount(), 0);
        // Payee 0 means no payee column; the narrative in column 2 becomes the description.
        d.spnCreditCol->setValue(4);
        d.spnPayeeCol->setValue(0);
        d.spnDescCol->setValue(2);
        QVERIFY(waitForRead(d));
        QCOMPARE(statuses(d), QStringList({ "READY", "READY" }));
        // No notes are left once the heading is skipped by count.
        QVERIFY(!d.lblNotes->isVisible());
        // The payee cleaned of the bank's punctuation; its text describes the line.
        QCOMPARE(cellText(d, 0, ImportLinesModel::ColPayee),
                 QStringLiteral("OFFICEWORKS WOLLONGONG"));
        // "1,234.56" in the debit column is read as 1234.56, and SALARY, from the credit column,
        // becomes PAYMENTS.
        QCOMPARE(cellText(d, 0, ImportLinesModel::ColAmount), QStringLiteral("1234.56"));
        QCOMPARE(cellText(d, 1, ImportLinesModel::ColType), QStringLiteral("PAYMENTS"));

        d.cboProfile->setEditText(QStringLiteral("WESTPAC"));
        d.btnSaveProfile->click();
        // No message was shown, so the save went through without complaint.
        QCOMPARE(msg.calls.size(), 0);
    }
    // The first window is gone; the profile is read back from where the save stored it.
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
        // setCurrentIndex alone does not emit activated, since Qt emits that signal only for a
        // choice made by the user, so it is emitted here to load the profile.
        emit d.cboProfile->activated(i);
        QVERIFY(waitForRead(d));
        QVERIFY(d.rbDebitCredit->isChecked());
        QCOMPARE(d.spnDescCol->value(), 2);
        QCOMPARE(d.linesModel->rowCount(), 2);
        // The queued Yes answers the delete confirmation.
        msg.answers.enqueue(mrYes);
        d.btnDeleteProfile->click();
        QCOMPARE(msg.lastMessage(), QStringLiteral("Delete the saved mapping \"WESTPAC\" ?"));
        QCOMPARE(d.cboProfile->findText(QStringLiteral("WESTPAC")), -1);
    }
    // The profile store is empty again and no later test sees WESTPAC; nothing was imported into
    // the books.
    QVERIFY(loadImportProfiles().empty());
    QCOMPARE(books.count(), 0);
}

void TestImportWindow::badFiles_data()
{
    // Each row gives the file's bytes, its name (the extension included) and a piece of the
    // expected message.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QByteArray ofx = Ofx102(SampleTransactions());
    // The OFX is cut just before the first "TELSTRA", in the middle of a transaction.
    QTest::newRow("truncated OFX") << ofx.left(ofx.indexOf("TELSTRA")) << "cut.ofx"
                                   << "cut short";
    QByteArray binary;
    // 97 is odd, so i*97+1 taken mod 256 runs through all 256 byte values in each block of 256;
    // over 2048 bytes each value, zero and control bytes included, appears 8 times.
    for (int i = 0; i < 2048; ++i)
        binary += char((i * 97 + 1) & 0xff);
    QTest::newRow("binary") << binary << "image.qif"
                            << "binary data";
    QTest::newRow("empty") << QByteArray() << "empty.csv"
                           << "is empty";
}

// Each bad file should produce exactly one IMPORT message, no lines, and a disabled Import.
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
    QVERIFY(waitForRead(d));
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.lastCaption(), QStringLiteral("IMPORT"));
    // On failure, the message actually shown is printed.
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
    // The check constraint makes the books refuse any amount of 1000 or more, so the 1100.00 line
    // fails when it is written.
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
    QVERIFY(waitForRead(d));
    // With no history and no duplicate in the books, all four lines are ticked.
    QCOMPARE(d.session()->tickedCount(), 4);
    d.btnImport->click();
    // One error. The window stays open and enabled with result 0, and nothing is written: the
    // lines that could have gone in were not imported either.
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

void TestImportWindow::csvControlsAndNotes()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    // A card's export: a pending line, charges as positive amounts, a
    // balance, month names.
    const QString file = Write(m_files.path(), QStringLiteral("card.csv"),
                               "Date,Amount,Payee,Balance\n"
                               "Pending,4.50,BLUE GUM CAFE,\n"
                               "12 Dec 2019,\"1.045,00\",AMAZON,\"1.045,00\"\n"
                               "13 Dec 2019,\"20,00\",UBER,\"1.065,00\"\n");
    MsgResponder msg;
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.cboAccount->setCurrentText(QStringLiteral("100"));
    d.edtFile->setText(file);
    // The heading is skipped; "1.045,00" reads as 1045.00 with a decimal comma; column 4 gives
    // each line's balance.
    d.spnSkip->setValue(1);
    d.chkDecimalComma->setChecked(true);
    d.spnBalanceCol->setValue(4);
    d.cboFormat->setCurrentIndex(3);
    QVERIFY(waitForRead(d));
    // The Pending line is not a date and is skipped, which leaves two lines. With every amount
    // positive, they read as money in (PAYMENTS) until negated.
    QCOMPARE(statuses(d), QStringList({ "READY", "READY" }));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColType), QStringLiteral("PAYMENTS"));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColAmount), QStringLiteral("1045.00"));
    QCOMPARE(d.session()->lines()[1].balance->toString(2), QStringLiteral("1065.00"));
    const QString notes = d.lblNotes->text();
    QVERIFY2(notes.contains(QLatin1String("Line 2 was skipped: \"Pending\"")), qPrintable(notes));
    QVERIFY2(notes.contains(QLatin1String("Every amount in this file is positive")),
             qPrintable(notes));
    QVERIFY(d.lblNotes->isVisible());

    // Negating makes the charges money out, and the note about positive amounts goes.
    d.chkNegate->setChecked(true);
    QVERIFY(waitForRead(d));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColType), QStringLiteral("PURCHASES"));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColType), QStringLiteral("PURCHASES"));
    QVERIFY(!d.lblNotes->text().contains(QLatin1String("positive")));

    // The words of a direction column decide instead.
    const QString words = Write(m_files.path(), QStringLiteral("words.csv"),
                                "12/12/2019,45.00,AMAZON,DR\n13/12/2019,20.00,REFUND,CR\n");
    // The card's settings are cleared first so that they do not apply to the new file; the changed
    // file name then starts a fresh reading.
    d.chkNegate->setChecked(false);
    d.chkDecimalComma->setChecked(false);
    d.spnSkip->setValue(0);
    d.spnBalanceCol->setValue(0);
    d.spnDirectionCol->setValue(4);
    d.edtFile->setText(words);
    emit d.edtFile->editingFinished();
    QVERIFY(waitForRead(d));
    // DR makes PURCHASES and CR makes PAYMENTS.
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColType), QStringLiteral("PURCHASES"));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColType), QStringLiteral("PAYMENTS"));
    // The mapping is saved with them.
    d.cboProfile->setEditText(QStringLiteral("CARD"));
    d.btnSaveProfile->click();
    QCOMPARE(msg.calls.size(), 0);
    // The saved mapping carries the direction column and a day-month-year date order.
    const CsvMapping saved = loadImportProfiles().at(QStringLiteral("CARD"));
    QCOMPARE(saved.directionCol, 4);
    QCOMPARE(saved.dateOrder, DateOrder::DMY);
    // Removed so that the profile store is left as it was found.
    deleteImportProfile(QStringLiteral("CARD"));
}

void TestImportWindow::ambiguousDatesSaySo()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    const QString file = Write(m_files.path(), QStringLiteral("amb.qif"),
                               "!Type:Bank\nD01/02/2024\nT-9.95\nPSPOTIFY\n^\n");
    MsgResponder msg;
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.edtFile->setText(file);
    emit d.edtFile->editingFinished();
    QVERIFY(waitForRead(d));
    // The grid shows dates as day/month/year, so this is 1 February. With mdy below, the same text
    // becomes 2 January, shown as 02/01/2024.
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColDate), QStringLiteral("01/02/2024"));
    QVERIFY2(d.lblNotes->text().contains(QLatin1String("fits both day-month and month-day")),
             qPrintable(d.lblNotes->text()));
    // The way to change it is in the window.
    d.cboDateOrder->setCurrentText(QStringLiteral("mdy"));
    QVERIFY(waitForRead(d));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColDate), QStringLiteral("02/01/2024"));
    QVERIFY(!d.lblNotes->isVisible());
}

void TestImportWindow::accountsOfTheFileOneAtATime()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    QByteArray ofx = Ofx102(SampleTransactions());
    // A credit card statement with one line, added just before the closing tag, so that the file
    // holds two accounts.
    const QByteArray card =
            "<CREDITCARDMSGSRSV1>\r\n<CCSTMTTRNRS>\r\n<TRNUID>2\r\n<STATUS>\r\n<CODE>0\r\n"
            "<SEVERITY>INFO\r\n</STATUS>\r\n<CCSTMTRS>\r\n<CURDEF>AUD\r\n<CCACCTFROM>\r\n"
            "<ACCTID>4111\r\n</CCACCTFROM>\r\n<BANKTRANLIST>\r\n<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n"
            "<DTPOSTED>20240809\r\n<TRNAMT>-19.99\r\n<FITID>C1\r\n<NAME>NETFLIX\r\n</STMTTRN>\r\n"
            "</BANKTRANLIST>\r\n</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n</CREDITCARDMSGSRSV1>\r\n";
    ofx.replace("</OFX>", card + "</OFX>");
    const QString file = Write(m_files.path(), QStringLiteral("two.ofx"), ofx);
    MsgResponder msg;
    FileResponder files;
    files.answers.enqueue(file);
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.cboAccount->setCurrentText(QStringLiteral("100"));
    d.btnBrowse->click();
    QVERIFY(waitForRead(d));
    QCOMPARE(msg.calls.size(), 0);
    // Nothing merged: the user chooses.
    QCOMPARE(d.linesModel->rowCount(), 0);
    QVERIFY(d.cboStatementAccount->isVisible());
    // Four choices; item 2 is the card with its one line.
    QCOMPARE(d.cboStatementAccount->count(), 4);
    QCOMPARE(d.cboStatementAccount->itemText(2), QStringLiteral("4111 (card, 1 lines)"));
    QVERIFY(d.lblMapping->text().contains(QLatin1String("holds 2 accounts")));
    d.cboStatementAccount->setCurrentIndex(2);
    // Emitted by hand, since setCurrentIndex does not emit activated.
    emit d.cboStatementAccount->activated(2);
    QCOMPARE(statuses(d), QStringList({ "READY" }));
    QCOMPARE(cellText(d, 0, ImportLinesModel::ColPayee), QStringLiteral("NETFLIX"));
    d.cboStatementAccount->setCurrentIndex(3);
    emit d.cboStatementAccount->activated(3);
    // Five rows: the four lines of the bank statement together with the card's one.
    QCOMPARE(d.linesModel->rowCount(), 5);
}

void TestImportWindow::readingCanBeCancelled()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    // This must be the same path that Write produces for "year.ofx", as Browse is answered with
    // it.
    const QString file = m_files.path() + QStringLiteral("/year.ofx");
    {
        std::vector<OfxTxn> txns;
        // 150000 transactions, enough that the reading is still under way when Cancel is clicked.
        // The vector lives inside the block and is freed once the file is written.
        for (int i = 0; i < 150000; ++i)
            txns.push_back({ "DEBIT", "20240802", "-1.00", "F" + QByteArray::number(i), "", "",
                             "SHOP " + QByteArray::number(i % 300), "" });
        Write(m_files.path(), QStringLiteral("year.ofx"), Ofx102(txns));
    }
    MsgResponder msg;
    FileResponder files;
    files.answers.enqueue(file);
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.btnBrowse->click();
    // The window is back with the user while the file is read.
    QVERIFY(d.isReading());
    QVERIFY(d.btnCancelRead->isVisible());
    QVERIFY(d.btnCancelRead->isEnabled());
    QVERIFY(d.progressRead->isVisible());
    QVERIFY(!d.btnImport->isEnabled());
    // The spy is created before the click so that the statementRead sent when the cancelled
    // reading ends is not missed.
    QSignalSpy spy(&d, &ImportStatementWindow::statementRead);
    d.btnCancelRead->click();
    QVERIFY(spy.wait(300000));
    QVERIFY(!d.isReading());
    // A cancelled reading shows no message and no lines.
    QCOMPARE(msg.calls.size(), 0);
    QCOMPARE(d.linesModel->rowCount(), 0);
    QCOMPARE(d.lblCounts->text(), QStringLiteral("Reading cancelled: no statement read."));
    QVERIFY(!d.btnCancelRead->isVisible());
    QVERIFY(!d.progressRead->isVisible());
}

void TestImportWindow::fitsASmallScreenWithTextsWhole()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("GENERAL"));
    // Long reasons, wide amounts, and the CSV columns shown: the tallest and
    // widest the window gets.
    const QString file = Write(m_files.path(), QStringLiteral("wide.csv"),
                               "15/08/2024,-1234567.89,A SHOP WITH A NAME LONGER THAN ITS "
                               "COLUMN IS WIDE,REF-000000000001\n"
                               "16/08/2024,-5.00,NEWCOMER,X\n31/09/2024,-6.00,BAD DATE,Y\n");
    MsgResponder msg;
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    d.show();
    d.edtFile->setText(file);
    d.spnRefCol->setValue(4);
    d.cboFormat->setCurrentIndex(3);
    QVERIFY(waitForRead(d));
    QVERIFY(d.grpMapping->isVisible());
    QCOMPARE(d.linesModel->rowCount(), 3);
    // A 1280x720 screen, less a panel and the title bar.
    const QSize screen(1280, 720 - 70);
    QVERIFY2(d.minimumSizeHint().width() <= screen.width()
                     && d.minimumSizeHint().height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2")
                                .arg(d.minimumSizeHint().width())
                                .arg(d.minimumSizeHint().height())));
    QVERIFY(d.maximumHeight() > screen.height()); // and it can be made larger
    d.resize(screen);
    // Lets the layout take in the resize before any position is read.
    QCoreApplication::processEvents();
    for (QWidget *w : { static_cast<QWidget *>(d.lblCounts), static_cast<QWidget *>(d.lblTotals),
                        static_cast<QWidget *>(d.btnImport), static_cast<QWidget *>(d.btnClose) }) {
        // The widget's rectangle in the window's own coordinates has to lie wholly inside the
        // window.
        const QRect r(w->mapTo(&d, QPoint(0, 0)), w->size());
        QVERIFY2(d.rect().contains(r), qPrintable(w->objectName()));
    }
    // Words and figures whole; only payee and description keep their cut.
    const QHeaderView *h = d.tblLines->horizontalHeader();
    // Every column but payee and description has to be at least as wide as its heading and as each
    // of its cells.
    for (int c = 0; c < ImportLinesModel::ColumnCount; ++c) {
        if (c == ImportLinesModel::ColPayee || c == ImportLinesModel::ColDescription)
            continue;
        const int width = h->sectionSize(c);
        QVERIFY2(h->sectionSizeHint(c) <= width, qPrintable(QStringLiteral("header %1").arg(c)));
        // The view's own rows (it shows the lines through a sorting model).
        const QAbstractItemModel *view = d.tblLines->model();
        for (int r = 0; r < view->rowCount(); ++r) {
            const QModelIndex i = view->index(r, c);
            QVERIFY2(d.tblLines->sizeHintForIndex(i).width() <= width,
                     qPrintable(QStringLiteral("%1 in column %2").arg(i.data().toString()).arg(c)));
        }
    }
    // The long payee in row 0 is wider than its column, so it keeps its cut.
    QVERIFY(h->sectionSize(ImportLinesModel::ColPayee)
            < d.tblLines
                      ->sizeHintForIndex(d.tblLines->model()->index(0, ImportLinesModel::ColPayee))
                      .width());
}

// The lines to check are marked, sort by their confidence and can be shown
// alone; a correction in the grid is learned for the rest of the file.
void TestImportWindow::confidenceSortFilterAndCorrection()
{
    TestBooks books;
    addShopHistory(books);
    const QString file = Write(m_files.path(), QStringLiteral("learn.csv"), kShopLines);
    MsgResponder msg;
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    QVERIFY(readShopLines(d, file));
    // The bank's "EFTPOS WOOLWORTHS 0871 PARRAMATTA" is shown as WOOLWORTHS and gets 460 from the
    // history; the two ZEPHYR lines are marked CHECK.
    QCOMPARE(statuses(d), QStringList({ "READY", "READY", "READY" }));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColPayee), QStringLiteral("WOOLWORTHS"));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColAccount), QStringLiteral("460"));
    for (int r : { 0, 2 })
        QVERIFY2(cellText(d, r, ImportLinesModel::ColConfidence).startsWith(QLatin1String("CHECK")),
                 qPrintable(cellText(d, r, ImportLinesModel::ColConfidence)));
    QVERIFY(!cellText(d, 1, ImportLinesModel::ColConfidence).startsWith(QLatin1String("CHECK")));

    // A click on the header: the most doubtful first, the surest last.
    QAbstractItemModel *view = d.tblLines->model();
    // Setting the sort indicator sorts as a click on the header does; ascending puts the surest
    // line, WOOLWORTHS, last (view row 2).
    d.tblLines->horizontalHeader()->setSortIndicator(ImportLinesModel::ColConfidence,
                                                     Qt::AscendingOrder);
    QCOMPARE(view->index(2, ImportLinesModel::ColPayee).data().toString(),
             QStringLiteral("WOOLWORTHS"));
    d.tblLines->horizontalHeader()->setSortIndicator(ImportLinesModel::ColConfidence,
                                                     Qt::DescendingOrder);
    QCOMPARE(view->index(0, ImportLinesModel::ColPayee).data().toString(),
             QStringLiteral("WOOLWORTHS"));

    // Only the lines to check.
    d.chkOnlyCheck->setChecked(true);
    QCOMPARE(view->rowCount(), 2);
    for (int r = 0; r < view->rowCount(); ++r)
        QVERIFY(view->index(r, ImportLinesModel::ColPayee)
                        .data()
                        .toString()
                        .startsWith(QLatin1String("ZEPHYR DESIGNS")));

    // The user codes one Zephyr line; the other follows at once.
    QVERIFY(setCell(d, 0, ImportLinesModel::ColAccount, QStringLiteral("470")));
    QCOMPARE(cellText(d, 2, ImportLinesModel::ColAccount), QStringLiteral("470"));
    QCOMPARE(cellText(d, 2, ImportLinesModel::ColPayee), QStringLiteral("ZEPHYR DESIGNS SYDNEY"));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColAccount), QStringLiteral("460"));
    // The line the user set is checked: it leaves the filtered view.
    for (int r = 0; r < view->rowCount(); ++r)
        QVERIFY(view->index(r, ImportLinesModel::ColLine).data().toInt() != 1);
    d.chkOnlyCheck->setChecked(false);
    QCOMPARE(view->rowCount(), 3);
    QCOMPARE(msg.calls.size(), 0);

    // The offer to make a rule: only for a line the user corrected.
    d.tblLines->horizontalHeader()->setSortIndicator(ImportLinesModel::ColLine, Qt::AscendingOrder);
    d.tblLines->setCurrentIndex(view->index(1, ImportLinesModel::ColPayee));
    QVERIFY(!d.btnMakeRule->isEnabled());
    d.tblLines->setCurrentIndex(view->index(0, ImportLinesModel::ColPayee));
    QVERIFY(d.btnMakeRule->isEnabled());
    // The first click is answered No and no rule is saved. The second click has no answer queued,
    // and the rule is kept.
    msg.answers.enqueue(mrNo);
    d.btnMakeRule->click();
    QCOMPARE(msg.calls.size(), 1);
    QVERIFY2(msg.lastMessage().contains(QLatin1String("ZEPHYR")), qPrintable(msg.lastMessage()));
    QVERIFY(loadImportRules(books.db()).empty());
    d.btnMakeRule->click(); // Yes: kept in the books
    const std::vector<SuggestRule> kept = loadImportRules(books.db());
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(kept.front().accountCode, QStringLiteral("470"));
    // Once the rule is saved, row 2 is no longer marked for checking.
    QCOMPARE(cellText(d, 2, ImportLinesModel::ColConfidence).startsWith(QLatin1String("CHECK")),
             false);
    QCOMPARE(msg.errorCount(), 0);
    // Closed without importing anything.
    d.reject();
}

// The window learns the books once, on the reading thread. Each reading
// starts from what the books teach: a correction not imported is not carried
// into the next reading, and an account deleted since is never suggested.
void TestImportWindow::booksLearnedOnceForTheWindow()
{
    TestBooks books;
    addShopHistory(books);
    const QString file = Write(m_files.path(), QStringLiteral("again.csv"), kShopLines);
    MsgResponder msg;
    TData data(nullptr, true);
    ImportStatementWindow d;
    d.dmData = &data;
    QVERIFY(readShopLines(d, file));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColAccount), QStringLiteral("460"));
    // The correction spreads to the other ZEPHYR line, just as in the previous test.
    QVERIFY(setCell(d, 0, ImportLinesModel::ColAccount, QStringLiteral("470")));
    QCOMPARE(cellText(d, 2, ImportLinesModel::ColAccount), QStringLiteral("470"));

    // Read again (the date order chosen): the correction is gone with the lines.
    d.cboDateOrder->setCurrentIndex(d.cboDateOrder->findText(QStringLiteral("dmy")));
    QVERIFY(waitForRead(d));
    QCOMPARE(statuses(d), QStringList({ "READY", "READY", "READY" }));
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColAccount), QStringLiteral("460"));
    for (int r : { 0, 2 }) {
        QVERIFY(cellText(d, r, ImportLinesModel::ColAccount) != QLatin1String("470"));
        QVERIFY(cellText(d, r, ImportLinesModel::ColConfidence).startsWith(QLatin1String("CHECK")));
    }

    // An account deleted while the window is open.
    books.exec(QStringLiteral("delete from accounts where accountcode = '460'"));
    d.cboDateOrder->setCurrentIndex(d.cboDateOrder->findText(QStringLiteral("auto")));
    QVERIFY(waitForRead(d));
    // 460 no longer exists, so WOOLWORTHS falls back to 100, the default account chosen in
    // readShopLines, and is still READY.
    QCOMPARE(cellText(d, 1, ImportLinesModel::ColAccount), QStringLiteral("100"));
    QCOMPARE(statuses(d), QStringList({ "READY", "READY", "READY" }));
    QCOMPARE(msg.calls.size(), 0);
    d.reject();
}

// Rules kept in their order, refused with the reason when one cannot be kept.
void TestImportWindow::rulesWindowKeepsRulesInOrder()
{
    TestBooks books;
    for (const char *code : { "100", "470" })
        books.addAccount(QLatin1String(code), QStringLiteral("X"));
    MsgResponder msg;
    TData data(nullptr, true);
    ImportRulesWindow w;
    w.dmData = &data;
    w.load();
    QCOMPARE(w.objectName(), QStringLiteral("ImportRules"));
    QCOMPARE(w.tblRules->rowCount(), 0);
    // The GST cell is skipped because it holds a check state, not text; it is set through
    // setCheckState.
    const auto fill = [&](int row, const QStringList &cells) {
        for (int c = 0; c < cells.size(); ++c)
            if (c != ImportRulesWindow::ColGst)
                w.tblRules->item(row, c)->setText(cells[c]);
    };
    w.btnAdd->click();
    fill(0, { "CONTAINS", "telstra", "", "", "OUT", "470", "", "TELSTRA" });
    w.btnAdd->click();
    // The second rule has a regex that does not compile and an account that does not exist. Save
    // refuses with one message naming Rule 2, and nothing is saved, not even the valid first rule.
    fill(1, { "REGEX", "(unclosed", "10", "5", "ANY", "999", "", "" });
    w.btnSave->click();
    QCOMPARE(msg.calls.size(), 1);
    const QString why = msg.lastMessage();
    QVERIFY2(why.startsWith(QLatin1String("The rules were not saved:\nRule 2: ")), qPrintable(why));
    QVERIFY(loadImportRules(books.db()).empty());

    // The mended rule is written in lower case ("regex"), which is still read as a regex, and has
    // its GST box unchecked. Up moves it above the Telstra rule.
    fill(1, { "regex", "^AGL\\b", "10.00", "500.00", "OUT", "100", "", "AGL" });
    w.tblRules->item(1, ImportRulesWindow::ColGst)->setCheckState(Qt::Unchecked);
    w.tblRules->setCurrentCell(1, 0);
    w.btnUp->click();
    w.btnSave->click();
    // Still the one message from the refused save: a save that succeeds says nothing.
    QCOMPARE(msg.calls.size(), 1); // saved: nothing more to say
    const std::vector<SuggestRule> kept = loadImportRules(books.db());
    QCOMPARE(kept.size(), size_t(2));
    // Rules are kept in the order shown in the window, so the moved AGL rule comes first.
    QCOMPARE(kept[0].pattern, QStringLiteral("^AGL\\b"));
    QCOMPARE(int(kept[0].match), int(SuggestRule::Match::Regex));
    QCOMPARE(kept[0].minAmount->toString(2), QStringLiteral("10.00"));
    QCOMPARE(kept[0].includesGst, false);
    QCOMPARE(kept[1].pattern, QStringLiteral("telstra"));
    QCOMPARE(int(kept[1].direction), int(SuggestRule::Direction::MoneyOut));

    // A fresh window loads the saved rules in the same order.
    ImportRulesWindow again;
    again.dmData = &data;
    again.load();
    QCOMPARE(again.tblRules->rowCount(), 2);
    QCOMPARE(again.tblRules->item(0, ImportRulesWindow::ColPayee)->text(), QStringLiteral("AGL"));
}

// QTEST_MAIN creates the application and runs the slots. The class is declared in this .cpp file,
// so its moc output is included at the end.
QTEST_MAIN(TestImportWindow)
#include "test_import_window.moc"
