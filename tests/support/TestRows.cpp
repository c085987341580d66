/*
 * Reads journal rows back through the test's own connection of a TestBooks. storedEntries maps
 * each PURSELOG row field by field into a StoredEntry, and storedEntry keeps only the first of
 * those rows. rowTexts turns any table into one '|'-joined line per row.
 */
#include "TestRows.h"

#include "TestBooks.h"

QList<StoredEntry> storedEntries(TestBooks &books, const QString &where)
{
    TIBOQuery q(&books.db());
    // where is pasted into the SQL as text after "where ", so it can be any condition the books
    // accept, such as "payee = 'PAYEE'"; ordering by PID gives the same row order on every call.
    q.setSQL(QStringLiteral("select * from purselog %1 order by pid")
                     .arg(where.isEmpty() ? QString() : QStringLiteral("where ") + where));
    q.Open();
    QList<StoredEntry> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        auto s = [&q](const char *f) { return q.FieldByName(QLatin1String(f)).AsString(); };
        StoredEntry r;
        r.pid = q.FieldByName(QStringLiteral("PID")).AsInteger();
        r.type = s("JRNLTYPE");
        r.method = s("PAYMETHOD");
        r.reference = s("REFERENCE");
        r.payee = s("PAYEE");
        r.description = s("DESCRIPTION");
        r.account = s("ACCOUNTCODE");
        r.date = q.FieldByName(QStringLiteral("JRNLDATE")).AsDate();
        r.amount = q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency();
        r.gst = q.FieldByName(QStringLiteral("GST")).AsCurrency();
        r.includesGst = q.FieldByName(QStringLiteral("INCLUDESGST")).AsInteger();
        r.overrideGst = q.FieldByName(QStringLiteral("OVERRIDEGST")).AsInteger();
        rows << r;
    }
    return rows;
}

StoredEntry storedEntry(TestBooks &books, const QString &where)
{
    const QList<StoredEntry> rows = storedEntries(books, where);
    // When no row matches, the result is a default entry: pid 0, with includesGst and overrideGst
    // both -1.
    return rows.isEmpty() ? StoredEntry() : rows.first();
}

QStringList rowTexts(TestBooks &books, const QString &table)
{
    TIBOQuery q(&books.db());
    // The table must have a PID column for the ordering to work.
    q.setSQL(QStringLiteral("select * from %1 order by pid").arg(table));
    q.Open();
    QStringList rows;
    const auto store = q.store();
    // A query with no store gives an empty list; otherwise every cell is taken as the store's
    // text, so the result does not depend on column types.
    for (int r = 0; store && r < store->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < store->fieldCount(); ++c)
            cells << store->textValue(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
