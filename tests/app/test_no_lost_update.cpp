// No lost update on shared books (two connections to the tests' own Firebird
// server): while a window of this program shows a row, the other program
// changes it. Saving or deleting then writes nothing, says which columns
// changed (old and new), who changed them last, and offers to show the row as
// it is now. Declined, the window keeps what the user typed; accepted, it
// shows the other program's values, and a save from there goes through.

#include "TestSupport.h"

#include "plDataGrid.h"
#include "plMain.h"
#include "plPassword.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Looks up a tool button of w by its object name, so the command buttons below can be clicked the
// way a user clicks them.
QToolButton *tool(QWidget *w, const char *name)
{
    return child<QToolButton>(w, name);
}

// Scans the grid's model from the top and focuses the first row whose column col displays text. It
// returns false when no row matches, so callers can wrap it in QVERIFY. For example,
// focusRow(grid, 1, "200") focuses the row of account 200.
bool focusRow(DataGrid *grid, int col, const QString &text)
{
    QAbstractItemModel *m = grid->view()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, col).data().toString() == text) {
            grid->setFocusedRowIndex(r);
            return true;
        }
    return false;
}

// Returns the first recorded box with the conflict caption, or nullptr when the program never
// asked. The pointer points into msg.calls, so it stays usable only while msg lives and no further
// calls are recorded.
const ShowMsgCall *changedBox(const MsgResponder &msg)
{
    for (const ShowMsgCall &c : msg.calls)
        if (c.caption == QLatin1String("CHANGED BY ANOTHER USER"))
            return &c;
    return nullptr;
}

} // namespace

// One data-driven test runs every command twice: once declining the offer to show the row as it is
// now, and once accepting it.
class TestNoLostUpdate : public QObject
{
    Q_OBJECT
private slots:
    void otherUsersChangeIsNeverLost_data();
    void otherUsersChangeIsNeverLost();
};

// Each row carries four columns. other is SQL the second connection runs; told lists fragments the
// question must contain; theirs is a query whose result the window must leave untouched; reload is
// the answer given to the question.
void TestNoLostUpdate::otherUsersChangeIsNeverLost_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("other"); // the other program's change
    QTest::addColumn<QStringList>("told"); // in the question
    QTest::addColumn<QString>("theirs"); // the books' value that must survive
    QTest::addColumn<bool>("reload"); // the answer to "show it as it is now?"
    // Every command gets two rows, one for each answer, which makes twelve rows in all.
    for (bool reload : { false, true }) {
        const char *answer = reload ? "shown again" : "kept typing";
        QTest::addRow("edit entry, %s", answer)
                << "edit entry"
                << "update purselog set payee = 'THEIRS', amount = 999"
                << QStringList{ "This purselog entry was changed by another user",
                                "PAYEE: BEFORE when you opened it, THEIRS now",
                                "AMOUNT: 110.00 when you opened it, 999.00 now",
                                "Nothing was saved." }
                << "select payee || ' ' || amount from purselog" << reload;
        // While the entry survives, theirs reads "1 R2": the count of the one row with its new
        // reference. A delete that went through would leave no group, so the result would be
        // empty.
        QTest::addRow("delete entry, %s", answer)
                << "delete entry"
                << "update purselog set reference = 'R2'"
                << QStringList{ "REFERENCE: (empty) when you opened it, R2 now",
                                "Nothing was deleted." }
                << "select count(*) || ' ' || reference from purselog group by reference" << reload;
        QTest::addRow("edit account, %s", answer)
                << "edit account"
                << "update accounts set description = 'THEIRS' where accountcode = '200'"
                << QStringList{ "This account was changed by another user",
                                "DESCRIPTION: UNUSED when you opened it, THEIRS now" }
                << "select description from accounts where accountcode = '200'" << reload;
        // The count plus list(description) reads "1 THEIRS" only while account 200 still exists
        // with the other program's description.
        QTest::addRow("delete account, %s", answer)
                << "delete account"
                << "update accounts set description = 'THEIRS' where accountcode = '200'"
                << QStringList{ "DESCRIPTION: UNUSED when you opened it, THEIRS now",
                                "Nothing was deleted." }
                << "select count(*) || ' ' || list(description) from accounts where "
                   "accountcode = '200'"
                << reload;
        QTest::addRow("settings, %s", answer)
                << "settings"
                << "update settings set phone = '0400 000 000'"
                << QStringList{ "The settings were changed by another user",
                                "PHONE: 1 when you opened it, 0400 000 000 now" }
                << "select phone from settings" << reload;
        // The column holds a hash, so the question can only say that the password changed, not
        // show its old and new values.
        QTest::addRow("change password, %s", answer)
                << "change password"
                << "update settings set password = '" + hashPassword(QStringLiteral("theirs1"))
                        + "'"
                << QStringList{ "The login password was changed by another user",
                                "PASSWORD was changed" }
                << "select password from settings" << reload;
    }
}

