// Two programs on shared books (two connections to the tests' own Firebird
// server): while a window of this program is open, the other one deletes the
// row it works on, or the books have lost their settings row. A save or a
// delete that then changes nothing must say so in an error box, keep the
// window open with what the user typed, write nothing and leave the
// program's settings as they were. The same commands on untouched books work.

#include "TestSupport.h"

#include "plDataGrid.h"
#include "plMain.h"

#include <QAction>
#include <QHash>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Every global the settings dialog or the password change may write.
QString globals()
{
    return settingsRowText(programSettings);
}

QToolButton *tool(QWidget *w, const char *name)
{
    return child<QToolButton>(w, name);
}

// Puts the grid's focus on the row whose column `col` shows `text`.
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

} // namespace

class TestSharedBooks : public QObject
{
    Q_OBJECT
private slots:
    void nothingChangedIsNeverDone_data();
    void nothingChangedIsNeverDone();
};

void TestSharedBooks::nothingChangedIsNeverDone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("other"); // what the other program does meanwhile; empty: nothing
    QTest::addColumn<QString>("message"); // in the error box; empty: none
    const QString entryGone = QStringLiteral("delete from purselog");
    const QString accountGone = QStringLiteral("delete from accounts where accountcode = '200'");
    const QString noSettings = QStringLiteral("delete from settings");
    QTest::newRow("edit entry, deleted")
            << "edit entry" << entryGone
            << "This purselog entry was deleted by another user after you opened it";
    QTest::newRow("edit entry") << "edit entry"
                                << ""
                                << "";
    QTest::newRow("edit account, deleted")
            << "edit account" << accountGone
            << "This account was deleted by another user after you opened it";
    QTest::newRow("edit account") << "edit account"
                                  << ""
                                  << "";
    QTest::newRow("delete account, deleted") << "delete account" << accountGone
                                             << "This account was already deleted by another user";
    QTest::newRow("delete account") << "delete account"
                                    << ""
                                    << "";
    QTest::newRow("delete entry, deleted")
            << "delete entry" << entryGone
            << "This purselog entry was already deleted by another user";
    QTest::newRow("delete entry") << "delete entry"
                                  << ""
                                  << "";
    QTest::newRow("change password, no settings row")
            << "change password" << noSettings << "The books have no settings row";
    QTest::newRow("change password") << "change password"
                                     << ""
                                     << "";
    QTest::newRow("settings, no settings row")
            << "settings" << noSettings << "The books have no settings row";
    QTest::newRow("settings") << "settings"
                              << ""
                              << "";
}

