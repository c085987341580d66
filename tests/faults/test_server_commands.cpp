// The books on a Firebird server that goes away while the main window is
// open, for the commands that open a window of their own: the entry editor,
// the accounts window, the settings, the password and the reports. Each shows
// the error box, writes nothing and leaves the main window usable; once the
// server is back the same command works without a restart.

#include "TestSupport.h"

#include "plChangePassword.h"
#include "plDateEdit.h"
#include "plDataGrid.h"
#include "plMain.h"
#include "plMoneyEdit.h"
#include "plPassword.h"
#include "plPurselogEdit.h"
#include "plReportPreview.h"
#include "plSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

void trigger(Tmain &w, const char *action)
{
    QAction *a = w.findChild<QAction *>(QLatin1String(action));
    QVERIFY2(a && a->isEnabled(), action);
    a->trigger();
}

void click(QWidget *w, const char *button)
{
    QPushButton *b = child<QPushButton>(w, button);
    QVERIFY2(b, button);
    b->click();
}

// Closes whatever modal window is still open (the command's own must have
// closed by now); returns how many there were.
int closeLeftovers()
{
    int n = 0;
    while (QWidget *m = QApplication::activeModalWidget()) {
        ++n;
        m->close();
        if (QApplication::activeModalWidget() == m)
            if (auto *d = qobject_cast<QDialog *>(m))
                d->done(QDialog::Rejected);
        QCoreApplication::processEvents();
        if (n > 5)
            break;
    }
    return n;
}

} // namespace

class TestServerCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void commands_data();
    void commands();
    void cleanup();

private:
    void server(const char *cmd);
    bool m_down = false;
    // Runs the command; returns what it achieved ("saved", "shown 3" ...).
    QString run(Tmain &w, const QString &command, TestBooks &books);
    QTemporaryDir m_dir;
};

void TestServerCommands::server(const char *cmd)
{
    m_down = qstrcmp(cmd, "stop") == 0;
    QCOMPARE(QProcess::execute(QStringLiteral(FBSERVER_SCRIPT),
                               { QLatin1String(cmd), m_dir.path() }),
             0);
}

void TestServerCommands::initTestCase()
{
    // A server of this test's own, so it can be stopped and started again.
    server("start");
    qputenv("PURSELOG_TEST_FBSERVER", m_dir.path().toLocal8Bit());
}

void TestServerCommands::cleanup()
{
    // A failed row must not leave the next one without a server.
    closeLeftovers();
    if (m_down)
        server("resume");
}

void TestServerCommands::cleanupTestCase()
{
    ReportPreview::setShowHook({});
    server("stop");
}

QString TestServerCommands::run(Tmain &w, const QString &command, TestBooks &books)
{
    Q_UNUSED(books);
    QString result;
    if (command == QLatin1String("add entry") || command == QLatin1String("edit entry")) {
        WhenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<TEditPurselog *>(m);
            if (!dlg)
                return;
            dlg->cxTextEditPAYEE->setText(QStringLiteral("SAVED WHILE"));
            dlg->cxTextEditDESCRIPTION->setText(QStringLiteral("D"));
            dlg->cxComboBoxACCOUNTCODE->setEditText(QStringLiteral("100"));
            dlg->cxCurrencyEditAMOUNT->setText(QStringLiteral("22.00"));
            dlg->cxButtonSAVE->click();
            if (dlg->isVisible()) {
                result = QStringLiteral("not saved");
                dlg->cxButtonCANCEL->click(); // asks; the responder answers Yes
            } else {
                result = QStringLiteral("saved");
            }
        });
        if (command == QLatin1String("add entry"))
            w.findChild<QToolButton *>(QStringLiteral("cxButtonADD"))->click();
        else
            w.findChild<QToolButton *>(QStringLiteral("cxButtonEDIT"))->click();
    } else if (command == QLatin1String("accounts window")) {
        WhenModal([&](QWidget *m) {
            auto *grid = m->findChild<DataGrid *>();
            result = QStringLiteral("rows %1").arg(grid ? grid->rowCount() : -1);
            m->close();
        });
        trigger(w, "miAccounts");
    } else if (command == QLatin1String("settings")) {
        WhenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<TSettings *>(m);
            if (!dlg)
                return;
            dlg->cxTextEditNAME->setText(QStringLiteral("CHANGED OWNER"));
            dlg->cxButtonSAVE->click();
            result = dlg->isVisible() ? QStringLiteral("not saved") : QStringLiteral("saved");
            if (dlg->isVisible())
                dlg->cxButtonCANCEL->click();
        });
        trigger(w, "miConfiguration");
    } else if (command == QLatin1String("change password")) {
        WhenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<TChangePass *>(m);
            if (!dlg)
                return;
            dlg->cxTextEditNEWPW->setText(QStringLiteral("secret9"));
            dlg->cxTextEditCONPW->setText(QStringLiteral("secret9"));
            dlg->cxButtonSAVE->click();
            result = dlg->isVisible() ? QStringLiteral("not saved") : QStringLiteral("saved");
            if (dlg->isVisible())
                dlg->cxButtonCANCEL->click();
        });
        trigger(w, "miChangePassword");
    } else {
        // A report: answer its option dialog, then see whether a preview came.
        int pages = -1;
        ReportPreview::setShowHook(
                [&pages](ReportPreview &p) { pages = int(p.document().pages.size()); });
        if (command != QLatin1String("accounts list report"))
            WhenModal([](QWidget *m) {
                if (auto *s = m->findChild<DateEdit *>(QStringLiteral("cxDateEditSTARTPERIOD")))
                    s->setText(QStringLiteral("1/1/2020"));
                click(m, "cxButtonSELECT");
            });
        if (command == QLatin1String("gst report"))
            trigger(w, "miGSTSummary");
        else if (command == QLatin1String("journal report"))
            trigger(w, "miPurselogReport");
        else if (command == QLatin1String("by account report"))
            trigger(w, "miPurselogByAccount");
        else
            trigger(w, "miAccountsList");
        ReportPreview::setShowHook({});
        result = pages > 0 ? QStringLiteral("shown") : QStringLiteral("not shown");
    }
    QCoreApplication::processEvents();
    return result;
}

