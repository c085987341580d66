// Undo and redo of a whole import on the books of a program folder: imports
// N generated lines as one step (one transaction, one prepared INSERT, as
// the import does), then times the undo and the redo of that step, and, as
// the baseline doing the same rows' physical work without the checks, one
// DELETE of those rows and their INSERT again. The books are left as they
// were (the step is undone at the end).
//
//   bench_undo PROGRAM_FOLDER [--lines N]
// prints: import_ms undo_ms redo_ms delete_ms insert_ms

#include "plData.h"
#include "plIniConfig.h"
#include "plJournalEntry.h"
#include "plProgramFolder.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

JournalEntry line(int i)
{
    JournalEntry e;
    e.jrnlType = i % 3 ? QStringLiteral("PURCHASES") : QStringLiteral("PAYMENTS");
    e.date = QDate(2026, 3, 1).addDays(i % 31);
    e.payMethod = QStringLiteral("EFT");
    e.reference = QStringLiteral("BANK %1").arg(i);
    e.payee = QStringLiteral("SUPPLIER %1").arg(i % 500);
    e.description = QStringLiteral("STATEMENT LINE %1").arg(i);
    e.accountCode = QString();
    e.amount = Money::fromRaw(1000000 + i * 137);
    e.includesGst = 1;
    e.gst = Money::fromRaw((1000000 + i * 137) / 11);
    return e;
}

// The baseline's INSERT: the same rows, every column, by PID.
void insertLines(TIBODatabase &db, Transaction &tr, int first, int n)
{
    TIB_DSQL ins(&db);
    ins.setTransaction(&tr);
    ins.setSQL(QStringLiteral(
            "INSERT INTO PURSELOG (PID, JRNLTYPE, JRNLDATE, PAYMETHOD, REFERENCE, PAYEE, "
            "DESCRIPTION, ACCOUNTCODE, AMOUNT, INCLUDESGST, GST, OVERRIDEGST) VALUES (:PID, "
            ":JRNLTYPE, :JRNLDATE, :PAYMETHOD, :REFERENCE, :PAYEE, :DESCRIPTION, :ACCOUNTCODE, "
            ":AMOUNT, :INCLUDESGST, :GST, :OVERRIDEGST)"));
    for (int i = 0; i < n; ++i) {
        bindJournalEntry(ins, line(i));
        ins.ParamByName(QStringLiteral("PID")).setAsInteger(first + i);
        ins.Execute();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: bench_undo PROGRAM_FOLDER [--lines N]\n");
        return 2;
    }
    int lines = 10000;
    if (argc > 3 && QByteArray(argv[2]) == "--lines")
        lines = QByteArray(argv[3]).toInt();
    setStartDirOverride(QString::fromLocal8Bit(argv[1]));
    try {
        LoadIniConfig();
        TIBODatabase db;
        db.setParams(buildConnectionParams());
        db.Connect();
        QElapsedTimer t;

        t.start();
        {
            Transaction tr(db);
            UndoStep step(tr, QStringLiteral("import of %1 lines from bench.ofx").arg(lines));
            TIB_DSQL ins(&db);
            ins.setTransaction(&tr);
            ins.setSQL(Sql::JournalInsert);
            for (int i = 0; i < lines; ++i) {
                bindJournalEntry(ins, line(i));
                ins.Execute();
            }
            ins.setTransaction(nullptr);
            tr.Commit();
        }
        const qint64 importMs = t.elapsed();

        const auto undo = nextUndoStep(db);
        if (!undo)
            throw DatabaseError(QStringLiteral("the import left no step"));
        t.start();
        undoStep(db, *undo);
        const qint64 undoMs = t.elapsed();

        const auto redo = nextRedoStep(db);
        if (!redo)
            throw DatabaseError(QStringLiteral("the undo left nothing to redo"));
        t.start();
        redoStep(db, *redo);
        const qint64 redoMs = t.elapsed();

        // The baseline: the same rows deleted and put back, without the checks.
        TIBOQuery q(&db);
        q.setSQL(QStringLiteral("select min(rowpid) as a, max(rowpid) as b from auditlog where "
                                "stepid = :STEP and tablename = 'PURSELOG'"));
        q.ParamByName(QStringLiteral("STEP")).setAsInteger(undo->id);
        q.Open();
        const int first = q.FieldByName(QStringLiteral("A")).AsInteger();
        const int last = q.FieldByName(QStringLiteral("B")).AsInteger();
        t.start();
        {
            Transaction tr(db);
            TIB_DSQL del(&db);
            del.setTransaction(&tr);
            del.setSQL(QStringLiteral("DELETE FROM PURSELOG WHERE PID BETWEEN :A AND :B"));
            del.ParamByName(QStringLiteral("A")).setAsInteger(first);
            del.ParamByName(QStringLiteral("B")).setAsInteger(last);
            del.Execute();
            tr.Commit();
        }
        const qint64 deleteMs = t.elapsed();
        t.start();
        {
            Transaction tr(db);
            insertLines(db, tr, first, last - first + 1);
            tr.Commit();
        }
        const qint64 insertMs = t.elapsed();
        // Leave the books as they were: the baseline's rows go again.
        {
            Transaction tr(db);
            TIB_DSQL del(&db);
            del.setTransaction(&tr);
            del.setSQL(QStringLiteral("DELETE FROM PURSELOG WHERE PID BETWEEN :A AND :B"));
            del.ParamByName(QStringLiteral("A")).setAsInteger(first);
            del.ParamByName(QStringLiteral("B")).setAsInteger(last);
            del.Execute();
            tr.Commit();
        }
        printf("%lld %lld %lld %lld %lld\n", static_cast<long long>(importMs),
               static_cast<long long>(undoMs), static_cast<long long>(redoMs),
               static_cast<long long>(deleteMs), static_cast<long long>(insertMs));
    } catch (const std::exception &e) {
        fprintf(stderr, "bench_undo: %s\n", e.what());
        return 1;
    }
    return 0;
}
