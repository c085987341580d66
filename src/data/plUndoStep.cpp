// Undo and redo over the change record: see plUndoStep.h.

#include "plUndoStep.h"

#include "plAuditLog.h"
#include "plPassword.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// The step marked on each connection (statements that commit on their own).
QHash<const TIBODatabase *, qint32> &activeSteps()
{
    // One map for the whole process, keyed by connection address. The session-step constructor
    // adds an entry and the outermost step's destructor removes it, so a nested session step on
    // the same connection finds the entry and joins the outer step.
    static QHash<const TIBODatabase *, qint32> steps;
    return steps;
}

// The connection's OS user as the change record's sessions keep it: what the
// engine knows over the network, else what the program said of itself.
const char *const kOsUser =
        "(SELECT COALESCE(A.MON$REMOTE_OS_USER, RDB$GET_CONTEXT('USER_SESSION', 'PL_OSUSER')) "
        "FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION)";

// The steps of the user of this connection.
QString ownSteps()
{
    // A WHERE fragment for UNDOSTEPS under the alias S. IS NOT DISTINCT FROM lets a null OS user
    // match a null OS user.
    return QStringLiteral("S.DBUSER = CURRENT_USER AND S.OSUSER IS NOT DISTINCT FROM %1")
            .arg(QLatin1String(kOsUser));
}

// A record of a step's change, as the trigger wrote it.
struct StepRecord
{
    // The change record's key; records are read, ordered and compared by it.
    qint64 aid = 0;
    QString table;
    qint32 pid = 0;
    // First letter of OPERATION; read() refuses anything but 'I', 'U' or 'D'.
    QChar op;
    QList<AuditChange> changes;
};

// The tables whose changes a step can undo: the books' own rows, the
// owner's import rules and the documents kept with entries.
bool undoableTable(const QString &table)
{
    // The names must match exactly; read() trims the table name before asking. A record of any
    // other table makes the whole undo or redo refused.
    return table == QLatin1String("PURSELOG") || table == QLatin1String("ACCOUNTS")
            || table == QLatin1String("SETTINGS") || table == QLatin1String("IMPORTRULES")
            || table == QLatin1String("DOCUMENTS");
}

// The column a table's change records name the row by (AUDITLOG.ROWPID): a
// document's own id; its PID is its entry's.
QString keyColumn(const QString &table)
{
    return table == QLatin1String("DOCUMENTS") ? QStringLiteral("DOCID") : QStringLiteral("PID");
}

// Row wording for messages; a table not listed gives, for example, "row 7 of FOO".
QString rowName(const QString &table, qint32 pid)
{
    if (table == QLatin1String("PURSELOG"))
        return QStringLiteral("entry %1").arg(pid);
    if (table == QLatin1String("ACCOUNTS"))
        return QStringLiteral("account %1").arg(pid);
    if (table == QLatin1String("SETTINGS"))
        return QStringLiteral("the settings");
    if (table == QLatin1String("IMPORTRULES"))
        return QStringLiteral("import rule %1").arg(pid);
    if (table == QLatin1String("DOCUMENTS"))
        return QStringLiteral("document %1").arg(pid);
    return QStringLiteral("row %1 of %2").arg(pid).arg(table);
}

// Adds an UNDOSTEPS row in state 'D' for the current user and OS user and returns its PID from
// RETURNING. Callers pass kind 'C' for a change, 'U' for an undo and 'R' for a redo; a zero target
// is stored as NULL.
qint32 insertStepRow(TIBODatabase &db, Transaction *tr, QChar kind, qint32 target,
                     const QString &title)
{
    TIBOQuery q(&db);
    q.setTransaction(tr);
    q.setSQL(QStringLiteral("INSERT INTO UNDOSTEPS (KIND, TARGET, DBUSER, OSUSER, MADEAT, TITLE, "
                            "STATE) VALUES (:KIND, :TARGET, CURRENT_USER, %1, CURRENT_TIMESTAMP, "
                            ":TITLE, 'D') RETURNING PID")
                     .arg(QLatin1String(kOsUser)));
    q.ParamByName(QStringLiteral("KIND")).setAsString(QString(kind));
    if (target)
        q.ParamByName(QStringLiteral("TARGET")).setAsInteger(target);
    else
        q.ParamByName(QStringLiteral("TARGET")).clear();
    // Titles longer than 300 characters are cut to 300, as setTitle also does.
    q.ParamByName(QStringLiteral("TITLE")).setAsString(title.left(300));
    q.Open();
    // RETURNING gives no row when nothing was inserted.
    if (q.IsEmpty())
        throw DatabaseError(QStringLiteral("The step could not be recorded."));
    return q.FieldByName(QStringLiteral("PID")).AsInteger();
}

