// Lodged periods: keeping a lodgement, locking and unlocking, and checking
// lodgements against what they kept and the books.

#include "plPeriodLocks.h"

#include "plAuditLog.h"
#include "plDates.h"

#include <QtEndian>

#include <sodium.h>

namespace {

// Both the live journal and the kept copies are read with this column list. kEntryNames and
// kEntryColumnCount follow the same order, and compareEntries reads PID, JRNLDATE and PAYEE at
// positions 0, 2 and 5, so all of these must change together.
const char *const kEntryColumns = "pid, jrnltype, jrnldate, paymethod, reference, payee, "
                                  "description, accountcode, amount, includesgst, gst, overridegst";
const char *const kEntryNames[] = { "PID",       "JRNLTYPE",    "JRNLDATE",    "PAYMETHOD",
                                    "REFERENCE", "PAYEE",       "DESCRIPTION", "ACCOUNTCODE",
                                    "AMOUNT",    "INCLUDESGST", "GST",         "OVERRIDEGST" };
// The number of names in kEntryNames; compareEntries compares columns 1 up to this count.
constexpr int kEntryColumnCount = 12;

// Opens a query in tr and lets bind set its parameters, skipping an empty bind. It returns the
// fetched rows as a store.
std::shared_ptr<RowStore> select(TIBODatabase &db, Transaction *tr, const QString &sql,
                                 const std::function<void(TIBOQuery &)> &bind)
{
    TIBOQuery q(&db);
    q.setTransaction(tr);
    q.setSQL(sql);
    if (bind)
        bind(q);
    q.Open();
    return q.store();
}

// A value of an entry as the books keep it, for comparing and showing.
QString entryValue(const RowStore &r, int row, int col)
{
    // NULL reads as an empty string, the same as empty text, so callers that must tell them apart
    // also compare isNull.
    if (r.isNull(row, col))
        return QString();
    switch (r.fields()[size_t(col)].type) {
    case FieldType::Money:
        return r.moneyValue(row, col).toString(4);
    case FieldType::Date:
        // Dates go as ISO text, independent of the user's short date format, so a snapshot hashes
        // the same on every machine.
        return r.dateValue(row, col).toString(Qt::ISODate);
    default:
        break;
    }
    return r.textValue(row, col);
}

// Text for messages to the user: dates in the short date format, and NULL and empty text spelled
// out.
QString shownValue(const RowStore &r, int row, int col)
{
    if (r.isNull(row, col))
        return QStringLiteral("(none)");
    switch (r.fields()[size_t(col)].type) {
    case FieldType::Money: {
        const Money m = r.moneyValue(row, col);
        // A raw value that is a multiple of 100 is shown with two decimals and any other with
        // four; e.g. raw 123400 takes two and raw 123456 takes four.
        return m.toString(m.raw() % 100 == 0 ? 2 : 4);
    }
    case FieldType::Date:
        return formatShortDate(r.dateValue(row, col));
    default:
        break;
    }
    const QString t = r.textValue(row, col);
    // Text is quoted so that a value of blanks can be told from an empty one.
    return t.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("\"%1\"").arg(t);
}

// Each value goes as its UTF-8 byte count in 8 big-endian bytes, then the bytes. The prefix keeps
// neighbouring values from running together, so "ab","c" and "a","bc" hash differently.
void putText(QByteArray &b, const QString &t)
{
    const QByteArray u = t.toUtf8();
    char n[8];
    qToBigEndian(qint64(u.size()), n);
    b.append(n, 8);
    b.append(u);
}

// where is pasted into the statement as text. In this file it is always empty or one of the fixed
// clauses, and values go in through bind.
std::vector<Lodgement> readLodgements(TIBODatabase &db, Transaction *tr, const QString &where,
                                      const std::function<void(TIBOQuery &)> &bind)
{
    const auto r = select(db, tr,
                          QStringLiteral("select lid, startdate, enddate, lodgedon, recordedat, "
                                         "labelg1, label1a, label1b, entries, snapshot, "
                                         "sealedaid, chainhead from lodgements %1 order by lid")
                                  .arg(where),
                          bind);
    std::vector<Lodgement> out;
    for (int i = 0; i < r->rowCount(); ++i) {
        Lodgement l;
        // Columns are read by position, so this code and the select list above must keep the same
        // order.
        l.lid = int(r->int64Value(i, 0));
        l.start = r->dateValue(i, 1);
        l.end = r->dateValue(i, 2);
        l.lodgedOn = r->dateValue(i, 3);
        l.recordedAt = r->dateTimeValue(i, 4);
        l.figures = { r->moneyValue(i, 5), r->moneyValue(i, 6), r->moneyValue(i, 7) };
        l.entries = int(r->int64Value(i, 8));
        l.snapshot = r->textValue(i, 9);
        l.sealedAid = r->int64Value(i, 10);
        l.chainHead = r->textValue(i, 11);
        out.push_back(l);
    }
    return out;
}

std::vector<LodgedPeriod> readPeriods(TIBODatabase &db, Transaction *tr, const QString &where,
                                      const std::function<void(TIBOQuery &)> &bind)
{
    const auto r = select(db, tr,
                          QStringLiteral("select pid, startdate, enddate, locked, lodgedon, "
                                         "unlockreason from periods %1 order by startdate")
                                  .arg(where),
                          bind);
    std::vector<LodgedPeriod> out;
    for (int i = 0; i < r->rowCount(); ++i) {
        LodgedPeriod p;
        p.pid = int(r->int64Value(i, 0));
        p.start = r->dateValue(i, 1);
        p.end = r->dateValue(i, 2);
        // Only a stored 1 counts as locked; any other value reads as unlocked.
        p.locked = r->int64Value(i, 3) == 1;
        p.lodgedOn = r->dateValue(i, 4);
        p.unlockReason = r->textValue(i, 5);
        // Each period fetches its own lodgements with a second query, matched on the same first
        // and last day.
        p.lodgements = readLodgements(
                db, tr, QStringLiteral("where startdate = :STARTDATE and enddate = :ENDDATE"),
                [&p](TIBOQuery &q) {
                    q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(p.start);
                    q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(p.end);
                });
        // A period row with no lodgement is left out, so every period returned has at least one.
        if (!p.lodgements.empty())
            out.push_back(p);
    }
    return out;
}

void bindPeriod(TIBOQuery &q, const QDate &start, const QDate &end)
{
    q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(start);
    q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(end);
}

} // namespace

