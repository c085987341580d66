/*
 * Turns a band report into pages of positioned items. Generate walks the dataset row by row and
 * places the page header, group header and footer, detail and summary bands, breaking the page
 * when a band would reach the page footer. A Snapshot draws each placed band, turning its labels,
 * memos, lines and images into ReportItems on the current page. Text is measured against a 1200
 * dpi reference image through a per-font cache: plain text is cut to its box, and figures are
 * shrunk instead. Finished pages go to the sink or are collected in the document.
 */
#include "plReportEngine.h"

#include "plSignals.h"

#include <QFont>
#include <QFontMetricsF>

#include "plReportText.h"
#include <QPageSize>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Texts are fitted to their boxes once, on a high-resolution reference
// device, so that every output shows the same characters.
constexpr double RefDpi = 1200.0;
// At 1200 dpi one millimetre is about 47.24 pixels; every width in mm is multiplied by this before
// it is compared with a measured advance.
constexpr double PxPerMm = RefDpi / 25.4;

const QImage &referenceDevice()
{
    // The image is built once, on first use; QFontMetricsF takes its resolution from this image
    // rather than from any screen.
    static const QImage img = [] {
        QImage i(8, 8, QImage::Format_ARGB32_Premultiplied);
        // 1200 dots per inch is 1200 / 0.0254 ≈ 47244 dots per metre, rounded to a whole number
        // because QImage stores an int.
        const int dpm = int(RefDpi / 0.0254 + 0.5);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}

// Fonts and their metrics on the reference device, made once per font.
struct FontInfo
{
    ReportFont spec;
    QFont font;
    QFontMetricsF fm;
    double lineH; // mm
    std::unique_ptr<SimpleTextFont> simple;

    double advance(const QString &t) const
    {
        double w;
        // The simple font's width is used when it can measure the text; otherwise Qt's metrics
        // measure it.
        return simple->width(t, &w) ? w : fm.horizontalAdvance(t);
    }
};

// The longest beginning of `text` that fits `widthMm` (whole characters only:
// what does not fit is cut off, never squeezed or wrapped).
QString cutToWidth(const FontInfo &fi, const QString &text, double widthMm)
{
    // The 0.01 px of slack keeps a text that fits exactly from being cut by rounding.
    const double limit = widthMm * PxPerMm + 0.01;
    // A negative result means the simple font could not measure the text, and Qt's metrics take
    // over.
    const int n = fi.simple->fittingPrefix(text, limit);
    if (n >= 0)
        return n == text.size() ? text : text.left(n);
    const QFontMetricsF &fm = fi.fm;
    if (fm.horizontalAdvance(text) <= limit)
        return text;
    // A binary search finds the longest prefix that fits: with 10 characters of which 6 fit, mid
    // runs 5 (fits), 8 (does not), 6 (fits), 7 (does not), and the search ends at 6.
    int lo = 0, hi = int(text.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid)) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Stepping back off a high surrogate keeps a surrogate pair whole.
    if (lo > 0 && text.at(lo - 1).isHighSurrogate())
        --lo;
    return text.left(lo);
}

// Digits with the marks numbers, amounts and dates are written with, and no
// word: such a text cut short would show another figure.
bool isFigureText(const QString &t)
{
    // "$1,234.50" counts as a figure; "Invoice 12" does not, and neither does "-", which has no
    // digit.
    bool digit = false;
    for (QChar c : t) {
        if (c.isDigit())
            digit = true;
        else if (c.isLetter())
            return false;
    }
    return digit;
}

const FontInfo &fontInfo(const ReportFont &f);

// The size (in quarter points, from the label's own down) at which a figure
// fits `widthMm`; the label's own size when it fits as it is.
double figureSize(const FontInfo &fi, const QString &text, double widthMm)
{
    const double limit = widthMm * PxPerMm + 0.01;
    const double advance = fi.advance(text);
    if (advance <= limit)
        return fi.spec.size;
    // Unhinted widths scale with the size, so the first guess nearly always fits.
    ReportFont f = fi.spec;
    // The first guess scales the size by limit over advance and rounds it down to a quarter point:
    // size 8, an advance of 120 px and a limit of 100 px give 8 × 100 / 120 = 6.67, so 6.5. The
    // loop then steps down by 0.25 until the text fits.
    double size = std::floor(fi.spec.size * limit / advance * 4) / 4;
    for (; size > 1; size -= 0.25) {
        f.size = size;
        if (fontInfo(f).advance(text) <= limit)
            break;
    }
    // One point is the floor; a figure that is still too wide at that size is returned at 1 point
    // anyway.
    return std::max(size, 1.0);
}

