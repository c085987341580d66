// The main window driven headless through its controls.

#include "plVersion.h"
#include "TestSupport.h"

#include "plAboutForm.h"
#include "plDataGrid.h"
#include "plLogin.h"
#include "plMain.h"
#include "plMoneyEdit.h"
#include "plMsgBox.h"
#include "plPassword.h"
#include "plPurselogEdit.h"
#include "plReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QtTest>

// Each test builds its own books and main window. init() and cleanup() reset the clock, the
// termination flag, and the message, beep and modal handlers that all the tests share.
class TestMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startupTitleAndJournal();
    void startupFailureOpensEmpty();
    void navigationBeeps();
    void deleteYesNo();
    void copyOldEntry();
    void emptyJournal();
    void findPanelFooter();
    void closeQuestion_data();
    void closeQuestion();
    void closeQuestionRealBox_data();
    void closeQuestionRealBox();
    void loginAtStartup_data();
    void loginAtStartup();
    void reloadKeepsRowNumbers();
    void hintsGoToStatusBar();
    void aboutShowsVersions();
    void sortByHeader();
    void sortByDateAndAmount_data();
    void sortByDateAndAmount();
    void printAfterSortAndFilter();
    void doubleClickEditsThatRow();
    void editOnEmptyJournalAddsNew();
    void incrementalSearchAndNavigator();
    void restoreShowsRestoredBooks();
    void keysOnTheGrid_data();
    void keysOnTheGrid();
    void ctrlFGoesToTheFindBox();
    void bigBooksShowTheWindowAtItsSize();

private:
    // Reads PAYEE from the journal query's current record rather than from the grid, so a check
    // through it proves that the grid and the query moved together.
    static QString focusedPayee(Tmain &w);
    // QVERIFY2 names the missing button. On failure it returns from this helper only, and the test
    // is already marked failed.
    static void click(Tmain &w, const char *name);
};

// Every test of the main window runs on this day (set in init()).
static const QDateTime kNow(QDate(2024, 8, 15), QTime(14, 30, 5));

QString TestMain::focusedPayee(Tmain &w)
{
    return w.dmData->qryPurselog.FieldByName(QStringLiteral("PAYEE")).AsString();
}

void TestMain::click(Tmain &w, const char *name)
{
    auto *b = w.findChild<QToolButton *>(QLatin1String(name));
    QVERIFY2(b, name);
    b->click();
}

// Entry i is dated 1 January 2024 plus i days, with payee Pi, amount 11×(i+1) and GST i+1; e.g. i
// = 2 gives 3 January, P2, 33.00 and 3.00. The grid lists newest first, so P(n-1) is on top and P0
// at the bottom.
static void addDays(TestBooks &books, int n)
{
    for (int i = 0; i < n; ++i) {
        TestBooks::Entry e;
        e.date = QDate(2024, 1, 1).addDays(i);
        e.payee = QStringLiteral("P%1").arg(i);
        e.amount = QStringLiteral("%1.00").arg(11 * (i + 1));
        e.gst = QStringLiteral("%1.00").arg(i + 1);
        books.addEntry(e);
    }
}

void TestMain::startupTitleAndJournal()
{
    TestBooks books;
    addDays(books, 3);
    MsgResponder msg;
    Tmain w;
    // The title carries the company name held by the test books.
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - TEST CO"));
    QCOMPARE(w.cxGrid->rowCount(), 3);
    QCOMPARE(focusedPayee(w), QStringLiteral("P2")); // newest first
    QCOMPARE(w.statusPanel1->text().isEmpty(), false);
    QCOMPARE(sExeVersion, GetBuildInfoAsString());
    QCOMPARE(msg.calls.size(), 0);
    // The main window's width is fixed at 1274, which bigBooksShowTheWindowAtItsSize also expects.
    QCOMPARE(w.width(), 1274);
}

void TestMain::startupFailureOpensEmpty()
{
    TestBooks::Options o;
    o.create = false; // no database file
    TestBooks books(o);
    MsgResponder msg;
    Tmain w;
    // Opening a missing database reports one error and leaves a title without a company name and
    // an empty grid.
    QCOMPARE(msg.errorCount(), 1);
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog"));
    QCOMPARE(w.cxGrid->rowCount(), 0);
    // Commands that need the database report their own errors and leave the window usable.
    msg.answers.enqueue(mrYes);
    // Yes answers the copy question, so the copy reaches the database and reports a second error;
    // the window stays enabled.
    w.CopyPurselogItem();
    QCOMPARE(msg.errorCount(), 2);
    QVERIFY(w.isEnabled());
}

// The four entries are listed P3, P2, P1, P0. LAST moves without a beep, while NEXT and LAST at
// the bottom each beep (2), and PREV moves up to P1 at row 2. FIRST moves to P3 silently, FIRST
// and PREV at the top each beep (4), and NEXT moves to P2 at row 1.
void TestMain::navigationBeeps()
{
    TestBooks books;
    addDays(books, 4);
    MsgResponder msg;
    Tmain w;
    click(w, "cxButtonLAST");
    QCOMPARE(msg.beeps, 0);
    QCOMPARE(focusedPayee(w), QStringLiteral("P0"));
    click(w, "cxButtonNEXT");
    click(w, "cxButtonLAST");
    QCOMPARE(msg.beeps, 2);
    QCOMPARE(focusedPayee(w), QStringLiteral("P0"));
    click(w, "cxButtonPREV");
    QCOMPARE(msg.beeps, 2);
    QCOMPARE(focusedPayee(w), QStringLiteral("P1"));
    QCOMPARE(w.cxGrid->FocusedRowIndex(), 2);

    click(w, "cxButtonFIRST");
    QCOMPARE(focusedPayee(w), QStringLiteral("P3"));
    click(w, "cxButtonFIRST");
    click(w, "cxButtonPREV");
    QCOMPARE(msg.beeps, 4);
    click(w, "cxButtonNEXT");
    QCOMPARE(msg.beeps, 4);
    QCOMPARE(focusedPayee(w), QStringLiteral("P2"));
    QCOMPARE(w.cxGrid->FocusedRowIndex(), 1);
    // A click in the grid moves the journal's current row with it.
    w.cxGrid->view()->setCurrentIndex(w.cxGrid->view()->model()->index(3, 4));
    // Row 3 in the payee column (4) is P0, the bottom row.
    QCOMPARE(focusedPayee(w), QStringLiteral("P0"));
}

