/*
 * Serves a statement's text, from a file or from bytes in memory, in two passes over one device.
 * The constructor's examine() reads every byte once to learn whether the text is blank or binary,
 * whether it has a UTF-16 mark, what its first bytes are and whether all of it is UTF-8, then
 * rewinds. readChunk, readLine and readAll then decode it piece by piece, in the encoding that
 * first pass chose. Both passes report to the same StatementReadControl, each covering half of the
 * progress. The readers share one buffer and position, so a chunk gives whatever a line read left
 * of the current piece.
 */
#include "plStatementTextStream.h"

#include "plStatementReaders.h"
#include "plTextDecode.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 PieceBytes = 64 * 1024;
constexpr qsizetype HeadBytes = 64 * 1024;

QString cannotRead(const QString &name, const QString &why)
{
    return QStringLiteral("The file %1 cannot be read: %2").arg(name, why);
}

} // namespace

StatementTextStream::StatementTextStream(const QString &fileName, StatementReadControl &ctl)
    : m_ctl(ctl), m_name(fileName)
{
    auto f = std::make_unique<QFile>(fileName);
    if (!f->open(QIODevice::ReadOnly))
        throw ImportError(cannotRead(fileName, f->errorString()));
    // The size is checked before any byte is read, so an oversized file is refused without paying
    // for the first pass.
    if (f->size() > MaxStatementFileBytes)
        throw ImportError(QStringLiteral("The file %1 is %2 MB; a statement is never that large.")
                                  .arg(fileName)
                                  .arg(f->size() / (1024 * 1024)));
    m_dev = std::move(f);
    examine();
}

// Bytes in memory have no file name, so messages about them call them "statement".
StatementTextStream::StatementTextStream(const QByteArray &bytes, StatementReadControl &ctl)
    : m_ctl(ctl), m_name(QStringLiteral("statement"))
{
    auto b = std::make_unique<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadOnly);
    m_dev = std::move(b);
    examine();
}

StatementTextStream::~StatementTextStream() = default;

void StatementTextStream::examine()
{
    // One pass over the bytes: what the file is, and its encoding.
    Utf8Validator utf8;
    int controls = 0;
    qint64 total = 0, raw = 0;
    const qint64 size = m_dev->size();
    bool first = true;
    while (true) {
        const QByteArray piece = m_dev->read(PieceBytes);
        if (piece.isEmpty())
            break;
        raw += piece.size();
        QByteArrayView v(piece);
        if (first) {
            first = false;
            // Only the first piece can start with a byte order mark; the head and the UTF-16 test
            // both look past a UTF-8 one.
            if (v.startsWith("\xef\xbb\xbf"))
                v = v.sliced(3);
            m_head = v.first(std::min<qsizetype>(v.size(), HeadBytes)).toByteArray();
            m_utf16 = v.startsWith("\xff\xfe") || v.startsWith("\xfe\xff");
        }
        for (char ch : v) {
            const unsigned char c = static_cast<unsigned char>(ch);
            // A single NUL byte makes the file binary; tab, the line breaks, form feed and 0x1a
            // are not counted as control characters.
            if (c == 0)
                m_binary = true;
            else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
                ++controls;
            if (m_blank && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                m_blank = false;
        }
        utf8.feed(v);
        total += v.size();
        m_ctl.step(v.size());
        m_ctl.reportProgress(total / 2, size);
    }
    // A device that gives fewer bytes than its size failed while reading, so an error is thrown
    // rather than taking the text as cut short.
    if (raw != size)
        throw ImportError(cannotRead(m_name, m_dev->errorString()));
    // Many control characters are not text someone can read; counted over
    // the first bytes as a look at the file would.
    if (controls > 0) {
        int headControls = 0;
        for (char ch : m_head) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
                ++headControls;
        }
        // More than one in twenty of the head's bytes, plus one, must be controls: a 100-byte head
        // may hold 6 but not 7, and controls found only past the head never count.
        if (headControls > m_head.size() / 20 + 1)
            m_binary = true;
    }
    m_size = total;
    m_utf8 = utf8.valid();
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    // Rewinds for the second pass and steps over a UTF-8 mark, so the decoded text does not begin
    // with it; the fresh decoder set just above starts that text.
    m_dev->seek(0);
    const QByteArray bom = m_dev->peek(3);
    if (bom == "\xef\xbb\xbf")
        m_dev->read(3);
}

bool StatementTextStream::fill()
{
    const QByteArray piece = m_dev->read(PieceBytes);
    if (piece.isEmpty())
        return false;
    m_done += piece.size();
    // The UTF-8 decoder keeps a character split between two pieces until the next call;
    // Windows-1252 has one byte per character, so each piece decodes on its own.
    m_buf = m_utf8 ? m_decoder.decode(piece) : decodeWindows1252(piece);
    m_pos = 0;
    m_ctl.step(piece.size());
    // The second half of the progress: it starts at half the size and reaches the full size once
    // every byte is read.
    m_ctl.reportProgress(m_size / 2 + m_done / 2, m_size);
    return true;
}

bool StatementTextStream::readChunk(QString &out)
{
    while (m_pos >= m_buf.size())
        if (!fill())
            return false;
    // A piece not yet touched is handed over whole; otherwise only the part a readLine left.
    out = m_pos == 0 ? m_buf : m_buf.mid(m_pos);
    m_pos = m_buf.size();
    return true;
}

bool StatementTextStream::readLine(QString &line, qsizetype maxChars)
{
    line.clear();
    m_lineCut = false;
    bool any = false;
    for (;;) {
        if (m_pos >= m_buf.size() && !fill())
            break;
        // A "\r" that ended the last line may have its "\n" here, even at the start of a new
        // piece; dropping it makes "\r\n" one line break rather than an empty line.
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buf.at(m_pos) == QLatin1Char('\n')) {
                ++m_pos;
                continue;
            }
        }
        any = true;
        const QChar *p = m_buf.constData();
        const qsizetype n = m_buf.size();
        qsizetype i = m_pos;
        while (i < n && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
            ++i;
        // After a cut, room is 0, so the rest of an over-long line is read past but not kept,
        // across as many pieces as it spans.
        const qsizetype room = maxChars - line.size();
        if (i - m_pos > room) {
            line.append(p + m_pos, room);
            m_lineCut = true;
        } else {
            line.append(p + m_pos, i - m_pos);
        }
        if (i < n) {
            m_skipLf = p[i] == QLatin1Char('\r');
            m_pos = i + 1;
            ++m_lineNo;
            return true;
        }
        m_pos = n;
    }
    // A last line with no line break still counts, while a file ending in a line break gives no
    // extra empty line.
    if (any)
        ++m_lineNo;
    return any;
}

QString StatementTextStream::readAll()
{
    QString all;
    // The byte count serves as the reserve because in both encodings a byte decodes to at most one
    // character.
    all.reserve(qsizetype(std::min<qint64>(m_size, MaxStatementFileBytes)));
    QString piece;
    while (readChunk(piece))
        all += piece;
    return all;
}