const FontInfo &fontInfo(const ReportFont &f)
{
    // The cache lives as long as the program and is searched linearly, and entries are never
    // removed. Each entry sits behind a unique_ptr, so references handed out stay valid as the
    // vector grows. figureSize adds an entry for each quarter-point size it tries.
    static std::vector<std::unique_ptr<FontInfo>> cache;
    for (const auto &i : cache)
        if (i->spec == f)
            return *i;
    const QFont font = reportQFont(f);
    QFontMetricsF fm(font, &referenceDevice());
    // The line height converts the font's pixel height back to mm.
    const double lineH = fm.height() / PxPerMm;
    auto info = std::make_unique<FontInfo>(FontInfo{ f, font, fm, lineH, nullptr });
    // The simple font is sized in pixels at the reference resolution: points × 1200 / 72.
    info->simple = std::make_unique<SimpleTextFont>(font, f.size * RefDpi / 72.0);
    cache.push_back(std::move(info));
    return *cache.back();
}

// The lines a text takes when it is wrapped at its blanks to `widthMm`,
// measured as the lines are cut (cutToWidth), so that a wrapped line is never
// cut again. A word wider than the box takes a line of its own.
QStringList wrapToWidth(const FontInfo &fi, const QString &text, double widthMm)
{
    const double limit = widthMm * PxPerMm + 0.01;
    QStringList lines;
    // Each newline starts a paragraph, so an empty paragraph still yields one empty line.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word joins a non-empty line only while the joined line fits; the first word of a
            // line is taken however wide it is, so it is never split here.
            if (!line.isEmpty() && fi.advance(longer) > limit) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines;
}

// Draws one band at a time onto a page. ox and oy are the band's top-left corner in page mm, and
// each item's position is the element's own Rect added to them.
struct Snapshot
{
    ReportDocument &doc;
    ReportPage &page;
    double ox, oy, bandWidth;
    ReportContext ctx;
    QColor bandColor; // of the band being printed
    double bandHeight = 0;

    void fill(double x, double y, double w, double h, const QColor &c)
    {
        ReportItem it;
        it.kind = ReportItem::Fill;
        it.x = float(x), it.y = float(y), it.w = float(w), it.h = float(h);
        it.color = c.rgba();
        page.items.push_back(it);
    }

    void text(const QString &s, quint16 style, double x, double y, double w, double h,
              quint8 flags = 0)
    {
        // An empty text produces no item.
        if (s.isEmpty())
            return;
        ReportItem it;
        it.kind = ReportItem::Text;
        it.flags = flags;
        it.style = style;
        it.x = float(x), it.y = float(y), it.w = float(w), it.h = float(h);
        // Items do not hold their own text: each one refers to a slice of the page's shared text
        // buffer by start and length.
        it.textStart = quint32(page.text.size());
        it.textLength = quint32(s.size());
        page.text += s;
        page.items.push_back(it);
    }