void TestMain::deleteYesNo()
{
    TestBooks books;
    addDays(books, 3);
    MsgResponder msg;
    Tmain w;
    // The rows are P2, P1, P0, so row 1 is P1.
    w.cxGrid->setFocusedRowIndex(1);
    QCOMPARE(focusedPayee(w), QStringLiteral("P1"));

    msg.answers.enqueue(mrNo);
    click(w, "cxButtonDELETE");
    QCOMPARE(msg.lastCaption(), QStringLiteral("DELETE ITEM"));
    QCOMPARE(msg.lastMessage(), QStringLiteral("Delete this Purselog entry ?"));
    // Answering No leaves all three entries.
    QCOMPARE(books.count(), 3);

    msg.answers.enqueue(mrYes);
    click(w, "cxButtonDELETE");
    QCOMPARE(books.count(), 2);
    QCOMPARE(books.count(QStringLiteral("payee = 'P1'")), 0);
    QCOMPARE(w.cxGrid->rowCount(), 2);
    // After P1 is deleted, the footer counts two PIDs, and its amount sum is P0's 11.00 plus P2's
    // 33.00.
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVPID")), QStringLiteral("2"));
    QCOMPARE(w.cxGrid->footerSum(QStringLiteral("AMOUNT")), Money::fromUnits(11 + 33));
}

void TestMain::copyOldEntry()
{
    TestBooks books;
    TestBooks::Entry old;
    old.date = QDate(2023, 8, 15);
    old.payee = QStringLiteral("LAST YEAR");
    old.amount = QStringLiteral("110.00");
    old.gst = QStringLiteral("10.00");
    old.overrideGst = 1;
    old.reference = QStringLiteral("CHQ 9");
    const int oldPid = books.addEntry(old);
    TestBooks::Entry today;
    today.payee = QStringLiteral("TODAY");
    // TODAY takes the date the program clock gives, 15 August 2024 (kNow), so it is row 0 and the
    // year-old entry is row 1.
    books.addEntry(today);
    MsgResponder msg;
    Tmain w;
    w.cxGrid->setFocusedRowIndex(1);
    QCOMPARE(focusedPayee(w), QStringLiteral("LAST YEAR"));
    msg.answers.enqueue(mrYes);
    click(w, "cxButtonCOPY");
    QCOMPARE(msg.calls.first().caption, QStringLiteral("COPY"));
    QCOMPARE(msg.calls.first().msg, QStringLiteral("Copy the purselog item ?"));
    QCOMPARE(books.count(), 3);
    // The copy has the highest PID. It takes today's date but keeps the payee, reference, amount,
    // GST and GST override of the entry it came from.
    const int copy = books.scalar(QStringLiteral("select max(pid) from purselog")).toInt();
    QVERIFY(copy > oldPid);
    QCOMPARE(books.scalar(QStringLiteral("select jrnldate from purselog where pid = %1").arg(copy)),
             QStringLiteral("2024-08-15"));
    QCOMPARE(books.scalar(QStringLiteral("select payee || '|' || reference || '|' || amount || '|' "
                                         "|| gst || '|' || "
                                         "overridegst from purselog where pid = %1")
                                  .arg(copy)),
             QStringLiteral("LAST YEAR|CHQ 9|110.0000|10.0000|1"));
    // Listed first among today's entries; the focus keeps its row number.
    w.cxGrid->setFocusedRowIndex(0);
    QCOMPARE(focusedPayee(w), QStringLiteral("LAST YEAR"));
    QCOMPARE(w.dmData->qryPurselog.FieldByName(QStringLiteral("PID")).AsInteger(), copy);

    msg.answers.enqueue(mrNo);
    click(w, "cxButtonCOPY");
    // Answering No copies nothing, so there are still three entries.
    QCOMPARE(books.count(), 3);
}

void TestMain::emptyJournal()
{
    TestBooks books;
    MsgResponder msg;
    Tmain w;
    // On an empty journal, Delete still asks its question but reports no error. FIRST and NEXT
    // beep because there is nothing to move to, and Copy with no row adds a blank entry dated
    // today.
    QCOMPARE(w.cxGrid->rowCount(), 0);
    msg.answers.enqueue(mrYes);
    click(w, "cxButtonDELETE");
    QCOMPARE(msg.calls.size(), 1);
    QCOMPARE(msg.errorCount(), 0);
    click(w, "cxButtonFIRST");
    click(w, "cxButtonNEXT");
    QCOMPARE(msg.beeps, 1 + 2); // the question beeps too

    msg.answers.enqueue(mrYes);
    click(w, "cxButtonCOPY");
    QCOMPARE(msg.errorCount(), 0);
    QCOMPARE(books.count(), 1);
    // The coalesce would print <null> for a null payee. The expected text starts with "|", so the
    // payee is stored as an empty string, with zero amounts and both flags 0.
    QCOMPARE(books.scalar(QStringLiteral(
                     "select coalesce(payee, '<null>') || '|' || amount || '|' || gst || '|' || "
                     "includesgst || '|' || overridegst || '|' || jrnldate from purselog")),
             QStringLiteral("|0.0000|0.0000|0|0|2024-08-15"));
    QCOMPARE(w.cxGrid->rowCount(), 1);
}