QString periodText(const QDate &start, const QDate &end)
{
    return QStringLiteral("%1 to %2").arg(formatShortDate(start), formatShortDate(end));
}

std::shared_ptr<RowStore> periodEntries(TIBODatabase &db, const QDate &start, const QDate &end,
                                        Transaction *tr)
{
    // Both ends of the period are included, and rows come in PID order, which the merge in
    // compareEntries needs.
    return select(db, tr,
                  QStringLiteral("select %1 from purselog where jrnldate >= :STARTDATE and "
                                 "jrnldate <= :ENDDATE order by pid")
                          .arg(QLatin1String(kEntryColumns)),
                  [&](TIBOQuery &q) { bindPeriod(q, start, end); });
}

std::shared_ptr<RowStore> lodgedEntries(TIBODatabase &db, int lid, Transaction *tr)
{
    // Uses the same columns and PID order as periodEntries, so a kept copy and the live rows can
    // be hashed and merged alike.
    return select(db, tr,
                  QStringLiteral("select %1 from lodgedentries where lid = :LID order by pid")
                          .arg(QLatin1String(kEntryColumns)),
                  [lid](TIBOQuery &q) { q.ParamByName(QStringLiteral("LID")).setAsInteger(lid); });
}

std::vector<LodgedPeriod> lodgedPeriods(TIBODatabase &db)
{
    // Returns every period that has a lodgement, earliest first, read with no transaction given.
    return readPeriods(db, nullptr, QString(), {});
}

std::optional<LodgedPeriod> lodgedPeriod(TIBODatabase &db, const QDate &start, const QDate &end)
{
    // Only an exact match of both first and last day is returned; a period that merely overlaps is
    // not.
    auto p = readPeriods(db, nullptr,
                         QStringLiteral("where startdate = :STARTDATE and enddate = :ENDDATE"),
                         [&](TIBOQuery &q) { bindPeriod(q, start, end); });
    if (p.empty())
        return std::nullopt;
    return p.front();
}

