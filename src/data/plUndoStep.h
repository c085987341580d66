#pragma once
// Undo and redo, built on the change record (plAuditLog.h). Every change the
// program makes is one step: a row of UNDOSTEPS, and the change records the
// triggers write while the step is marked carry its number (AUDITLOG.STEPID).
// Undoing a step applies the inverse of its records, newest first, in one
// transaction: a row it added is deleted, a row it deleted is added back with
// the same PID and every column as it was, a change is changed back. Before
// each row is touched it must still hold what the step left; otherwise the
// whole undo is refused, naming who changed the row since and how, and
// nothing is changed. The undo is itself a step (recorded like every change);
// redoing applies the inverse of the last undo the same way.
//
// Steps belong to the user who made them (the database user and the OS user
// of the connection): each user undoes and redoes only their own. They live
// in the books, so they survive a restart and a backup and restore.

#include "plData.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Marks every change made while it lives as one step with `title` (what the
// menu names: "delete of entry 1042 (ALPHA SUPPLIES 110.00)").
//
// On a connection: for the statements that each commit on their own (the
// windows). The step's number stays set on the connection until the object
// is destroyed; a step inside another one on the same connection joins it.
// In a transaction: the step belongs to that transaction (the import), so
// it is committed or rolled back with the changes.
//
// A step that changed nothing leaves nothing behind. The user's first step
// that changes something ends the redo of the steps undone before it.
class UndoStep
{
public:
    UndoStep(TIBODatabase &db, const QString &title);
    UndoStep(Transaction &tr, const QString &title);
    ~UndoStep();
    UndoStep(const UndoStep &) = delete;
    UndoStep &operator=(const UndoStep &) = delete;

    qint32 id() const { return m_id; }
    // Names the step by what it turned out to be (an entry's new PID).
    void setTitle(const QString &title);
    // The PID of the first row of `table` the step added so far (0: none).
    qint32 addedPid(const QString &table) const;

private:
    TIBODatabase &m_db;
    Transaction *m_tr = nullptr;
    qint32 m_id = 0;
    bool m_joined = false; // inside another step on the same connection
};

struct UndoStepInfo
{
    qint32 id = 0;
    QString title;
    QDateTime madeAt;
    // The step changes the login password: undoing or redoing it asks for
    // the password it puts back.
    bool changesPassword = false;
};

// The step Undo would undo now: the user's last step still done. And the
// step Redo would redo: the user's step undone last, unless the user has made
// a new change since.
std::optional<UndoStepInfo> nextUndoStep(TIBODatabase &db);
std::optional<UndoStepInfo> nextRedoStep(TIBODatabase &db);
// The user's steps in the order Undo (Redo) would take them, at most `limit`.
std::vector<UndoStepInfo> undoableSteps(TIBODatabase &db, int limit);
std::vector<UndoStepInfo> redoableSteps(TIBODatabase &db, int limit);

// What an undo or redo needs besides the step.
struct UndoOptions
{
    // The login password the step puts back, as typed (hashed here); needed
    // when the step changes the password.
    std::optional<QString> password;
};

// The step needs the password it puts back (UndoOptions::password).
class UndoNeedsPassword : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// Undoes or redoes the step (one of the user's own, as nextUndoStep and
// nextRedoStep give) in one transaction. Throws ChangeRefused when a row the
// step touched was changed since (the message names who, when and what), an
// account its entries need is gone, or the step is no longer there to undo;
// UndoNeedsPassword; DatabaseError. Whatever it throws, nothing was changed.
void undoStep(TIBODatabase &db, const UndoStepInfo &step, const UndoOptions &options = {});
void redoStep(TIBODatabase &db, const UndoStepInfo &step, const UndoOptions &options = {});

// "delete of entry 1042 (ALPHA SUPPLIES 110.00)": what was done to an entry.
QString entryStepTitle(const QString &what, qint32 pid, const QString &payee, Money amount);
