/*
 * Works the BAS figures out of a period's journal rows by feeding the rows to BasWorksheetCalc in
 * date order, reduces them to the three lodged labels, and plugs that calculation into the period
 * lodging and comparison of plPeriodLocks.
 */
#include "plLodgement.h"

#include "plTextHelpers.h"

BasFigures basFiguresOfEntries(const RowStore &r, const QStringList &accountCodes,
                               const QHash<qint64, qint64> *documentsByEntry)
{
    // Review items come in the worksheet's order: by date, then PID.
    std::vector<int> order(size_t(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        order[size_t(i)] = i;
    // The stable sort keeps rows with equal dates in the order the store holds them, so the review
    // list comes out the same on every run.
    std::stable_sort(order.begin(), order.end(),
                     [&r](int a, int b) { return r.dateValue(a, 2) < r.dateValue(b, 2); });
    BasWorksheetCalc calc(accountCodes);
    for (int i : order) {
        BasEntry e;
        // Columns are read by position in the periodEntries form: 0 PID, 1 type, 2 date, 5 payee,
        // 7 account code, 8 amount, 10 GST.
        e.pid = int(r.int64Value(i, 0));
        e.type = r.textValue(i, 1);
        e.date = r.dateValue(i, 2);
        e.payee = trimText(r.textValue(i, 5));
        e.accountCode = r.textValue(i, 7);
        e.amount = r.moneyValue(i, 8);
        e.gst = r.moneyValue(i, 10);
        // Without a document map every entry has zero documents attached.
        if (documentsByEntry)
            e.documents = int(documentsByEntry->value(e.pid, 0));
        calc.add(e);
    }
    return calc.figures();
}

LodgedFigures lodgedFiguresOf(const BasFigures &f)
{
    return { f.totalSales, f.gstOnSales, f.gstOnPurchases };
}

Lodgement lodgeBasPeriod(TIBODatabase &db, const QDate &start, const QDate &end,
                         const QDate &lodgedOn)
{
    return lodgePeriod(db, start, end, lodgedOn,
                       [](const RowStore &entries, const QStringList &codes) {
                           return lodgedFiguresOf(basFiguresOfEntries(entries, codes));
                       });
}

LodgementDifferences lodgementDifferences(TIBODatabase &db, const LodgedPeriod &period)
{
    LodgementDifferences d;
    const Lodgement &l = period.latest();
    d.lodged = l.figures;
    // Account codes are read from the accounts table as it is now, so today's figures are checked
    // against the current accounts.
    TIBOQuery acc(&db);
    acc.setSQL(QStringLiteral("select accountcode from accounts"));
    acc.Open();
    QStringList codes;
    for (int i = 0; i < acc.RecordCount(); ++i)
        codes << acc.store()->textValue(i, 0);
    const auto now = periodEntries(db, period.start, period.end);
    d.today = lodgedFiguresOf(basFiguresOfEntries(*now, codes));
    // Entries are compared against those the latest lodgement kept, not against any earlier
    // lodgement of the period.
    d.entries = compareEntries(*lodgedEntries(db, l.lid), *now);
    return d;
}