QString lodgementSnapshot(const QDate &start, const QDate &end, const QDate &lodgedOn,
                          const LodgedFigures &figures, const RowStore &entries)
{
    // sodium_init returns a negative value only on failure, and a repeated call is harmless, so it
    // runs before every hash.
    if (sodium_init() < 0)
        throw DatabaseError(QStringLiteral("The hashing library could not be started."));
    QByteArray b;
    // The fixed label comes first, then the period and the lodging date, then the three figures as
    // raw integers, then the row count. Changing any of them changes the hash.
    putText(b, QStringLiteral("Purselog lodgement"));
    putText(b, start.toString(Qt::ISODate));
    putText(b, end.toString(Qt::ISODate));
    putText(b, lodgedOn.toString(Qt::ISODate));
    for (Money m : { figures.g1, figures.a1, figures.b1 })
        putText(b, QString::number(m.raw()));
    putText(b, QString::number(entries.rowCount()));
    for (int r = 0; r < entries.rowCount(); ++r)
        for (int c = 0; c < entries.fieldCount(); ++c) {
            // A marker byte before each cell tells NULL from empty text, since entryValue gives
            // both as an empty string.
            b.append(entries.isNull(r, c) ? '\0' : '\1');
            putText(b, entryValue(entries, r, c));
        }
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char *>(b.constData()),
                       quint64(b.size()));
    // The 32-byte SHA-256 digest is returned as 64 lowercase hex characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(h), sizeof h).toHex());
}

std::vector<EntryDifference> compareEntries(const RowStore &lodged, const RowStore &now)
{
    std::vector<EntryDifference> out;
    // i walks the lodged rows and j the current ones, both in ascending PID. At each step a
    // smaller PID is reported on its own, and equal PIDs are compared column by column. Example:
    // lodged 3,5 against now 3,4 gives 3 compared, 4 Added, then 5 Removed.
    int i = 0, j = 0;
    auto pidOf = [](const RowStore &r, int row) { return qint32(r.int64Value(row, 0)); };
    auto entry = [](const RowStore &r, int row, EntryDifference::Kind kind) {
        EntryDifference d;
        d.kind = kind;
        d.pid = qint32(r.int64Value(row, 0));
        d.date = r.dateValue(row, 2);
        d.payee = r.textValue(row, 5);
        return d;
    };
    while (i < lodged.rowCount() || j < now.rowCount()) {
        // Once now is used up, every lodged row left is reported as removed. Once lodged is used
        // up, every current row left is reported as added.
        if (j >= now.rowCount() || (i < lodged.rowCount() && pidOf(lodged, i) < pidOf(now, j))) {
            out.push_back(entry(lodged, i++, EntryDifference::Removed));
        } else if (i >= lodged.rowCount() || pidOf(now, j) < pidOf(lodged, i)) {
            out.push_back(entry(now, j++, EntryDifference::Added));
        } else {
            // A changed entry is described by its current date and payee.
            EntryDifference d = entry(now, j, EntryDifference::Changed);
            // Column 0, the PID, is equal by the merge and is skipped. The loop also stops at the
            // lodged store's width.
            for (int c = 1; c < kEntryColumnCount && c < lodged.fieldCount(); ++c)
                if (entryValue(lodged, i, c) != entryValue(now, j, c)
                    || lodged.isNull(i, c) != now.isNull(j, c))
                    d.columns << QStringLiteral("%1 %2 lodged, %3 now")
                                         .arg(QLatin1String(kEntryNames[c]),
                                              shownValue(lodged, i, c), shownValue(now, j, c));
            // A pair with no differing column is not reported.
            if (!d.columns.isEmpty())
                out.push_back(d);
            ++i;
            ++j;
        }
    }
    return out;
}

