#pragma once
// A statement file's text read in pieces, so that memory does not grow with
// the file: a first pass over the bytes settles what the file is (empty,
// binary, UTF-16) and its encoding (UTF-8 when every byte sequence is, else
// Windows-1252, as plTextDecode.h has it); the text then comes in pieces of
// some 64K characters, or line by line.

#include "plStatement.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <memory>

// Where text comes from, a piece at a time.
class TextSource
{
public:
    virtual ~TextSource() = default;
    // The next piece; false when there is no more.
    virtual bool readChunk(QString &out) = 0;
};

// A whole text in memory as one piece (the exports' and previews' CSV).
class StringTextSource : public TextSource
{
public:
    explicit StringTextSource(const QString &text) : m_text(text) { }
    bool readChunk(QString &out) override
    {
        if (m_done)
            return false;
        m_done = true;
        out = m_text;
        return !out.isEmpty();
    }

private:
    QString m_text;
    bool m_done = false;
};

class StatementTextStream : public TextSource
{
public:
    // Throws ImportError when the file cannot be read or is larger than
    // MaxStatementFileBytes.
    StatementTextStream(const QString &fileName, StatementReadControl &ctl);
    StatementTextStream(const QByteArray &bytes, StatementReadControl &ctl);
    ~StatementTextStream() override;

    bool isBlank() const { return m_blank; } // nothing but blanks and line breaks
    bool isUtf16() const { return m_utf16; }
    bool isBinary() const { return m_binary; } // a NUL byte, or many control characters
    bool isUtf8() const { return m_utf8; }
    qint64 size() const { return m_size; }
    // The first bytes, without a UTF-8 byte order mark (what the format is guessed from).
    const QByteArray &head() const { return m_head; }

    bool readChunk(QString &out) override;
    // The next line without its line break ("\r\n", "\n" or "\r"); false at
    // the end. A line longer than maxChars keeps its first maxChars
    // characters and sets lineCut().
    bool readLine(QString &line, qsizetype maxChars = 1024 * 1024);
    bool lineCut() const { return m_lineCut; }
    int lineNo() const { return m_lineNo; } // of the line readLine gave last, from 1
    // Everything that is left, in one string (an OFX file is read whole).
    QString readAll();

private:
    void examine();
    bool fill();

    std::unique_ptr<QIODevice> m_dev;
    StatementReadControl &m_ctl;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_done = 0;
    QByteArray m_head;
    bool m_blank = true, m_utf16 = false, m_binary = false, m_utf8 = true;
    QStringDecoder m_decoder;
    QString m_buf;
    qsizetype m_pos = 0;
    bool m_skipLf = false;
    bool m_lineCut = false;
    int m_lineNo = 0;
};

struct CsvMapping;

// The readers over a stream, as readStatementFile calls them.
Statement readCsvText(StatementTextStream &in, const CsvMapping &m, bool guessDateOrder);
Statement readQifText(StatementTextStream &in, DateOrder order, StatementReadControl &ctl);
Statement readJournalCsvText(StatementTextStream &in);