// Marks the changes that follow, on the connection (session) or in the
// transaction, as belonging to `step` (0: none).
void markStep(TIBODatabase &db, Transaction *tr, qint32 step)
{
    TIBOQuery q(&db);
    q.setTransaction(tr);
    // With a transaction, the mark is kept in USER_TRANSACTION and ends with that transaction;
    // without one, it is kept in USER_SESSION until cleared. A step of 0 binds NULL, which removes
    // the variable. The cast is needed because rdb$set_context takes text.
    q.setSQL(QStringLiteral("select rdb$set_context('%1', 'PL_STEP', cast(:STEP as "
                            "varchar(20))) as a from rdb$database")
                     .arg(tr ? QLatin1String("USER_TRANSACTION") : QLatin1String("USER_SESSION")));
    if (step)
        q.ParamByName(QStringLiteral("STEP")).setAsString(QString::number(step));
    else
        q.ParamByName(QStringLiteral("STEP")).clear();
    // Opening the select is what runs rdb$set_context; the returned row is not used.
    q.Open();
    q.Close();
}

// The user's undone steps can no longer be redone once they change something new.
void endRedo(TIBODatabase &db, Transaction *tr)
{
    // Moves every undone ('U') change step of this user to 'X', which findSteps never offers for
    // redo. It runs when a transaction step begins and when a session step ends having changed
    // rows.
    TIB_DSQL u(&db);
    u.setTransaction(tr);
    u.setSQL(QStringLiteral("UPDATE UNDOSTEPS S SET S.STATE = 'X' WHERE S.KIND = 'C' AND "
                            "S.STATE = 'U' AND %1")
                     .arg(ownSteps()));
    u.Execute();
}

// Records of UNDOSTEPS itself, such as a setTitle, do not count as changes. The destructor relies
// on this to drop steps that changed nothing.
bool stepChangedRows(TIBODatabase &db, qint32 step)
{
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select first 1 aid from auditlog where stepid = :STEP and "
                            "tablename <> 'UNDOSTEPS'"));
    q.ParamByName(QStringLiteral("STEP")).setAsInteger(step);
    q.Open();
    return !q.IsEmpty();
}

// The user's steps that Undo (or Redo) would take, in the order it would take them.
std::vector<UndoStepInfo> findSteps(TIBODatabase &db, bool redo, int limit)
{
    // Undo takes done steps newest first by PID. Redo takes undone steps by the undo that took
    // them back, newest first. For example, if A is undone by step 10 and then B by step 11, redo
    // offers B first.
    const QString where = redo ? QStringLiteral("S.STATE = 'U'") : QStringLiteral("S.STATE = 'D'");
    const QString order = redo ? QStringLiteral("S.UNDONEBY DESC") : QStringLiteral("S.PID DESC");
    TIBOQuery q(&db);
    // The first arg call fills %1 to %3 and the second fills %4. A limit below 1 becomes 1. Only
    // steps that have a record outside UNDOSTEPS are listed.
    q.setSQL(QStringLiteral("SELECT FIRST %4 S.PID, S.TITLE, S.MADEAT, S.UNDONEBY FROM UNDOSTEPS S "
                            "WHERE S.KIND = 'C' AND %1 AND %2 AND EXISTS (SELECT 1 FROM AUDITLOG A "
                            "WHERE A.STEPID = S.PID AND A.TABLENAME <> 'UNDOSTEPS') ORDER BY %3")
                     .arg(where, ownSteps(), order)
                     .arg(qMax(1, limit)));
    q.Open();
    std::vector<UndoStepInfo> out;
    const auto rows = q.store();
    for (int i = 0; i < rows->rowCount(); ++i) {
        UndoStepInfo info;
        info.id = qint32(rows->int64Value(i, 0));
        info.title = rows->textValue(i, 1);
        info.madeAt = rows->dateTimeValue(i, 2);
        // The records an undo applies are the step's own; a redo's are its last undo's.
        const qint32 records = redo ? qint32(rows->int64Value(i, 3)) : info.id;
        // One extra query per listed step. A SETTINGS record of the records to be reversed whose
        // changes text contains 'PASSWORD=' sets changesPassword, so a caller can see beforehand
        // that check() will ask for the password.
        TIBOQuery p(&db);
        p.setSQL(QStringLiteral("select first 1 aid from auditlog where stepid = :STEP and "
                                "tablename = 'SETTINGS' and changes containing 'PASSWORD='"));
        p.ParamByName(QStringLiteral("STEP")).setAsInteger(records);
        p.Open();
        info.changesPassword = !p.IsEmpty();
        out.push_back(info);
    }
    return out;
}