void TestMain::findPanelFooter()
{
    TestBooks books;
    const char *payees[] = { "OFFICEWORKS", "TELSTRA", "OFFICEWORKS BRANCH", "BP",
                             "OFFICEWORKS ONLINE" };
    // Entries 0, 2 and 4 are the ones whose payee contains the searched word. Amounts run from
    // 1.25 to 5.25 and GST from 0.10 to 0.14, one step per entry.
    for (int i = 0; i < 5; ++i) {
        TestBooks::Entry e;
        e.payee = QLatin1String(payees[i]);
        e.amount = QStringLiteral("%1.25").arg(i + 1);
        e.gst = QStringLiteral("0.1%1").arg(i);
        books.addEntry(e);
    }
    MsgResponder msg;
    Tmain w;
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVPID")), QStringLiteral("5"));
    // Although it is typed in lower case, the search still finds the upper-case payees, and Return
    // applies it to the grid and its footers.
    QTest::keyClicks(w.cxGrid->findEdit(), QStringLiteral("officeworks"));
    QTest::keyClick(w.cxGrid->findEdit(), Qt::Key_Return);
    QCOMPARE(w.cxGrid->rowCount(), 3);
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVPID")), QStringLiteral("3"));
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVAMOUNT")),
             QStringLiteral("9.75")); // 1.25+3.25+5.25
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVGSTAMOUNT")),
             QStringLiteral("0.36")); // .10+.12+.14
    // Navigation works within the filtered rows.
    click(w, "cxButtonLAST");
    // LAST reaches the bottom of the three found rows, which is the oldest of them.
    QCOMPARE(focusedPayee(w), QStringLiteral("OFFICEWORKS"));
    // A word marked with + must appear and one marked with - must not, which drops the BRANCH
    // payee and leaves two rows. An empty find shows all five again.
    w.cxGrid->setFindText(QStringLiteral("+officeworks -branch"));
    QCOMPARE(w.cxGrid->rowCount(), 2);
    w.cxGrid->setFindText(QString());
    QCOMPARE(w.cxGrid->rowCount(), 5);
}

void TestMain::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("yes") << int(mrYes) << true;
    QTest::newRow("no") << int(mrNo) << false;
    // An answer that is neither Yes nor No, here mrCancel, closes the window just as Yes does.
    QTest::newRow("no button (2)") << int(mrCancel) << true;
}

void TestMain::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    TestBooks books;
    MsgResponder msg;
    Tmain w;
    // The window is shown so that isVisible tells whether the close went ahead.
    w.show();
    msg.answers.enqueue(answer);
    click(w, "cxButtonEXIT");
    QCOMPARE(msg.lastCaption(), QStringLiteral("CLOSE PURSELOG"));
    QCOMPARE(msg.lastMessage(), QStringLiteral("Close the purselog system, are you sure ?"));
    // The question offers exactly Yes and No.
    QCOMPARE(msg.calls.last().buttons, unsigned(mbYes | mbNo));
    QCOMPARE(w.isVisible(), !closes);
    if (!closes) {
        msg.answers.enqueue(mrYes);
        // After No has kept the window open, the menu's shutdown answered with Yes still closes
        // it.
        w.findChild<QAction *>(QStringLiteral("miShutdown"))->trigger();
        QVERIFY(!w.isVisible());
    }
}

void TestMain::init()
{
    // A refused login in loginAtStartup ends the program, so the flag is reset for the next test.
    // The fixed clock then makes today 15 August 2024 for every test.
    resetApplicationTerminated();
    setProgramClock(kNow);
}

void TestMain::cleanup()
{
    // A null QDateTime gives the real clock back. Leftover modal handlers and windows are cleared,
    // any termination a test started is ended, and the message and beep handlers that
    // closeQuestionRealBox sets directly are removed.
    setProgramClock(QDateTime());
    CancelPendingWhenModal();
    CloseModalsAbove();
    if (applicationTerminated())
        EndTermination();
    setShowMsgHandler({});
    setBeepHandler({});
}

void TestMain::closeQuestionRealBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("returned");
    QTest::addColumn<bool>("closes");
    // Escape answers No and the window stays. Closing the box by its frame returns mrCancel, which
    // closes the window like Yes. Enter presses Yes, the focused button.
    QTest::newRow("Escape answers No") << QStringLiteral("escape") << int(mrNo) << false;
    QTest::newRow("the frame's close box answers 2")
            << QStringLiteral("frame") << int(mrCancel) << true;
    QTest::newRow("Yes clicked") << QStringLiteral("yes") << int(mrYes) << true;
    QTest::newRow("No clicked") << QStringLiteral("no") << int(mrNo) << false;
    QTest::newRow("Enter on the focused Yes") << QStringLiteral("enter") << int(mrYes) << true;
}

