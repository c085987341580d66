// Two programs on the same embedded books: the engine keeps the file for the
// first, so the second must say so plainly, and the first must not notice.

#include "FaultSuite.h"
#include "TestSupport.h"

#include "plDataGrid.h"
#include "plMain.h"

#include <QProcess>
#include <QToolButton>
#include <QtTest>

using namespace Faults;

namespace {

const char *kClear = "open in another program";

// What the second program said: its messages and how its window started.
struct Second
{
    QStringList messages;
    QString started;
    int code = -1;
};

Second runSecond(const QString &dir)
{
    const Run r = run(childProgram(), { QStringLiteral("open"), dir });
    Second s;
    s.code = r.code;
    for (const QString &l : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (l.startsWith(QLatin1String("MSG ")))
            s.messages << l.mid(4);
        else if (l.startsWith(QLatin1String("STARTED ")))
            s.started = l.mid(8);
    }
    return s;
}

void copyCurrent(Tmain &w, MsgResponder &msg)
{
    msg.answers.enqueue(mrYes);
    w.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
}

} // namespace

class TestSecondProgram : public QObject
{
    Q_OBJECT
private slots:
    void secondIsToldFirstKeepsWorking();
    void firstElsewhereSecondHere();
};

void TestSecondProgram::secondIsToldFirstKeepsWorking()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addEntry(TestBooks::Entry());
    books.closeDb();
    MsgResponder msg;
    Tmain first;
    QVERIFY(first.startupCompleted());
    QCOMPARE(first.cxGrid->rowCount(), 1);

    const Second second = runSecond(books.dir());
    QCOMPARE(second.code, 0); // it ends normally, it does not crash
    QCOMPARE(second.messages.size(), 1);
    QVERIFY2(second.messages.first().startsWith(QLatin1String("error|"))
                     && second.messages.first().contains(QLatin1String(kClear)),
             qPrintable(second.messages.first()));
    QCOMPARE(second.started, QStringLiteral("0 0|Purselog")); // start-up stopped, nothing shown
    ++figures().badInputs;

    // The first program never heard of it and goes on working.
    QCOMPARE(msg.calls.size(), 0);
    copyCurrent(first, msg);
    QCOMPARE(msg.errorCount(), 0);
    QCOMPARE(first.cxGrid->rowCount(), 2);
    first.ReloadData();
    QCOMPARE(first.cxGrid->rowCount(), 2);
    QCOMPARE(books.count(), 2); // this process's own connection sees it too
    books.closeDb();

    // Asked again while the first is still open: the same answer.
    const Second again = runSecond(books.dir());
    QCOMPARE(again.messages.size(), 1);
    QVERIFY(again.messages.first().contains(QLatin1String(kClear)));
}

void TestSecondProgram::firstElsewhereSecondHere()
{
    TestBooks books;
    books.addEntry(TestBooks::Entry());
    books.closeDb();
    QProcess first;
    first.start(childProgram(), { QStringLiteral("hold"), books.dir() });
    QByteArray out;
    while (!out.contains("READY\n") && first.waitForReadyRead(60000))
        out += first.readAllStandardOutput();
    QVERIFY2(out.contains("STARTED 1 1|Purselog - TEST CO"), out.constData());

    {
        MsgResponder msg;
        Tmain second;
        QVERIFY(!second.startupCompleted());
        QCOMPARE(msg.errorCount(), 1);
        QVERIFY2(msg.lastMessage().contains(QLatin1String(kClear)), qPrintable(msg.lastMessage()));
        QCOMPARE(second.windowTitle(), QStringLiteral("Purselog"));
        QCOMPARE(second.cxGrid->rowCount(), 0);
        // A command of the second program fails with its own message and
        // touches nothing.
        msg.answers.enqueue(mrYes);
        second.findChild<QToolButton *>(QStringLiteral("cxButtonCOPY"))->click();
        QCOMPARE(msg.errorCount(), 2);
        QVERIFY2(msg.lastMessage().contains(QLatin1String(kClear)), qPrintable(msg.lastMessage()));
    }

    // The first still writes; its only message is the copy's question.
    first.write("copy\n");
    out.clear();
    while (!out.contains("ROWS") && first.waitForReadyRead(60000))
        out += first.readAllStandardOutput();
    first.write("quit\n");
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    out += first.readAllStandardOutput();
    QCOMPARE(QString::fromUtf8(out).trimmed(),
             QStringLiteral("MSG box|COPY|Copy the purselog item ?\nROWS 2"));

    // Once the first has gone, the books open here as usual.
    MsgResponder msg;
    Tmain later;
    QVERIFY(later.startupCompleted());
    QCOMPARE(msg.errorCount(), 0);
    QCOMPARE(later.cxGrid->rowCount(), 2);
}

namespace Faults {
QObject *NewSecondProgramTest()
{
    return new TestSecondProgram;
}
} // namespace Faults

#include "test_second_program.moc"