// The first step findSteps gives with limit 1, or nullopt when the user has none.
std::optional<UndoStepInfo> findStep(TIBODatabase &db, bool redo)
{
    auto steps = findSteps(db, redo, 1);
    if (steps.empty())
        return std::nullopt;
    return steps.front();
}

// Applies the inverse of one step's records, newest first, inside the
// caller's transaction; refuses (throws) at the first row that no longer
// holds what the step left.
class StepReverser
{
public:
    // Holds references to the caller's database, transaction and options, so it lives only inside
    // reverseStep. The action and result texts go into every refusal message.
    StepReverser(TIBODatabase &db, Transaction &tr, const QString &action, const QString &result,
                 const UndoOptions &options)
        : m_db(db), m_tr(tr), m_action(action), m_result(result), m_options(options)
    { }

    std::vector<StepRecord> read(qint32 step);
    void check(const std::vector<StepRecord> &records);
    // No row of the step was changed since, but by the step's own undos and
    // redos or by steps that have been undone since.
    void checkUnchangedSince(qint32 source, qint32 changeStep,
                             const std::vector<StepRecord> &records);
    // Undoes one record's change inside the transaction; refuses when the row no longer matches
    // the record.
    void apply(const StepRecord &r);
    // Runs after every record has been applied, so it sees the books as the reversal leaves them.
    void checkAccounts(qint32 newStep, const std::vector<StepRecord> &records);

private:
    TIB_DSQL &statement(const QString &sql);
    void execute(TIB_DSQL &s);
    void bindValue(TIB_DSQL &s, const QString &name, const std::optional<QString> &value);
    // A hidden column (the login password) put back to `before`.
    void bindHidden(TIB_DSQL &s, const QString &name, bool before);
    QString match(const QString &table, const QList<AuditChange> &changes,
                  QStringList *names) const;
    [[noreturn]] void refuseChanged(const StepRecord &r);
    [[noreturn]] void refuse(const QString &why);
    const QSet<QString> &columnsOf(const QString &table);

    TIBODatabase &m_db;
    Transaction &m_tr;
    QString m_action, m_result;
    const UndoOptions &m_options;
    // Statements cached by their SQL text, so records of the same table and columns reuse one
    // prepared statement for the whole transaction.
    QHash<QString, std::shared_ptr<TIB_DSQL>> m_statements;
    // Column names of each table, filled the first time columnsOf asks for that table.
    QHash<QString, QSet<QString>> m_columns;
    // Hash of options.password, computed at most once, when the first hidden value is bound.
    std::optional<QString> m_passwordHash;
};

// Reads the step's records oldest first, inside the reversing transaction. The whole reversal is
// refused at the first record with an undecodable changes text, a table outside undoableTable, an
// operation other than I, U or D, or a column its table no longer has.
std::vector<StepRecord> StepReverser::read(qint32 step)
{
    TIBOQuery q(&m_db);
    q.setTransaction(&m_tr);
    q.setSQL(QStringLiteral("select aid, tablename, rowpid, operation, changes from auditlog "
                            "where stepid = :STEP and tablename <> 'UNDOSTEPS' order by aid"));
    q.ParamByName(QStringLiteral("STEP")).setAsInteger(step);
    q.Open();
    const auto rows = q.store();
    std::vector<StepRecord> out;
    out.reserve(size_t(rows->rowCount()));
    for (int i = 0; i < rows->rowCount(); ++i) {
        StepRecord r;
        r.aid = rows->int64Value(i, 0);
        r.table = rows->textValue(i, 1).trimmed();
        r.pid = qint32(rows->int64Value(i, 2));
        const QString op = rows->textValue(i, 3);
        // An empty operation becomes a null QChar, which the check below refuses.
        r.op = op.isEmpty() ? QChar() : op.at(0);
        const auto changes = decodeAuditChanges(rows->textValue(i, 4));
        if (!changes || !undoableTable(r.table)
            || (r.op != QLatin1Char('I') && r.op != QLatin1Char('U') && r.op != QLatin1Char('D')))
            refuse(QStringLiteral("record %1 of the change record is not one this program can "
                                  "take back")
                           .arg(r.aid));
        r.changes = *changes;
        for (const AuditChange &c : r.changes)
            if (!columnsOf(r.table).contains(c.column))
                refuse(QStringLiteral("%1 has no column %2 any more")
                               .arg(rowName(r.table, r.pid), c.column));
        out.push_back(std::move(r));
    }
    return out;
}

