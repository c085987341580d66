#pragma once
// The change record: every insert, update and delete of PURSELOG, ACCOUNTS,
// SETTINGS (and the lodged periods' locks and the import rules) is written by database triggers
// into AUDITLOG, whatever program or tool made it, with the session that
// made it (AUDITSESSIONS: the connection's user and, where the engine knows
// them, the OS user, process and host; what the program said of itself).
// Records are only ever added: the database refuses to change or delete one.
//
// Tamper evidence: at safe points (before a lodgement, before a backup, on
// request) the program seals the records written so far into a hash chain
// (SHA-256 over each record and the chain before it). AUDITCHAIN keeps 64
// bits of the chain at every record, AUDITSEALS the whole head at each seal,
// so verifying finds the first record that was changed, deleted or put out
// of order after it was sealed.

#include "plData.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Right after connecting: what the program says of itself for the change
// record (its name and version, the OS user, the process). A plain SQL tool
// says nothing; the engine's own facts come first where it has them.
void setAuditSessionFacts(TIBODatabase &db);

struct AuditSession
{
    int sid = 0;
    qint64 connection = 0;
    QDateTime attachedAt;
    QString dbUser, osUser, process, host, program;
    qint64 processId = 0;
};

// "SYSDBA (OS user ann, /usr/bin/purselog 4242 on host pc1; Purselog
// 1.0.0.1)"; a session that said nothing of itself is "SYSDBA (no program
// named itself)".
QString describeSession(const AuditSession &s);
// The user a filter matches: the database user or the OS user.
bool sessionMatchesUser(const AuditSession &s, const QString &user);

// One column's change. A value that is absent was NULL; a hidden one (the
// login password) is recorded as changed, never with its values.
struct AuditChange
{
    QString column;
    std::optional<QString> before, after;
    bool hidden = false;
    // Of a hidden column: a value was there before, after (not NULL).
    bool hiddenBefore = false, hiddenAfter = false;
};

// The changes of one record, from its CHANGES text; std::nullopt when the
// text is not one the triggers write.
std::optional<QList<AuditChange>> decodeAuditChanges(const QString &text);
// "AMOUNT 110.0000 -> 120.0000; PAYEE ACME -> ACME PTY LTD"
QString describeAuditChanges(const QList<AuditChange> &changes);

struct AuditRecord
{
    qint64 aid = 0;
    int sid = 0;
    qint64 transaction = 0;
    QDateTime at;
    QString table;
    qint32 rowPid = 0;
    QChar operation; // I, U or D
    QString changes; // as stored; decodeAuditChanges reads it
    bool sealed = false;
};

QString operationName(QChar op); // "added", "changed", "deleted"

struct AuditFilter
{
    QDate from, to; // either invalid: open at that end
    QString table; // empty: every table
    qint32 rowPid = 0; // 0: every row
    QString user; // empty: every user (database or OS user, case-insensitive)
    int limit = 0; // 0: all; else at most this many, newest first
};

// The records the filter lets through, newest first, and the sessions they
// name.
struct AuditListing
{
    std::vector<AuditRecord> records;
    QHash<int, AuditSession> sessions;
    bool cutShort = false; // the limit was reached
};
AuditListing readAuditRecords(TIBODatabase &db, const AuditFilter &filter);

// The latest record of one row of a table (who changed it last), if any.
std::optional<AuditRecord> lastChangeOf(TIBODatabase &db, const QString &table, qint32 rowPid,
                                        AuditSession *session = nullptr);

struct SealResult
{
    qint64 records = 0; // sealed by this call
    qint64 lastAid = 0; // the last record sealed so far (0: none)
    QString head; // the chain's head after it, hex; empty when nothing was ever sealed
};

// Seals every record written so far. It waits until the changes others are
// in the middle of are committed (so no record can later appear among the
// sealed ones) and holds theirs back while it runs; all or nothing.
// `progress(done)` is called as records are hashed.
SealResult sealAuditLog(TIBODatabase &db, const std::function<void(qint64)> &progress = {});
// The same inside a transaction of the caller's (a lodgement seals with it),
// which holds the tables auditSealHolds() adds; committed by the caller.
void addAuditSealHolds(TransactionOptions &options);
SealResult sealAuditLogIn(TIBODatabase &db, Transaction &tr,
                          const std::function<void(qint64)> &progress = {});
// The seal the books last took, without sealing.
SealResult lastAuditSeal(TIBODatabase &db);

// The file a backup keeps the seal in, in the program folder.
inline constexpr QLatin1StringView kSealFileName{ "purselog-seal.txt" };
// Before a backup: seals the change record of the books the program's INI
// names and writes the seal into `folder`, so that the archive keeps it
// (purselog-admin audit verify --seal checks books against it). Throws.
SealResult sealForBackup(const QString &folder);

// What verifying found.
struct AuditVerifyReport
{
    QStringList faults; // the first one first; empty when everything agrees
    qint64 sealedRecords = 0;
    qint64 unsealedRecords = 0; // written after the last seal: not faults
    qint64 firstUnsealed = 0, lastUnsealed = 0;
    QString head; // the chain's head at the last seal
    int seals = 0;
    bool ok() const { return faults.isEmpty(); }
};

// Recomputes the chain over every sealed record and compares it with what
// the seals and the chain kept. Stops at the first fault it can name.
AuditVerifyReport verifyAuditLog(TIBODatabase &db,
                                 const std::function<void(qint64)> &progress = {});

// The chain's start, and one record's step of it: exposed for the tests.
QByteArray auditChainStart();
