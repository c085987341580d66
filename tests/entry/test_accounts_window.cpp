// The accounts window driven through its controls, on its own connection.

#include "EntryTest.h"

#include "plAccountsEdit.h"
#include "plAccountsGrid.h"
#include "plDataGrid.h"

#include "plReportPreview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Tests the accounts list window (TAccounts) by clicking its tool buttons and reading its grid.
// Window seeds the test books with four accounts in an unsorted order, or with none, and shows the
// window. Its helpers read codes and descriptions straight from the grid's model and move the
// focused row. The window works on its own dmAccounts connection, so a count taken through the
// test books shows only what the window has committed. Dialogs the window opens are handled by
// WhenModal callbacks, message boxes by the MsgResponder, and the report preview by a show hook.
struct Window
{
    explicit Window(bool withAccounts = true)
    {
        if (withAccounts) {
            books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE SUPPLIES"));
            books.addAccount(QStringLiteral("300"), QStringLiteral("TELEPHONE"));
            books.addAccount(QStringLiteral("200"), QStringLiteral("MOTOR VEHICLE"));
            books.addAccount(QStringLiteral("050"), QStringLiteral("BANK FEES"));
        }
        w = std::make_unique<TAccounts>();
        ShowActive(w.get());
    }
    Window(const Window &) = delete;

    // Finds the tool button by object name and clicks it, so each action goes through the same
    // path as a user's click.
    void click(const char *name) { child<QToolButton>(w.get(), name)->click(); }
    // Reads a field of the window's query at its current record, the row the window treats as
    // selected.
    QString current(const char *field)
    {
        return w->dmAccounts->qryAccounts.FieldByName(QLatin1String(field)).AsString();
    }
    // Column 1 of the grid model holds the code (column 0 is PID), so this lists the codes in the
    // order shown.
    QStringList codes()
    {
        QStringList l;
        QAbstractItemModel *m = w->cxGrid->view()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            l << m->index(r, 1).data().toString();
        return l;
    }
    // Column 2 holds the description; a code not in the grid gives an empty string.
    QString descriptionOf(const QString &code)
    {
        QAbstractItemModel *m = w->cxGrid->view()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 1).data().toString() == code)
                return m->index(r, 2).data().toString();
        return QString();
    }
    // The row index is the code's place in codes(); a code not shown gives -1 from indexOf.
    void focusCode(const QString &code)
    {
        w->cxGrid->setFocusedRowIndex(int(codes().indexOf(code)));
    }

    TestBooks books;
    MsgResponder msg;
    // Declared last, so it is destroyed first, before the responder and books it works with.
    std::unique_ptr<TAccounts> w;
};

} // namespace

class TestAccountsWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensOnItsOwnConnection();
    void navigationBeeps();
    void addShowsNewCodeInOrder();
    void editDescription_data();
    void editDescription();
    void deleteAccount_data();
    void deleteAccount();
    void emptyList();
    void escapeCloses_data();
    void escapeCloses();
    void printButtons();
};

QObject *NewAccountsWindowTest()
{
    return new TestAccountsWindow;
}

void TestAccountsWindow::opensOnItsOwnConnection()
{
    Window x;
    QCOMPARE(x.w->windowTitle(), QStringLiteral("Accounts List"));
    QVERIFY(x.w->dmAccounts);
    QVERIFY(x.w->dmAccounts->IBODatabase.Connected());
    // The accounts were added as 100, 300, 200, 050 but are listed 050, 100, 200, 300, so the grid
    // is sorted by code.
    QCOMPARE(x.codes(),
             (QStringList{ QStringLiteral("050"), QStringLiteral("100"), QStringLiteral("200"),
                           QStringLiteral("300") }));
    QAbstractItemModel *m = x.w->cxGrid->view()->model();
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("PID"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("CODE"));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ACCOUNT TYPE"));
    // The description column is also reachable by this object name.
    QVERIFY(x.w->findChild<GridColumn *>(QStringLiteral("cxGridDBTVACNTNAME")));
    QCOMPARE(x.msg.calls.size(), 0);
}

void TestAccountsWindow::navigationBeeps()
{
    Window x;
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("050"));
    // The window opens on 050, the first row, where FIRST and PREV have nowhere to go; each beeps,
    // 2 in all.
    x.click("cxButtonFIRST");
    x.click("cxButtonPREV");
    QCOMPARE(x.msg.beeps, 2);
    // A move that succeeds adds no beep: NEXT and LAST leave the count at 2.
    x.click("cxButtonNEXT");
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("100"));
    x.click("cxButtonLAST");
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("300"));
    QCOMPARE(x.msg.beeps, 2);
    // On 300, the last row, NEXT and LAST each beep, bringing the count to 4, and the current row
    // stays 300.
    x.click("cxButtonNEXT");
    x.click("cxButtonLAST");
    QCOMPARE(x.msg.beeps, 4);
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("300"));
    x.click("cxButtonPREV");
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("200"));
    // 200 is the third of 050, 100, 200, 300, so the grid's focused row follows the query to index
    // 2.
    QCOMPARE(x.w->cxGrid->FocusedRowIndex(), 2);
    x.click("cxButtonFIRST");
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("050"));
    // FIRST on the first row beeps once more, 5; the NEXT after it moves and does not beep.
    x.click("cxButtonFIRST");
    QCOMPARE(x.msg.beeps, 5);
    x.click("cxButtonNEXT");
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("100"));
    QCOMPARE(x.msg.beeps, 5);
}

