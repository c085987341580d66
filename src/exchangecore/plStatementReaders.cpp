#include "plStatementReaders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString statementFormatName(StatementFormat f)
{
    switch (f) {
    case StatementFormat::Ofx:
        return QStringLiteral("ofx");
    case StatementFormat::Qif:
        return QStringLiteral("qif");
    case StatementFormat::Csv:
        return QStringLiteral("csv");
    case StatementFormat::Unknown:
        break;
    }
    return QString();
}

StatementFormat statementFormatFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("ofx") || n == QLatin1String("qfx"))
        return StatementFormat::Ofx;
    if (n == QLatin1String("qif"))
        return StatementFormat::Qif;
    if (n == QLatin1String("csv"))
        return StatementFormat::Csv;
    return StatementFormat::Unknown;
}

namespace {

// A NUL byte, or many control characters, is not a statement someone can read.
bool looksBinary(QByteArrayView head)
{
    int controls = 0;
    for (char ch : head) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
            ++controls;
    }
    return controls > head.size() / 20 + 1;
}

bool isUtf16(QByteArrayView head)
{
    return head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");
}

} // namespace

StatementFormat guessStatementFormat(const QString &fileName, const QByteArray &head)
{
    QByteArrayView v(head);
    if (v.startsWith("\xef\xbb\xbf"))
        v = v.sliced(3);
    if (v.trimmed().isEmpty() || looksBinary(v) || isUtf16(v))
        return StatementFormat::Unknown;
    const QByteArrayView t = v.trimmed();
    const QByteArray start = t.first(std::min<qsizetype>(t.size(), 512)).toByteArray().toUpper();
    if (start.startsWith("OFXHEADER") || start.contains("<OFX>") || start.contains("<?OFX"))
        return StatementFormat::Ofx;
    if (start.startsWith("!TYPE:") || start.startsWith("!ACCOUNT") || start.startsWith("!OPTION"))
        return StatementFormat::Qif;
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("ofx") || ext == QLatin1String("qfx"))
        return StatementFormat::Ofx;
    if (ext == QLatin1String("qif"))
        return StatementFormat::Qif;
    return StatementFormat::Csv;
}

QByteArray readStatementBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(
                QStringLiteral("The file %1 cannot be read: %2").arg(fileName, f.errorString()));
    if (f.size() > MaxStatementFileBytes)
        throw ImportError(QStringLiteral("The file %1 is %2 MB; a statement is never that large.")
                                  .arg(fileName)
                                  .arg(f.size() / (1024 * 1024)));
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw ImportError(
                QStringLiteral("The file %1 cannot be read: %2").arg(fileName, f.errorString()));
    return data;
}

Statement readStatementFile(const QString &fileName, const StatementReadOptions &o)
{
    const QByteArray data = readStatementBytes(fileName);
    QByteArrayView v(data);
    if (v.startsWith("\xef\xbb\xbf"))
        v = v.sliced(3);
    if (v.trimmed().isEmpty())
        throw ImportError(
                QStringLiteral("The file %1 is empty.").arg(QFileInfo(fileName).fileName()));
    if (isUtf16(v))
        throw ImportError(QStringLiteral("The file %1 is written in UTF-16; save it as UTF-8 or as "
                                         "a plain CSV file.")
                                  .arg(QFileInfo(fileName).fileName()));
    if (looksBinary(v.first(std::min<qsizetype>(v.size(), 65536))) || v.contains('\0'))
        throw ImportError(
                QStringLiteral("The file %1 is not a statement: it holds binary data, not text.")
                        .arg(QFileInfo(fileName).fileName()));
    StatementFormat f = o.format;
    if (f == StatementFormat::Unknown)
        f = guessStatementFormat(fileName, data.left(4096));
    switch (f) {
    case StatementFormat::Ofx:
        return readOfxStatement(fileName);
    case StatementFormat::Qif:
        return readQifStatement(data, o.qifDateOrder);
    case StatementFormat::Csv:
        if (o.mapping.isEmpty()) {
            if (isJournalCsv(data))
                return readJournalCsv(data);
            throw ImportError(QStringLiteral(
                    "A CSV statement needs its columns named: choose a saved mapping or say "
                    "which columns hold the date, the amount and the payee."));
        }
        return readCsvStatement(data, o.mapping);
    case StatementFormat::Unknown:
        break;
    }
    throw ImportError(
            QStringLiteral(
                    "The file %1 is not a statement this program reads (OFX, QFX, QIF or CSV).")
                    .arg(QFileInfo(fileName).fileName()));
}
