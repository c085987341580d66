// File > History... and the entry editor's History: the change record,
// newest first, narrowed by dates, table, PID and user; the chosen record's
// columns with their old and new values (the password never with them); and
// which records are sealed.

#include "TestSupport.h"

#include "plAuditLog.h"
#include "plDataGrid.h"
#include "plDateEdit.h"
#include "plHistoryWindow.h"
#include "plLogin.h"
#include "plMain.h"
#include "plPassword.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// "TABLE PID what" of each row the window lists, in its order.
QStringList listed(HistoryWindow *w)
{
    // Builds each row's text from the grid model's columns 2, 3 and 4 (table, PID and what was
    // done), joined by single spaces, so a record reads like "PURSELOG 7 changed". Rows come in
    // the model's order, which the tests expect to be newest first.
    QStringList out;
    QAbstractItemModel *m = w->cxGridHISTORY->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << QStringLiteral("%1 %2 %3")
                        .arg(m->index(r, 2).data().toString(), m->index(r, 3).data().toString(),
                             m->index(r, 4).data().toString());
    return out;
}

// Returns the effective user's login name from the password database, or an empty string when
// getpwuid finds no entry. The history records this OS user beside the database user.
QString osUser()
{
    const passwd *pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The books have a login password (its change is one of the records): the
// main window's start-up asks for it.
void answerLogin()
{
    // The handler acts only when the modal window is the login. It types secret1, the password
    // whose hash init() writes into settings, so every test here gets past start-up.
    WhenModal([](QWidget *m) {
        if (auto *login = modalAs<TLogin>(m)) {
            login->cxTextEditPASSWORD->setText(QStringLiteral("secret1"));
            login->cxButtonLOGIN->click();
        }
    });
}

} // namespace

// Each test opens the main window on books freshly built by init(). All the expectations below are
// written against the seven change records those books hold.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void narrowedByTheBoxes_data();
    void narrowedByTheBoxes();
    void detailOfARecord();
    void entryEditorShowsItsEntry();

private:
    std::unique_ptr<TestBooks> m_books;
    // These are the PIDs that addEntry returned for the ALPHA and BRAVO entries. The data rows
    // name the entries, and the tests swap in these numbers, which are known only at run time.
    int m_alpha = 0, m_bravo = 0;
};

// Builds the change record in a fixed order. After the settings record, the account is added,
// ALPHA and BRAVO are added, ALPHA's amount is changed, BRAVO is deleted, and last the password is
// set. Read from the bottom up, that is the first data row's list.
void TestHistory::init()
{
    m_books = std::make_unique<TestBooks>();
    TestBooks &b = *m_books;
    b.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("ALPHA");
    m_alpha = b.addEntry(e);
    e.payee = QStringLiteral("BRAVO");
    m_bravo = b.addEntry(e);
    // This is ALPHA's "changed" record; detailOfARecord expects its AMOUNT to go from 110.0000 to
    // 120.0000.
    b.exec(QStringLiteral("update purselog set amount = 120 where pid = %1").arg(m_alpha));
    // This is BRAVO's "deleted" record, whose detail shows the payee going to (none).
    b.exec(QStringLiteral("delete from purselog where pid = %1").arg(m_bravo));
    // This is the newest record, and it is why the main window asks for a login in each test.
    b.exec(QStringLiteral("update settings set password = '%1'")
                   .arg(hashPassword(QStringLiteral("secret1"))));
    b.closeDb();
}

void TestHistory::cleanup()
{
    // Drops a handler that a failing test never used, so it cannot answer a window in the next
    // test.
    CancelPendingWhenModal();
    m_books.reset();
}

