#pragma once
// Plain text without the cost of shaping. Report lines are nearly all
// printable ASCII in fonts with kerning off, where a text's width is the sum
// of its characters' advances and its glyphs are one per character; looking
// both up in a table is hundreds of times cheaper than laying the text out,
// which matters when a report prints a hundred thousand rows. Anything else
// (other characters, a glyph the font lacks) is left to the full layout.

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringView>

class SimpleTextFont
{
public:
    SimpleTextFont(const QFont &font, double pixelSize);
    bool usable() const { return m_ok; }
    // Width in pixels; false when the text needs the full layout.
    bool width(QStringView t, double *w) const;
    // Glyphs positioned from x = 0 on the baseline.
    bool glyphRun(QStringView t, QGlyphRun *run, double *w) const;
    // How many leading characters fit in `limit` pixels (-1: needs the full layout).
    int fittingPrefix(QStringView t, double limit) const;

private:
    static bool plain(QChar c) { return c.unicode() >= 32 && c.unicode() < 127; }
    QRawFont m_raw;
    quint32 m_glyph[95] = {};
    double m_adv[95] = {};
    bool m_ok = false;
    bool m_underline = false;
};
