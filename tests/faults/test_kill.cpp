// Kill during saves: a child adds entries through the entry editor and says
// which it has committed; it is killed (SIGKILL) at random moments. Every
// entry it reported must be there exactly as written, no row may be partly
// written, and Firebird's own validation must find the database clean.

#include "FaultEntry.h"
#include "FaultSuite.h"
#include "TestRows.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace Faults;

namespace {

// Empty when the row holds exactly what the child saved for its number.
QString differences(const StoredEntry &r, qint64 seq)
{
    const FaultEntry e = faultEntry(seq);
    QStringList d;
    auto cmp = [&d](const char *what, const QString &got, const QString &want) {
        if (got != want)
            d << QStringLiteral("%1 '%2' instead of '%3'").arg(QLatin1String(what), got, want);
    };
    cmp("JRNLTYPE", r.type, e.type);
    cmp("JRNLDATE", r.date.toString(Qt::ISODate), e.date.toString(Qt::ISODate));
    cmp("PAYMETHOD", r.method, e.method);
    cmp("REFERENCE", r.reference, e.reference);
    cmp("PAYEE", r.payee, e.payee);
    cmp("DESCRIPTION", r.description, e.description);
    cmp("ACCOUNTCODE", r.account, e.account);
    cmp("AMOUNT", r.amount.toString(4), e.amount.toString(4));
    cmp("INCLUDESGST", QString::number(r.includesGst), QString::number(e.includesGst ? 1 : 0));
    cmp("GST", r.gst.toString(4), e.gst.toString(4));
    cmp("OVERRIDEGST", QString::number(r.overrideGst), QString::number(e.overrideGst ? 1 : 0));
    return d.join(QStringLiteral(", "));
}

struct ChildRun
{
    QMap<qint64, int> saved; // seq -> pid, as the child reported
    QStringList other; // anything else it said
    bool ready = false;
    bool early = false; // killed while it was starting
};

} // namespace

class TestKillDuringSaves : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileSaving();
    void createdDatabasesWriteThrough();

private:
    ChildRun runAndKill(const QString &dir, qint64 first, QRandomGenerator &rnd);
};

ChildRun TestKillDuringSaves::runAndKill(const QString &dir, qint64 first, QRandomGenerator &rnd)
{
    ChildRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(childProgram(), { QStringLiteral("save"), dir, QString::number(first) });
    if (!p.waitForStarted(30000)) {
        r.other << QStringLiteral("the child did not start: ") + p.errorString();
        return r;
    }
    // Mostly a moment while it saves, counted from its first save so that a
    // slow disk or a loaded machine does not push the kill before any save;
    // now and then while it is still starting (attaching the books, reading
    // the journal).
    r.early = rnd.bounded(6) == 0;
    const int delay = r.early ? rnd.bounded(400) : rnd.bounded(600);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    if (!r.early) {
        while (!out.contains("\nSAVED ") && p.state() == QProcess::Running
               && clock.elapsed() < 120000) {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
        }
        clock.restart();
    }
    while (p.state() == QProcess::Running && clock.elapsed() < delay) {
        p.waitForReadyRead(qMax<qint64>(1, delay - clock.elapsed()));
        out += p.readAllStandardOutput();
    }
    p.kill(); // SIGKILL
    p.waitForFinished(30000);
    out += p.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    for (const QByteArray &line : out.split('\n')) {
        const QString l = QString::fromUtf8(line);
        if (l.isEmpty())
            continue;
        if (l == QLatin1String("READY")) {
            r.ready = true;
            continue;
        }
        const QStringList f = l.split(QLatin1Char(' '));
        if (f.size() == 3 && f.at(0) == QLatin1String("SAVED"))
            r.saved.insert(f.at(1).toLongLong(), f.at(2).toInt());
        else
            r.other << l;
    }
    // A child that finished on its own (not killed) stopped for a reason.
    if (p.exitStatus() == QProcess::NormalExit)
        r.other << QStringLiteral("the child ended by itself with code %1 %2")
                           .arg(p.exitCode())
                           .arg(err);
    return r;
}

