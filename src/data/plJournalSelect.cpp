/*
 * Runs the command line's journal query and applies the find panel's search to the rows it
 * fetched. It hands back those rows together with the order of the rows that pass. Both are held
 * by shared pointers, and a view made by view() holds the same pointers.
 */
#include "plJournalSelect.h"

#include "plData.h"
#include "plFindFilter.h"

std::unique_ptr<GridViewSource> JournalRows::view() const
{
    return std::make_unique<RowStoreView>(rows, order);
}

std::vector<int> journalFindColumns(const RowStore &rows)
{
    std::vector<int> cols;
    // Columns are searched in this list's order. A name the store lacks is skipped, so a select
    // with fewer columns still searches the ones it has.
    for (const char *f : { "PID", "JRNLTYPE", "PAYMETHOD", "JRNLDATE", "PAYEE", "REFERENCE",
                           "DESCRIPTION", "ACCOUNTCODE", "AMOUNT", "GST" }) {
        const int c = rows.fieldIndex(QString::fromLatin1(f));
        if (c >= 0)
            cols.push_back(c);
    }
    return cols;
}

JournalRows selectJournal(TIBODatabase &db, const JournalSelection &s)
{
    // The statement is made of fixed pieces; what was asked for goes in as
    // parameters only.
    QStringList where;
    // Each condition adds its fragment only when set, and the same tests below bind its parameter,
    // so a placeholder appears exactly when it gets a value.
    if (s.from.isValid())
        where << QStringLiteral("jrnldate >= :DFROM");
    if (s.to.isValid())
        where << QStringLiteral("jrnldate <= :DTO");
    if (!s.jrnlType.isEmpty())
        where << QStringLiteral("jrnltype = :JRNLTYPE");
    QString sql = QStringLiteral("select * from purselog");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // Newest date first, and within one day the higher PID first.
    sql += QStringLiteral(" order by jrnldate desc, pid desc");
    TIBOQuery q(&db);
    q.setSQL(sql);
    if (s.from.isValid())
        q.ParamByName(QStringLiteral("DFROM")).setAsDate(s.from);
    if (s.to.isValid())
        q.ParamByName(QStringLiteral("DTO")).setAsDate(s.to);
    if (!s.jrnlType.isEmpty())
        q.ParamByName(QStringLiteral("JRNLTYPE")).setAsString(s.jrnlType);
    q.Open();
    JournalRows out;
    out.rows = q.store();
    // A query that yields no store is treated as one with no fields and no rows, so callers always
    // get a store.
    if (!out.rows)
        out.rows = std::make_shared<const RowStore>(std::vector<FieldDef>{});
    const FindFilter filter(s.filter);
    // An empty search leaves the order null, meaning every row in query order. Otherwise the order
    // lists only the passing rows, still newest first.
    if (!filter.isEmpty())
        out.order = std::make_shared<const std::vector<int>>(
                filter.apply(*out.rows, journalFindColumns(*out.rows)));
    return out;
}
