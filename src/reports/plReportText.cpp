/*
 * Builds, per font, a table of glyph indexes and advances for the 95 printable ASCII characters,
 * and answers width, prefix-fit and glyph-run queries by summing those advances. A table is usable
 * only when every constructor step succeeds; otherwise each query returns its full-layout answer.
 * The same answer comes back whenever a text contains a character outside the range.
 */
#include "plReportText.h"

#include <QList>
#include <QPointF>

SimpleTextFont::SimpleTextFont(const QFont &font, double pixelSize)
{
    m_underline = font.underline();
    m_raw = QRawFont::fromFont(font);
    // Kerning is refused, since with it a text's width is not the sum of its characters' advances.
    if (!m_raw.isValid() || font.kerning())
        return;
    m_raw.setPixelSize(pixelSize);
    QString all;
    for (char c = 32; c < 127; ++c)
        all += QLatin1Char(c);
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(all);
    // 127 - 32 = 95 characters, one glyph each.
    if (glyphs.size() != 95)
        return;
    const QList<QPointF> adv = m_raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    if (adv.size() != 95)
        return;
    for (int i = 0; i < 95; ++i) {
        m_glyph[i] = glyphs.at(i);
        m_adv[i] = adv.at(i).x();
        if (glyphs.at(i) == 0 && i != 0)
            return; // a missing glyph: the full layout finds another font
    }
    m_ok = true;
}

bool SimpleTextFont::width(QStringView t, double *w) const
{
    if (!m_ok)
        return false;
    double sum = 0;
    for (QChar c : t) {
        if (!plain(c))
            return false;
        sum += m_adv[c.unicode() - 32];
    }
    *w = sum;
    return true;
}

int SimpleTextFont::fittingPrefix(QStringView t, double limit) const
{
    if (!m_ok)
        return -1;
    double sum = 0;
    int n = 0;
    for (QChar c : t) {
        if (!plain(c))
            return -1;
        sum += m_adv[c.unicode() - 32];
        // Stops at the first character that would pass the limit; for example, advances of 5, 5
        // and 5 with a limit of 12 give 2.
        if (sum > limit)
            break;
        ++n;
    }
    // The rest must be plain too, or the answer would differ from the layout's.
    for (qsizetype i = n; i < t.size(); ++i)
        if (!plain(t[i]))
            return -1;
    return n;
}

bool SimpleTextFont::glyphRun(QStringView t, QGlyphRun *run, double *w) const
{
    if (!m_ok)
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(t.size());
    positions.reserve(t.size());
    double x = 0;
    for (QChar c : t) {
        if (!plain(c))
            return false;
        const int i = c.unicode() - 32;
        glyphs.append(m_glyph[i]);
        positions.append(QPointF(x, 0));
        x += m_adv[i];
    }
    run->setRawFont(m_raw);
    run->setGlyphIndexes(glyphs);
    run->setPositions(positions);
    run->setUnderline(m_underline);
    *w = x;
    return true;
}
