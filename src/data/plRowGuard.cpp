// Saving over a row only while it still holds what the window showed.

#include "plRowGuard.h"

#include "plAuditLog.h"
#include "plDates.h"

namespace {

QString storedText(const RowStore &r, int row, int col)
{
    // Renders a stored column in the same form seenText gives a window's value, so the two compare
    // as plain strings: integers as digits, money as its raw count, dates as ISO text. A NULL
    // becomes "0" or empty, like what the window read. Double, time and timestamp columns fall
    // through to textValue.
    switch (r.fields()[size_t(col)].type) {
    case FieldType::Text:
        return r.textValue(row, col);
    case FieldType::Integer:
    case FieldType::BigInt:
        return seenText(r.int64Value(row, col));
    case FieldType::Money:
        return seenText(r.moneyValue(row, col));
    case FieldType::Date:
        return seenText(r.dateValue(row, col));
    case FieldType::Double:
    case FieldType::Time:
    case FieldType::Timestamp:
        break;
    }
    return r.textValue(row, col);
}

// A compared value as the user reads it.
QString shownText(FieldType type, const QString &value)
{
    switch (type) {
    case FieldType::Money: {
        const Money m = Money::fromRaw(value.toLongLong());
        // The compared text is the raw count; whole cents show two decimals and anything else
        // four.
        return m.toString(m.raw() % 100 == 0 ? 2 : 4);
    }
    case FieldType::Date: {
        const QDate d = QDate::fromString(value, Qt::ISODate);
        // seenText gives an empty string for an invalid date, and this shows it as "(no date)".
        return d.isValid() ? formatShortDate(d) : QStringLiteral("(no date)");
    }
    default:
        break;
    }
    // An empty value is shown as "(empty)" so the message never has a blank.
    return value.isEmpty() ? QStringLiteral("(empty)") : value;
}

// Sets a statement's transaction for as long as it lives.
struct InTransaction
{
    // The transaction is cleared in the destructor; the guards live in inner blocks, so they end
    // before tr does.
    StatementBase &s;
    InTransaction(StatementBase &st, Transaction &t) : s(st) { s.setTransaction(&t); }
    ~InTransaction() { s.setTransaction(nullptr); }
};

} // namespace

QString seenText(const QString &text)
{
    return text;
}

QString seenText(qint64 number)
{
    return QString::number(number);
}

QString seenText(Money amount)
{
    // The raw integer keeps the comparison exact, with no rounding from formatting.
    return QString::number(amount.raw());
}

