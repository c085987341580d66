// Edit > Undo and Redo in the main window, driven headless: the menu names the
// step, the grid shows the rows put back with their PIDs, the keys reach the
// books except in a focused text box, a password step asks for the password.

#include "TestSupport.h"

#include "plDataGrid.h"
#include "plGlobals.h"
#include "plLogin.h"
#include "plMain.h"
#include "plPassword.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

class TestUndoMenu : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function, so a modal handler left waiting by a test that stopped early
    // does not fire in the next one.
    void cleanup() { CancelPendingWhenModal(); }
    void deleteUndoneAndRedoneFromTheMenu();
    void keys_data();
    void keys();
    void passwordStepAsksForThePassword();

private:
    static void addEntries(TestBooks &books);
    static QString menuText(Tmain &w, const char *action);
};

void TestUndoMenu::addEntries(TestBooks &books)
{
    // These are two entries on account 100: ALPHA at 110.00 with 10.00 GST, and BETA at 22.00 with
    // 2.00 GST. ALPHA's payee and amount reappear later in the Undo menu text.
    for (const TestBooks::EntryRow &r : {
                 TestBooks::EntryRow{ "ALPHA SUPPLIES", "PURCHASES", "2024-08-01", "100", "110.00",
                                      "10.00" },
                 TestBooks::EntryRow{ "BETA PTY LTD", "PURCHASES", "2024-08-02", "100", "22.00",
                                      "2.00" },
         })
        books.addEntry(r);
}

QString TestUndoMenu::menuText(Tmain &w, const char *action)
{
    auto *edit = w.findChild<QMenu *>(QStringLiteral("miEdit"));
    if (!edit)
        return QStringLiteral("no Edit menu");
    // The test relies on the menu texts being refreshed on aboutToShow. Without this emit, the
    // text read would be whatever was set when the menu was last opened.
    emit edit->aboutToShow(); // as when the user opens it
    auto *a = w.findChild<QAction *>(QLatin1String(action));
    return a ? a->text() : QStringLiteral("no action");
}

void TestUndoMenu::deleteUndoneAndRedoneFromTheMenu()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    addEntries(books);
    const QString pid =
            books.scalar(QStringLiteral("select pid from purselog where payee = 'ALPHA SUPPLIES'"));
    // Every column is joined into one string, with a null reference written as '~'. A single
    // comparison after the undo then proves the whole row came back, not only its PID.
    const QString row = books.scalar(QStringLiteral(
            "select jrnltype || jrnldate || paymethod || coalesce(reference, '~') || payee || "
            "description || accountcode || amount || includesgst || gst || overridegst from "
            "purselog where payee = 'ALPHA SUPPLIES'"));
    // The test's own connection is closed before the window works on the books, and again after
    // each check that reads them.
    books.closeDb();
    MsgResponder msg;
    Tmain w;
    // Nothing has been done yet, so Undo carries no step name.
    QCOMPARE(menuText(w, "miUndo"), QStringLiteral("&Undo"));

    // The journal lists newest first: ALPHA is the second row.
    w.cxGrid->setFocusedRowIndex(1);
    // The delete asks for confirmation, and the queued yes answers it.
    msg.answers.enqueue(mrYes);
    child<QToolButton>(&w, "cxButtonDELETE")->click();
    QCOMPARE(books.count(), 1);
    // For an ALPHA row with PID 7, the expected text would be "&Undo delete of entry 7 (ALPHA
    // SUPPLIES 110.00)".
    QCOMPARE(menuText(w, "miUndo"),
             QStringLiteral("&Undo delete of entry %1 (ALPHA SUPPLIES 110.00)").arg(pid));

    w.findChild<QAction *>(QStringLiteral("miUndo"))->trigger();
    QCOMPARE(books.count(), 2);
    // Both the books and the grid hold two rows again. The queries below check that ALPHA kept its
    // PID and every column.
    QCOMPARE(w.cxGrid->rowCount(), 2);
    QCOMPARE(
            books.scalar(QStringLiteral("select pid from purselog where payee = 'ALPHA SUPPLIES'")),
            pid);
    QCOMPARE(books.scalar(QStringLiteral(
                     "select jrnltype || jrnldate || paymethod || coalesce(reference, '~') || "
                     "payee || description || accountcode || amount || includesgst || gst || "
                     "overridegst from purselog where payee = 'ALPHA SUPPLIES'")),
             row);
    books.closeDb();
    // After the undo the only step is on the Redo side, so Undo goes back to its bare text while
    // Redo names the delete.
    QCOMPARE(menuText(w, "miUndo"), QStringLiteral("&Undo"));
    QCOMPARE(menuText(w, "miRedo"),
             QStringLiteral("&Redo delete of entry %1 (ALPHA SUPPLIES 110.00)").arg(pid));

    // Redo deletes ALPHA again, so the books and the grid both fall back to one row.
    w.findChild<QAction *>(QStringLiteral("miRedo"))->trigger();
    QCOMPARE(books.count(), 1);
    QCOMPARE(w.cxGrid->rowCount(), 1);
    books.closeDb();
    QCOMPARE(menuText(w, "miRedo"), QStringLiteral("&Redo"));
    // Across the delete, the undo and the redo, no error message was shown.
    QCOMPARE(msg.errorCount(), 0);
}

