#pragma once
// The entry a saving child writes for a sequence number, so the parent can
// tell, column by column, whether a row is exactly what was saved. Texts run
// up to the editor's limits and beyond ASCII, so a row spans many bytes.

#include "plMoney.h"
#include "TestOracles.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace Faults {

struct FaultEntry
{
    QString type, method, reference, payee, description, account;
    QDate date;
    QString amountText, gstText; // as typed into the money boxes
    Money amount, gst; // as they must be stored
    bool includesGst = false, overrideGst = false;
};

inline QString faultFiller(qint64 seq, int length)
{
    static const QString letters =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
                           "\u00c4\u00d6\u00dc\u00c9\u00c6\u00d8\u00c5\u0416\u03a9");
    QString s;
    quint64 x = quint64(seq) * 2654435761u + 1;
    while (s.size() < length) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        s += letters.at(int((x >> 33) % quint64(letters.size())));
    }
    return s;
}

inline FaultEntry faultEntry(qint64 seq)
{
    static const QStringList methods = {
        QStringLiteral("CASH"),  QStringLiteral("CHEQUE"),     QStringLiteral("EFPOS"),
        QStringLiteral("EFT"),   QStringLiteral("MASTERCARD"), QStringLiteral("DIRECT DEBIT"),
        QStringLiteral("SQUARE")
    };
    FaultEntry e;
    e.type = seq % 2 ? QStringLiteral("PAYMENTS") : QStringLiteral("PURCHASES");
    e.date = QDate(2020, 1, 1).addDays(seq % 3000);
    e.method = methods.at(int(seq % methods.size()));
    e.reference = QStringLiteral("REF%1").arg(seq);
    // The sequence number opens the payee: that is how a row is matched.
    const QString head = QStringLiteral("KILL %1 ").arg(seq);
    e.payee = head + faultFiller(seq, int(20 + seq % 61) - head.size()).left(80 - head.size());
    e.description = faultFiller(seq + 7, int(1 + seq % 80));
    e.account =
            QStringList{ QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300") }.at(
                    int(seq % 3));
    const qint64 raw = 100 * (1 + (seq * 7919) % 10000000) + (seq % 4 == 0 ? (seq * 13) % 100 : 0);
    e.amount = Money::fromRaw(raw);
    e.amountText = e.amount.toString(4);
    e.includesGst = seq % 3 != 0;
    e.overrideGst = seq % 5 == 0;
    if (e.overrideGst) {
        e.gst = Money::fromRaw(100 * (1 + seq % 997));
        e.gstText = e.gst.toString(2);
    } else {
        e.gst = e.includesGst ? gstOfInclusive(e.amount.raw()) : Money();
    }
    return e;
}

// The sequence number of a row written by a saving child, or -1.
inline qint64 faultSeq(const QString &payee)
{
    const QStringList parts = payee.split(QLatin1Char(' '));
    if (parts.size() < 2 || parts.at(0) != QLatin1String("KILL"))
        return -1;
    bool ok = false;
    const qint64 seq = parts.at(1).toLongLong(&ok);
    return ok ? seq : -1;
}

} // namespace Faults