QString seenText(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

SeenRow seenRowOf(const TIBOQuery &q, const QString &table)
{
    SeenRow s;
    s.table = table;
    const int rec = q.currentRecord();
    const auto rows = q.store();
    // With no current record, the result has pid 0 and no columns.
    if (rec < 0 || !rows)
        return s;
    for (int c = 0; c < rows->fieldCount(); ++c) {
        const QString name = rows->fields()[size_t(c)].name;
        // PID is the key, kept in s.pid and not compared.
        if (name == QLatin1String("PID"))
            s.pid = qint32(rows->int64Value(rec, c));
        else
            s.add(name, storedText(*rows, rec, c));
    }
    return s;
}

SeenRow seenSettings(const SettingsRow &r)
{
    SeenRow s;
    s.table = QStringLiteral("SETTINGS");
    // The settings row is written and checked as the row with PID 1.
    s.pid = 1;
    s.add(QStringLiteral("NAME"), seenText(r.sOwnersName));
    s.add(QStringLiteral("ADDR1"), seenText(r.sOwnersAddr1));
    s.add(QStringLiteral("ADDR2"), seenText(r.sOwnersAddr2));
    s.add(QStringLiteral("SUBURB"), seenText(r.sOwnersSuburb));
    s.add(QStringLiteral("STATE"), seenText(r.sOwnersState));
    s.add(QStringLiteral("PCODE"), seenText(r.sOwnersPCode));
    s.add(QStringLiteral("PHONE"), seenText(r.sOwnersPhone));
    s.add(QStringLiteral("MOBILE"), seenText(r.sOwnersMobile));
    s.add(QStringLiteral("EMAIL"), seenText(r.sOwnersEmail));
    s.add(QStringLiteral("WEBSITE"), seenText(r.sOwnersWebsite));
    s.add(QStringLiteral("INVOICENUM"), seenText(r.sInvoiceNum));
    s.add(QStringLiteral("GST"), seenText(r.curGST));
    s.add(QStringLiteral("GSTDIV"), seenText(qint64(r.iGSTDIV)));
    s.add(QStringLiteral("ABN"), seenText(r.sOwnersABN));
    return s;
}

SeenRow seenPassword(const SettingsRow &r)
{
    SeenRow s;
    s.table = QStringLiteral("SETTINGS");
    s.pid = 1;
    // Kept apart from seenSettings; writeSeenRow never shows the PASSWORD column's values.
    s.add(QStringLiteral("PASSWORD"), seenText(r.sPassword));
    return s;
}

void writeSeenRow(TIBODatabase &db, const SeenRow &seen, TIB_DSQL &write, const QString &what,
                  const QString &whenGone)
{
    // Only the wording depends on this check of the SQL text.
    const bool deleting =
            write.SQL().trimmed().startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive);
    const QString nothing = deleting ? QStringLiteral("Nothing was deleted.")
                                     : QStringLiteral("Nothing was saved.");
    // "The settings were changed", "This account was changed".
    const QString was =
            what.endsWith(QLatin1Char('s')) ? QStringLiteral("were") : QStringLiteral("was");
    const QString is =
            what.endsWith(QLatin1Char('s')) ? QStringLiteral("are") : QStringLiteral("is");
    try {
        // The check and the write share this transaction, and Commit runs only after both have
        // passed.
        Transaction tr(db);
        {
            TIBOQuery row(&db);
            InTransaction in(row, tr);
            // Table and column names are the program's own, never the user's.
            row.setSQL(QStringLiteral("select %1 from %2 where pid = :PID with lock")
                               .arg(seen.columns.isEmpty()
                                            ? QStringLiteral("pid")
                                            : seen.columns.join(QStringLiteral(", ")),
                                    seen.table));
            row.ParamByName(QStringLiteral("PID")).setAsInteger(seen.pid);
            row.Open();
            // The row was deleted after the window read it.
            if (row.IsEmpty())
                throw NoRowChanged(whenGone);
            const auto now = row.store();
            QList<SeenChange> changes;
            for (int c = 0; c < seen.columns.size(); ++c) {
                const QString value = storedText(*now, 0, c);
                if (value == seen.values.at(c))
                    continue;
                SeenChange ch;
                ch.column = seen.columns.at(c);
                // A PASSWORD change is reported by name only, never with its values.
                ch.hidden = ch.column == QLatin1String("PASSWORD");
                if (!ch.hidden) {
                    const FieldType type = now->fields()[size_t(c)].type;
                    ch.seen = shownText(type, seen.values.at(c));
                    ch.now = shownText(type, value);
                }
                changes << ch;
            }
            if (!changes.isEmpty()) {
                QStringList lines;
                for (const SeenChange &ch : changes)
                    lines << (ch.hidden ? QStringLiteral("  %1 was changed").arg(ch.column)
                                        : QStringLiteral("  %1: %2 when you opened it, %3 now")
                                                  .arg(ch.column, ch.seen, ch.now));
                QString by;
                AuditSession session;
                try {
                    // A failed lookup leaves `by` empty and the refusal still stands.
                    if (const auto last = lastChangeOf(db, seen.table, seen.pid, &session))
                        by = QStringLiteral("Last changed by %1 at %2.")
                                     .arg(describeSession(session),
                                          formatShortDate(last->at.date()) + QLatin1Char(' ')
                                                  + last->at.time().toString(
                                                          QStringLiteral("HH:mm:ss")));
                } catch (const DatabaseError &) {
                    // Who it was is a courtesy; the refusal stands without it.
                }
                // The message reads like "This account was changed by another user after you
                // opened it:", then lines such as "  NAME: A when you opened it, B now", then
                // "Nothing was saved.".
                throw RowChangedByOther(
                        QStringLiteral(
                                "%1 %2 changed by another user after you opened it:\n%3\n%4%5")
                                .arg(what, was, lines.join(QLatin1Char('\n')),
                                     by.isEmpty() ? QString() : by + QLatin1Char('\n'), nothing),
                        changes, by);
            }
        }
        {
            InTransaction in(write, tr);
            write.Execute();
            // No row matched the write, so the row is treated as gone.
            if (write.RowsAffected() == 0)
                throw NoRowChanged(whenGone);
        }
        tr.Commit();
    } catch (const NoRowChanged &) {
        // RowChangedByOther derives from DatabaseError, so it is rethrown here before the clause
        // below can rewrap it.
        throw;
    } catch (const RowChangedByOther &) {
        throw;
    } catch (const DatabaseError &e) {
        // Only a lock conflict, where another user is writing the same row right now, is turned
        // into the try-again message.
        if (!e.lockConflict())
            throw;
        throw DatabaseError(QStringLiteral("%1 %2 being saved by another user at this "
                                           "moment. %3 Try again in a moment.")
                                    .arg(what, is, nothing),
                            false, true);
    }
}