void TestUndoMenu::keys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("inFindBox");
    QTest::addColumn<int>("entriesAfter"); // 1 after the delete; 2 once undone
    // Ctrl+Z undoes the delete: 2 entries. In the find box the same keys stay with the box: still
    // 1. Both redo sequences come after an undo here, so a working redo leaves 1.
    QTest::newRow("Ctrl+Z undoes") << QKeySequence(Qt::CTRL | Qt::Key_Z) << false << 2;
    QTest::newRow("Ctrl+Z in the find box edits its text")
            << QKeySequence(Qt::CTRL | Qt::Key_Z) << true << 1;
    QTest::newRow("Ctrl+Shift+Z redoes")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << false << 1;
    QTest::newRow("Ctrl+Y redoes") << QKeySequence(Qt::CTRL | Qt::Key_Y) << false << 1;
}

void TestUndoMenu::keys()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, inFindBox);
    QFETCH(int, entriesAfter);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    addEntries(books);
    books.closeDb();
    MsgResponder msg;
    Tmain w;
    w.show();
    // Shortcuts only reach an active window, so the test waits for activation before pressing any
    // key.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    msg.answers.enqueue(mrYes);
    child<QToolButton>(&w, "cxButtonDELETE")->click();
    QCOMPARE(books.count(), 1);
    books.closeDb();
    // Any sequence other than Ctrl+Z is a redo row. Those first undo the delete so there is a step
    // to redo, which leaves 2 entries before the keys are sent.
    const bool redo = keys != QKeySequence(Qt::CTRL | Qt::Key_Z);
    if (redo) // something to redo first
        w.findChild<QAction *>(QStringLiteral("miUndo"))->trigger();

    // With no text box focused, the grid's view takes the keys.
    QWidget *target = w.cxGrid->view();
    if (inFindBox) {
        auto *find = child<QLineEdit>(&w, "findEdit");
        QVERIFY(find);
        find->setFocus();
        // Typing "AB" gives the find box its own undo history, so Ctrl+Z has something of the
        // box's to take back.
        QTest::keyClicks(find, QStringLiteral("AB"));
        target = find;
    } else {
        target->setFocus();
    }
    QTest::keySequence(target, keys);
    QCOMPARE(books.count(), entriesAfter);
    // The count already showed the books untouched. The box's text changing shows that it took the
    // keys itself.
    if (inFindBox) // the box undid its own typing instead
        QVERIFY(child<QLineEdit>(&w, "findEdit")->text() != QStringLiteral("AB"));
}

void TestUndoMenu::passwordStepAsksForThePassword()
{
    TestBooks books;
    addEntries(books);
    // The update has no WHERE clause, so every settings row gets the old password, which the
    // start-up login below types.
    books.exec(QStringLiteral("update settings set password = '%1'")
                       .arg(hashPassword(QStringLiteral("old pw"))));
    books.closeDb();
    MsgResponder msg;
    WhenModal([](QWidget *m) {
        auto *login = modalAs<TLogin>(m);
        if (!login)
            return;
        QTest::keyClicks(login->cxTextEditPASSWORD, QStringLiteral("old pw"));
        QTest::keyClick(login->cxTextEditPASSWORD, Qt::Key_Return);
    });
    Tmain w;
    QVERIFY(w.startupCompleted());
    {
        // The password change as the dialog makes it, on the program's connection.
        UndoStep step(w.dmData->IBODatabase, QStringLiteral("password change"));
        TIB_DSQL u(&w.dmData->IBODatabase);
        u.setSQL(Sql::PasswordUpdate);
        u.ParamByName(QStringLiteral("PASSWORD"))
                .setAsString(hashPassword(QStringLiteral("new pw")));
        u.ParamByName(QStringLiteral("PID")).setAsInteger(1);
        u.Execute();
    }
    QCOMPARE(menuText(w, "miUndo"), QStringLiteral("&Undo password change"));

    // Cancelled: nothing happens.
    WhenModal([](QWidget *m) {
        auto *d = modalAs<QInputDialog>(m);
        if (!d)
            return;
        // The object name makes sure the prompt is the undo's own, not some other input dialog.
        QCOMPARE(d->objectName(), QStringLiteral("UndoPasswordDialog"));
        d->reject();
    });
    w.findChild<QAction *>(QStringLiteral("miUndo"))->trigger();
    QVERIFY(passwordMatches(books.scalar(QStringLiteral("select password from settings")),
                            QStringLiteral("new pw")));
    books.closeDb();

    // With the old password typed in, the undo goes ahead and the row holds the old password's
    // hash again.
    WhenModal([](QWidget *m) {
        auto *d = modalAs<QInputDialog>(m);
        if (!d)
            return;
        d->setTextValue(QStringLiteral("old pw"));
        d->accept();
    });
    w.findChild<QAction *>(QStringLiteral("miUndo"))->trigger();
    QVERIFY(passwordMatches(books.scalar(QStringLiteral("select password from settings")),
                            QStringLiteral("old pw")));
    // The password in force follows the row.
    QVERIFY(passwordMatches(sPassword, QStringLiteral("old pw")));
}

QTEST_MAIN(TestUndoMenu)
#include "test_undo_menu.moc"
