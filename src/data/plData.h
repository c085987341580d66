#pragma once
// The data layer: one Firebird attachment per TData, queries whose rows are
// fetched into memory with a current row and BOF/EOF flags, and a single
// statement object. Every statement runs in its own read-committed
// transaction that is committed as soon as the statement has run, so what a
// dialog saves is visible to every other connection at once.

#include "plError.h"
#include "plGlobals.h"
#include "plMoney.h"
#include "plRowStore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace Firebird {
class IAttachment;
class IStatement;
class IMessageMetadata;
} // namespace Firebird

// Every database failure: Firebird's own message, ready for the error box.
class DatabaseError : public PurselogError
{
public:
    explicit DatabaseError(const QString &message, bool connectionLost = false,
                           bool lockConflict = false)
        : PurselogError(message), m_connectionLost(connectionLost), m_lockConflict(lockConflict)
    { }
    bool connectionLost() const { return m_connectionLost; }
    // Another user's change was in the way (a wait that ran out, a deadlock,
    // an update conflict): the same work may succeed a moment later.
    bool lockConflict() const { return m_lockConflict; }

private:
    bool m_connectionLost;
    bool m_lockConflict;
};

// An UPDATE or DELETE that found no row to change: what the user was told
// is in the message (the row was deleted by someone else, the books have no
// settings row); nothing was written.
class NoRowChanged : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// A change the books themselves refused (a period that was lodged and is
// locked, a record that can never be changed): the message says why, and
// how to go on, in words.
class ChangeRefused : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

struct ConnectionParams
{
    bool local = true; // embedded engine in this process
    QString databaseName; // what is attached: a file, or host[/port]:path
    QString path; // the database file as the server sees it
    QString user;
    QString password; // plain
    // The books exactly as they are: no schema version check, no upgrade.
    // Only for making books and for looking at old ones (tests, tools).
    bool openAsIs = false;
};

// The connection an INI describes (protocol, server, path, file, user,
// scrambled password). A local path that is not absolute is taken relative to
// the program folder; the drive letter of a local connection has no meaning here.
ConnectionParams buildConnectionParams(const IniConfig &ini, const QString &programFolder);
// The program's own connection: its INI and program folder.
inline ConnectionParams buildConnectionParams()
{
    return buildConnectionParams(programIni, sStartDir);
}

class TIBOQuery;
class StatementBase;
class Transaction;

class TIBODatabase
{
public:
    TIBODatabase();
    ~TIBODatabase();
    TIBODatabase(const TIBODatabase &) = delete;
    TIBODatabase &operator=(const TIBODatabase &) = delete;

    void setParams(const ConnectionParams &p) { m_params = p; }
    const ConnectionParams &params() const { return m_params; }

    void Connect(); // throws DatabaseError
    void Disconnect(); // never throws
    bool Connected() const { return m_att != nullptr; }
    // Statements call this: an unconnected database first tries to connect again.
    Firebird::IAttachment *attachment();
    // Every statement commits on its own; kept for callers that commit explicitly.
    void Commit() { }
    quint64 epoch() const { return m_epoch; }
    // Stops a statement running on this attachment (from another thread).
    void cancelOperation();

    // Every database object of the process, for the commands that must close
    // all connections before they touch the files (backup, restore).
    static std::vector<TIBODatabase *> DisconnectAll(); // returns those that were connected
    static void ReconnectAll(const std::vector<TIBODatabase *> &dbs); // throws on the first failure

    void registerStatement(StatementBase *s) { m_statements.insert(s); }
    void unregisterStatement(StatementBase *s) { m_statements.erase(s); }
    // A failure that means the link is gone: drop the attachment so the next
    // statement reconnects.
    void connectionLost();

private:
    ConnectionParams m_params;
    Firebird::IAttachment *m_att = nullptr;
    quint64 m_epoch = 0;
    std::set<StatementBase *> m_statements;
};

// The books' handle of one BLOB (Firebird's ISC_QUAD): what a BLOB column
// holds. Travels as a parameter (ParamRef::setAsBlob) and comes back from a
// select of a binary BLOB column (FieldRef::AsBlobId); plBlob.h streams the
// contents.
struct BlobId
{
    quint32 high = 0;
    quint32 low = 0;
    bool isNull() const { return high == 0 && low == 0; }
    qint64 toInt64() const { return qint64((quint64(high) << 32) | low); }
    static BlobId fromInt64(qint64 v)
    {
        return BlobId{ quint32(quint64(v) >> 32), quint32(quint64(v) & 0xffffffffu) };
    }
};

// A parameter value set by a typed setter.
struct ParamValue
{
    enum Kind {
        Unset,
        Null,
        Text,
        Integer,
        BigInt,
        Currency,
        Date,
        DateTime,
        Double,
        Blob
    } kind = Unset;
    QByteArray text;
    qint64 i = 0;
    double d = 0;
    QDate date;
    QDateTime dateTime;
};