Lodgement lodgePeriod(TIBODatabase &db, const QDate &start, const QDate &end, const QDate &lodgedOn,
                      const FiguresOf &figuresOf)
{
    // A one-day period, with start equal to end, passes this test.
    if (!start.isValid() || !end.isValid() || end < start)
        throw ChangeRefused(QStringLiteral("A period to lodge needs a first and a last day, the "
                                           "last not before the first."));
    if (!lodgedOn.isValid())
        throw ChangeRefused(QStringLiteral("The date the BAS was lodged is missing."));
    // A snapshot transaction makes the entries read, the accounts, the hash and the entries copied
    // below all see one state of the books.
    TransactionOptions o;
    o.snapshot = true;
    o.lockTimeout = 10;
    using H = TransactionOptions::Hold;
    // Nobody changes the journal, the accounts or the documents behind them
    // while the period is read, figured and locked; changes others are in
    // the middle of end first.
    o.hold = { { QStringLiteral("PURSELOG"), H::Read },
               { QStringLiteral("ACCOUNTS"), H::Read },
               { QStringLiteral("DOCUMENTS"), H::Read },
               { QStringLiteral("PERIODS"), H::Write },
               { QStringLiteral("LODGEMENTS"), H::Write },
               { QStringLiteral("LODGEDENTRIES"), H::Write } };
    addAuditSealHolds(o);
    std::unique_ptr<Transaction> tr;
    try {
        tr = std::make_unique<Transaction>(db, o);
    } catch (const DatabaseError &e) {
        // Only a lock conflict is turned into the try-again message; any other failure is rethrown
        // unchanged.
        if (!e.lockConflict())
            throw;
        throw DatabaseError(QStringLiteral("The period cannot be lodged now: another user's "
                                           "change to the books is not finished. Try again in a "
                                           "moment; nothing was lodged."),
                            false, true);
    }

    // The period must not overlap another lodged period, and not be locked.
    const auto others = readPeriods(
            db, tr.get(), QStringLiteral("where startdate <= :ENDDATE and enddate >= :STARTDATE"),
            [&](TIBOQuery &q) { bindPeriod(q, start, end); });
    std::optional<LodgedPeriod> same;
    // The query above finds every period that shares a day with this one; e.g. lodging 1 Jan to 31
    // Mar meets a lodged 1 Mar to 30 Jun. Any match with other bounds is refused, so only a period
    // with the same bounds can remain in same.
    for (const LodgedPeriod &p : others) {
        if (p.start != start || p.end != end)
            throw ChangeRefused(QStringLiteral("The period %1 overlaps the lodged period %2; a "
                                               "day belongs to one lodged period only. Nothing "
                                               "was lodged.")
                                        .arg(periodText(start, end), periodText(p.start, p.end)));
        same = p;
    }
    // An identical period that is unlocked is lodged again: its row is updated below rather than a
    // new one inserted, and a further lodgement is kept.
    if (same && same->locked)
        throw ChangeRefused(QStringLiteral("The period %1 was lodged on %2 and is locked "
                                           "already. Nothing was lodged.")
                                    .arg(periodText(start, end), formatShortDate(same->lodgedOn)));

    const auto entries = periodEntries(db, start, end, tr.get());
    // All account codes are passed to figuresOf along with the entries; the caller's function
    // works out the three figures from them.
    QStringList codes;
    {
        const auto acc =
                select(db, tr.get(), QStringLiteral("select accountcode from accounts"), {});
        for (int i = 0; i < acc->rowCount(); ++i)
            codes << acc->textValue(i, 0);
    }
    Lodgement l;
    l.start = start;
    l.end = end;
    l.lodgedOn = lodgedOn;
    l.figures = figuresOf(*entries, codes);
    l.entries = entries->rowCount();
    // The hash covers exactly the entries read in this transaction, which are the rows the INSERT
    // ... SELECT below copies.
    l.snapshot = lodgementSnapshot(start, end, lodgedOn, l.figures, *entries);
    {
        // The new id comes from the lodgement_ids sequence and goes into both the period row and
        // the kept lodgement.
        const auto id = select(db, tr.get(),
                               QStringLiteral("select next value for lodgement_ids from "
                                              "rdb$database"),
                               {});
        l.lid = int(id->int64Value(0, 0));
    }

    // The lock, which the change record keeps; then the seal, which covers it.
    TIB_DSQL lock(&db);
    lock.setTransaction(tr.get());
    lock.setSQL(same ? QStringLiteral("UPDATE PERIODS SET LOCKED = 1, LID = :LID, LODGEDON = "
                                      ":LODGEDON WHERE PID = :PID")
                     : QStringLiteral("INSERT INTO PERIODS (STARTDATE, ENDDATE, LOCKED, LID, "
                                      "LODGEDON) VALUES (:STARTDATE, :ENDDATE, 1, :LID, "
                                      ":LODGEDON)"));
    if (same) {
        lock.ParamByName(QStringLiteral("PID")).setAsInteger(same->pid);
    } else {
        lock.ParamByName(QStringLiteral("STARTDATE")).setAsDate(start);
        lock.ParamByName(QStringLiteral("ENDDATE")).setAsDate(end);
    }
    lock.ParamByName(QStringLiteral("LID")).setAsInteger(l.lid);
    lock.ParamByName(QStringLiteral("LODGEDON")).setAsDate(lodgedOn);
    lock.Execute();
    lock.setTransaction(nullptr);
    // The seal is made after the lock is written, in the same transaction. Its last record and
    // head are stored with the lodgement so that verifyLodgements can match them against
    // auditseals.
    const SealResult seal = sealAuditLogIn(db, *tr);
    l.sealedAid = seal.lastAid;
    l.chainHead = seal.head;

    TIB_DSQL keep(&db);
    keep.setTransaction(tr.get());
    keep.setSQL(QStringLiteral(
            "INSERT INTO LODGEMENTS (LID, STARTDATE, ENDDATE, LODGEDON, RECORDEDAT, LABELG1, "
            "LABEL1A, LABEL1B, ENTRIES, SNAPSHOT, SEALEDAID, CHAINHEAD) VALUES (:LID, :STARTDATE, "
            ":ENDDATE, :LODGEDON, CURRENT_TIMESTAMP, :G1, :A1, :B1, :ENTRIES, :SNAPSHOT, "
            ":SEALEDAID, :CHAINHEAD)"));
    // The lodgement row keeps the figures, entry count and hash worked out above; RECORDEDAT is
    // set by the database at insert.
    keep.ParamByName(QStringLiteral("LID")).setAsInteger(l.lid);
    keep.ParamByName(QStringLiteral("STARTDATE")).setAsDate(start);
    keep.ParamByName(QStringLiteral("ENDDATE")).setAsDate(end);
    keep.ParamByName(QStringLiteral("LODGEDON")).setAsDate(lodgedOn);
    keep.ParamByName(QStringLiteral("G1")).setAsCurrency(l.figures.g1);
    keep.ParamByName(QStringLiteral("A1")).setAsCurrency(l.figures.a1);
    keep.ParamByName(QStringLiteral("B1")).setAsCurrency(l.figures.b1);
    keep.ParamByName(QStringLiteral("ENTRIES")).setAsInteger(l.entries);
    keep.ParamByName(QStringLiteral("SNAPSHOT")).setAsString(l.snapshot);
    keep.ParamByName(QStringLiteral("SEALEDAID")).setAsInt64(l.sealedAid);
    keep.ParamByName(QStringLiteral("CHAINHEAD")).setAsString(l.chainHead);
    keep.Execute();
    // The entries as this transaction read them (it sees nobody's later change).
    keep.setSQL(QStringLiteral("INSERT INTO LODGEDENTRIES (LID, %1) SELECT :LID, %1 FROM PURSELOG "
                               "WHERE JRNLDATE >= :STARTDATE AND JRNLDATE <= :ENDDATE")
                        .arg(QLatin1String(kEntryColumns)));
    keep.ParamByName(QStringLiteral("LID")).setAsInteger(l.lid);
    keep.ParamByName(QStringLiteral("STARTDATE")).setAsDate(start);
    keep.ParamByName(QStringLiteral("ENDDATE")).setAsDate(end);
    keep.Execute();
    keep.setTransaction(nullptr);
    // Nothing written here is committed until this point; an exception thrown before it never
    // reaches Commit.
    tr->Commit();
    return l;
}

