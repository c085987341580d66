// After a start-up that stopped at an error, every command of the main window
// that shows or changes the books first runs the rest of the start-up, login
// included. Driven through the window's controls on real books whose file is
// missing while the program starts and back when the command is given.

#include "TestRows.h"
#include "TestSupport.h"

#include "plArchive.h"
#include "plDataGrid.h"
#include "plLogin.h"
#include "plMain.h"
#include "plPassword.h"
#include "plReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
const QString kPassword = QStringLiteral("Secret 1");

// Every row of the three tables, read through a connection of the test's own.
QString booksContent(TestBooks &books,
                     const QStringList &tables = { QStringLiteral("PURSELOG"),
                                                   QStringLiteral("ACCOUNTS"),
                                                   QStringLiteral("SETTINGS") })
{
    QString out;
    for (const QString &table : tables)
        out += table + QLatin1Char('\n') + rowTexts(books, table).join(QLatin1Char('\n'))
                + QLatin1Char('\n');
    books.closeDb();
    return out;
}

// Answers every modal window while it lives: the login gets the queued
// passwords, each followed by Enter; any other window is noted and cancelled.
// Report previews are noted through the preview's own test hook.
class ModalDriver
{
public:
    QStringList passwords;
    QStringList seen; // class names, in order of appearance