    // Lines of a label, fitted to its box, placed by its vertical alignment.
    void label(const ReportLabel &l, const QString &caption)
    {
        const FontInfo &fi = fontInfo(l.Font);
        const double lineH = fi.lineH;
        double x = ox + l.Rect.x(), y = oy + l.Rect.y(), w = l.Rect.width(), h = l.Rect.height();
        const double maxW = std::max(0.0, bandWidth - l.Rect.x());
        // An auto-sized label takes the caption's width plus half a millimetre, but no more than
        // what is left of the band to its right.
        if (l.AutoSize)
            w = std::min(fi.advance(caption) / PxPerMm + 0.5, maxW);
        // A label shaded like its band adds nothing to the page but bytes.
        const bool insideBand = l.Rect.top() >= 0 && l.Rect.bottom() <= bandHeight + 0.001;
        // A label with no colour, or a white one, draws nothing behind its text.
        if (l.Color.isValid() && l.Color != Qt::white && !(l.Color == bandColor && insideBand))
            fill(x, y, w, h, l.Color);

        QStringList lines;
        // Wrapping keeps at least the first line, even when that line is taller than the box.
        if (l.WordWrap && !caption.isEmpty()) {
            lines = wrapToWidth(fi, caption, w);
            // Lines that fall below the box are not printed.
            while (lines.size() > 1 && lines.size() * lineH > h + 0.05)
                lines.removeLast();
        } else {
            lines << caption;
        }

        // Bottom alignment puts the block's foot at the box's foot. Vertical centring, or no
        // vertical flag on an unwrapped label, centres the block. A wrapped label with no vertical
        // flag starts at the top.
        const int v = l.Alignment & Qt::AlignVertical_Mask;
        const double block = lines.size() * lineH;
        double top = y;
        if (v & Qt::AlignBottom)
            top = y + h - block;
        else if ((v & Qt::AlignVCenter) || (!v && !l.WordWrap))
            top = y + (h - block) / 2;
        const int hAlign = l.Alignment & Qt::AlignHorizontal_Mask;
        const quint16 style = doc.styleIndex(ReportStyle{ l.Font, hAlign });
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            // Plain words are cut to the box. A label marked Figure or Whole, or a line that reads
            // as a figure, is never cut; it is printed in a smaller size if needed, so no digit is
            // lost.
            if (!(l.Figure || l.Whole || isFigureText(line))) {
                text(cutToWidth(fi, line, w), style, x, top + i * lineH, w, lineH);
                continue;
            }
            const double size = figureSize(fi, line, w);
            ReportFont smaller = l.Font;
            smaller.size = size;
            // A shrunk line needs its own style entry; at the label's own size, the label's style
            // is reused.
            const quint16 s =
                    size == l.Font.size ? style : doc.styleIndex(ReportStyle{ smaller, hAlign });
            text(line, s, x, top + i * lineH, w, lineH, ReportItem::Whole);
        }
    }

    void memo(const ReportMemo &m)
    {
        const FontInfo &fi = fontInfo(m.Font);
        const QFontMetricsF &fm = fi.fm;
        const double lineH = fi.lineH;
        const quint16 style =
                doc.styleIndex(ReportStyle{ m.Font, m.Alignment & Qt::AlignHorizontal_Mask });
        const double x = ox + m.Rect.x(), y = oy + m.Rect.y();
        for (int i = 0; i < m.Lines.size(); ++i) {
            // Memo lines come already split. Printing stops at the first line whose foot passes
            // the box's bottom by more than 0.05 mm, and each line is cut to the box's width.
            if ((i + 1) * lineH > m.Rect.height() + 0.05)
                break;
            text(cutToWidth(fi, m.Lines.at(i), m.Rect.width()), style, x, y + i * lineH,
                 m.Rect.width(), lineH);
        }
    }

    void band(const ReportBand &b)
    {
        bandColor = b.Color;
        bandHeight = b.Height;
        // The band's fill is added before its elements, so the elements appear on top of it.
        if (b.Color.isValid() && b.Color != Qt::white)
            fill(ox, oy, bandWidth, b.Height, b.Color);
        for (const auto &e : b.elements()) {
            // A disabled element leaves no item.
            if (!e->Enabled)
                continue;
            // ReportExpr is tested before ReportLabel because an expression is also a label; in
            // the other order, the label branch would catch it and print its Caption. The
            // Expression receives the context, which holds the current page number.
            if (auto *x = dynamic_cast<const ReportExpr *>(e.get())) {
                label(*x, x->Expression ? x->Expression(ctx) : x->Caption);
            } else if (auto *l = dynamic_cast<const ReportLabel *>(e.get())) {
                label(*l, l->Caption);
            } else if (auto *m = dynamic_cast<const ReportMemo *>(e.get())) {
                memo(*m);
            } else if (auto *s = dynamic_cast<const ReportShape *>(e.get())) {
                ReportItem it;
                it.kind = ReportItem::Line;
                it.x = float(ox + s->Rect.x()), it.y = float(oy + s->Rect.y());
                it.w = float(s->Rect.width()), it.h = float(s->Rect.height());
                it.pen = float(s->Pen);
                page.items.push_back(it);
            } else if (auto *i = dynamic_cast<const ReportImage *>(e.get())) {
                // A null picture gives no item.
                if (i->Picture.isNull())
                    continue;
                ReportItem it;
                it.kind = ReportItem::Image;
                it.image = doc.imageIndex(i->Picture);
                it.x = float(ox + i->Rect.x()), it.y = float(oy + i->Rect.y());
                it.w = float(i->Rect.width()), it.h = float(i->Rect.height());
                page.items.push_back(it);
            }
        }
    }
};

} // namespace

double reportLineHeight(const ReportFont &f)
{
    return fontInfo(f).lineH;
}

int reportWrappedLineCount(const ReportFont &f, const QString &text, double widthMm)
{
    // The count is never less than one, so a caller can size a box as this count times
    // reportLineHeight.
    return text.isEmpty()
            ? 1
            : int(std::max<qsizetype>(1, wrapToWidth(fontInfo(f), text, widthMm).size()));
}

