// OFX 1.x (SGML), 2.x (XML) and QFX statements, read by a reader of our own
// in one pass over the text.
//
// OFX 1.x is SGML whose data elements have no end tags ("<NAME>SHOP" up to
// the next tag) while aggregates do; OFX 2.x is the same vocabulary as XML.
// One reader serves both: a start tag followed by text is a data element
// (its end tag, when written, is taken with it), a start tag followed by
// another tag is an aggregate when it is one of OFX's aggregates or its end
// tag occurs somewhere in the file, and an empty data element otherwise. An
// end tag closes everything opened after its start tag, so a bank that
// leaves out </BANKTRANLIST> or </STMTTRN> is still read as it meant.
//
// What banks get wrong, and how it is read:
// - the text is UTF-8 or Windows-1252 whatever the header says (banks label
//   1252 files as ASCII and UTF-8 files as 1252): the bytes decide;
// - a date is the day the statement gives ("20240804235959[-5:EST]" is the
//   4th), never a moment moved into another time zone;
// - amounts are read exactly, with a point or a comma for the decimals;
//   "1,100.00" is refused, never taken for 1.1;
// - a file is refused only when it is cut short (no </OFX>), when it holds
//   no statement, or when the bank answered with an error; an element out
//   of place is passed over.
//
// Work grows with the size of the file alone: every character is looked at
// a bounded number of times (the steps counted by StatementReadControl),
// nesting is capped, and so are elements that no statement uses.

#include "plStatementReaders.h"
#include "plTextDecode.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int MaxDepth = 32;
// Elements no statement uses: extensions of banks and programs are a few
// per transaction; more than this is not a statement.
constexpr int UnknownElementsAllowed = 2000;
constexpr int UnknownElementsPerTransaction = 10;

const QSet<QString> &aggregates()
{
    static const QSet<QString> s = {
        QStringLiteral("OFX"),
        QStringLiteral("SIGNONMSGSRSV1"),
        QStringLiteral("SONRS"),
        QStringLiteral("STATUS"),
        QStringLiteral("FI"),
        QStringLiteral("BANKMSGSRSV1"),
        QStringLiteral("STMTTRNRS"),
        QStringLiteral("STMTRS"),
        QStringLiteral("BANKACCTFROM"),
        QStringLiteral("BANKACCTTO"),
        QStringLiteral("BANKTRANLIST"),
        QStringLiteral("STMTTRN"),
        QStringLiteral("PAYEE"),
        QStringLiteral("LEDGERBAL"),
        QStringLiteral("AVAILBAL"),
        QStringLiteral("BALLIST"),
        QStringLiteral("BAL"),
        QStringLiteral("CURRENCY"),
        QStringLiteral("ORIGCURRENCY"),
        QStringLiteral("CREDITCARDMSGSRSV1"),
        QStringLiteral("CCSTMTTRNRS"),
        QStringLiteral("CCSTMTRS"),
        QStringLiteral("CCACCTFROM"),
        QStringLiteral("CCACCTTO"),
        QStringLiteral("LOANACCTFROM"),
        QStringLiteral("INVSTMTMSGSRSV1"),
        QStringLiteral("INVSTMTTRNRS"),
        QStringLiteral("INVSTMTRS"),
        QStringLiteral("INVACCTFROM"),
        QStringLiteral("INVTRANLIST"),
        QStringLiteral("INVPOSLIST"),
        QStringLiteral("INVBAL"),
        QStringLiteral("INVOOLIST"),
        QStringLiteral("SECLISTMSGSRSV1"),
        QStringLiteral("SECLIST"),
        QStringLiteral("SIGNUPMSGSRSV1"),
        QStringLiteral("ACCTINFOTRNRS"),
        QStringLiteral("ACCTINFORS"),
        QStringLiteral("ACCTINFO"),
        QStringLiteral("BANKACCTINFO"),
        QStringLiteral("CCACCTINFO"),
        QStringLiteral("IMAGEDATA"),
        QStringLiteral("MFACHALLENGERS"),
    };
    return s;
}

