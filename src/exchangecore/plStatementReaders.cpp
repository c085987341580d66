/*
 * Turns a statement file into a Statement. readStatementFile opens it as a text stream, rejects
 * blank, UTF-16 and binary content, then picks a reader from the stated format or from
 * guessStatementFormat. The guess trusts the file's first bytes before its extension and falls
 * back to CSV. statementFormatName and statementFormatFromName convert between the format enum and
 * its lowercase name. Unreadable or oversized files become an ImportError that names the file.
 */
#include "plStatementReaders.h"

#include "plStatementTextStream.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString statementFormatName(StatementFormat f)
{
    // Unknown falls out of the switch, so it gets an empty name.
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
    // QFX is read as OFX, so both names give the same format.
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
    // Tab, line breaks, form feed and 0x1a are allowed as ordinary text bytes; every other byte
    // below 0x20 counts as a control.
    int controls = 0;
    for (char ch : head) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
            ++controls;
    }
    // The limit grows with the sample. For 100 bytes it is 100/20 + 1 = 6 controls, so the seventh
    // marks the text as binary.
    return controls > head.size() / 20 + 1;
}

bool isUtf16(QByteArrayView head)
{
    // Only a UTF-16 byte order mark is recognised; UTF-16 text without one is not detected here.
    return head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");
}

} // namespace

namespace {

// Whether the text at the start of an XML document is OFX: an <?OFX ...?>
// before the root element, or the root element itself.
bool xmlIsOfx(QByteArrayView t)
{
    qsizetype i = 0;
    while (i < t.size()) {
        while (i < t.size() && QChar::isSpace(uchar(t[i])))
            ++i;
        if (i >= t.size() || t[i] != '<')
            return false;
        const QByteArrayView rest = t.sliced(i);
        // A processing instruction counts only if it is <?OFX; any other, such as <?xml ...?>, is
        // skipped and the scan goes on.
        if (rest.startsWith("<?")) {
            if (rest.size() >= 5 && QByteArray(rest.sliced(2, 3).data(), 3).toUpper() == "OFX")
                return true;
        } else if (!rest.startsWith("<!")) {
            return rest.size() >= 5 && QByteArray(rest.sliced(1, 3).data(), 3).toUpper() == "OFX"
                    && (rest[4] == '>' || QChar::isSpace(uchar(rest[4])));
        }
        // Skips to the next '>'. A tag cut off by the 4096-byte sample returns false.
        const qsizetype end = t.indexOf('>', i);
        if (end < 0)
            return false;
        i = end + 1;
    }
    return false;
}

} // namespace

StatementFormat guessStatementFormat(const QString &fileName, const QByteArray &head)
{
    QByteArrayView v(head);
    // A UTF-8 byte order mark is dropped first, so it affects neither the content checks nor the
    // start test.
    if (v.startsWith("\xef\xbb\xbf"))
        v = v.sliced(3);
    if (v.trimmed().isEmpty() || looksBinary(v) || isUtf16(v))
        return StatementFormat::Unknown;
    const QByteArrayView t = v.trimmed();
    // Only the first 16 bytes, uppercased, are needed for the OFXHEADER and '!' tests.
    const QByteArray start = t.first(std::min<qsizetype>(t.size(), 16)).toByteArray().toUpper();
    // The file's first thing decides, never a word further in (a QIF memo
    // may well say "<OFX>").
    if (start.startsWith("OFXHEADER") || xmlIsOfx(t.first(std::min<qsizetype>(t.size(), 4096))))
        return StatementFormat::Ofx;
    if (start.startsWith("!"))
        return StatementFormat::Qif;
    // The extension is consulted only when the content has no OFX or QIF start.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("ofx") || ext == QLatin1String("qfx"))
        return StatementFormat::Ofx;
    if (ext == QLatin1String("qif"))
        return StatementFormat::Qif;
    // Any other text, whatever its extension, is tried as CSV.
    return StatementFormat::Csv;
}

QByteArray readStatementBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(
                QStringLiteral("The file %1 cannot be read: %2").arg(fileName, f.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded into memory.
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

QByteArray readStatementHead(const QString &fileName, qint64 bytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(
                QStringLiteral("The file %1 cannot be read: %2").arg(fileName, f.errorString()));
    // Returns fewer bytes than asked for when the file is shorter. A read failure is not reported
    // here.
    return f.read(bytes);
}

Statement readStatementFile(const QString &fileName, const StatementReadOptions &o,
                            StatementReadControl *ctl)
{
    StatementReadControl local;
    // Without a caller's control, a local one is used and lives until the read finishes.
    StatementReadControl &c = ctl ? *ctl : local;
    StatementTextStream in(fileName, c);
    const QString name = QFileInfo(fileName).fileName();
    if (in.isBlank())
        throw ImportError(QStringLiteral("The file %1 is empty.").arg(name));
    if (in.isUtf16())
        throw ImportError(QStringLiteral("The file %1 is written in UTF-16; save it as UTF-8 or as "
                                         "a plain CSV file.")
                                  .arg(name));
    if (in.isBinary())
        throw ImportError(
                QStringLiteral("The file %1 is not a statement: it holds binary data, not text.")
                        .arg(name));
    // Unknown in the options means the format is guessed from the stream's head and the file name.
    StatementFormat f = o.format;
    if (f == StatementFormat::Unknown)
        f = guessStatementFormat(fileName, in.head());
    switch (f) {
    case StatementFormat::Ofx:
        // OFX is not read from the stream: its reader takes the whole file's bytes, read again
        // from disk.
        return readOfxStatement(readStatementBytes(fileName), &c);
    case StatementFormat::Qif:
        return readQifText(in, o.qifDateOrder, c);
    case StatementFormat::Csv:
        // Without a column mapping, only a file that isJournalCsv recognises can be read; any
        // other CSV is refused.
        if (o.mapping.isEmpty()) {
            if (isJournalCsv(in.head()))
                return readJournalCsvText(in);
            throw ImportError(QStringLiteral(
                    "A CSV statement needs its columns named: choose a saved mapping or say "
                    "which columns hold the date, the amount and the payee."));
        }
        return readCsvText(in, o.mapping, o.guessDateOrder);
    case StatementFormat::Unknown:
        break;
    }
    throw ImportError(
            QStringLiteral(
                    "The file %1 is not a statement this program reads (OFX, QFX, QIF or CSV).")
                    .arg(name));
}
