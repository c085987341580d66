#pragma once
// Journal entries picked the way the command line asks for them: a period,
// a journal type and the find panel's search, in the journal's own order
// (newest first).

#include "plGridViewSource.h"
#include "plRowStore.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class TIBODatabase;

struct JournalSelection
{
    QDate from, to; // invalid: open
    QString jrnlType; // empty: every type
    QString filter; // the find panel's text
};

// The rows and the order of those that pass (null order: all of them).
struct JournalRows
{
    std::shared_ptr<const RowStore> rows;
    std::shared_ptr<const std::vector<int>> order;
    std::unique_ptr<GridViewSource> view() const;
};

JournalRows selectJournal(TIBODatabase &db, const JournalSelection &s);

// The columns the find panel searches, as indexes into the rows.
std::vector<int> journalFindColumns(const RowStore &rows);
