// Kills in the middle of work on the books: purselog-admin upgrading them,
// lodging a period, sealing the change record or undoing a whole import is
// killed (SIGKILL) at random moments. Whatever the moment, the books must be
// as they were before the work (or an upgrade step) or as they are after it,
// never in between, and the next program must be able to do or finish the
// work.

#include "FaultSuite.h"
#include "TestBooks.h"

#include "plAuditLog.h"
#include "plPeriodLocks.h"
#include "plJournalEntry.h"
#include "plSchemaUpgrade.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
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

// Books whose journal and change record are big enough for the work to take
// a while, made once and copied for every run.
class BigBooks
{
public:
    explicit BigBooks(int entries)
    {
        TestBooks books;
        books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
        books.closeDb(); // the embedded engine lets one program hold the books
        const Run r = run(adminProgram(),
                          { QStringLiteral("generate"), QStringLiteral("--entries"),
                            QString::number(entries), QStringLiteral("--ini"),
                            books.dir() + QStringLiteral("purselog.ini") });
        m_ok = r.code == 0;
        m_said = r.out + r.err;
        m_file = m_keep.path() + QStringLiteral("/books.fdb");
        QFile::copy(books.dbPath(), m_file);
    }
    bool ok() const { return m_ok; }
    QString said() const { return m_said; }
    // A program folder of its own with a copy of the books.
    std::unique_ptr<TestBooks> copy() const
    {
        TestBooks::Options o;
        o.create = false;
        auto b = std::make_unique<TestBooks>(o);
        QFile::copy(m_file, b->dbPath());
        return b;
    }

private:
    QTemporaryDir m_keep;
    QString m_file;
    QString m_said;
    bool m_ok = false;
};

class TestKillMidWay : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileUpgrading();
    void killedWhileLodgingOrSealing_data();
    void killedWhileLodgingOrSealing();
    void killedWhileUndoing();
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

void TestKillMidWay::killedWhileLodgingOrSealing_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("a lodgement") << "lodge";
    QTest::newRow("a seal") << "seal";
}