// Reads the names from rdb$relation_fields once per table. A table the books do not have gives an
// empty set, so every column of its records is refused.
const QSet<QString> &StepReverser::columnsOf(const QString &table)
{
    auto it = m_columns.find(table);
    if (it != m_columns.end())
        return *it;
    TIBOQuery q(&m_db);
    q.setTransaction(&m_tr);
    q.setSQL(QStringLiteral("select trim(rdb$field_name) as name from rdb$relation_fields where "
                            "rdb$relation_name = :TABLENAME"));
    q.ParamByName(QStringLiteral("TABLENAME")).setAsString(table);
    q.Open();
    QSet<QString> names;
    const auto rows = q.store();
    for (int i = 0; i < rows->rowCount(); ++i)
        names.insert(rows->textValue(i, 0).trimmed());
    return *m_columns.insert(table, names);
}

// Only records that write a hidden value back into a row need the password: updates and deletes
// whose hidden column had a value before. An insert's inverse deletes the row instead. This runs
// before any row is touched, so nothing changes when the password is missing.
void StepReverser::check(const std::vector<StepRecord> &records)
{
    for (const StepRecord &r : records)
        for (const AuditChange &c : r.changes)
            if (c.hidden && c.hiddenBefore && r.op != QLatin1Char('I') && !m_options.password)
                throw UndoNeedsPassword(
                        QStringLiteral("%1 puts the login password back: type the password it "
                                       "puts back.")
                                .arg(m_action));
}

// Looks for the first record of `source` whose row has a later record from a step that still
// counts. A step counts if it is none at all (t.pid null), or if it is done and is neither
// changeStep nor an undo or redo of it. Undos and redos resolve to their target through coalesce.
// For example, if step 5 changed entry 9 and done step 7 changed it later, this refuses; after
// step 7 is undone, its state is 'U' and the check passes.
void StepReverser::checkUnchangedSince(qint32 source, qint32 changeStep,
                                       const std::vector<StepRecord> &records)
{
    TIBOQuery q(&m_db);
    q.setTransaction(&m_tr);
    // Per record, its row's later records through IX_AUDITLOG_ROW ("+ 0": never
    // a range of the primary key, which would read every later record).
    q.setSQL(QStringLiteral(
            "select first 1 r.aid from auditlog r where r.stepid = :SOURCE and r.tablename <> "
            "'UNDOSTEPS' and exists (select 1 from auditlog a left join undosteps s on s.pid = "
            "a.stepid left join undosteps t on t.pid = coalesce(s.target, s.pid) where "
            "a.tablename = r.tablename and a.rowpid = r.rowpid and a.aid + 0 > r.aid and (t.pid "
            "is null or (t.pid <> :STEP and t.state = 'D')))"));
    q.ParamByName(QStringLiteral("SOURCE")).setAsInteger(source);
    q.ParamByName(QStringLiteral("STEP")).setAsInteger(changeStep);
    q.Open();
    if (q.IsEmpty())
        return;
    // Only the first record found is reported; refuseChanged throws for it.
    const qint64 aid = q.FieldByName(QStringLiteral("AID")).AsInt64();
    for (const StepRecord &r : records)
        if (r.aid == aid)
            refuseChanged(r);
}

// Creates the statement on first use, bound to the reversing transaction. The shared_ptr keeps the
// returned reference valid when the hash grows.
TIB_DSQL &StepReverser::statement(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        auto s = std::make_shared<TIB_DSQL>(&m_db);
        s->setTransaction(&m_tr);
        s->setSQL(sql);
        it = m_statements.insert(sql, s);
    }
    return **it;
}

// A value the record holds as absent (nullopt) is bound as NULL.
void StepReverser::bindValue(TIB_DSQL &s, const QString &name, const std::optional<QString> &value)
{
    if (value)
        s.ParamByName(name).setAsString(*value);
    else
        s.ParamByName(name).clear();
}