void TestMain::closeQuestionRealBox()
{
    QFETCH(QString, how);
    QFETCH(int, returned);
    QFETCH(bool, closes);
    TestBooks books;
    // The program's own box, driven through its keys and frame; its answer
    // is recorded on the way out of ShowMsg.
    int got = -1;
    // Every question goes to the program's real box through ShowMessageBox. got records the value
    // it returns, so the test checks that value as well as the outcome.
    setShowMsgHandler([&got](const ShowMsgCall &c) {
        got = ShowMessageBox(c);
        return got;
    });
    Tmain w;
    w.show();
    // The window is on screen before the box opens over it and takes its keys.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString title, text;
    bool seen = false;
    WhenModal([&](QWidget *m) {
        auto *box = modalAs<QMessageBox>(m);
        if (!box)
            return;
        seen = true;
        title = box->windowTitle();
        text = box->text();
        QWidget *target = box->focusWidget() ? box->focusWidget()
                                             : box; // the key goes where the box has its focus
        if (how == QLatin1String("escape"))
            QTest::keyClick(target, Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(target, Qt::Key_Return);
        else if (how == QLatin1String("frame"))
            box->close();
        else
            box->button(how == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No)->click();
        // A box that is still open would keep its modal loop running. It is closed first, so the
        // EXIT click returns and the failure is reported.
        if (box->isVisible()) {
            CloseModalsAbove();
            QFAIL("the box is still open");
        }
    });
    w.findChild<QToolButton *>(QStringLiteral("cxButtonEXIT"))->click();
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("CLOSE PURSELOG"));
    QCOMPARE(text, QStringLiteral("Close the purselog system, are you sure ?"));
    QCOMPARE(got, returned);
    QCOMPARE(w.isVisible(), !closes);
    if (!closes) {
        // When the window stayed open, later questions are answered Yes without a box, so
        // w.close() goes through.
        setShowMsgHandler([](const ShowMsgCall &) { return int(mrYes); });
        w.close();
        QVERIFY(!w.isVisible());
    }
}

void TestMain::loginAtStartup_data()
{
    QTest::addColumn<QString>("stored"); // the settings' password column
    QTest::addColumn<QStringList>("typed"); // each followed by Enter
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("opened");
    // This is the hash of "Secret 1"; "secret 1" differs only in case and is refused. A stored
    // text of only spaces counts as no password, just as a null column does.
    const QString hash = hashPassword(QStringLiteral("Secret 1"));
    QTest::newRow("stored password, typed right")
            << hash << QStringList{ QStringLiteral("Secret 1") } << true << true;
    QTest::newRow("wrong, then right")
            << hash << QStringList{ QStringLiteral("secret 1"), QStringLiteral("Secret 1") } << true
            << true;
    QTest::newRow("three refusals end the program")
            << hash << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }
            << true << false;
    QTest::newRow("blank stored password: no login")
            << QStringLiteral("   ") << QStringList() << false << true;
    QTest::newRow("no stored password: no login") << QString() << QStringList() << false << true;
}

void TestMain::loginAtStartup()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, typed);
    QFETCH(bool, asked);
    QFETCH(bool, opened);
    TestBooks books;
    addDays(books, 2);
    // A null stored value is written as SQL null, and any other value in single quotes.
    books.exec(QStringLiteral("update settings set password = %1 where pid = 1")
                       .arg(stored.isNull() ? QStringLiteral("null")
                                            : QLatin1Char('\'') + stored + QLatin1Char('\'')));
    books.closeDb();
    MsgResponder msg;
    bool loginSeen = false;
    // The handler is registered before Tmain because the login shows while the main window is
    // being built.
    WhenModal(
            [&](QWidget *m) {
                auto *login = modalAs<TLogin>(m);
                if (!login)
                    return;
                loginSeen = true;
                // A third refusal ends the program and can take the login with it, so the QPointer
                // is checked before each attempt.
                QPointer<TLogin> alive(login);
                for (const QString &t : typed) {
                    if (!alive || !alive->isVisible())
                        break;
                    alive->cxTextEditPASSWORD->clear();
                    QTest::keyClicks(alive->cxTextEditPASSWORD, t);
                    QTest::keyClick(alive->cxTextEditPASSWORD, Qt::Key_Return);
                }
                // A refused login ends the program: its window goes with the event loop.
                if (alive && alive->isVisible() && !applicationTerminated()) {
                    CloseModalsAbove();
                    QFAIL("the login is still open after the typed passwords");
                }
            },
            asked ? 10000 : 200);
    Tmain w;
    // Where no login was expected, no modal came. The unused handler is dropped here so it cannot
    // act on a later window.
    CancelPendingWhenModal();
    QCOMPARE(loginSeen, asked);
    QCOMPARE(applicationTerminated(), !opened);
    QCOMPARE(w.startupCompleted(), opened);
    if (opened) {
        QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - TEST CO"));
        QCOMPARE(w.cxGrid->rowCount(), 2);
        // One "Incorrect password!" appears for each wrong attempt before the right one. That is
        // one for "wrong, then right", none for a single right attempt, and none when nothing was
        // typed.
        QCOMPARE(msg.messages().count(QStringLiteral("Incorrect password!")),
                 typed.size() - 1 > 0 ? typed.size() - 1 : 0);
        return;
    }
    // Refused: the journal was never read, and closing asks nothing.
    QCOMPARE(w.cxGrid->rowCount(), 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog"));
    // Messages from start-up are cleared, so the check below sees only what closing shows.
    msg.clear();
    w.show();
    w.close();
    QVERIFY(!w.isVisible());
    QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.messages().join(QLatin1Char('|'))));
}

