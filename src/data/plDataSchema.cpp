// The books themselves: the schema, creating and removing books, and the
// statements outside any query object.

#include "plFbClient.h"

#include "plEmbeddedEngine.h"
#include "plSchemaUpgrade.h"

#include <QDir>
#include <QFile>

using namespace Firebird;
using namespace FbClient;

// The statement runs in its own transaction, which is committed only when execute returns. If
// execute throws, commit is never reached, and the Firebird error becomes a DatabaseError.
void executeImmediate(TIBODatabase &db, const QString &sql)
{
    refuseWhenEnding();
    try {
        IAttachment *att = db.attachment();
        TransactionGuard tg(att);
        Status st;
        att->execute(&st, tg.tra, 0, sql.toUtf8().constData(), SQL_DIALECT_V6, nullptr, nullptr,
                     nullptr, nullptr);
        tg.commit();
    } catch (const FbException &e) {
        throw toError(e);
    }
}

// All names are read and the query is closed before any SET STATISTICS runs, and each of those
// runs in its own transaction. A name's double quotes are doubled, so A"B is sent as "A""B". Only
// user indices of the two tables are touched; any DatabaseError makes the result false.
bool refreshIndexStatistics(TIBODatabase &db)
{
    try {
        TIBOQuery q(&db);
        q.setSQL(QStringLiteral("select trim(rdb$index_name) as name from rdb$indices "
                                "where rdb$relation_name in ('PURSELOG', 'ACCOUNTS') and "
                                "coalesce(rdb$system_flag, 0) = 0"));
        q.Open();
        QStringList names;
        for (int r = 0; r < q.RecordCount(); ++r)
            names << q.store()->textValue(r, 0);
        q.Close();
        for (const QString &n : names)
            executeImmediate(
                    db,
                    QStringLiteral("SET STATISTICS INDEX \"%1\"")
                            .arg(QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        return true;
    } catch (const DatabaseError &) {
        return false; // an optimisation only: a user without the right keeps the old figures
    }
}

static void initCoreResources()
{
    Q_INIT_RESOURCE(data); // resources of a static library are not registered on their own
}

// Statements are split at lines whose trimmed text ends in ';'. For example, "create table t (\n a
// int);\n-- c\nselect 1" gives "create table t (\n a int)" and "select 1". A ';' in the middle of
// a line does not split. Only whole lines starting with -- are skipped, and a last statement
// without ';' is still kept.
QStringList sqlStatements(const QString &text)
{
    QStringList out;
    QString current;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("--")) || t.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            out << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QStringList schemaStatements()
{
    // The resource must be registered before the path below can be opened; otherwise open fails
    // and the error about a missing schema is thrown.
    initCoreResources();
    QFile f(QStringLiteral(":/db/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("The database schema is missing from the program."));
    return sqlStatements(QString::fromUtf8(f.readAll()));
}

namespace {

// The longest text a column keeps, in characters, as the books themselves
// define it; 0 when the column is not found.
int columnCharacters(TIBODatabase &db, const QString &table, const QString &column)
{
    // The table and column names are compared as given, so they must be in the stored uppercase
    // form.
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral(
            "select f.rdb$character_length as n from rdb$relation_fields rf "
            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where rf.rdb$relation_name = :TABLENAME and rf.rdb$field_name = :COLUMNNAME"));
    q.ParamByName(QStringLiteral("TABLENAME")).setAsString(table);
    q.ParamByName(QStringLiteral("COLUMNNAME")).setAsString(column);
    q.Open();
    return q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("N")).AsInteger();
}

// The tables and the settings row in freshly created books. New books are
// made the way old ones are upgraded: the first tables, then every step.
void fillNewBooks(ConnectionParams p, const QString &company, const QString &dataVersion)
{
    TIBODatabase db;
    // p is a copy, so openAsIs reaches only this connection. It stops Connect from upgrading the
    // half-made books itself, because the schema and upgradeBooks below build them in order.
    p.openAsIs = true;
    db.setParams(p);
    db.Connect();
    for (const QString &s : schemaStatements())
        executeImmediate(db, s); // DDL is committed before the settings row goes in
    upgradeBooks(db, schemaSteps());
    const struct
    {
        const QString &value;
        const char *column;
        const char *what;
    } texts[] = { { company, "COMPANY", "business name" },
                  { dataVersion, "DATAVERSION", "data version" } };
    // Lengths are counted in code points through toUcs4. For example, a character outside the
    // basic plane counts 1, not 2 UTF-16 units. The check runs before the insert so the error
    // names the field. A column not found (0) is not checked.
    for (const auto &t : texts) {
        const int most = columnCharacters(db, QStringLiteral("SETTINGS"), QLatin1String(t.column));
        const qsizetype has = t.value.toUcs4().size();
        if (most > 0 && has > most)
            throw DatabaseError(
                    QStringLiteral("The %1 has %2 characters; the books keep at most %3.")
                            .arg(QLatin1String(t.what))
                            .arg(has)
                            .arg(most));
    }
    TIB_DSQL ins(&db);
    ins.setSQL(QStringLiteral(
            "INSERT INTO SETTINGS (PID, COMPANY, DATAVERSION, GST, GSTDIV, LOGO, PASSWORD) "
            "VALUES (:PID, :COMPANY, :DATAVERSION, :GST, :GSTDIV, :LOGO, :PASSWORD)"));
    ins.ParamByName(QStringLiteral("PID")).setAsInteger(1);
    ins.ParamByName(QStringLiteral("COMPANY")).setAsString(company);
    ins.ParamByName(QStringLiteral("DATAVERSION")).setAsString(dataVersion);
    ins.ParamByName(QStringLiteral("GST")).setAsCurrency(Money::fromRaw(1000));
    ins.ParamByName(QStringLiteral("GSTDIV")).setAsInteger(11);
    ins.ParamByName(QStringLiteral("LOGO")).setAsInteger(0);
    ins.ParamByName(QStringLiteral("PASSWORD")).setAsString(QString());
    ins.Execute();
}

} // namespace

// Only local books are checked for an existing file; for a server connection that is left to
// createDatabase.
void createPurselogDatabase(const ConnectionParams &p, const QString &company,
                            const QString &dataVersion)
{
    refuseWhenEnding();
    if (p.local && QFile::exists(p.path))
        throw DatabaseError(
                QStringLiteral("The database %1 already exists; it is never overwritten.")
                        .arg(p.path));
    if (p.local && !embeddedEngineProblem().isEmpty())
        throw DatabaseError(embeddedEngineProblem());
    createEmptyDatabase(p);

    // From here on the books exist: a failure removes them again, so that
    // nothing half-made is left and the same command can simply be retried.
    try {
        fillNewBooks(p, company, dataVersion);
    } catch (const std::exception &e) {
        // The message is taken before the books are dropped, so the user sees the first failure
        // and not a later one.
        const QString why = errorMessage(e);
        dropPurselogDatabase(p);
        throw DatabaseError(why + QStringLiteral("\nNothing was created."));
    }
}

// The database is created with a fixed page size, dialect 3, UTF8 and forced writes, then detached
// at once. If detach fails, the attachment is released instead of leaking.
void createEmptyDatabase(const ConnectionParams &p)
{
    refuseWhenEnding();
    if (p.local && !embeddedEngineProblem().isEmpty())
        throw DatabaseError(embeddedEngineProblem());
    IAttachment *att = nullptr;
    try {
        Status st;
        ConnectionDpb dpb(st, p);
        dpb->insertInt(&st, isc_dpb_page_size, 16384);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(&st, isc_dpb_force_write, 1);
        att = dispatcher()->createDatabase(&st, p.databaseName.toUtf8().constData(), dpb.length(st),
                                           dpb.buffer(st));
        Status st2;
        att->detach(&st2);
        att = nullptr;
    } catch (const FbException &e) {
        if (att)
            att->release();
        throw toError(e);
    }
}

// Every Firebird error is swallowed here. When the engine cannot attach or drop local books, their
// file is deleted directly; a server database that fails stays as it is, with no error.
void dropPurselogDatabase(const ConnectionParams &p)
{
    try {
        Status st;
        ConnectionDpb dpb(st, p);
        IAttachment *att = dispatcher()->attachDatabase(
                &st, p.databaseName.toUtf8().constData(), dpb.length(st), dpb.buffer(st));
        try {
            att->dropDatabase(&st); // releases the attachment on success
        } catch (const FbException &) {
            // The drop failed, so the attachment is detached (or at least released) before the
            // rethrow, which reaches the outer catch.
            try {
                Status st2;
                att->detach(&st2);
            } catch (const FbException &) {
                att->release();
            }
            throw;
        }
    } catch (const FbException &) {
        // Books the engine cannot even open are no use to anyone.
        if (p.local)
            QFile::remove(p.path);
    }
}