void TestSharedBooks::nothingChangedIsNeverDone()
{
    QFETCH(QString, command);
    QFETCH(QString, other);
    QFETCH(QString, message);
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("UNUSED"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("BEFORE");
    e.date = QDate(2020, 1, 2);
    books.addEntry(e);
    books.fillOwnerRow();
    // What the books hold, as the other connection (the other program) sees them.
    const auto books_ = [&books] {
        return books.scalar(
                       QStringLiteral("select list(pid || ':' || payee || ':' || amount, ';') from "
                                      "(select * from purselog order by pid)"))
                + QLatin1Char('|')
                + books.scalar(
                        QStringLiteral("select list(accountcode || ':' || description, ';') from "
                                       "(select * from accounts order by pid)"))
                + QLatin1Char('|')
                + books.scalar(QStringLiteral(
                        "select name || ':' || coalesce(password, '') from settings"));
    };

    MsgResponder msg;
    Tmain w;
    QVERIFY(w.startupCompleted());
    QCOMPARE(w.cxGrid->rowCount(), 1);
    const QString globalsBefore = globals();
    QString booksBefore;
    bool acted = false;
    // The other program acts, and from then on the books must stay as it left them.
    auto otherActs = [&] {
        if (!other.isEmpty())
            books.exec(other);
        booksBefore = books_();
        acted = true;
    };
    const QHash<QString, QString> input = {
        { QStringLiteral("edit entry"), QStringLiteral("MY EDIT") },
        { QStringLiteral("edit account"), QStringLiteral("NEW DESC") },
        { QStringLiteral("change password"), QStringLiteral("secret9") },
        { QStringLiteral("settings"), QStringLiteral("NEW OWNER") }
    };

    bool stayedOpen = false; // the dialog was still open after Save, with the user's input
    QString typed; // what the dialog held when it was closed
    if (command == QLatin1String("edit entry")) {
        WhenModal([&](QWidget *dlg) {
            otherActs();
            child<QLineEdit>(dlg, "cxTextEditPAYEE")->setText(QStringLiteral("MY EDIT"));
            child<QPushButton>(dlg, "cxButtonSAVE")->click();
            stayedOpen = dlg->isVisible();
            typed = child<QLineEdit>(dlg, "cxTextEditPAYEE")->text();
            if (stayedOpen)
                child<QPushButton>(dlg, "cxButtonCANCEL")
                        ->click(); // asks; the responder answers Yes
        });
        tool(&w, "cxButtonEDIT")->click();
    } else if (command == QLatin1String("edit account")
               || command == QLatin1String("delete account")) {
        WhenModal([&](QWidget *accounts) {
            auto *grid = accounts->findChild<DataGrid *>();
            QVERIFY(grid);
            QVERIFY(focusRow(grid, 1, QStringLiteral("200")));
            if (command == QLatin1String("delete account")) {
                otherActs();
                tool(accounts, "cxButtonDELETE")->click();
                typed = QString::number(grid->rowCount());
            } else {
                WhenModal([&](QWidget *dlg) {
                    otherActs();
                    child<QLineEdit>(dlg, "cxTextEditACNTDESC")
                            ->setText(QStringLiteral("NEW DESC"));
                    child<QPushButton>(dlg, "cxButtonSAVE")->click();
                    stayedOpen = dlg->isVisible();
                    typed = child<QLineEdit>(dlg, "cxTextEditACNTDESC")->text();
                    if (stayedOpen)
                        child<QPushButton>(dlg, "cxButtonCANCEL")->click();
                });
                tool(accounts, "cxButtonEDIT")->click();
            }
            accounts->close();
        });
        w.findChild<QAction *>(QStringLiteral("miAccounts"))->trigger();
    } else if (command == QLatin1String("delete entry")) {
        otherActs();
        tool(&w, "cxButtonDELETE")->click(); // the responder answers Yes
        typed = QString::number(w.cxGrid->rowCount());
    } else if (command == QLatin1String("change password")) {
        WhenModal([&](QWidget *dlg) {
            otherActs();
            child<QLineEdit>(dlg, "cxTextEditNEWPW")->setText(QStringLiteral("secret9"));
            child<QLineEdit>(dlg, "cxTextEditCONPW")->setText(QStringLiteral("secret9"));
            child<QPushButton>(dlg, "cxButtonSAVE")->click();
            stayedOpen = dlg->isVisible();
            typed = child<QLineEdit>(dlg, "cxTextEditNEWPW")->text();
            if (stayedOpen)
                child<QPushButton>(dlg, "cxButtonCANCEL")->click();
        });
        w.findChild<QAction *>(QStringLiteral("miChangePassword"))->trigger();
    } else if (command == QLatin1String("settings")) {
        WhenModal([&](QWidget *dlg) {
            otherActs();
            child<QLineEdit>(dlg, "cxTextEditNAME")->setText(QStringLiteral("NEW OWNER"));
            child<QPushButton>(dlg, "cxButtonSAVE")->click();
            stayedOpen = dlg->isVisible();
            typed = child<QLineEdit>(dlg, "cxTextEditNAME")->text();
            if (stayedOpen)
                child<QPushButton>(dlg, "cxButtonCANCEL")->click();
        });
        w.findChild<QAction *>(QStringLiteral("miConfiguration"))->trigger();
    } else {
        QFAIL("unknown command");
    }
    QCoreApplication::processEvents();
    QVERIFY2(!QApplication::activeModalWidget(), "a window of the command is still open");
    QVERIFY(acted);

    const bool isDelete = command.startsWith(QLatin1String("delete"));
    if (message.isEmpty()) {
        // Untouched books: the command does what it says, without an error.
        QVERIFY2(msg.errorCount() == 0, qPrintable(msg.messages().join(QLatin1String(" / "))));
        QVERIFY(!stayedOpen);
        QVERIFY(books_() != booksBefore);
        if (isDelete)
            QCOMPARE(typed,
                     command == QLatin1String("delete entry") ? QStringLiteral("0")
                                                              : QStringLiteral("1"));
        return;
    }
    // One error box that says what happened...
    QCOMPARE(msg.errorCount(), 1);
    for (const ShowMsgCall &c : msg.calls)
        if (c.isError) {
            QVERIFY2(c.msg.contains(message), qPrintable(c.msg));
            QCOMPARE(c.dlgType, int(mtError));
        }
    // ...the window kept the user's input (or its rows, for a delete)...
    if (isDelete) {
        QCOMPARE(typed,
                 command == QLatin1String("delete entry") ? QStringLiteral("1")
                                                          : QStringLiteral("2"));
    } else {
        QVERIFY(stayedOpen);
        QCOMPARE(typed, input.value(command));
    }
    // ...nothing was written, and the program's settings are those it had.
    QCOMPARE(books_(), booksBefore);
    QCOMPARE(globals(), globalsBefore);
}

QTEST_MAIN(TestSharedBooks)
#include "test_shared_books.moc"