void TestMain::reloadKeepsRowNumbers()
{
    TestBooks books;
    // Forty entries are listed newest first, so row r shows P(39 - r), and row 25 is P14.
    addDays(books, 40);
    MsgResponder msg;
    Tmain w;
    w.resize(w.size());
    w.show();
    w.cxGrid->setFocusedRowIndex(25);
    QCOMPARE(focusedPayee(w), QStringLiteral("P14"));
    TestBooks::Entry e;
    e.date = QDate(2030, 1, 1);
    e.payee = QStringLiteral("NEW TOP");
    books.addEntry(e);
    // The new 2030 entry goes on top and pushes every row down one. After the reload the focus
    // keeps row 25, which now shows P15.
    w.ReloadData();
    QCOMPARE(w.cxGrid->rowCount(), 41);
    QCOMPARE(w.cxGrid->FocusedRowIndex(), 25);
    QCOMPARE(focusedPayee(w), QStringLiteral("P15")); // the same row number, another entry
}

void TestMain::hintsGoToStatusBar()
{
    TestBooks books;
    MsgResponder msg;
    Tmain w;
    auto *add = w.findChild<QToolButton *>(QStringLiteral("cxButtonADD"));
    QCOMPARE(add->toolTip(), QStringLiteral("Add Item"));
    // A status tip sent to the ADD button shows up in panel 0 of the status bar.
    QStatusTipEvent tip(add->statusTip());
    QApplication::sendEvent(add, &tip);
    QCOMPARE(w.statusPanel0->text(), QStringLiteral("Add a new purselog item"));
    QAction *list = w.findChild<QAction *>(QStringLiteral("miAccountsList"));
    QCOMPARE(list->statusTip(), QStringLiteral("Print a list of accounts"));
    // DisplayHint shows only the part after "|". It shows the whole text when there is no bar, and
    // an empty text clears the panel.
    w.DisplayHint(QStringLiteral("Short|Long part"));
    QCOMPARE(w.statusPanel0->text(), QStringLiteral("Long part"));
    w.DisplayHint(QStringLiteral("No bar"));
    QCOMPARE(w.statusPanel0->text(), QStringLiteral("No bar"));
    w.DisplayHint(QString());
    QCOMPARE(w.statusPanel0->text(), QString());
}

void TestMain::aboutShowsVersions()
{
    TestBooks books;
    MsgResponder msg;
    Tmain w;
    // The form is opened twice to show that a second opening still shows both versions.
    for (int i = 0; i < 2; ++i) {
        QString prog, data;
        WhenModal([&](QWidget *m) {
            // If the modal is not the About form, QVERIFY returns from the handler and the test
            // fails.
            auto *about = qobject_cast<TAbout *>(m);
            QVERIFY(about);
            prog = about->LabelProgVersion->text();
            data = about->LabelDataVersion->text();
            QCOMPARE(about->windowTitle(), QStringLiteral("About"));
            child<QPushButton>(about, "Button1")->click();
        });
        w.findChild<QAction *>(QStringLiteral("miAbout"))->trigger();
        QCOMPARE(prog, QStringLiteral("Program Version: ") + GetBuildInfoAsString());
        // This is the data version stored in the test books.
        QCOMPARE(data, QStringLiteral("Data Version: 9.9"));
    }
}

void TestMain::sortByHeader()
{
    TestBooks books;
    const char *payees[] = { "CHARLIE", "alpha", "BRAVO" };
    for (const char *p : payees) {
        TestBooks::Entry e;
        e.payee = QLatin1String(p);
        books.addEntry(e);
    }
    MsgResponder msg;
    Tmain w;
    const int payeeCol = 4;
    // The first click sorts ascending and ignores case, so "alpha" comes before BRAVO. A second
    // click reverses the order.
    w.cxGrid->view()->horizontalHeader()->sectionClicked(payeeCol);
    QCOMPARE(w.cxGrid->view()->model()->index(0, payeeCol).data().toString(),
             QStringLiteral("alpha"));
    QCOMPARE(w.cxGrid->view()->model()->index(2, payeeCol).data().toString(),
             QStringLiteral("CHARLIE"));
    w.cxGrid->view()->horizontalHeader()->sectionClicked(payeeCol);
    QCOMPARE(w.cxGrid->view()->model()->index(0, payeeCol).data().toString(),
             QStringLiteral("CHARLIE"));
    // The journal's current row follows the sorted view.
    click(w, "cxButtonFIRST");
    QCOMPARE(focusedPayee(w), QStringLiteral("CHARLIE"));
    click(w, "cxButtonNEXT");
    QCOMPARE(focusedPayee(w), QStringLiteral("BRAVO"));
}

void TestMain::sortByDateAndAmount_data()
{
    // Dates and amounts sort by value, not by the text the grid shows
    // ("10/12/2023" before "2/1/2024"; "9.00" before "25.50" before "100.00").
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending"); // payees, top to bottom
    // By date the order is DEC (10 Dec 2023), JAN (2 Jan 2024), FEB (9 Feb 2024). By amount it is
    // FEB 9.00, DEC 25.50, JAN 100.00.
    QTest::newRow("date") << 3
                          << QStringList{ QStringLiteral("DEC"), QStringLiteral("JAN"),
                                          QStringLiteral("FEB") };
    QTest::newRow("amount") << 8
                            << QStringList{ QStringLiteral("FEB"), QStringLiteral("DEC"),
                                            QStringLiteral("JAN") };
}