void TestServerCommands::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("whileDown");
    QTest::addColumn<QString>("whenBack");
    QTest::newRow("add entry") << "add entry"
                               << "not saved"
                               << "saved";
    QTest::newRow("edit entry") << "edit entry"
                                << "not saved"
                                << "saved";
    QTest::newRow("accounts window") << "accounts window"
                                     << "rows 0"
                                     << "rows 1";
    QTest::newRow("settings") << "settings"
                              << "not saved"
                              << "saved";
    QTest::newRow("change password") << "change password"
                                     << "not saved"
                                     << "saved";
    QTest::newRow("gst report") << "gst report"
                                << "not shown"
                                << "shown";
    QTest::newRow("journal report") << "journal report"
                                    << "not shown"
                                    << "shown";
    QTest::newRow("by account report") << "by account report"
                                       << "not shown"
                                       << "shown";
    QTest::newRow("accounts list report") << "accounts list report"
                                          << "not shown"
                                          << "shown";
}

void TestServerCommands::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, whileDown);
    QFETCH(QString, whenBack);
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TestBooks::Entry e;
    e.payee = QStringLiteral("BEFORE");
    e.date = QDate(2020, 1, 2);
    books.addEntry(e);
    books.fillOwnerRow();
    books.closeDb();
    const auto journal = [&books] {
        const QString rows =
                books.scalar(QStringLiteral("select list(pid || ':' || payee || ':' || amount, "
                                            "';') from (select * from purselog order by pid)"));
        const QString settings = books.scalar(
                QStringLiteral("select name || ':' || coalesce(password, '') from settings"));
        books.closeDb();
        return rows + QLatin1Char('|') + settings;
    };
    const QString before = journal();

    MsgResponder msg;
    Tmain w;
    QVERIFY(w.startupCompleted());
    QCOMPARE(w.cxGrid->rowCount(), 1);

    server("stop");
    const QString down = run(w, command, books);
    QCOMPARE(closeLeftovers(), 0);
    QVERIFY2(msg.errorCount() >= 1, qPrintable(msg.messages().join(QLatin1String(" / "))));
    QCOMPARE(down, whileDown);
    QVERIFY(w.isEnabled());
    // The grid keeps what it showed, unless the journal was read again after
    // the editor closed: that failed too, and the closed query shows nothing.
    const bool rereads = command.endsWith(QLatin1String("entry"));
    QCOMPARE(w.cxGrid->rowCount(), rereads ? 0 : 1);

    server("resume");
    QCOMPARE(journal(), before); // nothing was written meanwhile
    msg.clear();
    if (rereads) {
        // Until the journal is read again an empty grid has no entry to edit
        // (Edit would open a new one); any re-read brings the rows back.
        w.ReloadData();
        QCOMPARE(w.cxGrid->rowCount(), 1);
    }
    const QString back = run(w, command, books);
    QCOMPARE(closeLeftovers(), 0);
    QVERIFY2(msg.errorCount() == 0, qPrintable(msg.messages().join(QLatin1String(" / "))));
    QCOMPARE(back, whenBack);
    QCOMPARE(w.cxGrid->rowCount(), command == QLatin1String("add entry") ? 2 : 1);
    if (whenBack == QLatin1String("saved"))
        QVERIFY(journal() != before);
}

QTEST_MAIN(TestServerCommands)
#include "test_server_commands.moc"