void TestNoLostUpdate::otherUsersChangeIsNeverLost()
{
    // All five columns are fetched up front, so every branch below can use them.
    QFETCH(QString, command);
    QFETCH(QString, other);
    QFETCH(QStringList, told);
    QFETCH(QString, theirs);
    QFETCH(bool, reload);
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    // Account 200, described as UNUSED, is the row the account commands target. Its description is
    // the "when you opened it" value the question must quote.
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("UNUSED"));
    TestBooks::Entry e;
    // The payee BEFORE is the opened value the edit-entry question must quote.
    e.payee = QStringLiteral("BEFORE");
    e.date = QDate(2020, 1, 2);
    books.addEntry(e);
    // The settings and password commands need the settings row. After a reload, the settings
    // window must show its name as OWNER, per the check at the end.
    books.fillOwnerRow();

    MsgResponder msg;
    // The question is answered; every other box (a notice) with OK.
    msg.custom = [reload](const ShowMsgCall &c) {
        if (c.caption == QLatin1String("CHANGED BY ANOTHER USER"))
            return int(reload ? mrYes : mrNo);
        return int(c.buttons & mbYes ? mrYes : mrOk);
    };
    Tmain w;
    // Commands can be driven only once the main window has finished starting.
    QVERIFY(w.startupCompleted());
    QString after; // the books' value the other program left, once it acted
    QString shown; // what the window shows after the answer
    QString secondSave; // the books after a save from the reloaded window
    // The other program acts from inside each window, after the window has loaded the row. The
    // window therefore holds the old values. after records the books at that moment, so a later
    // write by the window would show up as a difference.
    auto otherActs = [&] {
        books.exec(other);
        after = books.scalar(theirs);
    };
    // A second save happens only when the question was accepted and the window is still open after
    // the first save. Declined runs leave the books as the other program left them.
    auto saveAgain = [&](QWidget *dlg, const char *box, const QString &text) {
        if (!reload || !dlg->isVisible())
            return;
        child<QLineEdit>(dlg, box)->setText(text);
        child<QPushButton>(dlg, "cxButtonSAVE")->click();
    };

    // WhenModal is registered before the click, so its handler runs inside the modal dialog that
    // the click opens.
    if (command == QLatin1String("edit entry")) {
        WhenModal([&](QWidget *dlg) {
            otherActs();
            child<QLineEdit>(dlg, "cxTextEditPAYEE")->setText(QStringLiteral("MY EDIT"));
            child<QPushButton>(dlg, "cxButtonSAVE")->click();
            // shown is read after the question was answered: it still holds the typed MY EDIT when
            // declined, or THEIRS when reloaded.
            shown = child<QLineEdit>(dlg, "cxTextEditPAYEE")->text();
            saveAgain(dlg, "cxTextEditDESCRIPTION", QStringLiteral("SECOND SAVE"));
            // An open dialog is cancelled so that the click returns and the test goes on.
            if (dlg->isVisible())
                child<QPushButton>(dlg, "cxButtonCANCEL")->click();
        });
        tool(&w, "cxButtonEDIT")->click();
        // After a reload, "THEIRS SECOND SAVE" shows that the second save kept the reloaded payee
        // and wrote the new description.
        secondSave = books.scalar(QStringLiteral("select payee || ' ' || description from "
                                                 "purselog"));
    } else if (command == QLatin1String("delete entry")) {
        // With no dialog involved, the other program acts while the main grid still shows the
        // entry as it was loaded.
        otherActs();
        tool(&w, "cxButtonDELETE")->click();
        // shown pairs the row count with column 5 of the first row. The check at the end expects
        // "1 R2" after a reload, so that column must show the other program's reference.
        shown = QString::number(w.cxGrid->rowCount()) + QLatin1Char(' ')
                + w.cxGrid->view()->model()->index(0, 5).data().toString();
    } else if (command == QLatin1String("edit account")
               || command == QLatin1String("delete account")) {
        WhenModal([&](QWidget *accounts) {
            auto *grid = accounts->findChild<DataGrid *>();
            // The accounts window must list account 200, and that row must be focused before Edit
            // or Delete is pressed.
            QVERIFY(grid && focusRow(grid, 1, QStringLiteral("200")));
            if (command == QLatin1String("delete account")) {
                otherActs();
                tool(accounts, "cxButtonDELETE")->click();
                // The answer may reload the list, so the row is found and focused again before its
                // description in column 2 is read. Finding it also shows the account was not
                // deleted.
                QVERIFY(focusRow(grid, 1, QStringLiteral("200")));
                shown = grid->view()->model()->index(grid->FocusedRowIndex(), 2).data().toString();
            } else {
                WhenModal([&](QWidget *dlg) {
                    otherActs();
                    child<QLineEdit>(dlg, "cxTextEditACNTDESC")->setText(QStringLiteral("MY EDIT"));
                    child<QPushButton>(dlg, "cxButtonSAVE")->click();
                    shown = child<QLineEdit>(dlg, "cxTextEditACNTDESC")->text();
                    saveAgain(dlg, "cxTextEditACNTDESC", QStringLiteral("SECOND SAVE"));
                    if (dlg->isVisible())
                        child<QPushButton>(dlg, "cxButtonCANCEL")->click();
                });
                tool(accounts, "cxButtonEDIT")->click();
            }
            // Closing the accounts window lets the menu action return.
            accounts->close();
        });
        w.findChild<QAction *>(QStringLiteral("miAccounts"))->trigger();
        secondSave = books.scalar(
                QStringLiteral("select description from accounts where accountcode = '200'"));
    } else if (command == QLatin1String("settings")) {
        WhenModal([&](QWidget *dlg) {
            otherActs();
            child<QLineEdit>(dlg, "cxTextEditNAME")->setText(QStringLiteral("MY EDIT"));
            child<QPushButton>(dlg, "cxButtonSAVE")->click();
            // shown joins phone and name. Declined, it reads "1/MY EDIT"; reloaded, it reads "0400
            // 000 000/OWNER", so the typed name was replaced by the stored one.
            shown = child<QLineEdit>(dlg, "cxTextEditPHONE")->text() + QLatin1Char('/')
                    + child<QLineEdit>(dlg, "cxTextEditNAME")->text();
            saveAgain(dlg, "cxTextEditNAME", QStringLiteral("SECOND SAVE"));
            if (dlg->isVisible())
                child<QPushButton>(dlg, "cxButtonCANCEL")->click();
        });
        w.findChild<QAction *>(QStringLiteral("miConfiguration"))->trigger();
        secondSave = books.scalar(QStringLiteral("select name || ' ' || phone from settings"));
    } else if (command == QLatin1String("change password")) {
        WhenModal([&](QWidget *dlg) {
            otherActs();
            child<QLineEdit>(dlg, "cxTextEditNEWPW")->setText(QStringLiteral("mine99"));
            child<QLineEdit>(dlg, "cxTextEditCONPW")->setText(QStringLiteral("mine99"));
            child<QPushButton>(dlg, "cxButtonSAVE")->click();
            // When declined, the new-password box keeps the typed mine99.
            shown = child<QLineEdit>(dlg, "cxTextEditNEWPW")->text();
            if (reload && dlg->isVisible()) {
                // The old password now is the other program's.
                child<QLineEdit>(dlg, "cxTextEditOLDPW")->setText(QStringLiteral("theirs1"));
                child<QLineEdit>(dlg, "cxTextEditNEWPW")->setText(QStringLiteral("second2"));
                child<QLineEdit>(dlg, "cxTextEditCONPW")->setText(QStringLiteral("second2"));
                child<QPushButton>(dlg, "cxButtonSAVE")->click();
            }
            if (dlg->isVisible())
                child<QPushButton>(dlg, "cxButtonCANCEL")->click();
        });
        w.findChild<QAction *>(QStringLiteral("miChangePassword"))->trigger();
        // The column stores a hash, so the second save is confirmed by matching it against second2
        // rather than by comparing text.
        secondSave = passwordMatches(books.scalar(QStringLiteral("select password from settings")),
                                     QStringLiteral("second2"))
                ? QStringLiteral("second2")
                : QString();
    }
    // Queued events are run first, so that windows closed by the clicks are gone before the check.
    QCoreApplication::processEvents();
    QVERIFY2(!QApplication::activeModalWidget(), "a window of the command is still open");

    // The question says what changed and who changed it, in words.
    const ShowMsgCall *box = changedBox(msg);
    // If the question never came, every message shown is joined into the failure text.
    QVERIFY2(box, qPrintable(msg.messages().join(QLatin1String(" / "))));
    for (const QString &t : told)
        QVERIFY2(box->msg.contains(t), qPrintable(box->msg));
    // The question must name who changed the row last.
    QVERIFY2(box->msg.contains(QLatin1String("Last changed by SYSDBA")), qPrintable(box->msg));
    // Words from the database engine's error must not reach the user.
    for (const char *engine : { "exception", "SQLSTATE", "conflict" })
        QVERIFY2(!box->msg.contains(QLatin1String(engine), Qt::CaseInsensitive),
                 qPrintable(box->msg));
    // The conflict must reach the user as a question, not as an error box.
    QCOMPARE(msg.errorCount(), 0);

    // Delete commands have no typed value to keep, so below they are checked only through the
    // books.
    const bool isDelete = command.startsWith(QLatin1String("delete"));
    if (!reload) {
        // Nothing of the other program's change was overwritten, and the
        // window still holds what was typed.
        QCOMPARE(books.scalar(theirs), after);
        // Edited windows keep exactly what was typed; the delete commands have nothing to compare
        // here.
        if (command == QLatin1String("edit entry") || command == QLatin1String("edit account"))
            QCOMPARE(shown, QStringLiteral("MY EDIT"));
        if (command == QLatin1String("settings"))
            QCOMPARE(shown, QStringLiteral("1/MY EDIT"));
        if (command == QLatin1String("change password"))
            QCOMPARE(shown, QStringLiteral("mine99"));
        return;
    }
    // Shown again: the other program's values, and a save from there works.
    if (command == QLatin1String("edit entry")) {
        QCOMPARE(shown, QStringLiteral("THEIRS"));
        // The reloaded payee THEIRS survives, and the second save adds its description.
        QCOMPARE(secondSave, QStringLiteral("THEIRS SECOND SAVE"));
    } else if (command == QLatin1String("edit account")) {
        QCOMPARE(shown, QStringLiteral("THEIRS"));
        // The second save replaces the reloaded THEIRS, which shows that the save went through
        // without a new conflict.
        QCOMPARE(secondSave, QStringLiteral("SECOND SAVE"));
    } else if (command == QLatin1String("settings")) {
        QCOMPARE(shown, QStringLiteral("0400 000 000/OWNER"));
        // The typed name is saved, and the other program's phone stays.
        QCOMPARE(secondSave, QStringLiteral("SECOND SAVE 0400 000 000"));
    } else if (command == QLatin1String("change password")) {
        QCOMPARE(secondSave, QStringLiteral("second2"));
    } else if (isDelete) {
        // The list as it is now; the row is still there, not deleted.
        QCOMPARE(books.scalar(theirs), after);
        // The entry list shows one row with reference R2; the account list still shows THEIRS for
        // account 200.
        QCOMPARE(shown,
                 command == QLatin1String("delete entry") ? QStringLiteral("1 R2")
                                                          : QStringLiteral("THEIRS"));
    }
}

// QTEST_MAIN supplies main(), which builds the QApplication that the windows above need.
QTEST_MAIN(TestNoLostUpdate)
#include "test_no_lost_update.moc"