void TestMain::sortByDateAndAmount()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    TestBooks books;
    const struct
    {
        const char *payee;
        QDate date;
        const char *amount;
    } rows[] = { { "JAN", QDate(2024, 1, 2), "100.00" },
                 { "DEC", QDate(2023, 12, 10), "25.50" },
                 { "FEB", QDate(2024, 2, 9), "9.00" } };
    for (const auto &r : rows) {
        TestBooks::Entry e;
        e.payee = QLatin1String(r.payee);
        e.date = r.date;
        e.amount = QLatin1String(r.amount);
        books.addEntry(e);
    }
    MsgResponder msg;
    Tmain w;
    auto shownPayees = [&w] {
        QStringList l;
        for (int r = 0; r < w.cxGrid->view()->model()->rowCount(); ++r)
            l << w.cxGrid->view()->model()->index(r, 4).data().toString();
        return l;
    };
    // The first click sorts ascending and the second descending. FIRST then focuses the top of the
    // reversed list: FEB for the date and JAN for the amount.
    w.cxGrid->view()->horizontalHeader()->sectionClicked(column);
    QCOMPARE(shownPayees(), ascending);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    w.cxGrid->view()->horizontalHeader()->sectionClicked(column);
    QCOMPARE(shownPayees(), descending);
    click(w, "cxButtonFIRST");
    QCOMPARE(focusedPayee(w), descending.first());
}

void TestMain::printAfterSortAndFilter()
{
    // Print lists what the grid shows: only the found rows, in the grid's
    // order, with their totals.
    TestBooks books;
    const struct
    {
        const char *payee;
        const char *amount;
        const char *gst;
    } rows[] = { { "OFFICEWORKS ALPHA", "33.00", "3.00" },
                 { "TELSTRA", "55.00", "5.00" },
                 { "OFFICEWORKS BRAVO", "11.00", "1.00" },
                 { "OFFICEWORKS CHARLIE", "22.00", "2.00" } };
    for (const auto &r : rows) {
        TestBooks::Entry e;
        // All four entries share a date, so the amount sort alone decides their order.
        e.date = QDate(2024, 3, 5);
        e.payee = QLatin1String(r.payee);
        e.amount = QLatin1String(r.amount);
        e.gst = QLatin1String(r.gst);
        books.addEntry(e);
    }
    MsgResponder msg;
    Tmain w;
    QTest::keyClicks(w.cxGrid->findEdit(), QStringLiteral("officeworks"));
    QTest::keyClick(w.cxGrid->findEdit(), Qt::Key_Return);
    QCOMPARE(w.cxGrid->rowCount(), 3);
    // After the search and the sort, the entries ending BRAVO 11.00, CHARLIE 22.00 and ALPHA 33.00
    // remain, in that order.
    w.cxGrid->view()->horizontalHeader()->sectionClicked(8); // amount, smallest first
    int shown = 0;
    QStringList texts;
    // The hook receives the preview and collects the text of every page. It captures locals by
    // reference, so it is cleared right after PRINT.
    ReportPreview::setShowHook([&](ReportPreview &p) {
        ++shown;
        for (const auto &page : p.document().pages)
            texts += page.texts();
    });
    click(w, "cxButtonPRINT");
    ReportPreview::setShowHook({});
    QCOMPARE(shown, 1);
    QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.messages().join(QLatin1Char('|'))));
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("TELSTRA")), qPrintable(all));
    const qsizetype bravo = all.indexOf(QStringLiteral("OFFICEWORKS BRAVO"));
    const qsizetype charlie = all.indexOf(QStringLiteral("OFFICEWORKS CHARLIE"));
    const qsizetype alpha = all.indexOf(QStringLiteral("OFFICEWORKS ALPHA"));
    QVERIFY2(bravo >= 0 && bravo < charlie && charlie < alpha, qPrintable(all));
    // 11 + 22 + 33 and 1 + 2 + 3; the unfound 55.00 is in no total.
    QVERIFY2(all.contains(QStringLiteral("66.00")), qPrintable(all));
    // The GST total is 6.00, found as a text that ends in 6.00 but is not the 66.00 amount total.
    QVERIFY2(std::any_of(texts.cbegin(), texts.cend(),
                         [](const QString &t) {
                             return t.trimmed().endsWith(QLatin1String("6.00"))
                                     && !t.trimmed().endsWith(QLatin1String("66.00"));
                         }),
             qPrintable(all));
    // 121.00 is what all four amounts would total. Neither it nor the unfound 55.00 may appear.
    QVERIFY2(!all.contains(QStringLiteral("121.00")) && !all.contains(QStringLiteral("55.00")),
             qPrintable(all));
}

void TestMain::doubleClickEditsThatRow()
{
    TestBooks books;
    addDays(books, 3); // shown newest first: P2, P1, P0
    MsgResponder msg;
    Tmain w;
    w.show();
    // The test waits for the window to be exposed so that visualRect gives the cell's real place
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString title, payee;
    int pid = -1;
    WhenModal([&](QWidget *m) {
        auto *dlg = modalAs<TEditPurselog>(m);
        if (!dlg)
            return;
        title = dlg->windowTitle();
        payee = dlg->cxTextEditPAYEE->text();
        pid = dlg->iPid;
        dlg->cxButtonCANCEL->click();
    });
    QTableView *view = w.cxGrid->view();
    // Row 1 in the payee column holds P1.
    const QRect cell = view->visualRect(view->model()->index(1, 4));
    // A double-click, as the user makes one: a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(title, QStringLiteral("Edit Purselog Item"));
    QCOMPARE(payee, QStringLiteral("P1"));
    QCOMPARE(pid,
             books.scalar(QStringLiteral("select pid from purselog where payee = 'P1'")).toInt());
    // The editor was cancelled, so nothing was added.
    QCOMPARE(books.count(), 3);
}