// Hidden values are not kept in the record. An empty-before value writes NULL; otherwise the
// column gets the hash of the typed password.
void StepReverser::bindHidden(TIB_DSQL &s, const QString &name, bool before)
{
    if (!before) {
        s.ParamByName(name).clear();
        return;
    }
    if (!m_passwordHash)
        m_passwordHash = hashPassword(m_options.password.value_or(QString()));
    s.ParamByName(name).setAsString(*m_passwordHash);
}

// Every visible column of `changes` holds its value after the change, byte
// for byte (the '|' keeps blanks at the end significant).
QString StepReverser::match(const QString &table, const QList<AuditChange> &changes,
                            QStringList *names) const
{
    QString sql;
    const QString key = keyColumn(table);
    for (const AuditChange &c : changes) {
        // Hidden columns cannot be compared because their values are not recorded. The key column
        // is matched separately through KEYPID.
        if (c.hidden || c.column == key)
            continue;
        // Both sides are cast to VARCHAR(1000), so any column type compares as text, and IS NOT
        // DISTINCT FROM lets NULL match NULL. Each compared column is added to names, and callers
        // bind A_ parameters only for those columns.
        sql += QStringLiteral(" AND (CAST(T.\"%1\" AS VARCHAR(1000)) || '|') IS NOT DISTINCT "
                              "FROM (CAST(:A_%1 AS VARCHAR(1000)) || '|')")
                       .arg(c.column);
        names->append(c.column);
    }
    return sql;
}

void StepReverser::apply(const StepRecord &r)
{
    // The table name is quoted, so it is used exactly as stored.
    const QString table = QStringLiteral("\"%1\"").arg(r.table);
    if (r.op == QLatin1Char('I')) { // added: delete it, if it is as the step left it
        QStringList names;
        const QString sql =
                QStringLiteral("DELETE FROM %1 T WHERE T.%2 = :KEYPID%3")
                        .arg(table, keyColumn(r.table), match(r.table, r.changes, &names));
        TIB_DSQL &s = statement(sql);
        s.ParamByName(QStringLiteral("KEYPID")).setAsInteger(r.pid);
        for (const AuditChange &c : r.changes)
            if (names.contains(c.column))
                bindValue(s, QStringLiteral("A_") + c.column, c.after);
        execute(s);
        // Zero rows means the row is gone or a visible column differs from what the step left.
        if (s.RowsAffected() != 1)
            refuseChanged(r);
    } else if (r.op == QLatin1Char('D')) { // deleted: add it back as it was
        // Every recorded column, hidden ones included, is inserted with its before value as text,
        // which the engine converts to the column's type.
        QStringList columns, values;
        for (const AuditChange &c : r.changes) {
            columns << QStringLiteral("\"%1\"").arg(c.column);
            values << QStringLiteral("CAST(:B_%1 AS VARCHAR(1000))").arg(c.column);
        }
        TIB_DSQL &s = statement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(table, columns.join(QLatin1String(", ")),
                                             values.join(QLatin1String(", "))));
        for (const AuditChange &c : r.changes) {
            if (c.hidden)
                bindHidden(s, QStringLiteral("B_") + c.column, c.hiddenBefore);
            else
                bindValue(s, QStringLiteral("B_") + c.column, c.before);
        }
        // Connection loss and lock conflicts pass through unchanged. For any other failure, a row
        // that exists again under the key counts as changed since; otherwise the engine's message
        // is given.
        try {
            s.Execute();
        } catch (const DatabaseError &e) {
            if (e.connectionLost() || e.lockConflict())
                throw;
            TIBOQuery q(&m_db);
            q.setTransaction(&m_tr);
            q.setSQL(QStringLiteral("select 1 from %1 where %2 = :PID")
                             .arg(table, keyColumn(r.table)));
            q.ParamByName(QStringLiteral("PID")).setAsInteger(r.pid);
            q.Open();
            if (!q.IsEmpty())
                refuseChanged(r);
            refuse(QStringLiteral("%1 cannot be put back: %2")
                           .arg(rowName(r.table, r.pid), e.message()));
        }
    } else { // changed: change it back, if it still holds what the step left
        // Sets every recorded column to its before value, but only where the key matches and every
        // visible column still holds its after value. A column can therefore be bound twice, once
        // as B_ and once as A_.
        QStringList names, sets;
        for (const AuditChange &c : r.changes)
            sets << QStringLiteral("\"%1\" = CAST(:B_%1 AS VARCHAR(1000))").arg(c.column);
        const QString sql = QStringLiteral("UPDATE %1 T SET %2 WHERE T.%3 = :KEYPID%4")
                                    .arg(table, sets.join(QLatin1String(", ")), keyColumn(r.table),
                                         match(r.table, r.changes, &names));
        TIB_DSQL &s = statement(sql);
        s.ParamByName(QStringLiteral("KEYPID")).setAsInteger(r.pid);
        for (const AuditChange &c : r.changes) {
            if (c.hidden)
                bindHidden(s, QStringLiteral("B_") + c.column, c.hiddenBefore);
            else
                bindValue(s, QStringLiteral("B_") + c.column, c.before);
            if (names.contains(c.column))
                bindValue(s, QStringLiteral("A_") + c.column, c.after);
        }
        execute(s);
        if (s.RowsAffected() != 1)
            refuseChanged(r);
    }
}

