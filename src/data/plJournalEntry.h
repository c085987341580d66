#pragma once
// One journal entry as it is written to PURSELOG: every column but PID, which
// the books give. The entry editor, the copy command, the import and the
// admin tool all write entries through bindJournalEntry and Sql::JournalInsert
// (or the copy's own column order), so the columns are named in one place.

#include "plMoney.h"

#include <QDate>
#include <QString>

class StatementBase;
class TIBOQuery;

struct JournalEntry
{
    QString jrnlType;
    QDate date;
    QString payMethod;
    QString reference;
    QString payee;
    QString description;
    QString accountCode;
    Money amount;
    int includesGst = 1;
    Money gst;
    int overrideGst = 0;
};

// The current row of a query over PURSELOG. A column the query does not
// have reads empty or zero.
JournalEntry readJournalEntry(const TIBOQuery &q);
// Sets the statement's parameters JRNLTYPE ... OVERRIDEGST from the entry;
// JRNLDATE goes as the date-time at the start of the entry's day (no date:
// NULL).
void bindJournalEntry(StatementBase &s, const JournalEntry &e);