const QSet<QString> &dataElements()
{
    static const QSet<QString> s = {
        QStringLiteral("CODE"),          QStringLiteral("SEVERITY"),
        QStringLiteral("MESSAGE"),       QStringLiteral("DTSERVER"),
        QStringLiteral("LANGUAGE"),      QStringLiteral("DTPROFUP"),
        QStringLiteral("DTACCTUP"),      QStringLiteral("ORG"),
        QStringLiteral("FID"),           QStringLiteral("SESSCOOKIE"),
        QStringLiteral("USERKEY"),       QStringLiteral("TSKEYEXPIRE"),
        QStringLiteral("ACCESSKEY"),     QStringLiteral("TRNUID"),
        QStringLiteral("CLTCOOKIE"),     QStringLiteral("CURDEF"),
        QStringLiteral("BANKID"),        QStringLiteral("BRANCHID"),
        QStringLiteral("ACCTID"),        QStringLiteral("ACCTTYPE"),
        QStringLiteral("ACCTKEY"),       QStringLiteral("DTSTART"),
        QStringLiteral("DTEND"),         QStringLiteral("TRNTYPE"),
        QStringLiteral("DTPOSTED"),      QStringLiteral("DTUSER"),
        QStringLiteral("DTAVAIL"),       QStringLiteral("TRNAMT"),
        QStringLiteral("FITID"),         QStringLiteral("CORRECTFITID"),
        QStringLiteral("CORRECTACTION"), QStringLiteral("SRVRTID"),
        QStringLiteral("CHECKNUM"),      QStringLiteral("REFNUM"),
        QStringLiteral("SIC"),           QStringLiteral("PAYEEID"),
        QStringLiteral("NAME"),          QStringLiteral("EXTDNAME"),
        QStringLiteral("MEMO"),          QStringLiteral("INV401KSOURCE"),
        QStringLiteral("BALAMT"),        QStringLiteral("DTASOF"),
        QStringLiteral("CURRATE"),       QStringLiteral("CURSYM"),
        QStringLiteral("ADDR1"),         QStringLiteral("ADDR2"),
        QStringLiteral("ADDR3"),         QStringLiteral("CITY"),
        QStringLiteral("STATE"),         QStringLiteral("POSTALCODE"),
        QStringLiteral("COUNTRY"),       QStringLiteral("PHONE"),
        QStringLiteral("MKTGINFO"),      QStringLiteral("BALTYPE"),
        QStringLiteral("DESC"),          QStringLiteral("VALUE"),
        QStringLiteral("INTU.BID"),      QStringLiteral("INTU.USERID"),
        QStringLiteral("DTCLIENT"),      QStringLiteral("APPID"),
        QStringLiteral("APPVER"),        QStringLiteral("DESC"),
        QStringLiteral("SUPTXDL"),       QStringLiteral("XFERSRC"),
        QStringLiteral("XFERDEST"),      QStringLiteral("SVCSTATUS"),
        QStringLiteral("DTSTMT"),        QStringLiteral("IMAGEREF"),
        QStringLiteral("IMAGEREFTYPE"),  QStringLiteral("IMAGEDELAY"),
        QStringLiteral("DTIMAGEAVAIL"),  QStringLiteral("IMAGETTL"),
        QStringLiteral("CHECKSUP"),      QStringLiteral("DTBROKER"),
        QStringLiteral("BROKERID"),      QStringLiteral("INTU.ACCTNUM"),
    };
    return s;
}

bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':');
}

QString decodeEntities(const QString &raw)
{
    if (!raw.contains(QLatin1Char('&')))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            continue;
        }
        // An entity is short: look no further than its longest name.
        qsizetype semi = -1;
        for (qsizetype k = i + 1; k < raw.size() && k <= i + 10; ++k)
            if (raw.at(k) == QLatin1Char(';')) {
                semi = k;
                break;
            }
        if (semi < 0) {
            out += c;
            continue;
        }
        const QStringView name = QStringView(raw).mid(i + 1, semi - i - 1);
        char32_t code = 0;
        if (name == u"amp")
            code = '&';
        else if (name == u"lt")
            code = '<';
        else if (name == u"gt")
            code = '>';
        else if (name == u"quot")
            code = '"';
        else if (name == u"apos")
            code = '\'';
        else if (name == u"nbsp")
            code = 0xa0;
        else if (name.startsWith(u"#x") || name.startsWith(u"#X")) {
            bool ok = false;
            code = name.mid(2).toUInt(&ok, 16);
            if (!ok)
                code = 0;
        } else if (name.startsWith(u"#")) {
            bool ok = false;
            code = name.mid(1).toUInt(&ok, 10);
            if (!ok)
                code = 0;
        }
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            out += c; // not an entity we know: kept as written
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = semi;
    }
    return out;
}

