// The schema version of the books and the numbered steps that upgrade them.
//
// To add a step: append a SchemaStep to the list in schemaSteps() with the
// next number, a title and its statements (docs/DESIGN.md, "Upgrading the
// books"). A step that has been released is never changed again: books in
// the field have run it as it was; a correction is a new step.

#include "plSchemaUpgrade.h"

#include "plData.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

// A step waits this long at a time for another program's step before it
// looks at the version again.
constexpr int kStepLockTimeout = 2; // seconds

QString describeStep(const SchemaStep &s)
{
    return QStringLiteral("version %1 (%2)").arg(s.version).arg(s.title);
}

} // namespace

const std::vector<SchemaStep> &schemaSteps()
{
    static const std::vector<SchemaStep> steps = {
        // 1: books made before this carry no version; this step gives them one.
        { 1, QStringLiteral("the books carry their schema version"), {} },
    };
    return steps;
}

// The version marker and each step's claim on the books: created by step 1,
// replaced by every later step in that step's own transaction.
QString schemaVersionStatement(int version)
{
    return QStringLiteral("CREATE OR ALTER PROCEDURE SCHEMA_VERSION RETURNS (VERSION INTEGER) AS "
                          "BEGIN VERSION = %1; SUSPEND; END")
            .arg(version);
}

int programSchemaVersion()
{
    return schemaSteps().back().version;
}

int booksSchemaVersion(TIBODatabase &db)
{
    // Read from the procedure's committed definition, never by running it:
    // the engine may run a definition another program has not committed yet.
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select cast(substring(rdb$procedure_source from 1 for 200) as "
                            "varchar(200)) as source from rdb$procedures where "
                            "rdb$procedure_name = 'SCHEMA_VERSION' and rdb$package_name is null"));
    q.Open();
    if (q.IsEmpty())
        return 0;
    static const QRegularExpression number(QStringLiteral("VERSION\\s*=\\s*(\\d+)"));
    const QRegularExpressionMatch m =
            number.match(q.FieldByName(QStringLiteral("SOURCE")).AsString());
    if (!m.hasMatch())
        throw DatabaseError(QStringLiteral("The books' schema version cannot be read."));
    return m.captured(1).toInt();
}

BooksTooNewError::BooksTooNewError(int books, int program)
    : DatabaseError(
            QStringLiteral("These books are at schema version %1, made by a newer Purselog; "
                           "this program knows books up to version %2. Open them with the "
                           "newer Purselog (or a newer purselog-admin); they were not changed.")
                    .arg(books)
                    .arg(program)),
      m_books(books),
      m_program(program)
{ }

UpgradeResult upgradeBooks(TIBODatabase &db, const std::vector<SchemaStep> &steps,
                           const UpgradeOptions &options)
{
    const int newest = steps.empty() ? 0 : steps.back().version;
    UpgradeResult result;
    result.from = booksSchemaVersion(db);
    int version = result.from;
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (version > newest)
            throw BooksTooNewError(version, newest);
        if (version == newest)
            break;
        const SchemaStep &step = steps[size_t(version)];
        Q_ASSERT(step.version == version + 1);
        try {
            TransactionOptions o;
            o.lockTimeout = int(qBound(qint64(1), qint64(options.waitForOthers.count()),
                                       qint64(kStepLockTimeout)));
            Transaction tr(db, o);
            // First the claim: another program at the same step waits here.
            tr.execute(schemaVersionStatement(step.version));
            for (const QString &sql : step.statements)
                tr.execute(sql);
            tr.Commit();
            ++result.stepsRun;
            version = step.version;
            continue;
        } catch (const DatabaseError &e) {
            // The step's transaction is rolled back; see what the books say now.
            int now = version;
            try {
                now = booksSchemaVersion(db);
            } catch (const DatabaseError &) {
                throw UpgradeError(
                        QStringLiteral("The books could not be upgraded to %1: %2\nThe step was "
                                       "undone; the books are still at version %3.")
                                .arg(describeStep(step), e.message())
                                .arg(version),
                        version);
            }
            if (now > version) { // another program has done it meanwhile
                version = now;
                continue;
            }
            if (e.lockConflict()) {
                if (waited.elapsed() / 1000 >= options.waitForOthers.count())
                    throw DatabaseError(
                            QStringLiteral(
                                    "The books are being upgraded by another program, which has "
                                    "not finished after %1 seconds. Try again in a moment; the "
                                    "books were not changed by this program.")
                                    .arg(options.waitForOthers.count()),
                            false, true);
                if (options.waiting)
                    options.waiting(QStringLiteral("The books are being upgraded to %1 by "
                                                   "another program; waiting for it to finish.")
                                            .arg(describeStep(step)));
                QThread::msleep(100);
                continue;
            }
            throw UpgradeError(QStringLiteral("The books could not be upgraded to %1: %2\nThe "
                                              "step was undone; the books are still at version "
                                              "%3.")
                                       .arg(describeStep(step), e.message())
                                       .arg(version),
                               version);
        }
    }
    result.to = version;
    return result;
}

void bringBooksUpToDate(TIBODatabase &db)
{
    const int version = booksSchemaVersion(db);
    if (version == programSchemaVersion())
        return;
    if (version > programSchemaVersion())
        throw BooksTooNewError(version, programSchemaVersion());
    upgradeBooks(db, schemaSteps());
}