QFont reportQFont(const ReportFont &f)
{
    // Any family other than the two below falls back only to DejaVu Sans.
    QFont q;
    // Look-alikes of similar width first, so that texts fill their boxes as
    // they would in the fonts the layout was made for.
    if (f.family == QLatin1String("Arial Narrow"))
        q.setFamilies({ QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                        QStringLiteral("Nimbus Sans Narrow"),
                        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Arial") });
    else if (f.family == QLatin1String("Arial"))
        q.setFamilies({ QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                        QStringLiteral("Arimo"), QStringLiteral("Helvetica"),
                        QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans Condensed"),
                        QStringLiteral("DejaVu Sans") });
    else
        q.setFamilies({ f.family, QStringLiteral("DejaVu Sans") });
    q.setStyleHint(QFont::SansSerif);
    q.setPointSizeF(f.size);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    // With kerning off, a text's width is the sum of its characters' widths.
    q.setKerning(false);
    // Unhinted glyphs keep the same widths at every size, so a text fitted
    // once fits on the screen, the printer and the PDF alike.
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

QStringList ReportPage::texts() const
{
    QStringList out;
    for (const ReportItem &it : items)
        if (it.kind == ReportItem::Text)
            out << itemText(it);
    return out;
}

quint16 ReportDocument::styleIndex(const ReportStyle &s)
{
    // Styles are deduplicated by linear search, and items keep the style's position in styles as
    // their index.
    for (size_t i = 0; i < styles.size(); ++i)
        if (styles[i] == s)
            return quint16(i);
    styles.push_back(s);
    return quint16(styles.size() - 1);
}

quint32 ReportDocument::imageIndex(const QImage &img)
{
    // Images are matched by cacheKey, so one QImage used on many pages is stored once, while two
    // images with different cache keys are stored twice even if their pixels are equal.
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].cacheKey() == img.cacheKey())
            return quint32(i);
    images.push_back(img);
    return quint32(images.size() - 1);
}

// --- bands --------------------------------------------------------------------

ReportLabel *ReportBand::addLabel(const QString &name, double x, double y, double w, double h,
                                  const QString &caption, double size, bool bold, int align)
{
    auto l = std::make_unique<ReportLabel>(name);
    l->Rect = QRectF(x, y, w, h);
    l->Caption = caption;
    l->Font.size = size;
    l->Font.bold = bold;
    l->Alignment = align;
    // The band takes ownership of the element; the returned pointer stays valid as long as the
    // band does.
    return add(std::move(l));
}

ReportExpr *ReportBand::addExpr(const QString &name, double x, double y, double w, double h)
{
    auto l = std::make_unique<ReportExpr>(name);
    l->Rect = QRectF(x, y, w, h);
    return add(std::move(l));
}

ReportMemo *ReportBand::addMemo(const QString &name, double x, double y, double w, double h)
{
    auto m = std::make_unique<ReportMemo>(name);
    m->Rect = QRectF(x, y, w, h);
    return add(std::move(m));
}

ReportShape *ReportBand::addHLine(const QString &name, double x, double y, double length)
{
    auto s = std::make_unique<ReportShape>(name);
    // A horizontal line is a rectangle of height zero.
    s->Rect = QRectF(x, y, length, 0);
    return add(std::move(s));
}

ReportImage *ReportBand::addImage(const QString &name, double x, double y, double w, double h)
{
    auto i = std::make_unique<ReportImage>(name);
    i->Rect = QRectF(x, y, w, h);
    return add(std::move(i));
}

ReportPrintable *ReportBand::find(const QString &name) const
{
    // The first element with the name wins; nullptr is returned when there is none.
    for (const auto &e : m_elements)
        if (e->Name == name)
            return e.get();
    return nullptr;
}

// --- report -------------------------------------------------------------------

BandReport::BandReport() = default;
BandReport::~BandReport() = default;

ReportBand *BandReport::addBand(BandType type, const QString &name, double height)
{
    m_bands.push_back(std::make_unique<ReportBand>(type, name, height));
    return m_bands.back().get();
}

ReportGroup *BandReport::addGroup(const QString &name, double height, ReportBand *footer)
{
    auto g = std::make_unique<ReportGroup>(name, height);
    g->FooterBand = footer;
    // Only the last group added is remembered, and Generate prints only that one; the bands list
    // owns the group.
    m_group = g.get();
    m_bands.push_back(std::move(g));
    return m_group;
}

ReportBand *BandReport::band(BandType type) const
{
    // The first band of the type is returned, so Generate never prints a second band of the same
    // type.
    for (const auto &b : m_bands)
        if (b->Type == type)
            return b.get();
    return nullptr;
}

double BandReport::PageWidth() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    // A4 is 210 × 297 mm; landscape swaps the two, giving a width of 297.
    return Orientation == QPageLayout::Landscape ? a4.height() : a4.width();
}

