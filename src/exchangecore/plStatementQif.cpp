// QIF files as programs write them: "!Type:Bank" or "!Type:CCard", then one
// record per transaction of lines that start with a letter (D date, T or U
// amount, P payee, M memo, N cheque number or kind), each record closed by
// "^". Before the transactions there may be an account block ("!Account"
// with the account's name), lists of categories and classes, options; a
// file may hold several accounts, each a section of its own.

#include "plStatementReaders.h"
#include "plStatementTextStream.h"

#include <QHash>
#include <QRegularExpression>

namespace {

struct RawRecord
{
    int lineNo = 0;
    QString date, amount, payee, memo, number;
    bool hasAmount = false;
    bool any = false; // the record has a field at all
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

// The same date with plain separators, for guessDateOrder.
QString plainDate(const QString &text)
{
    const DateParts p = dateParts(text);
    if (!p.ok)
        return text;
    return QStringLiteral("%1/%2/%3").arg(p.a).arg(p.b).arg(p.c);
}

QDate qifDate(const QString &text, DateOrder order)
{
    const DateParts p = dateParts(text);
    if (!p.ok)
        return parseStatementDate(text, order); // month names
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

// "bank" or "card" for the sections read as statements, empty for the rest.
QString kindOfType(const QString &type)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("bank") || t == QLatin1String("cash"))
        return QStringLiteral("bank");
    if (t == QLatin1String("ccard"))
        return QStringLiteral("card");
    return QString();
}

QString listName(const QString &type)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("cat"))
        return QStringLiteral("category list");
    if (t == QLatin1String("class"))
        return QStringLiteral("class list");
    if (t == QLatin1String("memorized"))
        return QStringLiteral("memorised transactions");
    if (t == QLatin1String("invst"))
        return QStringLiteral("investment records");
    return QStringLiteral("\"%1\" records").arg(type.trimmed());
}

struct Section
{
    QString type; // as written after "!Type:"
    QString kind; // bank, card, or empty: not a statement
    QString account; // the account's name from the "!Account" block before it
    int records = 0;
    int firstLine = 0;
};

} // namespace

