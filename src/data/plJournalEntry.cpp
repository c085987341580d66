/*
 * Moves one journal entry between a query's current row and a statement's named parameters, using
 * the same eleven column names in both directions.
 */
#include "plJournalEntry.h"

#include "plData.h"

JournalEntry readJournalEntry(const TIBOQuery &q)
{
    // has lets a query lack any of the columns. A missing one gives an empty string, a null date,
    // zero money or 0, so INCLUDESGST reads 0 here though a fresh JournalEntry holds 1.
    auto has = [&q](const char *f) { return q.fieldIndex(QLatin1String(f)) >= 0; };
    auto field = [&q](const char *f) { return q.FieldByName(QLatin1String(f)); };
    JournalEntry e;
    e.jrnlType = has("JRNLTYPE") ? field("JRNLTYPE").AsString() : QString();
    e.date = has("JRNLDATE") ? field("JRNLDATE").AsDate() : QDate();
    e.payMethod = has("PAYMETHOD") ? field("PAYMETHOD").AsString() : QString();
    e.reference = has("REFERENCE") ? field("REFERENCE").AsString() : QString();
    e.payee = has("PAYEE") ? field("PAYEE").AsString() : QString();
    e.description = has("DESCRIPTION") ? field("DESCRIPTION").AsString() : QString();
    e.accountCode = has("ACCOUNTCODE") ? field("ACCOUNTCODE").AsString() : QString();
    e.amount = has("AMOUNT") ? field("AMOUNT").AsCurrency() : Money();
    e.includesGst = has("INCLUDESGST") ? field("INCLUDESGST").AsInteger() : 0;
    e.gst = has("GST") ? field("GST").AsCurrency() : Money();
    e.overrideGst = has("OVERRIDEGST") ? field("OVERRIDEGST").AsInteger() : 0;
    return e;
}

void bindJournalEntry(StatementBase &s, const JournalEntry &e)
{
    // PID is not among the parameters set here; any other parameter the statement has is left to
    // the caller.
    s.ParamByName(QStringLiteral("JRNLTYPE")).setAsString(e.jrnlType);
    // The date goes as midnight at the start of its day, so the stored value carries no time of
    // day.
    s.ParamByName(QStringLiteral("JRNLDATE")).setAsDateTime(e.date.startOfDay());
    s.ParamByName(QStringLiteral("PAYMETHOD")).setAsString(e.payMethod);
    s.ParamByName(QStringLiteral("REFERENCE")).setAsString(e.reference);
    s.ParamByName(QStringLiteral("PAYEE")).setAsString(e.payee);
    s.ParamByName(QStringLiteral("DESCRIPTION")).setAsString(e.description);
    s.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(e.accountCode);
    s.ParamByName(QStringLiteral("AMOUNT")).setAsCurrency(e.amount);
    s.ParamByName(QStringLiteral("INCLUDESGST")).setAsInteger(e.includesGst);
    s.ParamByName(QStringLiteral("GST")).setAsCurrency(e.gst);
    s.ParamByName(QStringLiteral("OVERRIDEGST")).setAsInteger(e.overrideGst);
}