void TestMain::editOnEmptyJournalAddsNew()
{
    TestBooks books;
    // The account is added so that the editor's account code 100 is one the books know.
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    MsgResponder msg;
    Tmain w;
    QCOMPARE(w.cxGrid->rowCount(), 0);
    QString title;
    int pid = -1;
    WhenModal([&](QWidget *m) {
        auto *dlg = modalAs<TEditPurselog>(m);
        if (!dlg)
            return;
        title = dlg->windowTitle();
        pid = dlg->iPid;
        dlg->cxTextEditPAYEE->setText(QStringLiteral("FIRST EVER"));
        dlg->cxTextEditDESCRIPTION->setText(QStringLiteral("D"));
        dlg->cxComboBoxACCOUNTCODE->setEditText(QStringLiteral("100"));
        dlg->cxCurrencyEditAMOUNT->setText(QStringLiteral("11.00"));
        dlg->cxButtonSAVE->click();
    });
    // With no rows, EDIT opens the editor for a new entry (iPid 0), and saving adds that entry to
    // both the books and the grid.
    click(w, "cxButtonEDIT");
    QCOMPARE(title, QStringLiteral("Add a new Purselog Item"));
    QCOMPARE(pid, 0);
    QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.messages().join(QLatin1Char('|'))));
    QCOMPARE(books.count(QStringLiteral("payee = 'FIRST EVER'")), 1);
    QCOMPARE(w.cxGrid->rowCount(), 1);
}

void TestMain::incrementalSearchAndNavigator()
{
    TestBooks books;
    const char *payees[] = { "OFFICEWORKS", "TELSTRA", "TELECOM", "BP" };
    for (const char *p : payees) {
        TestBooks::Entry e;
        e.payee = QLatin1String(p);
        books.addEntry(e);
    }
    MsgResponder msg;
    // The entries share a date, so the grid lists them in reverse order of adding, with the last
    // one added on top.
    Tmain w;
    w.show();
    auto *view = w.cxGrid->view();
    view->setCurrentIndex(view->model()->index(0, 4)); // BP, in the payee column
    view->setFocus();
    // From row 0, the typed "tel" lands on the nearest payee below that starts with it, which is
    // the third one added.
    QTest::keyClicks(view, QStringLiteral("tel"));
    QCOMPARE(focusedPayee(w), QStringLiteral("TELECOM"));
    // Waiting past the keyboard-input interval ends the search, so "o" starts a new search instead
    // of extending it to "telo".
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(view, QStringLiteral("o"));
    QCOMPARE(focusedPayee(w), QStringLiteral("OFFICEWORKS"));

    auto *info = w.cxGrid->recordInfo();
    // The focused row is the fourth of four.
    QCOMPARE(info->text(), QStringLiteral("Record 4 of 4"));
    // The bookmark keeps the current row; after navFirst, going to the bookmark brings that row
    // back.
    w.cxGrid->setBookmark();
    w.findChild<QToolButton *>(QStringLiteral("navFirst"))->click();
    QCOMPARE(info->text(), QStringLiteral("Record 1 of 4"));
    w.findChild<QToolButton *>(QStringLiteral("navGotoBookmark"))->click();
    QCOMPARE(focusedPayee(w), QStringLiteral("OFFICEWORKS"));
    // The navigator moves obey the same beginning and end rules.
    w.findChild<QToolButton *>(QStringLiteral("navLast"))->click();
    // The navigator's Last leaves the query at its end, so the NEXT button beeps just as it does
    // at the bottom of the grid.
    QVERIFY(w.dmData->qryPurselog.Eof());
    w.findChild<QToolButton *>(QStringLiteral("cxButtonNEXT"))->click();
    QCOMPARE(msg.beeps, 1);
}

void TestMain::restoreShowsRestoredBooks()
{
    TestBooks books;
    addDays(books, 2);
    books.closeDb();
    MsgResponder msg;
    // Answers the file dialogs with the queued paths: the archive for the backup, then the same
    // archive for the restore.
    FileResponder files;
    Tmain w;
    // The backups folder is made first so the backup has a folder to write into.
    QDir().mkpath(books.dir() + QStringLiteral("backups"));
    const QString archive = books.dir() + QStringLiteral("backups/saved.zip");
    files.answers.enqueue(archive);
    w.findChild<QAction *>(QStringLiteral("miBackup"))->trigger();
    QVERIFY2(QFile::exists(archive), qPrintable(msg.messages().join(QLatin1Char('\n'))));

    // A change after the backup, then the restore brings the saved books back.
    msg.answers.enqueue(mrYes);
    // The copy is the change made after the backup, which the restore should undo.
    w.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
    QCOMPARE(w.cxGrid->rowCount(), 3);
    files.answers.enqueue(archive);
    w.findChild<QAction *>(QStringLiteral("miRestore"))->trigger();
    QCOMPARE(msg.errorCount(), 0);
    QVERIFY(msg.messages()
                    .last()
                    .section(QLatin1Char('\n'), 0, 0)
                    .endsWith(QStringLiteral("data files successfully restored")));
    // The books are back to the two entries saved in the archive, in the grid and in the books,
    // with the company in the title.
    QCOMPARE(w.cxGrid->rowCount(), 2);
    QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - TEST CO"));
    QCOMPARE(books.count(), 2);
}