double BandReport::PageHeight() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return Orientation == QPageLayout::Landscape ? a4.width() : a4.height();
}

ReportDocument BandReport::Generate(const ReportPageSink &sink)
{
    ReportDocument doc;
    doc.orientation = Orientation;
    doc.widthMm = PageWidth();
    doc.heightMm = PageHeight();

    // The report's BeforePrint runs before the title is copied, so it can still set Title.
    if (BeforePrint)
        BeforePrint();
    doc.title = Title;

    ReportBand *header = band(BandType::PageHeader);
    ReportBand *footer = band(BandType::PageFooter);
    ReportBand *detail = band(BandType::Detail);
    ReportBand *summary = band(BandType::Summary);
    ReportGroup *group = m_group;
    ReportBand *groupFooter = group ? group->FooterBand : nullptr;

    // bottom is the lowest y a body band may reach: the page height less the margin and the
    // footer's height.
    const double bottom = PageHeight() - Margin - (footer ? footer->Height : 0);
    ReportPage page;
    double y = Margin, bodyTop = Margin;
    bool inGroup = false;

    auto emitBand = [&](ReportBand &b, double at) {
        Snapshot s{ doc, page, Margin, at, BandWidth(), ReportContext{ page.number } };
        s.band(b);
    };
    auto runBefore = [](ReportBand *b) {
        bool print = true;
        if (b->BeforePrint)
            b->BeforePrint(*b, print);
        return print;
    };
    // Starting a page numbers it one past the previous page, prints the header if its hook allows,
    // and sets bodyTop just below the header.
    auto startPage = [&] {
        const int n = page.number + 1;
        page = ReportPage();
        page.number = n;
        y = Margin;
        if (header && runBefore(header)) {
            emitBand(*header, y);
            y += header->Height;
        }
        bodyTop = y;
    };
    auto finishPage = [&] {
        // A signal stops a long report between pages; its outputs then
        // discard what they had written.
        if (pendingTerminationSignal())
            throw std::runtime_error(terminationMessage().toStdString());
        if (footer && runBefore(footer))
            emitBand(*footer, PageHeight() - Margin - footer->Height);
        ++doc.pageCount;
        // With a sink, each page is handed over as it finishes and is not kept, so a long report
        // holds only one page at a time.
        if (sink)
            sink(doc, page);
        else
            doc.pages.push_back(std::move(page));
    };
    // A band that does not fit goes to the next page; `keep` is room the
    // band wants below it (a group header is not left alone at a page's foot).
    auto place = [&](ReportBand *b, double keep) {
        if (!b || !runBefore(b))
            return;
        // The y > bodyTop test stops a band taller than the page body from breaking page after
        // page: on a fresh page, the band is printed even if it runs past the bottom.
        if (y + b->Height + keep > bottom + 1e-6 && y > bodyTop + 1e-6) {
            finishPage();
            startPage();
            // After a break inside a group, the group header is repeated on the new page, unless
            // the band being placed is the group header itself.
            if (inGroup && group->ReprintOnNewPage && b != group && runBefore(group)) {
                emitBand(*group, y);
                y += group->Height;
            }
        }
        emitBand(*b, y);
        y += b->Height;
    };

    startPage();
    const int n = DataSet.RecordCount ? DataSet.RecordCount() : 0;
    QString key;
    for (int i = 0; i < n; ++i) {
        DataSet.MoveTo(i);
        if (group) {
            // Without an Expression, every key is empty, so all rows form one group.
            const QString k = group->Expression ? group->Expression() : QString();
            if (i > 0 && k != key) {
                // A change of key closes the previous group with its footer before the new header
                // is placed.
                place(groupFooter, 0);
                inGroup = false;
            }
            if (i == 0 || k != key) {
                key = k;
                // The header asks for one detail band's room below it, so it moves to the next
                // page rather than standing alone at the foot of a page.
                place(group, detail ? detail->Height : 0);
                inGroup = true;
            }
        }
        place(detail, 0);
    }
    // The last group's footer prints after the loop; with no rows, no group band prints.
    if (group && n > 0) {
        place(groupFooter, 0);
        inGroup = false;
    }
    // The summary follows the last row, and the final page is always finished, so an empty dataset
    // still gives one page with its header, summary and footer.
    place(summary, 0);
    finishPage();
    return doc;
}