void TestAccountsWindow::addShowsNewCodeInOrder()
{
    Window x;
    bool seen = false;
    // The add dialog opens modal, so this callback fills it with 150 and POSTAGE and saves it
    // while the click is still running.
    WhenModal([&](QWidget *m) {
        auto *ed = qobject_cast<TEditAccount *>(m);
        QVERIFY(ed);
        seen = true;
        QCOMPARE(ed->windowTitle(), QStringLiteral("Add new account code"));
        child<QLineEdit>(ed, "cxTextEditACNTCODE")->setText(QStringLiteral("150"));
        child<QLineEdit>(ed, "cxTextEditACNTDESC")->setText(QStringLiteral("POSTAGE"));
        child<QPushButton>(ed, "cxButtonSAVE")->click();
    });
    x.click("cxButtonADD");
    QVERIFY(seen);
    // 150 lands between 100 and 200, so the grid is reloaded in code order after an add, and the
    // new row, at index 2, becomes current.
    QCOMPARE(x.codes(),
             (QStringList{ QStringLiteral("050"), QStringLiteral("100"), QStringLiteral("150"),
                           QStringLiteral("200"), QStringLiteral("300") }));
    QCOMPARE(x.descriptionOf(QStringLiteral("150")), QStringLiteral("POSTAGE"));
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("150"));
    QCOMPARE(x.w->cxGrid->FocusedRowIndex(), 2);
    // Committed: another connection sees it.
    QCOMPARE(x.books.count(QStringLiteral("accountcode = '150'"), QStringLiteral("ACCOUNTS")), 1);
}

void TestAccountsWindow::editDescription_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("Edit button") << false;
    QTest::newRow("double click") << true;
}

void TestAccountsWindow::editDescription()
{
    QFETCH(bool, doubleClick);
    Window x;
    // The edit button and the double click both act on the focused row, so 200 is focused first.
    x.focusCode(QStringLiteral("200"));
    bool seen = false;
    WhenModal([&](QWidget *m) {
        auto *ed = qobject_cast<TEditAccount *>(m);
        QVERIFY(ed);
        seen = true;
        QCOMPARE(ed->windowTitle(), QStringLiteral("Editing account code"));
        auto *code = child<QLineEdit>(ed, "cxTextEditACNTCODE");
        QCOMPARE(code->text(), QStringLiteral("200"));
        QVERIFY(!code->isEnabled());
        child<QLineEdit>(ed, "cxTextEditACNTDESC")->setText(QStringLiteral("CAR"));
        child<QPushButton>(ed, "cxButtonSAVE")->click();
    });
    // The double click goes to the viewport at the centre of the focused row's description cell,
    // as a mouse would.
    if (doubleClick) {
        QTableView *view = x.w->cxGrid->view();
        const QRect cell =
                view->visualRect(view->model()->index(x.w->cxGrid->FocusedRowIndex(), 2));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        x.click("cxButtonEDIT");
    }
    QVERIFY(seen);
    QCOMPARE(x.descriptionOf(QStringLiteral("200")), QStringLiteral("CAR"));
    QCOMPARE(x.current("ACCOUNTCODE"), QStringLiteral("200"));
    // Still four rows: an edit never adds one.
    QCOMPARE(x.codes().size(), 4);
    // The test books read CAR over their own connection, so the edit was committed.
    QCOMPARE(x.books.scalar(
                     QStringLiteral("select description from accounts where accountcode = '200'")),
             QStringLiteral("CAR"));
    QCOMPARE(x.msg.calls.size(), 0);
}

void TestAccountsWindow::deleteAccount_data()
{
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("in use: refused") << true << 0 << false;
    QTest::newRow("unused, Yes: removed") << false << int(mrYes) << true;
    QTest::newRow("unused, No: kept") << false << int(mrNo) << false;
}

