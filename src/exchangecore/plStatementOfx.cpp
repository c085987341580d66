// OFX 1.x (SGML), 2.x (XML) and QFX statements through libofx.
//
// libofx is given a copy of the file with three things settled first:
// - the text is UTF-8 and the header says so (banks label 1252 files as
//   ASCII and UTF-8 files as 1252, and libofx believes the label);
// - every date is cut to its eight digits: libofx turns dates into a moment
//   in time, and a time with a zone ("20240804235959[-5:EST]") lands on the
//   next day in UTC; a bare date comes back as 10:59 UTC of that day;
// - each transaction's own DTPOSTED, TRNAMT and FITID texts are noted with
//   the line its <STMTTRN> starts on, so amounts are read exactly (libofx
//   hands them over as double, and takes "1,100.00" for 1.1) and refused
//   lines can be named by line.

#include "plStatementReaders.h"
#include "plTextDecode.h"

#include <QRegularExpression>
#include <QTemporaryFile>

#include <libofx/libofx.h>

#include <ctime>

extern "C" {
extern int ofx_PARSER_msg;
extern int ofx_DEBUG_msg;
extern int ofx_DEBUG1_msg;
extern int ofx_DEBUG2_msg;
extern int ofx_DEBUG3_msg;
extern int ofx_DEBUG4_msg;
extern int ofx_DEBUG5_msg;
extern int ofx_WARNING_msg;
extern int ofx_ERROR_msg;
extern int ofx_INFO_msg;
extern int ofx_STATUS_msg;
}