void TestKillMidWay::killedWhileLodgingOrSealing()
{
    QFETCH(QString, work);
    // The generated entries spread over ten years: a year holds a tenth.
    const BigBooks big(scaled(20000, 100000));
    QVERIFY2(big.ok(), qPrintable(big.said()));
    const QDate from = QDate::currentDate().addYears(-5), to = from.addYears(1).addDays(-1);
    auto argsFor = [&](const TestBooks &books) {
        QStringList a = work == QLatin1String("lodge")
                ? QStringList{ QStringLiteral("lodge"), QStringLiteral("--from"),
                               from.toString(Qt::ISODate), QStringLiteral("--to"),
                               to.toString(Qt::ISODate) }
                : QStringList{ QStringLiteral("audit"), QStringLiteral("seal") };
        return a << QStringLiteral("--ini") << books.dir() + QStringLiteral("purselog.ini");
    };
    qint64 whole = 0;
    {
        auto books = big.copy();
        QElapsedTimer clock;
        clock.start();
        const Run r = run(adminProgram(), argsFor(*books));
        whole = clock.elapsed();
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    QRandomGenerator rnd(seed());
    const int iterations = scaled(8, 40);
    int before = 0, after = 0;
    for (int i = 0; i < iterations; ++i) {
        auto books = big.copy();
        QString said;
        const int delay = int(rnd.bounded(quint32(whole + 1)));
        runAndKill(argsFor(*books), delay, &said);
        QString report;
        QVERIFY2(validate(books->dbPath(), &report, Validation::AfterKill) == 0,
                 qPrintable(report));
        TIBODatabase &db = books->db();
        const SealResult seal = lastAuditSeal(db);
        const qint64 records =
                books->scalar(QStringLiteral("select max(aid) from auditlog")).toLongLong();
        bool done;
        if (work == QLatin1String("lodge")) {
            const auto p = lodgedPeriod(db, from, to);
            done = p.has_value();
            if (done) {
                // Whole: locked, its entries kept, and the change record sealed with it.
                QVERIFY(p->locked);
                QCOMPARE(books->scalar(QStringLiteral("select count(*) from lodgedentries")),
                         QString::number(p->latest().entries));
                QCOMPARE(p->latest().sealedAid, records);
                QCOMPARE(p->latest().chainHead, seal.head);
            } else {
                QCOMPARE(books->count(QString(), QStringLiteral("periods")), 0);
                QCOMPARE(books->count(QString(), QStringLiteral("lodgements")), 0);
                QCOMPARE(books->count(QString(), QStringLiteral("lodgedentries")), 0);
                QCOMPARE(books->count(QString(), QStringLiteral("auditseals")), 0);
            }
        } else {
            done = seal.lastAid > 0;
            if (done)
                QCOMPARE(seal.lastAid, records);
            else
                QCOMPARE(books->count(QString(), QStringLiteral("auditchain")), 0);
        }
        (done ? after : before) += 1;
        const AuditVerifyReport v = verifyAuditLog(db);
        QVERIFY2(v.ok(), qPrintable(v.faults.join(QLatin1Char('\n'))));
        QVERIFY(verifyLodgements(db).isEmpty());
        // What was cut short can simply be done again.
        books->closeDb();
        if (!done) {
            const Run r = run(adminProgram(), argsFor(*books));
            QVERIFY2(r.code == 0, qPrintable(r.err + said));
        }
    }
    QVERIFY2(before > 0, "no kill landed before the work had ended");
    qInfo("%s: %d of %d killed before the end, %d found done", qPrintable(work), before, iterations,
          after);
}

void TestKillMidWay::killedWhileUndoing()
{
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TestBooks::Entry kept;
    kept.payee = QStringLiteral("KEPT");
    books.addEntry(kept);
    const int lines = 3000;
    {
        Transaction tr(books.db());
        UndoStep step(tr, QStringLiteral("import of %1 lines from big.ofx").arg(lines));
        TIB_DSQL ins(&books.db());
        ins.setTransaction(&tr);
        ins.setSQL(Sql::JournalInsert);
        for (int i = 0; i < lines; ++i) {
            JournalEntry e;
            e.jrnlType = QStringLiteral("PURCHASES");
            e.date = QDate(2024, 3, 1 + i % 28);
            e.payee = QStringLiteral("LINE %1").arg(i);
            e.accountCode = QStringLiteral("100");
            e.amount = Money::fromUnits(i + 1);
            bindJournalEntry(ins, e);
            ins.Execute();
        }
        ins.setTransaction(nullptr);
        tr.Commit();
    }
    const int before = 1, after = 1 + lines;
    const QStringList args{ QStringLiteral("undo"), QStringLiteral("--ini"),
                            books.dir() + QStringLiteral("purselog.ini") };
    // How long a whole undo takes here, so that the kills land in it.
    qint64 whole = 0;
    {
        books.closeDb();
        QElapsedTimer clock;
        clock.start();
        const Run r = run(adminProgram(), args);
        whole = clock.elapsed();
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(books.count(), before);
        redoStep(books.db(), *nextRedoStep(books.db()));
        QCOMPARE(books.count(), after);
    }

    QRandomGenerator rnd(seed());
    const int iterations = scaled(6, 40);
    int killed = 0;
    for (int i = 0; i < iterations; ++i) {
        books.closeDb();
        QString said;
        const int delay = int(rnd.bounded(quint32(whole + 1)));
        if (runAndKill(args, delay, &said))
            ++killed;
        else
            QVERIFY2(said.contains(QStringLiteral("Undone:")), qPrintable(said));
        books.closeDb();
        QString report;
        QVERIFY2(validate(books.dbPath(), &report, Validation::AfterKill) == 0, qPrintable(report));
        // All of the import or none of it, and the step in the state that says so.
        const int n = books.count();
        QVERIFY2(n == before || n == after,
                 qPrintable(QStringLiteral("iteration %1 (killed after %2 ms): %3 entries")
                                    .arg(i)
                                    .arg(delay)
                                    .arg(n)));
        if (n == before) {
            QVERIFY(!nextUndoStep(books.db()));
            redoStep(books.db(), *nextRedoStep(books.db()));
        }
        QCOMPARE(books.count(), after);
        QCOMPARE(nextUndoStep(books.db())->title,
                 QStringLiteral("import of %1 lines from big.ofx").arg(lines));
    }
    QVERIFY2(killed > 0, "no kill landed before the undo had ended");
    qInfo("killed %d of %d undos", killed, iterations);
}

namespace Faults {
QObject *NewMidWayKillTest()
{
    return new TestKillMidWay;
}
} // namespace Faults

#include "test_kill_midway.moc"