struct Token
{
    enum Kind { Start, End, Text, Eof } kind = Eof;
    QString name; // upper case
    QString text; // decoded and trimmed
    int line = 0;
};

// The text cut into tags and the text between them. Comments, processing
// instructions and declarations are passed over. A '<' that does not begin
// a tag closed by '>' before the next '<' is text: no search ever runs past
// the next tag, so nothing is scanned twice.
class Scanner
{
public:
    Scanner(const QString &text, StatementReadControl &ctl)
        : m_p(text.constData()), m_n(text.size()), m_ctl(ctl)
    { }

    Token next()
    {
        for (;;) {
            if (m_i >= m_n)
                return Token{ Token::Eof, {}, {}, m_line };
            if (m_p[m_i] == QLatin1Char('<')) {
                Token t;
                if (tag(t))
                    return t;
                if (t.kind == Token::Eof)
                    continue; // a comment or declaration passed over
            }
            Token t = text();
            if (!t.text.isEmpty())
                return t;
        }
    }
    bool cutInTag() const { return m_cutInTag; }
    int line() const { return m_line; }

private:
    // Every search is counted as work done: none may look at the text twice over.
    qsizetype find(QChar c, qsizetype from, qsizetype stopAt)
    {
        qsizetype j = from;
        for (; j < m_n; ++j) {
            if (m_p[j] == c)
                break;
            if (stopAt == 1 && m_p[j] == QLatin1Char('<')) {
                m_ctl.step(j - from);
                return -1;
            }
        }
        m_ctl.step(j - from);
        return j < m_n ? j : -1;
    }
    qsizetype findText(QLatin1String s, qsizetype from)
    {
        const qsizetype at = QStringView(m_p, m_n).indexOf(s, from);
        m_ctl.step((at < 0 ? m_n : at) - from);
        return at;
    }
    bool startsAt(QLatin1String s) const
    {
        return QStringView(m_p + m_i, m_n - m_i).startsWith(s, Qt::CaseInsensitive);
    }
    void advanceTo(qsizetype j)
    {
        for (qsizetype k = m_i; k < j; ++k)
            if (m_p[k] == QLatin1Char('\n'))
                ++m_line;
        m_ctl.step(j - m_i);
        if (j >= m_nextProgress) {
            m_nextProgress = j + 262144;
            // The second half, after the bytes were looked at.
            m_ctl.reportProgress(m_n + j, 2 * m_n);
        }
        m_i = j;
    }