void unlockPeriod(TIBODatabase &db, const QDate &start, const QDate &end, const QString &reason)
{
    // Only the trimmed reason counts, so a reason of blanks is refused and the stored reason has
    // no outer spaces.
    if (reason.trimmed().isEmpty())
        throw ChangeRefused(QStringLiteral("A lodged period is unlocked only with a reason. "
                                           "Nothing was unlocked."));
    // These checks read outside a transaction. The update below tests LOCKED = 1 again, so a
    // period another user unlocked in between matches no row.
    const auto p = lodgedPeriod(db, start, end);
    if (!p)
        throw ChangeRefused(QStringLiteral("The period %1 was never lodged, so there is nothing "
                                           "to unlock.")
                                    .arg(periodText(start, end)));
    if (!p->locked)
        throw ChangeRefused(QStringLiteral("The period %1 is not locked; it was unlocked before "
                                           "(%2).")
                                    .arg(periodText(start, end), p->unlockReason));
    TIB_DSQL u(&db);
    u.setSQL(QStringLiteral("UPDATE PERIODS SET LOCKED = 0, UNLOCKREASON = :REASON WHERE PID = "
                            ":PID AND LOCKED = 1"));
    u.ParamByName(QStringLiteral("REASON")).setAsString(reason.trimmed());
    u.ParamByName(QStringLiteral("PID")).setAsInteger(p->pid);
    u.ExecuteExpectingRow(QStringLiteral("The period %1 was unlocked by another user meanwhile.")
                                  .arg(periodText(start, end)));
}