class ParamRef
{
public:
    ParamRef(ParamValue &v) : m_v(v) { }
    void setAsString(const QString &s)
    {
        m_v.kind = ParamValue::Text;
        m_v.text = s.toUtf8();
    }
    void setAsInteger(qint32 i)
    {
        m_v.kind = ParamValue::Integer;
        m_v.i = i;
    }
    void setAsInt64(qint64 i)
    {
        m_v.kind = ParamValue::BigInt;
        m_v.i = i;
    }
    void setAsCurrency(Money m)
    {
        m_v.kind = ParamValue::Currency;
        m_v.i = m.raw();
    }
    void setAsDate(QDate d)
    {
        if (d.isValid()) {
            m_v.kind = ParamValue::Date;
            m_v.date = d;
        } else
            clear();
    }
    void setAsDateTime(const QDateTime &dt)
    {
        if (dt.isValid()) {
            m_v.kind = ParamValue::DateTime;
            m_v.dateTime = dt;
        } else
            clear();
    }
    void setAsDouble(double d)
    {
        m_v.kind = ParamValue::Double;
        m_v.d = d;
    }
    void setAsBlob(BlobId id)
    {
        m_v.kind = ParamValue::Blob;
        m_v.i = id.toInt64();
    }
    void clear() { m_v.kind = ParamValue::Null; }

private:
    ParamValue &m_v;
};

// A prepared statement with named parameters (":NAME", case-insensitive).
class StatementBase
{
public:
    explicit StatementBase(TIBODatabase *db = nullptr);
    virtual ~StatementBase();
    StatementBase(const StatementBase &) = delete;
    StatementBase &operator=(const StatementBase &) = delete;

    void setDatabase(TIBODatabase *db);
    TIBODatabase *database() const { return m_db; }
    void setSQL(const QString &sql);
    void clearSQL() { setSQL(QString()); }
    QString SQL() const { return m_sql; }

    ParamRef ParamByName(const QString &name); // throws when the statement has no such parameter
    // Bulk work only: run inside this transaction instead of committing each
    // statement on its own. nullptr restores the commit rule.
    void setTransaction(Transaction *t) { m_transaction = t; }
    QStringList paramNames() const;

    // Drops the prepared handle (the database calls this before it detaches).
    void releaseHandle();

    // "select ... :A ... ':not' ..." -> "select ... ? ...", names in order of use.
    static QString translateParams(const QString &sql, QStringList *names);

protected:
    struct Prepared;
    Prepared &prepare(); // throws
    // Runs the statement; when rows != nullptr, fetches every row into it.
    // progress(rowsSoFar) may return false to stop fetching.
    void run(std::shared_ptr<RowStore> *rows, const std::function<bool(int)> &progress = {});
    [[noreturn]] void fail(const QString &msg);

    TIBODatabase *m_db = nullptr;
    QString m_sql;
    QString m_translated;
    QStringList m_paramOrder; // upper-case name for each '?'
    QHash<QString, ParamValue> m_params;
    std::unique_ptr<Prepared> m_prepared;
    Transaction *m_transaction = nullptr;
    quint64 m_rowsAffected = 0;
};

// How a transaction of several statements runs.
struct TransactionOptions
{
    int lockTimeout = 5; // seconds a write waits for a row another user is changing
    // Sees the books as they were when it began, whatever others commit meanwhile.
    bool snapshot = false;
    // Tables held for the whole transaction. Others may read them but their
    // writes wait until it ends; it begins only once the writes of others
    // to them have ended (or the lock timeout has passed: DatabaseError).
    enum class Hold { Read, Write }; // Read: nobody writes; Write: only this one
    std::vector<std::pair<QString, Hold>> hold;
};

// An explicit transaction of several statements (bulk loads, a save that
// checks its row first, the upgrade steps); rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(TIBODatabase &db, const TransactionOptions &options = {});
    ~Transaction();
    void Commit();
    void Rollback();
    // Runs a statement without parameters or rows (DDL) in this transaction.
    void execute(const QString &sql);
    TIBODatabase &database() const { return m_db; }
    void *handle() const { return m_tra; }

private:
    TIBODatabase &m_db;
    void *m_tra = nullptr;
};

// The single-statement component: INSERT, UPDATE, DELETE.
class TIB_DSQL : public StatementBase
{
public:
    using StatementBase::StatementBase;
    void Execute(); // committed when it returns
    // Rows the last Execute inserted, changed or deleted.
    quint64 RowsAffected() const { return m_rowsAffected; }
    // Execute for a write that must find its row: when it changed none,
    // throws NoRowChanged with `whenNone` (the statement changed nothing).
    void ExecuteExpectingRow(const QString &whenNone);
};