    // A tag at m_i: true with the token, or false with kind Eof when
    // something was passed over, or false with kind Text when the '<' is text.
    bool tag(Token &t)
    {
        t.kind = Token::Text;
        if (startsAt(QLatin1String("<!--"))) {
            const qsizetype end = findText(QLatin1String("-->"), m_i + 4);
            advanceTo(end < 0 ? m_n : end + 3);
            m_cutInTag = end < 0;
            t.kind = Token::Eof;
            return false;
        }
        if (startsAt(QLatin1String("<![CDATA["))) {
            const qsizetype end = findText(QLatin1String("]]>"), m_i + 9);
            const qsizetype stop = end < 0 ? m_n : end;
            t.line = m_line;
            t.text = QString(m_p + m_i + 9, stop - m_i - 9).trimmed();
            advanceTo(end < 0 ? m_n : end + 3);
            m_cutInTag = end < 0;
            t.kind = t.text.isEmpty() ? Token::Eof : Token::Text;
            return !t.text.isEmpty();
        }
        if (m_i + 1 >= m_n) {
            m_cutInTag = true;
            advanceTo(m_n);
            t.kind = Token::Eof;
            return false;
        }
        const QChar second = m_p[m_i + 1];
        if (second == QLatin1Char('?') || second == QLatin1Char('!')) {
            const qsizetype end = find(QLatin1Char('>'), m_i + 2, 1);
            if (end < 0)
                return false; // text
            advanceTo(end + 1);
            t.kind = Token::Eof;
            return false;
        }
        const bool closing = second == QLatin1Char('/');
        qsizetype j = m_i + (closing ? 2 : 1);
        if (j >= m_n || !isNameStart(m_p[j])) {
            if (j >= m_n)
                m_cutInTag = true;
            return false;
        }
        const qsizetype nameStart = j;
        while (j < m_n && isNameChar(m_p[j]))
            ++j;
        const qsizetype end = find(QLatin1Char('>'), j, 1);
        if (end < 0) {
            if (find(QLatin1Char('<'), j, 0) < 0)
                m_cutInTag = true; // the file ends inside the tag
            return false;
        }
        t.kind = closing ? Token::End : Token::Start;
        t.name = QString(m_p + nameStart, j - nameStart).toUpper();
        t.line = m_line;
        const bool selfClosing = !closing && end > j && m_p[end - 1] == QLatin1Char('/');
        advanceTo(end + 1);
        if (selfClosing)
            m_pendingEnd = t.name;
        return true;
    }

    Token text()
    {
        Token t;
        t.kind = Token::Text;
        t.line = m_line;
        qsizetype j = m_i + 1;
        while (j < m_n && m_p[j] != QLatin1Char('<'))
            ++j;
        const QString raw = QString(m_p + m_i, j - m_i);
        m_ctl.step(j - m_i); // the copy and the entities, besides the scan
        advanceTo(j);
        t.text = decodeEntities(raw.trimmed());
        return t;
    }

public:
    // An empty element written "<TAG/>" is its start tag and then its end tag.
    bool takePendingEnd(Token &t)
    {
        if (m_pendingEnd.isEmpty())
            return false;
        t = Token{ Token::End, m_pendingEnd, {}, m_line };
        m_pendingEnd.clear();
        return true;
    }

private:
    const QChar *m_p;
    qsizetype m_n;
    qsizetype m_i = 0;
    qsizetype m_nextProgress = 262144;
    int m_line = 1;
    bool m_cutInTag = false;
    QString m_pendingEnd;
    StatementReadControl &m_ctl;
};

// What one <STMTTRN> said.
struct RawTransaction
{
    int line = 0;
    QString type, posted, user, amount, fitId, checkNum, refNum, name, payeeName, extName, memo;
};

struct Status
{
    QString where; // SONRS, STMTTRNRS, CCSTMTTRNRS ...
    QString code, severity, message;
};

// An OFX amount: digits with a point or a comma for the decimals, no grouping.
std::optional<Money> ofxAmount(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.startsWith(QLatin1Char('.')) || t.startsWith(QLatin1String("-."))
        || t.startsWith(QLatin1String("+.")))
        t.insert(t.indexOf(QLatin1Char('.')), QLatin1Char('0'));
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return Money::parse(t).value;
}

// The day of an OFX date: its first eight digits.
QDate ofxDate(const QString &text)
{
    if (text.size() < 8)
        return QDate();
    for (int i = 0; i < 8; ++i)
        if (!text.at(i).isDigit())
            return QDate();
    if (text.size() > 8 && text.at(8).isDigit() && text.size() < 10)
        return QDate(); // nine digits is no date
    return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
}

bool isCheque(const QString &checkNum)
{
    for (QChar c : checkNum)
        if (c != QLatin1Char('0') && !c.isSpace())
            return true;
    return false; // CHECKNUM 0: no cheque
}

QString methodOf(const QString &type, bool cheque)
{
    if (cheque || type == QLatin1String("CHECK"))
        return QStringLiteral("CHEQUE");
    if (type == QLatin1String("POS"))
        return QStringLiteral("EFPOS");
    if (type == QLatin1String("ATM") || type == QLatin1String("CASH"))
        return QStringLiteral("CASH");
    if (type == QLatin1String("DIRECTDEBIT"))
        return QStringLiteral("DIRECT DEBIT");
    if (type == QLatin1String("XFER") || type == QLatin1String("PAYMENT")
        || type == QLatin1String("DIRECTDEP") || type == QLatin1String("REPEATPMT"))
        return QStringLiteral("EFT");
    return QString();
}