// A refusal by the books is rethrown in this reversal's words, and any other error passes through.
// Trailing full stops are removed so refuse's ". Nothing was" does not double them.
void StepReverser::execute(TIB_DSQL &s)
{
    try {
        s.Execute();
    } catch (const ChangeRefused &e) {
        // The books refused it (an entry of a locked period): their words say why.
        QString why = e.message().trimmed();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        refuse(why);
    }
}

// Entries the new step wrote must name an account the books still have; an
// account code the step takes away must not be in use.
void StepReverser::checkAccounts(qint32 newStep, const std::vector<StepRecord> &records)
{
    // The inverse's changes are recorded under newStep, so this finds an entry the inverse wrote
    // and did not delete whose non-blank account code no longer exists.
    TIBOQuery q(&m_db);
    q.setTransaction(&m_tr);
    q.setSQL(QStringLiteral(
            "select first 1 p.pid, p.accountcode from auditlog a join purselog p on p.pid = "
            "a.rowpid where a.stepid = :STEP and a.tablename = 'PURSELOG' and a.operation <> 'D' "
            "and p.accountcode is not null and p.accountcode <> '' and not exists (select 1 "
            "from accounts c where c.accountcode = p.accountcode)"));
    q.ParamByName(QStringLiteral("STEP")).setAsInteger(newStep);
    q.Open();
    if (!q.IsEmpty())
        refuse(QStringLiteral("entry %1 needs account %2, which has since been deleted or renamed")
                       .arg(q.FieldByName(QStringLiteral("PID")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString()));
    // The codes the inverse took away: an added account's, a changed one's new code.
    QSet<QString> codes;
    // Only an added or changed account takes a code away: its after code. For example, if a step
    // added account 400 and later entries used 400, undoing the step deletes 400 and the loop
    // below refuses, naming one of those entries.
    for (const StepRecord &r : records) {
        if (r.table != QLatin1String("ACCOUNTS") || r.op == QLatin1Char('D'))
            continue;
        for (const AuditChange &c : r.changes)
            if (c.column == QLatin1String("ACCOUNTCODE") && c.after)
                codes.insert(*c.after);
    }
    for (const QString &code : std::as_const(codes)) {
        TIBOQuery u(&m_db);
        u.setTransaction(&m_tr);
        u.setSQL(QStringLiteral("select first 1 p.pid from purselog p where p.accountcode = :CODE "
                                "and not exists (select 1 from accounts c where c.accountcode = "
                                ":CODE)"));
        u.ParamByName(QStringLiteral("CODE")).setAsString(code);
        u.Open();
        if (!u.IsEmpty())
            refuse(QStringLiteral("account %1 is used by entries made since (entry %2)")
                           .arg(code)
                           .arg(u.FieldByName(QStringLiteral("PID")).AsInteger()));
    }
}

// Produces, for example, "Undo of X cannot be done: entry 5 no longer holds what the step left.
// Nothing was undone." The throw leaves reverseStep before its Commit.
void StepReverser::refuse(const QString &why)
{
    throw ChangeRefused(
            QStringLiteral("%1 cannot be done: %2. Nothing was %3.").arg(m_action, why, m_result));
}

void StepReverser::refuseChanged(const StepRecord &r)
{
    // Who changed it: the latest committed record of the row.
    AuditSession session;
    // When the row has no committed record newer than the step's, there is no one to name, so only
    // a general message is given.
    const auto last = lastChangeOf(m_db, r.table, r.pid, &session);
    if (!last || last->aid <= r.aid)
        refuse(QStringLiteral("%1 no longer holds what the step left")
                       .arg(rowName(r.table, r.pid)));
    QString what;
    // For updates, the message also lists what the later change altered.
    if (const auto changes = decodeAuditChanges(last->changes);
        changes && last->operation == QLatin1Char('U'))
        what = QStringLiteral(" (%1)").arg(describeAuditChanges(*changes));
    refuse(QStringLiteral("%1 was %2 since by %3 on %4%5")
                   .arg(rowName(r.table, r.pid), operationName(last->operation),
                        describeSession(session),
                        last->at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), what));
}