void TestHistory::narrowedByTheBoxes_data()
{
    // A value of 99 leaves the date box empty. Any other value adds that many days to today, so
    // -90 means ninety days ago.
    QTest::addColumn<int>("fromDays"); // from today; 99: empty box
    QTest::addColumn<int>("toDays");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("pid"); // "ALPHA" or "BRAVO": that entry's PID
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("rows"); // "TABLE PID what", newest first
    const QString alpha = QStringLiteral("PURSELOG ALPHA");
    // With no table, PID or user given, all seven records of init() are listed, newest first.
    QTest::newRow("the last three months, every table")
            << -90 << 0 << ""
            << ""
            << "" << QStringList{ "SETTINGS 1 changed",     "PURSELOG BRAVO deleted",
                                  "PURSELOG ALPHA changed", "PURSELOG BRAVO added",
                                  "PURSELOG ALPHA added",   "ACCOUNTS 1 added",
                                  "SETTINGS 1 added" };
    QTest::newRow("one entry") << 99 << 99 << "PURSELOG"
                               << "ALPHA"
                               << ""
                               << QStringList{ "PURSELOG ALPHA changed", "PURSELOG ALPHA added" };
    QTest::newRow("one table") << 99 << 99 << "SETTINGS"
                               << ""
                               << "" << QStringList{ "SETTINGS 1 changed", "SETTINGS 1 added" };
    // The lower-case "sysdba" finds the record whose detail shows it was made by SYSDBA. The next
    // row finds the same record through the OS user, so the user box matches either name.
    QTest::newRow("the database user") << 99 << 99 << "ACCOUNTS"
                                       << ""
                                       << "sysdba" << QStringList{ "ACCOUNTS 1 added" };
    QTest::newRow("the OS user") << 99 << 99 << "ACCOUNTS"
                                 << "" << osUser() << QStringList{ "ACCOUNTS 1 added" };
    QTest::newRow("a user who changed nothing") << 99 << 99 << ""
                                                << ""
                                                << "NOBODY" << QStringList();
    // Every change was made today, so a range that ends yesterday lists nothing.
    QTest::newRow("days before any change") << -90 << -1 << ""
                                            << ""
                                            << "" << QStringList();
}

void TestHistory::narrowedByTheBoxes()
{
    QFETCH(int, fromDays);
    QFETCH(int, toDays);
    QFETCH(QString, table);
    QFETCH(QString, pid);
    QFETCH(QString, user);
    QFETCH(QStringList, rows);
    for (QString &r : rows) {
        r.replace(QLatin1String("ALPHA"), QString::number(m_alpha));
        r.replace(QLatin1String("BRAVO"), QString::number(m_bravo));
    }
    MsgResponder msg;
    answerLogin();
    Tmain w;
    QVERIFY(w.startupCompleted());
    QStringList got;
    QString count;
    WhenModal([&](QWidget *m) {
        auto *h = modalAs<HistoryWindow>(m);
        if (!h)
            return;
        // 99 gives a null QDate for an empty box; other values count from today, e.g. -1 gives
        // yesterday.
        auto date = [](int days) {
            return days == 99 ? QDate() : QDate::currentDate().addDays(days);
        };
        h->cxDateEditFROM->setDate(date(fromDays));
        h->cxDateEditTO->setDate(date(toDays));
        // Index 0 is used when no table is named, and the first data row expects it to cover every
        // table.
        h->cxComboBoxTABLE->setCurrentIndex(table.isEmpty() ? 0
                                                            : h->cxComboBoxTABLE->findText(table));
        h->cxTextEditPID->setText(pid == QLatin1String("ALPHA")           ? QString::number(m_alpha)
                                          : pid == QLatin1String("BRAVO") ? QString::number(m_bravo)
                                                                          : QString());
        h->cxComboBoxUSER->setEditText(user);
        h->cxButtonSHOW->click();
        got = listed(h);
        // Read before CLOSE, while the window and its label still exist.
        count = h->historyCount->text();
        h->cxButtonCLOSE->click();
    });
    // The history window runs modally. trigger returns only after the handler has clicked CLOSE,
    // so got and count are filled before the comparisons.
    w.findChild<QAction *>(QStringLiteral("miHistory"))->trigger();
    QCOMPARE(got, rows);
    // E.g. the first data row expects the label to begin "7 records, newest first."
    QVERIFY2(count.startsWith(QStringLiteral("%1 records, newest first.").arg(rows.size())),
             qPrintable(count));
    // Nothing is sealed yet: every record listed says so.
    if (!rows.isEmpty())
        QVERIFY2(count.contains(QStringLiteral("%1 not sealed yet").arg(rows.size())),
                 qPrintable(count));
    QCOMPARE(msg.errorCount(), 0);
}