QStringList verifyLodgements(TIBODatabase &db)
{
    QStringList faults;
    TransactionOptions o;
    o.snapshot = true;
    // One snapshot transaction gives every check below a single view of the lodgements, the seals
    // and the journal.
    Transaction tr(db, o);
    // Seals are keyed by their last record id, so a lodgement's sealedAid finds the seal it was
    // made with.
    QHash<qint64, QString> seals;
    {
        const auto r = select(db, &tr, QStringLiteral("select lastaid, head from auditseals"), {});
        for (int i = 0; i < r->rowCount(); ++i)
            seals.insert(r->int64Value(i, 0), r->textValue(i, 1));
    }
    for (const Lodgement &l : readLodgements(db, &tr, QString(), {})) {
        const QString what = QStringLiteral("The lodgement of %1 (lodged on %2)")
                                     .arg(periodText(l.start, l.end), formatShortDate(l.lodgedOn));
        const auto kept = lodgedEntries(db, l.lid, &tr);
        // The entry count is tested first. Then the hash is worked out again from the kept copy
        // and the stored figures, so a change to either shows up as a mismatch.
        if (kept->rowCount() != l.entries
            || lodgementSnapshot(l.start, l.end, l.lodgedOn, l.figures, *kept) != l.snapshot) {
            faults << what
                            + QStringLiteral(" no longer agrees with what was lodged: its "
                                             "figures or its copy of the entries were changed.");
            // Every fault found returns at once, so the list never holds more than one message.
            return faults;
        }
        // A sealedAid of 0 or less is not checked. An id with no row in auditseals reads as an
        // empty head, which does not match a stored head.
        if (l.sealedAid > 0 && seals.value(l.sealedAid) != l.chainHead) {
            faults << what
                            + QStringLiteral(" names the change record's head %1 at record %2, "
                                             "but no seal of the change record agrees.")
                                      .arg(l.chainHead)
                                      .arg(l.sealedAid);
            return faults;
        }
    }
    // Each locked period's kept copy from p.latest() is compared with the period's live entries.
    // Only the first difference of the first differing period is reported.
    for (const LodgedPeriod &p : readPeriods(db, &tr, QStringLiteral("where locked = 1"), {})) {
        const auto kept = lodgedEntries(db, p.latest().lid, &tr);
        const auto now = periodEntries(db, p.start, p.end, &tr);
        const auto diff = compareEntries(*kept, *now);
        if (diff.empty())
            continue;
        const EntryDifference &d = diff.front();
        const QString where =
                QStringLiteral("the locked period %1").arg(periodText(p.start, p.end));
        switch (d.kind) {
        case EntryDifference::Added:
            faults << QStringLiteral("Entry %1 (%2) is in %3 but was not lodged: it was added "
                                     "behind the triggers' back.")
                              .arg(d.pid)
                              .arg(d.payee, where);
            break;
        case EntryDifference::Removed:
            faults << QStringLiteral("Entry %1 (%2) of %3 was deleted behind the triggers' back.")
                              .arg(d.pid)
                              .arg(d.payee, where);
            break;
        case EntryDifference::Changed:
            faults << QStringLiteral("Entry %1 of %2 was changed behind the triggers' back: %3.")
                              .arg(d.pid)
                              .arg(where, d.columns.join(QStringLiteral("; ")));
            break;
        }
        return faults;
    }
    // An empty list means every lodgement matched its copy and seal, and every locked period
    // matched its entries.
    return faults;
}