// Undo (`undoing`) or redo of `step` in one transaction.
void reverseStep(TIBODatabase &db, const UndoStepInfo &step, const UndoOptions &options,
                 bool undoing)
{
    // For example, "Undo of Change of entry 12 (...)". The new step's title is the same text with
    // its first letter in lower case.
    const QString action = QStringLiteral("%1 %2").arg(
            undoing ? QStringLiteral("Undo of") : QStringLiteral("Redo of"), step.title);
    const QString result = undoing ? QStringLiteral("undone") : QStringLiteral("redone");
    Transaction tr(db);
    // The step as it stands now: still the user's, still in the state to go back from.
    TIBOQuery q(&db);
    q.setTransaction(&tr);
    q.setSQL(QStringLiteral("SELECT S.UNDONEBY FROM UNDOSTEPS S WHERE S.PID = :STEP AND S.KIND = "
                            "'C' AND S.STATE = :STATE AND %1")
                     .arg(ownSteps()));
    q.ParamByName(QStringLiteral("STEP")).setAsInteger(step.id);
    q.ParamByName(QStringLiteral("STATE"))
            .setAsString(undoing ? QStringLiteral("D") : QStringLiteral("U"));
    q.Open();
    if (q.IsEmpty())
        throw ChangeRefused(QStringLiteral("%1 cannot be done: the step is no longer there to be "
                                           "%2 (another window may have %2 it). Nothing was %2.")
                                    .arg(action, result));
    // An undo reverses the step's own records. A redo reverses the records of the undo that took
    // the step back, which puts the step's changes in place again.
    const qint32 source = undoing ? step.id : q.FieldByName(QStringLiteral("UNDONEBY")).AsInteger();

    // The new step targets step.id. checkUnchangedSince resolves it to that step and so does not
    // count it as a later change.
    const qint32 newStep = insertStepRow(db, &tr, undoing ? QLatin1Char('U') : QLatin1Char('R'),
                                         step.id, action.toLower().left(1) + action.mid(1));
    // Marks the transaction, so the triggers record the inverse's changes under the new step,
    // which later redos and checkAccounts read.
    markStep(db, &tr, newStep);
    TIB_DSQL u(&db);
    u.setTransaction(&tr);
    // A redo leaves UNDONEBY as it was; a later undo overwrites it.
    u.setSQL(undoing ? QStringLiteral("UPDATE UNDOSTEPS SET STATE = 'U', UNDONEBY = :NEWSTEP "
                                      "WHERE PID = :STEP")
                     : QStringLiteral("UPDATE UNDOSTEPS SET STATE = 'D' WHERE PID = :STEP"));
    if (undoing)
        u.ParamByName(QStringLiteral("NEWSTEP")).setAsInteger(newStep);
    u.ParamByName(QStringLiteral("STEP")).setAsInteger(step.id);
    u.Execute();

    // The order is: read, password check, unchanged check, apply, account check, commit. Any
    // refusal throws before the commit.
    StepReverser reverser(db, tr, action, result, options);
    const std::vector<StepRecord> records = reverser.read(source);
    reverser.check(records);
    reverser.checkUnchangedSince(source, step.id, records);
    std::vector<const StepRecord *> order;
    // Newest record first, so a row's later update is taken back before the insert that made it is
    // deleted.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        order.push_back(&*it);
    // Documents go back after their entries: an entry's delete took its
    // documents with it, and the engine recorded theirs before the entry's.
    std::stable_partition(order.begin(), order.end(), [](const StepRecord *r) {
        // The partition is stable, so both groups keep newest-first order; deleted documents move
        // after everything else.
        return !(r->op == QLatin1Char('D') && r->table == QLatin1String("DOCUMENTS"));
    });
    for (const StepRecord *r : order)
        reverser.apply(*r);
    reverser.checkAccounts(newStep, records);
    tr.Commit();
}

} // namespace

