// QIF bank files: "!Type:Bank", then one record per transaction of lines
// that start with a letter (D date, T or U amount, P payee, M memo, N cheque
// number or kind), each record closed by "^".

#include "plStatementReaders.h"
#include "plTextDecode.h"

#include <QRegularExpression>

namespace {

struct RawRecord
{
    int lineNo = 0;
    QString date, amount, payee, memo, number;
    bool hasAmount = false;
};

// The numbers of a QIF date: "8/15/2024", "15/08/24", "8/15'24", "2024-08-15".
struct DateParts
{
    int a = 0, b = 0, c = 0;
    bool yearFirst = false;
    bool ok = false;
};

DateParts dateParts(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
            "^\\s*(\\d{1,4})\\s*[/.\\-]\\s*(\\d{1,2})\\s*[/.\\-'’]\\s*(\\d{1,4})\\s*$"));
    DateParts p;
    const auto m = re.match(text);
    if (!m.hasMatch())
        return p;
    p.a = m.captured(1).toInt();
    p.b = m.captured(2).toInt();
    p.c = m.captured(3).toInt();
    p.yearFirst = m.captured(1).size() == 4;
    p.ok = true;
    return p;
}

QDate qifDate(const QString &text, DateOrder order)
{
    const DateParts p = dateParts(text);
    if (!p.ok)
        return QDate();
    int day, month, year;
    if (p.yearFirst) {
        year = p.a;
        month = p.b;
        day = p.c;
    } else if (order == DateOrder::MDY) {
        month = p.a;
        day = p.b;
        year = p.c;
    } else {
        day = p.a;
        month = p.b;
        year = p.c;
    }
    // Quicken writes 2000s years as 'YY; a plain two-digit year is read as
    // statement dates are elsewhere.
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    return QDate(year, month, day);
}

// The payment method a QIF "N" field names, when it is not a cheque number.
QString methodOfKind(const QString &n)
{
    const QString k = n.trimmed().toUpper();
    if (k == QLatin1String("ATM") || k == QLatin1String("CASH"))
        return QStringLiteral("CASH");
    if (k == QLatin1String("EFT") || k == QLatin1String("XFER") || k == QLatin1String("TXFR")
        || k == QLatin1String("TRANSFER") || k == QLatin1String("DEP")
        || k == QLatin1String("DEPOSIT"))
        return QStringLiteral("EFT");
    if (k == QLatin1String("POS") || k == QLatin1String("EFTPOS") || k == QLatin1String("EFPOS"))
        return QStringLiteral("EFPOS");
    if (k == QLatin1String("DD") || k == QLatin1String("DIRECT DEBIT")
        || k == QLatin1String("DIRECTDEBIT"))
        return QStringLiteral("DIRECT DEBIT");
    return QString();
}

} // namespace

Statement readQifStatement(const QByteArray &data, DateOrder order)
{
    const QString text = decodeStatementText(data);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    int first = 0;
    while (first < lines.size() && lines.at(first).trimmed().isEmpty())
        ++first;
    if (first >= lines.size())
        throw ImportError(QStringLiteral("The file is empty."));
    const QString header = lines.at(first).trimmed();
    if (!header.startsWith(QLatin1String("!Type:"), Qt::CaseInsensitive))
        throw ImportError(
                QStringLiteral("This is not a QIF file: it must begin with \"!Type:Bank\"."));
    const QString type = header.mid(6).trimmed();
    if (type.compare(QLatin1String("Bank"), Qt::CaseInsensitive) != 0)
        throw ImportError(QStringLiteral("This QIF file holds \"%1\" records; only bank statements "
                                         "(!Type:Bank) can be imported.")
                                  .arg(type));

    std::vector<RawRecord> records;
    RawRecord cur;
    bool open = false;
    for (int i = first + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('!'))) {
            // Another section (an account list, options): only one bank list is read.
            if (line.trimmed().startsWith(QLatin1String("!Type:"), Qt::CaseInsensitive)
                && line.trimmed().mid(6).trimmed().compare(QLatin1String("Bank"),
                                                           Qt::CaseInsensitive)
                        != 0)
                break;
            continue;
        }
        if (!open) {
            cur = RawRecord();
            cur.lineNo = i + 1;
            open = true;
        }
        const QChar code = line.front();
        const QString value = line.mid(1).trimmed();
        switch (code.unicode()) {
        case '^':
            records.push_back(cur);
            open = false;
            break;
        case 'D':
            cur.date = value;
            break;
        case 'T':
            cur.amount = value;
            cur.hasAmount = true;
            break;
        case 'U':
            if (!cur.hasAmount) {
                cur.amount = value;
                cur.hasAmount = true;
            }
            break;
        case 'P':
            cur.payee = value;
            break;
        case 'M':
            cur.memo = value;
            break;
        case 'N':
            cur.number = value;
            break;
        default:
            break; // category, cleared flag, address, splits: nothing of ours
        }
    }
    if (open)
        records.push_back(cur); // a last record without its "^"

    // Day-month or month-day: whichever the file's own dates allow.
    DateOrder use = order;
    if (use == DateOrder::Auto || use == DateOrder::YMD) {
        bool dayFirstSeen = false, monthFirstSeen = false;
        for (const RawRecord &r : records) {
            const DateParts p = dateParts(r.date);
            if (!p.ok || p.yearFirst)
                continue;
            if (p.a > 12)
                dayFirstSeen = true;
            if (p.b > 12)
                monthFirstSeen = true;
        }
        if (dayFirstSeen && monthFirstSeen)
            throw ImportError(QStringLiteral(
                    "The dates of this QIF file are written day-first on some lines and "
                    "month-first on others; it cannot be read safely."));
        // Nothing above 12 on either side: the program's own day-month order.
        use = monthFirstSeen ? DateOrder::MDY : DateOrder::DMY;
    }

    Statement st;
    st.formatName = QStringLiteral("QIF");
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    for (const RawRecord &r : records) {
        StatementLine l;
        l.lineNo = r.lineNo;
        l.dateText = r.date;
        l.date = qifDate(r.date, use);
        l.amountText = r.amount;
        l.amount = parseStatementAmount(r.amount);
        l.payee = r.payee;
        l.memo = r.memo;
        if (digits.match(r.number).hasMatch()) {
            l.reference = r.number;
            l.method = QStringLiteral("CHEQUE");
        } else {
            l.method = methodOfKind(r.number);
            if (l.method.isEmpty())
                l.reference = r.number;
        }
        if (r.date.isEmpty())
            l.problem = QStringLiteral("the record has no date (D line)");
        else if (!r.hasAmount)
            l.problem = QStringLiteral("the record has no amount (T line)");
        st.lines.push_back(std::move(l));
    }
    return st;
}