// The payee of a line with neither NAME nor MEMO, as some banks send them:
// its kind in words, and the cheque's number.
QString payeeOfKind(const QString &type, const QString &checkNum)
{
    if (isCheque(checkNum))
        return QStringLiteral("CHEQUE ") + checkNum.trimmed();
    static const QHash<QString, QString> words = {
        { QStringLiteral("CREDIT"), QStringLiteral("CREDIT") },
        { QStringLiteral("DEBIT"), QStringLiteral("DEBIT") },
        { QStringLiteral("INT"), QStringLiteral("INTEREST") },
        { QStringLiteral("DIV"), QStringLiteral("DIVIDEND") },
        { QStringLiteral("FEE"), QStringLiteral("BANK FEE") },
        { QStringLiteral("SRVCHG"), QStringLiteral("SERVICE CHARGE") },
        { QStringLiteral("DEP"), QStringLiteral("DEPOSIT") },
        { QStringLiteral("ATM"), QStringLiteral("ATM") },
        { QStringLiteral("POS"), QStringLiteral("POINT OF SALE") },
        { QStringLiteral("XFER"), QStringLiteral("TRANSFER") },
        { QStringLiteral("CHECK"), QStringLiteral("CHEQUE") },
        { QStringLiteral("PAYMENT"), QStringLiteral("PAYMENT") },
        { QStringLiteral("CASH"), QStringLiteral("CASH WITHDRAWAL") },
        { QStringLiteral("DIRECTDEP"), QStringLiteral("DIRECT DEPOSIT") },
        { QStringLiteral("DIRECTDEBIT"), QStringLiteral("DIRECT DEBIT") },
        { QStringLiteral("REPEATPMT"), QStringLiteral("REPEATING PAYMENT") },
        { QStringLiteral("HOLD"), QStringLiteral("HOLD") },
        { QStringLiteral("OTHER"), QStringLiteral("OTHER") },
    };
    return words.value(type, type);
}

class OfxReader
{
public:
    OfxReader(const QString &text, StatementReadControl &ctl) : m_text(text), m_ctl(ctl) { }

