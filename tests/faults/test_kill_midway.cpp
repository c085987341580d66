// Kills in the middle of work on the books: purselog-admin upgrading them is
// killed (SIGKILL) at random moments. Whatever the moment, the books must be
// as they were before a step or as they are after it, never in between, and
// the next program to open them must finish the work.

#include "FaultSuite.h"
#include "TestBooks.h"

#include "plSchemaUpgrade.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

using namespace Faults;

namespace {

// Runs the admin tool and kills it after `delayMs` (or lets it finish when it
// is quicker). Returns true when it was killed.
bool runAndKill(const QStringList &args, int delayMs, QString *said)
{
    QProcess p;
    p.start(adminProgram(), args);
    if (!p.waitForStarted(30000)) {
        *said = QStringLiteral("did not start: ") + p.errorString();
        return false;
    }
    const bool finished = p.waitForFinished(delayMs);
    if (!finished) {
        p.kill(); // SIGKILL
        p.waitForFinished(30000);
    }
    *said = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return !finished;
}

std::unique_ptr<TIBODatabase> asIs(ConnectionParams p)
{
    p.openAsIs = true;
    auto db = std::make_unique<TIBODatabase>();
    db->setParams(p);
    db->Connect();
    return db;
}

} // namespace

class TestKillMidWay : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileUpgrading();
};

void TestKillMidWay::killedWhileUpgrading()
{
    const int newest = programSchemaVersion();
    // What the books look like at each version, made step by step.
    QMap<int, QStringList> signatureAt;
    for (int v = 0; v <= newest; ++v) {
        TestBooks::Options o;
        o.schemaVersion = v;
        TestBooks books(o);
        signatureAt.insert(v, booksSignature(books.db()));
    }
    auto argsFor = [](const TestBooks &books) {
        return QStringList{ QStringLiteral("upgrade"), QStringLiteral("--ini"),
                            books.dir() + QStringLiteral("purselog.ini") };
    };
    // How long a whole upgrade takes here, so that the kills land in it.
    qint64 whole = 0;
    {
        TestBooks::Options o;
        o.schemaVersion = 0;
        TestBooks books(o);
        books.closeDb();
        QElapsedTimer clock;
        clock.start();
        const Run r = run(adminProgram(), argsFor(books));
        whole = clock.elapsed();
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    QRandomGenerator rnd(seed());
    const int iterations = scaled(8, 60);
    int killedBefore = 0;
    QMap<int, int> leftAt;
    for (int i = 0; i < iterations; ++i) {
        TestBooks::Options o;
        o.schemaVersion = 0;
        TestBooks books(o);
        TestBooks::Entry e;
        e.payee = QStringLiteral("KEPT");
        books.addEntry(e);
        books.closeDb();
        QString said;
        const int delay = int(rnd.bounded(quint32(whole + 1)));
        if (runAndKill(argsFor(books), delay, &said))
            ++killedBefore;
        else
            QVERIFY2(said.contains(QStringLiteral("upgraded")), qPrintable(said));
        {
            auto db = asIs(books.params());
            const int v = booksSchemaVersion(*db);
            ++leftAt[v];
            QVERIFY2(booksSignature(*db) == signatureAt.value(v),
                     qPrintable(QStringLiteral("iteration %1 (killed after %2 ms): the books at "
                                               "version %3 are not as that version makes them")
                                        .arg(i)
                                        .arg(delay)
                                        .arg(v)));
        }
        QString report;
        const int errors = validate(books.dbPath(), &report, Validation::AfterKill);
        QVERIFY2(errors == 0, qPrintable(report));
        // The next program to open them finishes the upgrade.
        TIBODatabase db;
        db.setParams(books.params());
        db.Connect();
        QCOMPARE(booksSchemaVersion(db), newest);
        QCOMPARE(booksSignature(db), signatureAt.value(newest));
        QCOMPARE(books.scalar(QStringLiteral("select payee from purselog")),
                 QStringLiteral("KEPT"));
    }
    QVERIFY2(killedBefore > 0, "no kill landed before the upgrade had ended");
    QStringList where;
    for (auto it = leftAt.cbegin(); it != leftAt.cend(); ++it)
        where << QStringLiteral("version %1: %2").arg(it.key()).arg(it.value());
    qInfo("killed %d of %d upgrades; left at %s", killedBefore, iterations,
          qPrintable(where.join(QStringLiteral(", "))));
}

namespace Faults {
QObject *NewMidWayKillTest()
{
    return new TestKillMidWay;
}
} // namespace Faults

#include "test_kill_midway.moc"