// A session step joins the step already active on this connection (same id, m_joined) or adds its
// own row and marks the session. Redo is ended only in the destructor, once the step is known to
// have changed rows.
UndoStep::UndoStep(TIBODatabase &db, const QString &title) : m_db(db)
{
    auto &active = activeSteps();
    if (active.contains(&db)) {
        m_id = active.value(&db);
        m_joined = true;
        return;
    }
    m_id = insertStepRow(db, nullptr, QLatin1Char('C'), 0, title);
    markStep(db, nullptr, m_id);
    active.insert(&db, m_id);
}

// The mark lives in the transaction and ends with it, so this step is never registered in
// activeSteps. Redo is ended at once, inside the same transaction.
UndoStep::UndoStep(Transaction &tr, const QString &title) : m_db(tr.database()), m_tr(&tr)
{
    endRedo(m_db, m_tr);
    m_id = insertStepRow(m_db, m_tr, QLatin1Char('C'), 0, title);
    markStep(m_db, m_tr, m_id);
}

// Only the outermost session step cleans up: it clears the mark, then deletes its row if the step
// changed nothing, otherwise ends redo. Errors are swallowed because this is a destructor.
UndoStep::~UndoStep()
{
    if (m_tr || m_joined)
        return; // a transaction's step goes with it; an outer step ends the marking
    activeSteps().remove(&m_db);
    try {
        markStep(m_db, nullptr, 0);
        if (!stepChangedRows(m_db, m_id)) {
            TIB_DSQL d(&m_db);
            d.setSQL(QStringLiteral("DELETE FROM UNDOSTEPS WHERE PID = :STEP"));
            d.ParamByName(QStringLiteral("STEP")).setAsInteger(m_id);
            d.Execute();
        } else {
            endRedo(m_db, nullptr);
        }
    } catch (const std::exception &) {
        // A lost connection drops its marking with it; a step left without
        // changes is never offered (nextUndoStep looks for its records).
    }
}

// Runs in the step's transaction; a session step passes a null transaction.
void UndoStep::setTitle(const QString &title)
{
    TIB_DSQL u(&m_db);
    u.setTransaction(m_tr);
    u.setSQL(QStringLiteral("UPDATE UNDOSTEPS SET TITLE = :TITLE WHERE PID = :STEP"));
    u.ParamByName(QStringLiteral("TITLE")).setAsString(title.left(300));
    u.ParamByName(QStringLiteral("STEP")).setAsInteger(m_id);
    u.Execute();
}

// The first row of `table` this step inserted, or 0 if none. Running in m_tr lets a transaction
// step see its own inserts before they are committed.
qint32 UndoStep::addedPid(const QString &table) const
{
    TIBOQuery q(&m_db);
    q.setTransaction(m_tr);
    q.setSQL(QStringLiteral("select first 1 rowpid from auditlog where stepid = :STEP and "
                            "tablename = :TABLENAME and operation = 'I' order by aid"));
    q.ParamByName(QStringLiteral("STEP")).setAsInteger(m_id);
    q.ParamByName(QStringLiteral("TABLENAME")).setAsString(table);
    q.Open();
    return q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("ROWPID")).AsInteger();
}

std::optional<UndoStepInfo> nextUndoStep(TIBODatabase &db)
{
    return findStep(db, false);
}

std::optional<UndoStepInfo> nextRedoStep(TIBODatabase &db)
{
    return findStep(db, true);
}

// A limit below 1 is treated as 1.
std::vector<UndoStepInfo> undoableSteps(TIBODatabase &db, int limit)
{
    return findSteps(db, false, limit);
}

std::vector<UndoStepInfo> redoableSteps(TIBODatabase &db, int limit)
{
    return findSteps(db, true, limit);
}

void undoStep(TIBODatabase &db, const UndoStepInfo &step, const UndoOptions &options)
{
    reverseStep(db, step, options, true);
}

void redoStep(TIBODatabase &db, const UndoStepInfo &step, const UndoOptions &options)
{
    reverseStep(db, step, options, false);
}

// For example, ("Change", 12, " Acme ", amount) gives "Change of entry 12 (Acme " followed by the
// amount's two-argument toString text and ")".
QString entryStepTitle(const QString &what, qint32 pid, const QString &payee, Money amount)
{
    return QStringLiteral("%1 of entry %2 (%3 %4)")
            .arg(what)
            .arg(pid)
            .arg(payee.trimmed(), amount.toString(2));
}