class TIBOQuery;

// The current row's field, read by a typed getter.
class FieldRef
{
public:
    FieldRef(const TIBOQuery &q, int col) : m_q(q), m_col(col) { }
    QString AsString() const;
    qint32 AsInteger() const;
    qint64 AsInt64() const;
    Money AsCurrency() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    double AsFloat() const;
    BlobId AsBlobId() const; // a binary BLOB column
    bool IsNull() const;

private:
    const TIBOQuery &m_q;
    int m_col;
};

// A query whose rows live in memory. Navigation follows the data-set rules
// the windows rely on: opening or First sets BOF, Last or a Next from the last
// row sets EOF, and a move the other way clears the flag.
class TIBOQuery : public QObject, public StatementBase
{
    Q_OBJECT
public:
    explicit TIBOQuery(TIBODatabase *db = nullptr, QObject *parent = nullptr);
    ~TIBOQuery() override;

    // Runs the query and fetches its rows; progress as in run().
    void Open(const std::function<bool(int)> &progress = {});
    void Close();
    bool Active() const { return m_active; }
    void ExecSQL(); // a statement without rows, committed at once
    void Refresh(); // runs the query again

    std::shared_ptr<RowStore> store() const { return m_rows; }
    int RecordCount() const; // rows in the current view order
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    int RecNo() const { return m_pos; } // position in the view order, -1 when empty
    int currentRecord() const; // row index in the store, -1 when none

    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    void MoveTo(int position); // a grid moving its focus

    // The order in which a grid shows the rows (filtered and sorted); null
    // means the store's own order. The position is the current row in it.
    void setViewOrder(std::shared_ptr<const std::vector<int>> order, int position);
    std::shared_ptr<const std::vector<int>> viewOrder() const { return m_order; }

    int fieldIndex(const QString &name) const;
    FieldRef FieldByName(const QString &name) const; // throws when unknown

    // The tables whose rows the windows delete one at a time.
    enum class Table { Journal, Accounts };
    // Deletes the current row from `table` (by its PID), commits, and drops
    // the row from memory without running the query again. A row that is no
    // longer in the table (deleted by someone else) throws NoRowChanged with
    // `whenGone` and leaves the rows as they were.
    void Delete(Table table, const QString &whenGone = QString());

    bool Locate(const QString &field, const QString &value, bool caseInsensitive);

signals:
    void opened();
    void closed();
    void rowRemoved(int storeRow);
    void currentChanged();

private:
    friend class FieldRef;
    void setFlagsAfterOpen();
    std::shared_ptr<RowStore> m_rows;
    std::shared_ptr<const std::vector<int>> m_order;
    bool m_active = false;
    bool m_bof = true;
    bool m_eof = true;
    int m_pos = -1;
};

// The data module: one database connection and the three queries.
class TData : public QObject
{
    Q_OBJECT
public:
    // Creating the module connects (DataModuleCreate) unless told not to; a
    // failed connect throws, and the module stays usable without a connection.
    explicit TData(QObject *owner = nullptr, bool connectNow = true);
    ~TData() override;

    void DataModuleCreate();

    TIBODatabase IBODatabase;
    TIBOQuery qryPurselog;
    TIBOQuery qryAccounts;
    TIBOQuery qrySettings;
};

// Create a database with the schema and the settings row (PID 1). All or
// nothing: when any step fails (a business name longer than the settings
// row keeps, a refused statement, a signal) the new database is removed
// again and the error says so. Existing books are never touched.
void createPurselogDatabase(const ConnectionParams &p, const QString &company,
                            const QString &dataVersion);
// A new database file with the books' page size and character set and
// nothing in it (createPurselogDatabase fills it).
void createEmptyDatabase(const ConnectionParams &p);
// Removes the books p names, for a create that could not be completed.
// Never throws; books the engine cannot open are deleted as a file (local).
void dropPurselogDatabase(const ConnectionParams &p);
// Runs one statement outside any query object (DDL, bulk work).
void executeImmediate(TIBODatabase &db, const QString &sql);
// Recomputes the selectivity of the books' indexes. Firebird never does it
// by itself; statistics taken when the tables were empty make it pick the
// date index for a sum over one account's entries, which then reads every
// entry of the period once per account. Returns false when not permitted.
bool refreshIndexStatistics(TIBODatabase &db);
// The first tables of the books (schema version 0), as statements, from
// db/schema.sql. Everything added since comes with an upgrade step
// (plSchemaUpgrade.h), which new books run as well.
QStringList schemaStatements();
// A script's statements, each ending with ";" at the end of a line; lines
// starting with "--" are left out.
QStringList sqlStatements(const QString &text);