    Statement read()
    {
        prescan();
        Scanner sc(m_text, m_ctl);
        bool havePeek = false;
        Token peek;
        auto take = [&]() {
            if (havePeek) {
                havePeek = false;
                return peek;
            }
            Token t;
            if (sc.takePendingEnd(t))
                return t;
            return sc.next();
        };
        auto look = [&]() -> const Token & {
            if (!havePeek) {
                peek = take();
                havePeek = true;
            }
            return peek;
        };
        while (!m_rootClosed) {
            const Token t = take();
            if (t.kind == Token::Eof)
                break;
            if (t.kind == Token::End) {
                close(t.name);
                continue;
            }
            if (t.kind == Token::Text)
                continue; // text out of place
            const QString &x = t.name;
            if (aggregates().contains(x)) {
                open(x, t.line);
                continue;
            }
            const Token &la = look();
            if (la.kind == Token::Text) {
                const QString value = la.text;
                take();
                if (look().kind == Token::End && look().name == x)
                    take();
                leaf(x, value);
            } else if (la.kind == Token::End && la.name == x) {
                take();
                leaf(x, QString());
            } else if (dataElements().contains(x) || !m_endNames.contains(x)) {
                leaf(x, QString());
            } else {
                open(x, t.line);
            }
        }
        return finish(sc);
    }

private:
    // Before anything is built: which elements are ever closed (those may
    // be aggregates), and how many elements no statement uses.
    void prescan()
    {
        const QChar *p = m_text.constData();
        const qsizetype n = m_text.size();
        int unknown = 0, transactions = 0;
        QString example;
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] != QLatin1Char('<'))
                continue;
            const bool closing = i + 1 < n && p[i + 1] == QLatin1Char('/');
            qsizetype j = i + (closing ? 2 : 1);
            if (j >= n || !isNameStart(p[j]))
                continue;
            const qsizetype start = j;
            while (j < n && isNameChar(p[j]))
                ++j;
            m_ctl.step(j - i);
            const QString name = QString(p + start, j - start).toUpper();
            i = j - 1;
            if (closing) {
                m_endNames.insert(name);
                continue;
            }
            if (name == QLatin1String("STMTTRN"))
                ++transactions;
            else if (!aggregates().contains(name) && !dataElements().contains(name)) {
                ++unknown;
                if (example.isEmpty())
                    example = name;
            }
        }
        m_ctl.step(n);
        if (unknown > UnknownElementsAllowed + UnknownElementsPerTransaction * transactions)
            throw ImportError(
                    QStringLiteral("The OFX file holds %1 elements that no bank statement uses "
                                   "(<%2> among them); it is not a statement and was not read.")
                            .arg(unknown)
                            .arg(example));
    }

    bool inInvestment() const { return m_stack.contains(QStringLiteral("INVSTMTMSGSRSV1")); }

    QString parent() const { return m_stack.isEmpty() ? QString() : m_stack.back(); }

    void open(const QString &x, int line)
    {
        // A transaction or statement left open is over when the next begins.
        if (x == QLatin1String("STMTTRN") || x == QLatin1String("STMTRS")
            || x == QLatin1String("CCSTMTRS"))
            if (m_stack.contains(x))
                close(x);
        if (m_stack.size() >= MaxDepth)
            throw ImportError(QStringLiteral("The OFX file nests its elements more than %1 deep "
                                             "(line %2); no bank statement does, and it was "
                                             "not read.")
                                      .arg(MaxDepth)
                                      .arg(line));
        m_stack.push_back(x);
        m_lines.push_back(line);
        m_ctl.step();
        if (x == QLatin1String("OFX"))
            m_sawRoot = true;
        else if (x == QLatin1String("INVSTMTMSGSRSV1") || x == QLatin1String("INVSTMTRS"))
            m_investment = true;
        else if (x == QLatin1String("STMTRS") || x == QLatin1String("CCSTMTRS")) {
            if (inInvestment())
                return; // a statement inside an investment response is none of ours
            m_account = int(m_accounts.size());
            StatementAccount a;
            a.kind = x == QLatin1String("STMTRS") ? QStringLiteral("bank") : QStringLiteral("card");
            m_accounts.push_back(a);
            m_responseHadStatement = true;
        } else if (x == QLatin1String("STMTTRN")) {
            if (inInvestment())
                return; // an investment account's cash movements
            m_txn = RawTransaction();
            m_txn.line = line;
            m_inTxn = true;
        } else if (x == QLatin1String("STATUS")) {
            m_status = Status();
        } else if (x.endsWith(QLatin1String("TRNRS"))) {
            m_responseHadStatement = false;
        }
    }

    void close(const QString &x)
    {
        const qsizetype at = m_stack.lastIndexOf(x);
        if (at < 0)
            return; // an end tag of nothing open: passed over
        while (m_stack.size() > at) {
            const QString name = m_stack.back();
            m_stack.pop_back();
            m_lines.pop_back();
            closed(name);
        }
    }

    void closed(const QString &x)
    {
        if (x == QLatin1String("OFX")) {
            m_rootClosed = true;
        } else if (x == QLatin1String("STMTTRN")) {
            if (m_inTxn)
                addTransaction();
            m_inTxn = false;
        } else if (x == QLatin1String("STMTRS") || x == QLatin1String("CCSTMTRS")) {
            m_account = -1;
        } else if (x == QLatin1String("STATUS")) {
            m_status.where = parent();
            m_statuses.push_back(m_status);
            if (m_status.where == QLatin1String("SONRS"))
                m_signonStatus = m_status;
            else
                m_responseStatus = m_status;
        } else if (x.endsWith(QLatin1String("TRNRS"))) {
            // An error the bank sent instead of the statement asked for.
            const Status &s = m_responseStatus;
            if (!s.code.isEmpty() && s.code != QLatin1String("0")
                && (s.severity.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0
                    || !m_responseHadStatement))
                m_errors.push_back(s);
            m_responseStatus = Status();
        }
    }

    void leaf(const QString &x, const QString &value)
    {
        m_ctl.step();
        const QString p = parent();
        if (p == QLatin1String("STMTTRN") && m_inTxn) {
            RawTransaction &t = m_txn;
            if (x == QLatin1String("TRNTYPE"))
                t.type = value.toUpper();
            else if (x == QLatin1String("DTPOSTED"))
                t.posted = value;
            else if (x == QLatin1String("DTUSER"))
                t.user = value;
            else if (x == QLatin1String("TRNAMT"))
                t.amount = value;
            else if (x == QLatin1String("FITID"))
                t.fitId = value;
            else if (x == QLatin1String("CHECKNUM"))
                t.checkNum = value;
            else if (x == QLatin1String("REFNUM"))
                t.refNum = value;
            else if (x == QLatin1String("NAME"))
                t.name = value;
            else if (x == QLatin1String("EXTDNAME"))
                t.extName = value;
            else if (x == QLatin1String("MEMO"))
                t.memo = value;
        } else if (p == QLatin1String("PAYEE") && m_inTxn && x == QLatin1String("NAME")) {
            m_txn.payeeName = value;
        } else if ((p == QLatin1String("BANKACCTFROM") || p == QLatin1String("CCACCTFROM"))
                   && m_account >= 0) {
            StatementAccount &a = m_accounts[size_t(m_account)];
            if (x == QLatin1String("ACCTID"))
                a.id = value;
            else if (x == QLatin1String("BANKID"))
                a.bankId = value;
        } else if (p == QLatin1String("LEDGERBAL") && m_account >= 0) {
            StatementAccount &a = m_accounts[size_t(m_account)];
            if (x == QLatin1String("BALAMT"))
                a.closingBalance = ofxAmount(value);
            else if (x == QLatin1String("DTASOF"))
                a.closingBalanceDate = ofxDate(value);
        } else if (p == QLatin1String("STATUS")) {
            if (x == QLatin1String("CODE"))
                m_status.code = value;
            else if (x == QLatin1String("SEVERITY"))
                m_status.severity = value;
            else if (x == QLatin1String("MESSAGE"))
                m_status.message = value;
        }
    }

    void addTransaction()
    {
        const RawTransaction &t = m_txn;
        StatementLine l;
        l.lineNo = t.line;
        l.dateText = t.posted.isEmpty() ? t.user : t.posted;
        l.date = ofxDate(l.dateText);
        l.amountText = t.amount;
        l.amount = ofxAmount(t.amount);
        l.payee = t.name.isEmpty() ? (t.payeeName.isEmpty() ? t.extName : t.payeeName) : t.name;
        l.memo = t.memo;
        const bool cheque = isCheque(t.checkNum);
        l.reference = cheque ? t.checkNum : t.refNum;
        l.method = methodOf(t.type, cheque);
        l.trnType = t.type;
        l.fitId = t.fitId;
        if (l.payee.isEmpty() && l.memo.isEmpty() && !t.type.isEmpty())
            l.payee = payeeOfKind(t.type, t.checkNum);
        if (l.payee.isEmpty())
            l.payee = l.memo;
        if (l.amount && l.amount->isZero()) {
            m_skipped.push_back(
                    { l.lineNo, QStringLiteral("the amount is zero (a notice, not a payment)") });
            return;
        }
        m_txnAccount.push_back(m_account);
        m_out.push_back(std::move(l));
    }

    [[noreturn]] void bankError(const Status &s)
    {
        const QString what = s.message.isEmpty()
                ? QStringLiteral("error code %1").arg(s.code)
                : QStringLiteral("\"%1\" (code %2)").arg(s.message, s.code);
        throw ImportError(QStringLiteral("The bank answered with an error instead of a "
                                         "statement: %1. Nothing was read; ask the bank for "
                                         "the statement again.")
                                  .arg(what));
    }

    Statement finish(const Scanner &sc)
    {
        if (!m_sawRoot)
            throw ImportError(
                    QStringLiteral("This is not an OFX or QFX file: it has no <OFX> element."));
        const Status &signon = m_signonStatus;
        if (!signon.code.isEmpty() && signon.code != QLatin1String("0")
            && signon.severity.compare(QLatin1String("INFO"), Qt::CaseInsensitive) != 0)
            bankError(signon);
        if (!m_errors.empty())
            bankError(m_errors.front());
        if (!m_rootClosed) {
            const QString inside = m_stack.isEmpty() ? QStringLiteral("OFX") : m_stack.back();
            const int line = m_lines.isEmpty() ? sc.line() : m_lines.back();
            throw ImportError(QStringLiteral("The OFX file is cut short: it ends inside <%1> "
                                             "(opened on line %2) without its closing </OFX>%3. "
                                             "Nothing of it was read; download the statement "
                                             "again.")
                                      .arg(inside)
                                      .arg(line)
                                      .arg(m_out.empty() ? QString()
                                                         : QStringLiteral(", after %1 whole "
                                                                          "transactions")
                                                                   .arg(m_out.size())));
        }
        if (m_accounts.empty() && m_out.empty()) {
            if (m_investment)
                throw ImportError(QStringLiteral("This is an investment statement; only bank and "
                                                 "card statements can be imported."));
            throw ImportError(QStringLiteral("The OFX file holds no bank or card statement (no "
                                             "<STMTRS> or <CCSTMTRS>): there is nothing in it "
                                             "to import."));
        }
        Statement st;
        st.formatName = QStringLiteral("OFX");
        st.skipped = std::move(m_skipped);
        if (m_investment)
            st.notes << QStringLiteral("The file's investment statement was left out: only bank "
                                       "and card statements are imported.");
        // Accounts with the same number (a statement sent in two parts) are one.
        std::vector<int> merged(m_accounts.size());
        QHash<QString, int> known;
        for (size_t i = 0; i < m_accounts.size(); ++i) {
            m_ctl.step();
            const QString key = m_accounts[i].kind + QLatin1Char('\x1f') + m_accounts[i].id;
            const auto it = known.constFind(key);
            if (it == known.constEnd()) {
                merged[i] = int(st.accounts.size());
                known.insert(key, merged[i]);
                st.accounts.push_back(m_accounts[i]);
                continue;
            }
            merged[i] = *it;
            if (m_accounts[i].closingBalance) {
                st.accounts[size_t(*it)].closingBalance = m_accounts[i].closingBalance;
                st.accounts[size_t(*it)].closingBalanceDate = m_accounts[i].closingBalanceDate;
            }
        }
        st.lines = std::move(m_out);
        for (size_t i = 0; i < st.lines.size(); ++i) {
            const int a = m_txnAccount[i];
            if (a < 0)
                continue;
            StatementAccount &acct = st.accounts[size_t(merged[size_t(a)])];
            StatementLine &l = st.lines[i];
            l.accountId = acct.id;
            l.closingBalance = acct.closingBalance;
            l.closingBalanceDate = acct.closingBalanceDate;
            ++acct.lines;
        }
        if (st.lines.empty())
            st.notes << QStringLiteral("The statement holds no transactions.");
        return st;
    }

    const QString &m_text;
    StatementReadControl &m_ctl;
    QSet<QString> m_endNames;
    QStringList m_stack;
    QList<int> m_lines; // where each open element began
    bool m_sawRoot = false;
    bool m_rootClosed = false;
    bool m_investment = false;
    bool m_inTxn = false;
    RawTransaction m_txn;
    int m_account = -1;
    bool m_responseHadStatement = false;
    std::vector<StatementAccount> m_accounts;
    std::vector<StatementLine> m_out;
    std::vector<int> m_txnAccount;
    std::vector<SkippedLine> m_skipped;
    Status m_status, m_signonStatus, m_responseStatus;
    std::vector<Status> m_statuses;
    std::vector<Status> m_errors;
};

} // namespace

Statement readOfxStatement(const QByteArray &data, StatementReadControl *ctl)
{
    StatementReadControl local;
    StatementReadControl &c = ctl ? *ctl : local;
    c.step(data.size()); // the decoding
    const QString text = decodeStatementText(data);
    c.check();
    return OfxReader(text, c).read();
}