    ModalDriver()
    {
        ReportPreview::setShowHook(
                [this](ReportPreview &) { seen << QStringLiteral("ReportPreview"); });
        // File dialogs are noted and cancelled.
        SetFileChooser([this](const FileDialogRequest &) {
            seen << QStringLiteral("file dialog");
            return QString();
        });
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~ModalDriver()
    {
        ReportPreview::setShowHook({});
        SetFileChooser({});
    }

private:
    void poll()
    {
        QWidget *m = QApplication::activeModalWidget();
        // Previews are noted by their hook, which also closes them.
        if (!m || !m->isVisible() || m == m_handled || qobject_cast<ReportPreview *>(m))
            return;
        m_handled = m;
        seen << QLatin1String(m->metaObject()->className());
        if (auto *login = qobject_cast<TLogin *>(m)) {
            QPointer<TLogin> alive(login);
            while (alive && alive->isVisible() && !passwords.isEmpty()
                   && !applicationTerminated()) {
                QLineEdit *box = login->cxTextEditPASSWORD;
                box->clear();
                QTest::keyClicks(box, passwords.takeFirst());
                QTest::keyClick(box, Qt::Key_Return);
            }
            return;
        }
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
    }

    QTimer m_timer;
    QPointer<QWidget> m_handled;
};

enum class Way { Button, Action, DoubleClick };

void give(Tmain &w, Way way, const QString &name)
{
    switch (way) {
    case Way::Button: {
        auto *b = w.findChild<QToolButton *>(name);
        QVERIFY2(b, qPrintable(name));
        b->click();
        break;
    }
    case Way::Action: {
        auto *a = w.findChild<QAction *>(name);
        QVERIFY2(a, qPrintable(name));
        a->trigger();
        break;
    }
    case Way::DoubleClick:
        QTest::mouseDClick(w.cxGrid->view()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TestStartupGate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyCommand_data();
    void everyCommand();
    void refreshShowsTheJournal();
    void restoreBeforeLogin_data();
    void restoreBeforeLogin();
    void rowCommandsActOnShownRowsOnly();

private:
    // Books with two entries and an account, the password stored when asked;
    // the main window starts while their file is away, then it comes back.
    struct Started
    {
        std::unique_ptr<TestBooks> books;
        std::unique_ptr<MsgResponder> msg;
        std::unique_ptr<Tmain> w;
        QString before;
    };
    static void startWithoutBooks(Started &s, bool password, bool bringBack = true);
};

void TestStartupGate::init()
{
    resetApplicationTerminated();
}

void TestStartupGate::cleanup()
{
    if (applicationTerminated())
        EndTermination();
    sPassword.clear();
    sOwnersCompany.clear();
}

void TestStartupGate::startWithoutBooks(Started &s, bool password, bool bringBack)
{
    s.books = std::make_unique<TestBooks>();
    TestBooks &books = *s.books;
    TestBooks::Entry e;
    e.payee = QStringLiteral("FIRST PAYEE");
    books.addEntry(e);
    e.payee = QStringLiteral("SECOND PAYEE");
    e.date = QDate(2024, 3, 5);
    books.addEntry(e);
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    if (password)
        books.exec(QStringLiteral("update settings set password = '%1' where pid = 1")
                           .arg(hashPassword(kPassword)));
    s.before = booksContent(books);
    const QString away = books.dbPath() + QStringLiteral(".away");
    QVERIFY(QFile::rename(books.dbPath(), away));
    sPassword.clear();
    s.msg = std::make_unique<MsgResponder>();
    s.w = std::make_unique<Tmain>();
    QVERIFY(!s.w->startupCompleted());
    QCOMPARE(s.msg->errorCount(), 1);
    QCOMPARE(s.w->windowTitle(), QStringLiteral("Purselog"));
    QVERIFY(sPassword.isEmpty()); // nothing of the books was read
    s.msg->clear();
    if (bringBack)
        QVERIFY(QFile::rename(away, books.dbPath()));
}

void TestStartupGate::everyCommand_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("opens"); // what the command shows once the books are open

    const QStringList none;
    struct Command
    {
        const char *tag;
        Way way;
        const char *name;
        QStringList opens;
    };
    const Command commands[] = {
        { "First", Way::Button, "cxButtonFIRST", none },
        { "Prev", Way::Button, "cxButtonPREV", none },
        { "Next", Way::Button, "cxButtonNEXT", none },
        { "Last", Way::Button, "cxButtonLAST", none },
        { "Add", Way::Button, "cxButtonADD", { QStringLiteral("TEditPurselog") } },
        // The row commands end with the start-up: the user gave them before
        // any row was shown.
        { "Edit", Way::Button, "cxButtonEDIT", none },
        { "Delete", Way::Button, "cxButtonDELETE", none },
        { "Copy", Way::Button, "cxButtonCOPY", none },
        { "double click", Way::DoubleClick, "", none },
        { "Print", Way::Button, "cxButtonPRINT", { QStringLiteral("ReportPreview") } },
        { "navigator Refresh", Way::Button, "navRefresh", none },
        { "Account Codes", Way::Action, "miAccounts", { QStringLiteral("TAccounts") } },
        { "Configuration", Way::Action, "miConfiguration", { QStringLiteral("TSettings") } },
        { "Change Password", Way::Action, "miChangePassword", { QStringLiteral("TChangePass") } },
        { "Accounts List", Way::Action, "miAccountsList", { QStringLiteral("ReportPreview") } },
        { "Purselog details",
          Way::Action,
          "miPurselogReport",
          { QStringLiteral("TSelectReportOptions") } },
        { "Purselog by account",
          Way::Action,
          "miPurselogByAccount",
          { QStringLiteral("TSelectReportOptions") } },
        { "GST Summary", Way::Action, "miGSTSummary", { QStringLiteral("TSelectDatePeriod") } },
        { "BAS Worksheet",
          Way::Action,
          "actionBasWorksheet",
          { QStringLiteral("BasPeriodDialog") } },
        { "Import Statement",
          Way::Action,
          "miImportStatement",
          { QStringLiteral("ImportStatementWindow") } },
        { "Import Rules", Way::Action, "miImportRules", { QStringLiteral("ImportRulesWindow") } },
        { "Export to CSV", Way::Action, "miExportCSV", { QStringLiteral("file dialog") } },
        { "Export to XLSX", Way::Action, "miExportXLSX", { QStringLiteral("file dialog") } },
        // The archive holds the books and their password hash.
        { "Backup", Way::Action, "miBackup", { QStringLiteral("file dialog") } },
    };
    for (const Command &c : commands)
        QTest::newRow(c.tag) << c.way << QString::fromLatin1(c.name) << c.opens;
}

void TestStartupGate::everyCommand()
{
    QFETCH(Way, way);
    QFETCH(QString, name);
    QFETCH(QStringList, opens);

    // Three wrong passwords: the program ends, the books unread and unchanged.
    {
        Started s;
        startWithoutBooks(s, true);
        ModalDriver modal;
        modal.passwords = { QStringLiteral("secret 1"), QStringLiteral("Secret1"), QString() };
        give(*s.w, way, name);
        QCOMPARE(modal.seen, QStringList{ QStringLiteral("TLogin") });
        QVERIFY(applicationTerminated());
        QCOMPARE(s.msg->messages(),
                 (QStringList{ QStringLiteral("Incorrect password!"),
                               QStringLiteral("Incorrect password!"),
                               QStringLiteral("Incorrect password!"),
                               QStringLiteral("3 incorrect attempts! - Aborting login.") }));
        QCOMPARE(s.w->windowTitle(), QStringLiteral("Purselog"));
        QCOMPARE(s.w->cxGrid->rowCount(), 0);
        QVERIFY(!s.w->dmData->qryPurselog.Active());
        QVERIFY(!s.w->dmData->qryAccounts.Active());
        QVERIFY(!s.w->startupCompleted());
        QCOMPARE(booksContent(*s.books), s.before);
        EndTermination();
    }
    // The right password: the start-up completes, then the command runs.
    {
        Started s;
        startWithoutBooks(s, true);
        ModalDriver modal;
        modal.passwords = { QStringLiteral("wrong"), kPassword };
        give(*s.w, way, name);
        QCOMPARE(modal.seen.join(QLatin1Char(',')),
                 (QStringList{ QStringLiteral("TLogin") } + opens).join(QLatin1Char(',')));
        QVERIFY(!applicationTerminated());
        QCOMPARE(s.msg->messages().value(0), QStringLiteral("Incorrect password!"));
        QCOMPARE(s.msg->messages().count(QStringLiteral("Incorrect password!")), 1);
        QCOMPARE(s.msg->errorCount(), 0);
        QVERIFY(s.w->startupCompleted());
        QCOMPARE(s.w->windowTitle(), QStringLiteral("Purselog - TEST CO"));
        QCOMPARE(s.w->cxGrid->rowCount(), 2);
        QVERIFY(s.w->cxGrid->recordInfo()->text().endsWith(QLatin1String(" of 2")));
        QVERIFY(s.w->dmData->qryAccounts.Active());
        QCOMPARE(booksContent(*s.books), s.before);
    }
    // The books still away: the start-up's error again, no login, nothing else.
    {
        Started s;
        startWithoutBooks(s, true, false);
        ModalDriver modal;
        give(*s.w, way, name);
        QCOMPARE(modal.seen, QStringList());
        QCOMPARE(s.msg->errorCount(), 1);
        QCOMPARE(s.msg->calls.size(), 1);
        QVERIFY(s.msg->lastMessage().contains(QFileInfo(s.books->dbPath()).fileName()));
        QVERIFY(!s.w->startupCompleted());
        QCOMPARE(s.w->windowTitle(), QStringLiteral("Purselog"));
        QCOMPARE(s.w->cxGrid->rowCount(), 0);
        // Once the books are back the next command gets through.
        QVERIFY(QFile::rename(s.books->dbPath() + QStringLiteral(".away"), s.books->dbPath()));
        modal.passwords = { kPassword };
        give(*s.w, way, name);
        QCOMPARE(modal.seen, QStringList{ QStringLiteral("TLogin") } + opens);
        QVERIFY(s.w->startupCompleted());
        QCOMPARE(booksContent(*s.books), s.before);
    }
    // No password stored: no login, the start-up completes, the command runs.
    {
        Started s;
        startWithoutBooks(s, false);
        ModalDriver modal;
        give(*s.w, way, name);
        QCOMPARE(modal.seen, opens);
        QCOMPARE(s.msg->errorCount(), 0);
        QVERIFY(!s.msg->messages().contains(QStringLiteral("Incorrect password!")));
        QVERIFY(s.w->startupCompleted());
        QCOMPARE(s.w->cxGrid->rowCount(), 2);
        QCOMPARE(booksContent(*s.books), s.before);
    }
}

void TestStartupGate::refreshShowsTheJournal()
{
    Started s;
    startWithoutBooks(s, false);
    Tmain &w = *s.w;
    QCOMPARE(w.cxGrid->recordInfo()->text(), QStringLiteral("Record 0 of 0"));
    w.findChild<QToolButton *>(QStringLiteral("navRefresh"))->click();
    QCOMPARE(w.cxGrid->rowCount(), 2);
    QCOMPARE(w.cxGrid->recordInfo()->text(), QStringLiteral("Record 1 of 2"));
    QCOMPARE(w.cxGrid->footerText(QStringLiteral("cxGridDBTVPID")), QStringLiteral("2"));
    QCOMPARE(w.dmData->qryPurselog.FieldByName(QStringLiteral("PAYEE")).AsString(),
             QStringLiteral("FIRST PAYEE"));
    // From now on the commands work as usual: Copy copies the focused entry.
    s.msg->answers.enqueue(mrYes);
    w.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
    QCOMPARE(s.msg->lastCaption(), QStringLiteral("COPY"));
    QCOMPARE(s.books->count(QStringLiteral("payee = 'FIRST PAYEE'")), 2);
    QCOMPARE(s.books->count(), 3);
    QCOMPARE(w.cxGrid->rowCount(), 3);
}

void TestStartupGate::restoreBeforeLogin_data()
{
    QTest::addColumn<QStringList>("passwords"); // typed into the login, in order
    QTest::addColumn<bool>("booksBack"); // the books can be read when Restore is given
    QTest::addColumn<bool>("restored");
    QTest::newRow("three wrong passwords") << QStringList{ "wrong", "Wrong", "" } << true << false;
    QTest::newRow("the right password") << QStringList{ kPassword } << true << true;
    // The way back from books that cannot be opened: there is no password to check.
    QTest::newRow("books that cannot be opened") << QStringList() << false << true;
}

void TestStartupGate::restoreBeforeLogin()
{
    QFETCH(QStringList, passwords);
    QFETCH(bool, booksBack);
    QFETCH(bool, restored);
    Started s;
    startWithoutBooks(s, true, false);
    Tmain &w = *s.w;
    TestBooks &books = *s.books;
    const QString away = books.dbPath() + QStringLiteral(".away");
    // An archive of the books with the password, made while they were there.
    QVERIFY(QFile::rename(away, books.dbPath()));
    QTemporaryDir out;
    const QString archive = out.path() + QStringLiteral("/books.zip");
    backupFolder(books.dir(), archive);
    if (!booksBack)
        QVERIFY(QFile::rename(books.dbPath(), away));
    ModalDriver modal;
    modal.passwords = passwords;
    FileResponder files; // after the driver: its answers are the ones given
    files.answers.enqueue(archive);

    w.findChild<QAction *>(QStringLiteral("miRestore"))->trigger();

    QCOMPARE(modal.seen, booksBack ? QStringList{ QStringLiteral("TLogin") } : QStringList());
    QCOMPARE(files.requests.size(), restored ? 1 : 0);
    QCOMPARE(applicationTerminated(), !restored);
    if (!restored) {
        QCOMPARE(s.msg->messages().last(),
                 QStringLiteral("3 incorrect attempts! - Aborting login."));
        QVERIFY(!QFileInfo::exists(books.dir() + QStringLiteral("backups")));
        QCOMPARE(booksContent(books), s.before);
        return;
    }
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ data files successfully restored\n"))
                     .match(s.msg->lastMessage())
                     .hasMatch(),
             qPrintable(s.msg->messages().join(QLatin1Char('\n'))));
    if (booksBack) {
        QCOMPARE(s.msg->errorCount(), 0);
        QVERIFY(w.startupCompleted());
        QCOMPARE(w.cxGrid->rowCount(), 2);
        return;
    }
    // The books could not be read: the start-up's error, then the restore.
    QCOMPARE(s.msg->errorCount(), 1);
    QVERIFY(!w.startupCompleted());
    QCOMPARE(w.cxGrid->rowCount(), 0);
    QVERIFY(sPassword.isEmpty());
    QCOMPARE(booksContent(books), s.before);
    // The next command asks for the password of the restored books.
    modal.passwords = { kPassword };
    w.findChild<QToolButton *>(QStringLiteral("cxButtonLAST"))->click();
    QCOMPARE(modal.seen, QStringList{ QStringLiteral("TLogin") });
    QCOMPARE(w.cxGrid->rowCount(), 2);
}

void TestStartupGate::rowCommandsActOnShownRowsOnly()
{
    // The start-up stops after the journal was read but before the grid
    // shows it: no command may take the journal's first row for the user's.
    TestBooks books;
    TestBooks::Entry e;
    e.payee = QStringLiteral("NEWEST");
    books.addEntry(e);
    e.payee = QStringLiteral("OLDER");
    e.date = QDate(2024, 3, 5);
    books.addEntry(e);
    books.exec(QStringLiteral("drop table accounts"));
    books.closeDb();
    const QStringList kept{ QStringLiteral("PURSELOG"), QStringLiteral("SETTINGS") };
    const QString before = booksContent(books, kept);
    MsgResponder msg;
    ModalDriver modal;
    Tmain w;
    QVERIFY(!w.startupCompleted());
    QCOMPARE(msg.errorCount(), 1);
    QCOMPARE(w.cxGrid->rowCount(), 0);

    for (const char *name : { "cxButtonDELETE", "cxButtonCOPY", "cxButtonEDIT" }) {
        msg.clear();
        msg.answers.enqueue(mrYes);
        w.findChild<QToolButton *>(QLatin1String(name))->click();
        QCOMPARE(msg.errorCount(), 1); // the accounts step fails again
        QCOMPARE(msg.calls.size(), 1);
    }
    QTest::mouseDClick(w.cxGrid->view()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(modal.seen, QStringList());
    QCOMPARE(booksContent(books, kept), before);

    // With the table back the start-up completes; the next Delete acts on the
    // row the grid shows.
    books.exec(QStringLiteral(
            "create table accounts (pid integer generated by default as identity primary key, "
            "accountcode varchar(20) not null unique, description varchar(50))"));
    books.closeDb();
    msg.clear();
    w.findChild<QToolButton *>(QStringLiteral("cxButtonDELETE"))->click();
    QCOMPARE(msg.calls.size(), 0);
    QVERIFY(w.startupCompleted());
    QCOMPARE(w.cxGrid->rowCount(), 2);
    w.cxGrid->setFocusedRowIndex(1);
    msg.answers.enqueue(mrYes);
    w.findChild<QToolButton *>(QStringLiteral("cxButtonDELETE"))->click();
    QCOMPARE(msg.lastCaption(), QStringLiteral("DELETE ITEM"));
    QCOMPARE(books.count(), 1);
    QCOMPARE(books.count(QStringLiteral("payee = 'NEWEST'")), 1);
}

QTEST_MAIN(TestStartupGate)
#include "test_startup_gate.moc"