namespace {

struct TransactionText
{
    int lineNo = 0;
    QString posted, amount, fitId;
};

struct Collected
{
    std::vector<OfxTransactionData> transactions;
    bool investment = false;
};

int onAccount(const struct OfxAccountData data, void *user)
{
    auto *c = static_cast<Collected *>(user);
    if (data.account_type_valid
        && (data.account_type == OfxAccountData::OFX_INVESTMENT
            || data.account_type == OfxAccountData::OFX_401K))
        c->investment = true;
    return 0;
}

int onTransaction(const struct OfxTransactionData data, void *user)
{
    static_cast<Collected *>(user)->transactions.push_back(data);
    return 0;
}

QString methodOf(const OfxTransactionData &t)
{
    if (t.check_number_valid && t.check_number[0])
        return QStringLiteral("CHEQUE");
    if (!t.transactiontype_valid)
        return QString();
    switch (t.transactiontype) {
    case OFX_CHECK:
        return QStringLiteral("CHEQUE");
    case OFX_POS:
        return QStringLiteral("EFPOS");
    case OFX_ATM:
    case OFX_CASH:
        return QStringLiteral("CASH");
    case OFX_DIRECTDEBIT:
        return QStringLiteral("DIRECT DEBIT");
    case OFX_XFER:
    case OFX_PAYMENT:
    case OFX_DIRECTDEP:
    case OFX_REPEATPMT:
        return QStringLiteral("EFT");
    default:
        return QString();
    }
}

QString ofxText(const char *s, int valid)
{
    return valid ? QString::fromUtf8(s).trimmed() : QString();
}

int lineOf(const QString &text, qsizetype pos, qsizetype &from, int &line)
{
    for (; from < pos; ++from)
        if (text.at(from) == QLatin1Char('\n'))
            ++line;
    return line;
}

// The text after an element's start tag, up to the next tag or line end.
QString elementText(const QString &block, const QString &tag)
{
    const QRegularExpression re(QStringLiteral("<%1>\\s*([^<\\r\\n]*)").arg(tag),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(block);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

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

} // namespace

Statement readOfxStatement(const QString &fileName)
{
    const QByteArray bytes = readStatementBytes(fileName);
    QString text = decodeStatementText(bytes);
    static const QRegularExpression ofxTag(QStringLiteral("<OFX>"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(ofxTag))
        throw ImportError(
                QStringLiteral("This is not an OFX or QFX file: it has no <OFX> element."));

    // The header: UTF-8 from now on.
    static const QRegularExpression sgmlEncoding(QStringLiteral("^ENCODING:[^\\r\\n]*"),
                                                 QRegularExpression::MultilineOption);
    static const QRegularExpression sgmlCharset(QStringLiteral("^CHARSET:[^\\r\\n]*"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression xmlEncoding(
            QStringLiteral("(<\\?xml[^>]*encoding\\s*=\\s*)(\"[^\"]*\"|'[^']*')"),
            QRegularExpression::CaseInsensitiveOption);
    const qsizetype body = text.indexOf(ofxTag);
    QString head = text.left(body);
    head.replace(sgmlEncoding, QStringLiteral("ENCODING:UTF-8"));
    head.replace(sgmlCharset, QStringLiteral("CHARSET:NONE"));
    head.replace(xmlEncoding, QStringLiteral("\\1\"UTF-8\""));
    // Without the labels libofx takes the text for 1252.
    static const QRegularExpression sgmlFirst(QStringLiteral("^\\s*OFXHEADER:[^\\r\\n]*\\r?\\n"));
    const auto first = sgmlFirst.match(head);
    if (first.hasMatch()) {
        QString add;
        if (!head.contains(sgmlEncoding))
            add += QStringLiteral("ENCODING:UTF-8\r\n");
        if (!head.contains(sgmlCharset))
            add += QStringLiteral("CHARSET:NONE\r\n");
        head.insert(first.capturedEnd(), add);
    }
    text = head + text.mid(body);

    // Dates to their day.
    static const QRegularExpression dates(QStringLiteral("(<DT[A-Z0-9.]*>)\\s*(\\d{8})[^<\\r\\n]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    text.replace(dates, QStringLiteral("\\1\\2"));

    // Each transaction's own texts, in file order.
    std::vector<TransactionText> own;
    {
        static const QRegularExpression start(QStringLiteral("<STMTTRN>"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression end(QStringLiteral("</STMTTRN>|<STMTTRN>|</BANKTRANLIST>"),
                                            QRegularExpression::CaseInsensitiveOption);
        qsizetype scanned = 0;
        int line = 1;
        auto it = start.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const qsizetype from = m.capturedEnd();
            const auto e = end.match(text, from);
            const QString block =
                    text.mid(from, (e.hasMatch() ? e.capturedStart() : text.size()) - from);
            TransactionText t;
            t.lineNo = lineOf(text, m.capturedStart(), scanned, line);
            t.posted = elementText(block, QStringLiteral("DTPOSTED"));
            t.amount = elementText(block, QStringLiteral("TRNAMT"));
            t.fitId = elementText(block, QStringLiteral("FITID"));
            own.push_back(t);
        }
    }

    QTemporaryFile copy;
    if (!copy.open())
        throw ImportError(
                QStringLiteral("A temporary copy of the statement could not be written: %1")
                        .arg(copy.errorString()));
    const QByteArray utf8 = text.toUtf8();
    if (copy.write(utf8) != utf8.size() || !copy.flush())
        throw ImportError(
                QStringLiteral("A temporary copy of the statement could not be written: %1")
                        .arg(copy.errorString()));

    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg =
            ofx_DEBUG4_msg = ofx_DEBUG5_msg = 0;
    ofx_WARNING_msg = ofx_ERROR_msg = ofx_INFO_msg = ofx_STATUS_msg = 0;
    Collected got;
    LibofxContextPtr ctx = libofx_get_new_context();
    struct Free
    {
        LibofxContextPtr c;
        ~Free() { libofx_free_context(c); }
    } freeCtx{ ctx };
    ofx_set_account_cb(ctx, onAccount, &got);
    ofx_set_transaction_cb(ctx, onTransaction, &got);
    const int rc = libofx_proc_file(ctx, QFile::encodeName(copy.fileName()).constData(), OFX);
    if (rc != 0)
        throw ImportError(
                QStringLiteral("The OFX file is damaged or cut short (its elements do not close); "
                               "nothing of it was read. Download the statement again."));
    if (got.investment)
        throw ImportError(QStringLiteral(
                "This is an investment statement; only bank and card statements can be imported."));
    if (!own.empty() && got.transactions.empty())
        throw ImportError(QStringLiteral("The OFX file's transactions could not be read."));

    // The n-th transaction libofx reports is the n-th <STMTTRN> of the file
    // as long as their FITIDs agree.
    bool paired = got.transactions.size() == own.size();
    for (size_t i = 0; paired && i < own.size(); ++i) {
        const OfxTransactionData &t = got.transactions[i];
        const QString fit = ofxText(t.fi_id, t.fi_id_valid);
        if (fit != own[i].fitId)
            paired = false;
    }

    Statement st;
    st.formatName = QStringLiteral("OFX");
    for (size_t i = 0; i < got.transactions.size(); ++i) {
        const OfxTransactionData &t = got.transactions[i];
        StatementLine l;
        l.lineNo = paired ? own[i].lineNo : int(i) + 1;
        if (paired) {
            l.dateText = own[i].posted;
            l.date = parseStatementDate(own[i].posted, DateOrder::YMD);
            l.amountText = own[i].amount;
            l.amount = ofxAmount(own[i].amount);
        } else {
            if (t.date_posted_valid) {
                std::tm tmv{};
                const time_t when = t.date_posted;
                gmtime_r(&when, &tmv);
                l.date = QDate(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
                l.dateText = l.date.toString(Qt::ISODate);
            }
            if (t.amount_valid) {
                l.amount = Money::fromDouble(t.amount);
                l.amountText = QString::number(t.amount, 'f', 2);
            }
        }
        l.payee = ofxText(t.name, t.name_valid);
        l.memo = ofxText(t.memo, t.memo_valid);
        l.reference = ofxText(t.check_number, t.check_number_valid);
        if (l.reference.isEmpty())
            l.reference = ofxText(t.reference_number, t.reference_number_valid);
        l.method = methodOf(t);
        if (l.payee.isEmpty())
            l.payee = l.memo;
        st.lines.push_back(std::move(l));
    }
    return st;
}