void TestAccountsWindow::deleteAccount()
{
    QFETCH(bool, inUse);
    QFETCH(int, answer);
    QFETCH(bool, deleted);

    Window x;
    TestBooks::Entry e;
    // An entry on 200 puts it in use; an entry on 100 leaves 200 unused while the books still hold
    // one entry.
    e.account = inUse ? QStringLiteral("200") : QStringLiteral("100");
    x.books.addEntry(e);
    x.focusCode(QStringLiteral("200"));
    // The in-use row needs no answer because its box is an error with only OK, so nothing is
    // queued.
    if (answer)
        x.msg.answers.enqueue(answer);
    x.click("cxButtonDELETE");

    // Exactly one message in every row: the in-use error, or the delete question.
    QCOMPARE(x.msg.calls.size(), 1);
    const ShowMsgCall &c = x.msg.calls.first();
    if (inUse) {
        QCOMPARE(c.caption, QStringLiteral("ACCOUNT INUSE"));
        QCOMPARE(c.msg,
                 QStringLiteral("This account has existing purselog entries - cannot delete!"));
        QCOMPARE(c.dlgType, int(mtError));
        QCOMPARE(c.buttons, unsigned(mbOK));
    } else {
        QCOMPARE(c.caption, QStringLiteral("DELETE ACCOUNT"));
        QCOMPARE(c.msg, QStringLiteral("Delete this Account number ?"));
        QCOMPARE(c.dlgType, int(mtConfirmation));
        QCOMPARE(c.buttons, unsigned(mbYes | mbNo));
    }
    QCOMPARE(c.beep, 1);
    QCOMPARE(x.books.count(QStringLiteral("accountcode = '200'"), QStringLiteral("ACCOUNTS")),
             deleted ? 0 : 1);
    QCOMPARE(x.codes().contains(QStringLiteral("200")), !deleted);
    // Four accounts before, so three remain after a delete and four when it is refused.
    QCOMPARE(x.books.count(QString(), QStringLiteral("ACCOUNTS")), deleted ? 3 : 4);
}

void TestAccountsWindow::emptyList()
{
    Window x(false);
    QCOMPARE(x.codes().size(), 0);
    // Edit with no row adds.
    QString title;
    WhenModal([&](QWidget *m) {
        title = m->windowTitle();
        child<QPushButton>(m, "cxButtonCANCEL")->click();
    });
    // With no row to edit, the Edit button opens the add dialog; it is cancelled here, so the grid
    // stays empty.
    x.click("cxButtonEDIT");
    QCOMPARE(title, QStringLiteral("Add new account code"));
    QCOMPARE(x.codes().size(), 0);
    // Delete asks and deletes nothing.
    x.msg.answers.enqueue(mrYes);
    x.click("cxButtonDELETE");
    QCOMPARE(x.msg.calls.size(), 1);
    QCOMPARE(x.msg.calls.first().caption, QStringLiteral("DELETE ACCOUNT"));
    QCOMPARE(x.msg.errorCount(), 0);
    // Navigation on an empty list only beeps.
    x.msg.clear();
    // On an empty list NEXT and FIRST each beep once and move nowhere.
    x.click("cxButtonNEXT");
    x.click("cxButtonFIRST");
    QCOMPARE(x.msg.beeps, 2);
}

void TestAccountsWindow::escapeCloses_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("grid") << "grid";
    QTest::newRow("find panel with text") << "find";
    QTest::newRow("a button") << "button";
}

void TestAccountsWindow::escapeCloses()
{
    QFETCH(QString, where);
    Window x;
    QWidget *target = x.w->cxGrid->view();
    // With text typed in the find box, Escape still closes the whole window.
    if (where == QLatin1String("find")) {
        x.w->cxGrid->findEdit()->setFocus();
        QTest::keyClicks(x.w->cxGrid->findEdit(), QStringLiteral("tele"));
        target = x.w->cxGrid->findEdit();
    } else if (where == QLatin1String("button")) {
        // A tool button with focus passes Escape on to the window as well.
        target = child<QToolButton>(x.w.get(), "cxButtonEDIT");
    }
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!x.w->isVisible());
    // Closing by Escape asks nothing.
    QCOMPARE(x.msg.calls.size(), 0);
}

void TestAccountsWindow::printButtons()
{
    Window x;
    int previews = 0;
    QString previewTitle;
    // The hook runs each time a preview is shown, counting it and keeping its title.
    ReportPreview::setShowHook([&](ReportPreview &p) {
        ++previews;
        previewTitle = p.windowTitle();
    });
    // Print ALL asks for the options first; cancelling prints nothing.
    QString caption;
    WhenModal([&](QWidget *m) {
        caption = m->windowTitle();
        child<QPushButton>(m, "cxButtonCANCEL")->click();
    });
    // PRINT first opens the report options dialog; cancelling it shows no preview.
    x.click("cxButtonPRINT");
    QCOMPARE(caption, QStringLiteral("Select Report Options"));
    QCOMPARE(previews, 0);

    // The accounts list button goes straight to a preview, one in all.
    x.click("cxButtonACCOUNTSLIST");
    QCOMPARE(previews, 1);
    // The hook is cleared before the lambda's captured locals go out of scope.
    ReportPreview::setShowHook({});
    QVERIFY(x.w->isVisible());
}

#include "test_accounts_window.moc"