void TestHistory::detailOfARecord()
{
    {
        // The log is sealed over a connection of its own, which closes at the end of this block
        // before the main window opens the books. Afterwards every record is expected to read
        // "sealed" in column 7.
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        sealAuditLog(db);
    }
    MsgResponder msg;
    answerLogin();
    Tmain w;
    QStringList details;
    QStringList sealed;
    WhenModal([&](QWidget *m) {
        auto *h = modalAs<HistoryWindow>(m);
        if (!h)
            return;
        QAbstractItemModel *model = h->cxGridHISTORY->model();
        // Making a row current fills historyDetail with that record. Details are collected in list
        // order, so index 0 is the newest record, the password change.
        for (int r = 0; r < model->rowCount(); ++r) {
            h->cxGridHISTORY->setCurrentIndex(model->index(r, 0));
            details << h->historyDetail->toPlainText();
            sealed << model->index(r, 7).data().toString();
        }
        h->cxButtonCLOSE->click();
    });
    w.findChild<QAction *>(QStringLiteral("miHistory"))->trigger();
    QCOMPARE(details.size(), 7);
    // The newest: the password, never with its values.
    QVERIFY2(details[0].contains(QLatin1String("PASSWORD: changed (its values are never recorded)"))
                     && !details[0].contains(QLatin1String("argon2")),
             qPrintable(details[0]));
    // details[2] is the third newest record, ALPHA's amount change. It shows four decimal places
    // and names both the database user and the OS user.
    QVERIFY2(details[2].contains(QLatin1String("AMOUNT: \"110.0000\" -> \"120.0000\""))
                     && details[2].contains(QLatin1String("By SYSDBA (OS user %1").arg(osUser())),
             qPrintable(details[2]));
    QVERIFY2(details[1].contains(QLatin1String("PAYEE: \"BRAVO\" -> (none)")),
             qPrintable(details[1]));
    QCOMPARE(sealed, QStringList(7, QStringLiteral("sealed")));
}

void TestHistory::entryEditorShowsItsEntry()
{
    MsgResponder msg;
    answerLogin();
    Tmain w;
    QVERIFY(w.startupCompleted());
    QAbstractItemModel *m = w.cxGrid->view()->model();
    // BRAVO was deleted in init(), so ALPHA is the only entry left.
    QCOMPARE(m->rowCount(), 1);
    w.cxGrid->setFocusedRowIndex(0);
    QStringList got;
    QString title;
    bool hiddenWhenAdding = false;
    WhenModal([&](QWidget *editor) {
        // This handler is registered from inside the editor's handler because the history window
        // opens modally over the editor. Once it closes, CANCEL closes the editor.
        WhenModal([&](QWidget *h) {
            auto *hw = modalAs<HistoryWindow>(h);
            if (!hw)
                return;
            got = listed(hw);
            title = hw->windowTitle();
            hw->cxButtonCLOSE->click();
        });
        child<QPushButton>(editor, "cxButtonHISTORY")->click();
        child<QPushButton>(editor, "cxButtonCANCEL")->click();
    });
    child<QToolButton>(&w, "cxButtonEDIT")->click();
    WhenModal([&](QWidget *editor) {
        // A new entry has no record yet, and the test expects the editor to hide its History
        // button.
        hiddenWhenAdding = !child<QPushButton>(editor, "cxButtonHISTORY")->isVisible();
        child<QPushButton>(editor, "cxButtonCANCEL")->click();
    });
    child<QToolButton>(&w, "cxButtonADD")->click();
    // Opened from the editor, the window lists only the focused entry's records, newest first, and
    // its title names that entry's table and PID.
    QCOMPARE(got,
             (QStringList{ QStringLiteral("PURSELOG %1 changed").arg(m_alpha),
                           QStringLiteral("PURSELOG %1 added").arg(m_alpha) }));
    QCOMPARE(title, QStringLiteral("History of PURSELOG %1").arg(m_alpha));
    QVERIFY(hiddenWhenAdding);
}

QTEST_MAIN(TestHistory)
#include "test_history.moc"