Statement readQifText(StatementTextStream &in, DateOrder order, StatementReadControl &ctl)
{
    QString line;
    bool started = false;
    enum class Mode { AccountBlock, Section, Other } mode = Mode::Other;
    std::vector<Section> sections;
    QString accountName; // of the last account record
    QString accountPending; // the N of the account record being read
    std::vector<std::pair<int, RawRecord>> records; // section index, record
    RawRecord cur;
    bool open = false;
    auto closeRecord = [&]() {
        if (open && mode == Mode::Section && cur.any) {
            records.push_back({ int(sections.size()) - 1, cur });
            ++sections.back().records;
        } else if (open && mode == Mode::Other && cur.any && !sections.empty()) {
            ++sections.back().records;
        }
        open = false;
        cur = RawRecord();
    };
    while (in.readLine(line)) {
        ctl.step();
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        if (!started) {
            if (!t.startsWith(QLatin1Char('!')))
                throw ImportError(QStringLiteral(
                        "This is not a QIF file: it must begin with \"!Type:Bank\"."));
            started = true;
        }
        if (t.startsWith(QLatin1Char('!'))) {
            closeRecord();
            if (t.startsWith(QLatin1String("!Type:"), Qt::CaseInsensitive)) {
                Section s;
                s.type = t.mid(6).trimmed();
                s.kind = kindOfType(s.type);
                s.account = accountName;
                s.firstLine = in.lineNo();
                sections.push_back(s);
                mode = s.kind.isEmpty() ? Mode::Other : Mode::Section;
            } else if (t.compare(QLatin1String("!Account"), Qt::CaseInsensitive) == 0) {
                mode = Mode::AccountBlock;
                accountPending.clear();
            } else {
                mode = Mode::Other; // !Option:AutoSwitch, !Clear:AutoSwitch ...
            }
            continue;
        }
        const QChar code = t.front().toUpper();
        const QString value = t.mid(1).trimmed();
        if (mode == Mode::AccountBlock) {
            if (code == QLatin1Char('N'))
                accountPending = value;
            else if (code == QLatin1Char('^'))
                accountName = accountPending;
            continue;
        }
        if (!open) {
            cur = RawRecord();
            cur.lineNo = in.lineNo();
            open = true;
        }
        if (code == QLatin1Char('^')) {
            closeRecord();
            continue;
        }
        if (mode != Mode::Section) {
            cur.any = true;
            continue;
        }
        switch (code.unicode()) {
        case 'D':
            cur.date = value;
            cur.any = true;
            break;
        case 'T':
            cur.amount = value;
            cur.hasAmount = true;
            cur.any = true;
            break;
        case 'U':
            if (!cur.hasAmount) {
                cur.amount = value;
                cur.hasAmount = true;
            }
            cur.any = true;
            break;
        case 'P':
            cur.payee = value;
            cur.any = true;
            break;
        case 'M':
            cur.memo = value;
            cur.any = true;
            break;
        case 'N':
            cur.number = value;
            cur.any = true;
            break;
        default:
            break; // category, cleared flag, address, splits: nothing of ours
        }
    }
    closeRecord(); // a last record without its "^"
    if (!started)
        throw ImportError(QStringLiteral("The file is empty."));

    // The accounts: one per named account, or per section when unnamed.
    Statement st;
    st.formatName = QStringLiteral("QIF");
    std::vector<QString> sectionAccount(sections.size());
    QHash<QString, int> accountAt; // id -> index in st.accounts
    int unnamed = 0;
    QStringList otherLists;
    QString firstOther;
    for (size_t i = 0; i < sections.size(); ++i) {
        ctl.step();
        const Section &s = sections[i];
        if (s.kind.isEmpty()) {
            if (firstOther.isEmpty())
                firstOther = s.type;
            if (otherLists.size() < 10)
                otherLists << QStringLiteral("the %1 (%2 records)")
                                      .arg(listName(s.type))
                                      .arg(s.records);
            continue;
        }
        QString id = s.account;
        if (id.isEmpty())
            id = QString::number(++unnamed);
        sectionAccount[i] = id;
        if (!accountAt.contains(id)) {
            accountAt.insert(id, int(st.accounts.size()));
            StatementAccount a;
            a.id = id;
            a.kind = s.kind;
            st.accounts.push_back(a);
        }
    }
    if (st.accounts.empty())
        throw ImportError(
                QStringLiteral("This QIF file holds \"%1\" records; only bank statements "
                               "(!Type:Bank) and card statements (!Type:CCard) can be imported.")
                        .arg(firstOther));
    if (!otherLists.isEmpty())
        st.notes << QStringLiteral("Left out, as they are no transactions: %1.")
                            .arg(otherLists.join(QStringLiteral(", ")));

    // Day-month or month-day: whichever the file's own dates allow.
    DateOrder use = order;
    if (use == DateOrder::Auto || use == DateOrder::YMD) {
        QStringList texts;
        for (const auto &r : records)
            texts << plainDate(r.second.date);
        const DateOrderGuess g = guessDateOrder(texts);
        if (g.conflicting)
            throw ImportError(QStringLiteral(
                    "The dates of this QIF file are written day-first on some lines and "
                    "month-first on others; it cannot be read safely."));
        use = g.order;
        st.dateOrderGuessed = g.guessed;
        if (g.guessed)
            st.notes << guessedDateOrderNote(use);
    }
    st.dateOrder = use;

    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    for (const auto &[section, r] : records) {
        ctl.step();
        if (r.payee.compare(QLatin1String("Opening Balance"), Qt::CaseInsensitive) == 0) {
            st.skipped.push_back({ r.lineNo,
                                   QStringLiteral("it is the account's opening "
                                                  "balance, not a transaction") });
            continue;
        }
        StatementLine l;
        l.lineNo = r.lineNo;
        l.dateText = r.date;
        l.date = qifDate(r.date, use);
        l.amountText = r.amount;
        l.amount = parseStatementAmount(r.amount);
        l.payee = r.payee;
        l.memo = r.memo;
        l.accountId = sectionAccount[size_t(section)];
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
        if (l.problem.isEmpty() && l.amount && l.amount->isZero()) {
            st.skipped.push_back({ l.lineNo, QStringLiteral("the amount is zero") });
            continue;
        }
        ++st.accounts[size_t(accountAt.value(l.accountId))].lines;
        st.lines.push_back(std::move(l));
    }
    return st;
}

Statement readQifStatement(const QByteArray &data, DateOrder order, StatementReadControl *ctl)
{
    StatementReadControl local;
    StatementReadControl &c = ctl ? *ctl : local;
    StatementTextStream in(data, c);
    return readQifText(in, order, c);
}