void TestKillDuringSaves::killedWhileSaving()
{
    const int iterations = scaled(20, 200);
    QRandomGenerator rnd(seed());
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    books.addAccount(QStringLiteral("200"), QStringLiteral("MOTOR VEHICLE"));
    books.addAccount(QStringLiteral("300"), QStringLiteral("TELEPHONE"));
    books.closeDb(); // the child must be able to open the books

    QMap<qint64, int> reported;
    int startedSaving = 0;
    int waitedForSave = 0;
    for (int i = 0; i < iterations; ++i) {
        const qint64 first = qint64(i) * 1000000;
        const ChildRun c = runAndKill(books.dir(), first, rnd);
        ++figures().iterations;
        QVERIFY2(c.other.isEmpty(),
                 qPrintable(QStringLiteral("iteration %1: %2")
                                    .arg(i)
                                    .arg(c.other.join(QLatin1String("; ")))));
        startedSaving += c.saved.isEmpty() ? 0 : 1;
        waitedForSave += c.early ? 0 : 1;
        // A child killed only after it said it saved has saved.
        QVERIFY2(c.early || !c.saved.isEmpty(),
                 qPrintable(QStringLiteral("iteration %1: no save reported").arg(i)));
        figures().saves += int(c.saved.size());
        for (auto it = c.saved.cbegin(); it != c.saved.cend(); ++it) {
            QVERIFY2(it.value() > 0, "a save reported no PID");
            reported.insert(it.key(), it.value());
        }
        // Every tenth kill, and after the last, check what is on disk so far.
        if (i % 10 != 9 && i != iterations - 1)
            continue;
        const QList<StoredEntry> rows = storedEntries(books);
        books.closeDb();
        QMap<int, qint64> seqOfPid;
        QStringList damaged;
        QSet<qint64> seen;
        for (const StoredEntry &r : rows) {
            const qint64 seq = faultSeq(r.payee);
            if (seq < 0 || seen.contains(seq)) {
                damaged << QStringLiteral("PID %1: payee '%2'").arg(r.pid).arg(r.payee);
                continue;
            }
            seen.insert(seq);
            seqOfPid.insert(r.pid, seq);
            const QString diff = differences(r, seq);
            if (!diff.isEmpty())
                damaged << QStringLiteral("PID %1 (entry %2): %3").arg(r.pid).arg(seq).arg(diff);
        }
        QStringList lost;
        for (auto it = reported.cbegin(); it != reported.cend(); ++it)
            if (seqOfPid.value(it.value(), -1) != it.key())
                lost << QStringLiteral("entry %1 (PID %2)").arg(it.key()).arg(it.value());
        figures().entriesLost = int(lost.size() + damaged.size());
        QVERIFY2(lost.isEmpty(),
                 qPrintable(QStringLiteral("lost after %1 kills: ").arg(i + 1)
                            + lost.join(QLatin1String(", "))));
        QVERIFY2(damaged.isEmpty(),
                 qPrintable(QStringLiteral("half-written after %1 kills: ").arg(i + 1)
                            + damaged.join(QLatin1String("; "))));
        QString report;
        const int errors = validate(books.dbPath(), &report, Validation::AfterKill);
        figures().validationErrors += errors;
        QVERIFY2(errors == 0,
                 qPrintable(QStringLiteral("after %1 kills gfix says: %2").arg(i + 1).arg(report)));
    }
    // The kills must have landed among the saves, not only before them.
    QVERIFY2(startedSaving >= waitedForSave && startedSaving >= iterations / 2,
             qPrintable(QStringLiteral("only %1 of %2 children got to save")
                                .arg(startedSaving)
                                .arg(iterations)));
    QString report;
    QVERIFY2(forcedWrites(books.dbPath(), &report), qPrintable(report));
}

void TestKillDuringSaves::createdDatabasesWriteThrough()
{
    // Books made by the tests' helper and by the admin tool, embedded and
    // (when the tests' server runs) on a server.
    TestBooks books;
    books.closeDb();
    QString report;
    QVERIFY2(forcedWrites(books.dbPath(), &report), qPrintable(report));

    QTemporaryDir dir;
    QFile ini(dir.path() + QStringLiteral("/purselog.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[FIREBIRD]\nFBPath=./\nFBData=made.fdb\nFBName=SYSDBA\nFBProtocol=LOCAL\n");
    ini.close();
    const Run made = run(adminProgram(),
                         { QStringLiteral("create"), QStringLiteral("--ini"), ini.fileName() });
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QVERIFY2(forcedWrites(dir.path() + QStringLiteral("/made.fdb"), &report), qPrintable(report));
    QVERIFY2(validate(dir.path() + QStringLiteral("/made.fdb"), &report) == 0, qPrintable(report));
}

namespace Faults {
QObject *NewKillTest()
{
    return new TestKillDuringSaves;
}
} // namespace Faults

#include "test_kill.moc"
