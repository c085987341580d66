// The books on a Firebird server that goes away while the main window is open.

#include "TestSupport.h"

#include "plDataGrid.h"
#include "plMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Tests how the main window behaves when its books are on a Firebird server that stops while it is
// open. The server runs through FBSERVER_SCRIPT in this test's own temporary directory, so it can
// be stopped and resumed. One test checks that Copy and Delete each add one error while the grid
// keeps its row, then that Copy works again once the server is back. The other stops the server
// before the window is built and expects one error, a bare title and an empty grid.
class TestServerLoss : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void commandsFailThenRecover();
    void startupWithUnreachableServer();

private:
    void server(const char *cmd);
    QTemporaryDir m_dir;
};

void TestServerLoss::server(const char *cmd)
{
    QCOMPARE(QProcess::execute(QStringLiteral(FBSERVER_SCRIPT),
                               { QLatin1String(cmd), m_dir.path() }),
             0);
}

void TestServerLoss::initTestCase()
{
    // A server of this test's own, so it can be stopped and started again.
    server("start");
    qputenv("PURSELOG_TEST_FBSERVER", m_dir.path().toLocal8Bit());
}

void TestServerLoss::cleanupTestCase()
{
    server("stop");
}

void TestServerLoss::commandsFailThenRecover()
{
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    TestBooks::Entry e;
    e.payee = QStringLiteral("BEFORE");
    books.addEntry(e);
    books.closeDb();
    MsgResponder msg;
    Tmain w;
    QCOMPARE(w.cxGrid->rowCount(), 1);
    QCOMPARE(msg.errorCount(), 0);

    server("stop");
    // The queued Yes answers the command's question, so the error counted comes from the write
    // itself.
    msg.answers.enqueue(mrYes);
    w.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
    QCOMPARE(msg.errorCount(), 1);
    QCOMPARE(w.cxGrid->rowCount(), 1); // the grid keeps what it showed
    msg.answers.enqueue(mrYes);
    w.findChild<QToolButton *>(QStringLiteral("cxButtonDELETE"))->click();
    QCOMPARE(msg.errorCount(), 2);
    QCOMPARE(w.cxGrid->rowCount(), 1);
    QVERIFY(w.isEnabled());

    server("resume");
    msg.answers.enqueue(mrYes);
    w.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
    // Still 2: the copy after the resume adds no error.
    QCOMPARE(msg.errorCount(), 2);
    QCOMPARE(w.cxGrid->rowCount(), 2);
    // Counted through the test's own connection, so the second row really reached the server.
    QCOMPARE(books.count(), 2);
}

void TestServerLoss::startupWithUnreachableServer()
{
    TestBooks::Options o;
    o.server = true;
    TestBooks books(o);
    books.closeDb();
    server("stop");
    MsgResponder msg;
    {
        Tmain w;
        QCOMPARE(msg.errorCount(), 1);
        QCOMPARE(w.windowTitle(), QStringLiteral("Purselog"));
        QCOMPARE(w.cxGrid->rowCount(), 0);
    }
    // Resumed so that cleanupTestCase stops a running server.
    server("resume");
}

QTEST_MAIN(TestServerLoss)
#include "test_server_loss.moc"
