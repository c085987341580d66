#pragma once
// The books carry a schema version, and every version of the program opens
// books of every earlier version by upgrading them one numbered step at a
// time. The steps are listed in plSchemaUpgrade.cpp; docs/DESIGN.md says how
// to add one.
//
// Each step runs in one transaction together with the statement that moves
// the version to its number (the stored procedure SCHEMA_VERSION), so a step
// is whole or absent: a failure, a lost connection or a killed program rolls
// it back and the books stay at the version before it. That same statement
// is each step's claim on the books: a second program upgrading the same
// shared books at the same moment waits on it, finds the step done once the
// first program commits, and goes on from there.

#include "plData.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

class TIBODatabase;

// One upgrade step: the statements (DDL included) that take the books from
// version `version - 1` to `version`. They run in order in one transaction;
// none may use an object another statement of the same step creates in a
// data statement (Firebird refuses that before the commit).
struct SchemaStep
{
    int version = 0;
    QString title; // what the step brings, for messages
    QStringList statements;
};

// The steps of this program, oldest first; the last one's number is the
// version of the books this program makes and understands.
const std::vector<SchemaStep> &schemaSteps();
int programSchemaVersion();

// The version the books are at: 0 for books made before the books carried one.
int booksSchemaVersion(TIBODatabase &db);
// The statement that sets the books' version: the first of every step.
QString schemaVersionStatement(int version);

// Books at a version newer than this program knows.
class BooksTooNewError : public DatabaseError
{
public:
    BooksTooNewError(int books, int program);
    int booksVersion() const { return m_books; }
    int programVersion() const { return m_program; }

private:
    int m_books, m_program;
};

// A step that failed: its message says which step, why, and that the books
// were left at the version before it.
class UpgradeError : public DatabaseError
{
public:
    UpgradeError(const QString &message, int versionLeft)
        : DatabaseError(message), m_versionLeft(versionLeft)
    { }
    int versionLeft() const { return m_versionLeft; }

private:
    int m_versionLeft;
};

struct UpgradeOptions
{
    // How long to wait, in all, for another program upgrading the same books.
    std::chrono::seconds waitForOthers{ 60 };
    // Called each time another program's upgrade is found in the way, before
    // waiting for it again.
    std::function<void(const QString &)> waiting;
};

struct UpgradeResult
{
    int from = 0; // the version found
    int to = 0; // the version left
    int stepsRun = 0; // by this call; 0 when another program did them
};

// Brings the books up to the last of `steps`. Throws BooksTooNewError for
// books beyond it, UpgradeError when a step fails (the books stay at the
// version before that step), DatabaseError when another program's upgrade
// did not end within options.waitForOthers.
UpgradeResult upgradeBooks(TIBODatabase &db, const std::vector<SchemaStep> &steps,
                           const UpgradeOptions &options = {});

// What every connection of the program does right after attaching: refuse
// books newer than the program, upgrade older ones.
void bringBooksUpToDate(TIBODatabase &db);