QTEST_MAIN(TestMain)
// The keys users expect on the journal: Enter edits the focused row, Delete
// deletes it after the question; other keys still search.
void TestMain::keysOnTheGrid_data()
{
    // key is a Qt::Key value. answer 0 means no question is expected and none is queued, an empty
    // editor means no editor opens, and left is the entry count afterwards.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer"); // to the DELETE ITEM question
    QTest::addColumn<QString>("editor"); // the editor's title, when one opens
    QTest::addColumn<int>("left"); // entries afterwards
    QTest::newRow("Enter edits") << int(Qt::Key_Return) << 0 << "Edit Purselog Item" << 3;
    QTest::newRow("keypad Enter edits") << int(Qt::Key_Enter) << 0 << "Edit Purselog Item" << 3;
    QTest::newRow("Delete, answered No") << int(Qt::Key_Delete) << int(mrNo) << "" << 3;
    QTest::newRow("Delete, answered Yes") << int(Qt::Key_Delete) << int(mrYes) << "" << 2;
}

void TestMain::keysOnTheGrid()
{
    QFETCH(int, key);
    QFETCH(int, answer);
    QFETCH(QString, editor);
    QFETCH(int, left);
    TestBooks books;
    addDays(books, 3); // shown newest first: P2, P1, P0
    MsgResponder msg;
    // The answer is queued before the key press, which is what asks the question.
    if (answer)
        msg.answers.enqueue(answer);
    Tmain w;
    w.show();
    // The window must be active so the key press reaches the focused view.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.cxGrid->setFocusedRowIndex(1);
    QString title, payee;
    WhenModal([&](QWidget *m) {
        auto *dlg = modalAs<TEditPurselog>(m);
        if (!dlg)
            return;
        title = dlg->windowTitle();
        payee = dlg->cxTextEditPAYEE->text();
        dlg->cxButtonCANCEL->click();
    });
    QTableView *view = w.cxGrid->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key(key));
    // Drops the handler when no editor opened, as in the Delete rows.
    CancelPendingWhenModal();
    QCOMPARE(title, editor);
    if (!editor.isEmpty())
        QCOMPARE(payee, QStringLiteral("P1"));
    if (answer) {
        QCOMPARE(msg.calls.first().caption, QStringLiteral("DELETE ITEM"));
        QCOMPARE(msg.calls.first().msg, QStringLiteral("Delete this Purselog entry ?"));
    }
    QCOMPARE(books.count(), left);
    // Whether P1, the focused row, survives shows that the key acted on that row.
    QCOMPARE(books.count(QStringLiteral("payee = 'P1'")), left == 3 ? 1 : 0);
    QCOMPARE(w.cxGrid->rowCount(), left);
}

void TestMain::ctrlFGoesToTheFindBox()
{
    TestBooks books;
    addDays(books, 3);
    MsgResponder msg;
    Tmain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *find = w.cxGrid->findEdit();
    find->setText(QStringLiteral("P1"));
    // From the grid and from a tool button alike, Ctrl+F moves the focus to the find box.
    for (QWidget *from :
         { static_cast<QWidget *>(w.cxGrid->view()),
           static_cast<QWidget *>(w.findChild<QToolButton *>(QStringLiteral("cxButtonADD"))) }) {
        from->setFocus();
        QVERIFY(!find->hasFocus());
        QTest::keyClick(from, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find->hasFocus());
        QCOMPARE(find->selectedText(), QStringLiteral("P1")); // typing replaces it
    }
    QVERIFY(msg.calls.isEmpty());
}

// Reading a big journal shows the window before the rows are all read: it
// shows at its own fixed size, centred, not at a default size.
void TestMain::bigBooksShowTheWindowAtItsSize()
{
    // The SQL numbers rows 1 to 17000 from the system table rdb$types crossed with itself. Each
    // row is dated 2024-01-01 plus r mod 300 days, with payee Pr and amount 11; e.g. r = 301 is
    // dated 2 January.
    TestBooks books;
    // More entries than the journal reads before it shows how far it has got.
    books.exec(QStringLiteral(
            "insert into purselog (jrnltype, jrnldate, paymethod, reference, payee, description, "
            "accountcode, amount, includesgst, gst, overridegst) "
            "select 'PURCHASES', dateadd(mod(r, 300) day to date '2024-01-01'), 'CASH', '', "
            "'P' || r, 'D', '100', 11, 1, 1, 0 from (select row_number() over () as r "
            "from rdb$types a cross join rdb$types b rows 17000)"));
    QCOMPARE(books.count(), 17000);
    // An application-wide filter records the size of the window named "main" at its first Show
    // event. It lets every event through by returning false.
    struct ShowWatcher : QObject
    {
        QSize shownAt;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == QLatin1String("main")
                && shownAt.isEmpty())
                shownAt = static_cast<QWidget *>(o)->size();
            return false;
        }
    } watcher;
    qApp->installEventFilter(&watcher);
    MsgResponder msg;
    Tmain w;
    // The filter is removed as soon as the constructor returns, so only start-up shows are seen.
    qApp->removeEventFilter(&watcher);
    // An invalid size means no Show came while the constructor read the whole journal.
    QVERIFY2(watcher.shownAt.isValid(), "the journal was read before the window showed");
    QCOMPARE(w.cxGrid->rowCount(), 17000);
    QCOMPARE(watcher.shownAt, w.size());
    QCOMPARE(w.width(), 1274);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
}

#include "test_main.moc"
