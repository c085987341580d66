/*
 * Turns a generated report's page model into output. paintReportPage draws one page's items on any
 * QPainter by scaling millimetre coordinates by the device's dots per inch, and renderReportPage
 * and exportReportPDF use it to make an image and a PDF. HtmlWriter instead writes each page as
 * absolutely positioned divs sized in millimetres, and declares styles and pictures as they first
 * appear across the pages. Both export functions write through a CheckedSaveFile that is opened
 * before generation and committed only after it returns, so a throw during generation never
 * reaches the commit. For the PDF, the painter begins only at the first page, because that is when
 * the document title is known.
 */
#include "plReportOutput.h"

#include "plCheckedSaveFile.h"
#include "plReportText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

// Glyph tables per font and resolution, made once: a report paints
// thousands of pages with the same few fonts.
static const SimpleTextFont &simpleFont(const ReportFont &spec, const QFont &font, double dpi)
{
    // One cached table, keyed by font description and resolution. The table itself lives on the
    // heap, so a returned reference stays valid when the vector grows.
    struct Entry
    {
        ReportFont spec;
        double dpi;
        std::unique_ptr<SimpleTextFont> f;
    };
    // The cache is never emptied and is searched linearly, which suits the few font and resolution
    // pairs a run meets; dpi must match exactly.
    static std::vector<Entry> cache;
    for (const Entry &e : cache)
        if (e.dpi == dpi && e.spec == spec)
            return *e.f;
    // Points are 1/72 inch, so a 9 pt font at 1200 dpi gets 9 * 1200 / 72 = 150 pixels.
    cache.push_back(
            Entry{ spec, dpi, std::make_unique<SimpleTextFont>(font, spec.size * dpi / 72.0) });
    return *cache.back().f;
}

void paintReportPage(QPainter &p, const ReportDocument &doc, const ReportPage &page, double dpiX,
                     double dpiY)
{
    // Pixels per millimetre, since an inch is 25.4 mm; for example, 10 mm at 1200 dpi is about
    // 472.4 pixels.
    const double sx = dpiX / 25.4, sy = dpiY / 25.4;
    // Saved so that the hints, pens and fonts set below are undone for the caller by the restore
    // at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Per-style font, metrics and glyph table, indexed by style number and made on the first text
    // of that style on this page.
    std::vector<std::unique_ptr<QFont>> fonts(doc.styles.size());
    std::vector<std::unique_ptr<QFontMetricsF>> metrics(doc.styles.size());
    std::vector<const SimpleTextFont *> simple(doc.styles.size());
    // The style last applied, so consecutive texts in one style skip setFont and setPen.
    int currentStyle = -1;
    for (const ReportItem &it : page.items) {
        const QRectF r(it.x * sx, it.y * sy, it.w * sx, it.h * sy);
        switch (it.kind) {
        case ReportItem::Fill:
            p.fillRect(r, QColor::fromRgba(it.color));
            break;
        case ReportItem::Line: {
            QPen pen(QColor::fromRgba(it.color));
            // Pen width in device pixels, never under one pixel, so hairlines stay visible at any
            // resolution.
            pen.setWidthF(std::max(it.pen * sx, 1.0));
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            // A line runs from its box's top-left corner to its bottom-right corner; a horizontal
            // rule has h = 0.
            p.drawLine(QPointF(it.x * sx, it.y * sy),
                       QPointF((it.x + it.w) * sx, (it.y + it.h) * sy));
            break;
        }
        case ReportItem::Image:
            // Items naming an image or style beyond the document's lists are skipped without
            // drawing.
            if (it.image < doc.images.size())
                p.drawImage(r, doc.images[it.image]);
            break;
        case ReportItem::Text: {
            if (it.style >= doc.styles.size())
                break;
            if (int(it.style) != currentStyle) {
                if (!fonts[it.style]) {
                    fonts[it.style] =
                            std::make_unique<QFont>(reportQFont(doc.styles[it.style].font));
                    // The font is set before the metrics are built, so QFontMetricsF measures it
                    // on this painter's device.
                    p.setFont(*fonts[it.style]);
                    metrics[it.style] = std::make_unique<QFontMetricsF>(p.font(), p.device());
                    // The glyph table uses the vertical resolution, the same one simpleFont
                    // derives its pixel size from.
                    simple[it.style] =
                            &simpleFont(doc.styles[it.style].font, *fonts[it.style], dpiY);
                }
                p.setFont(*fonts[it.style]);
                // Text is always painted black, whatever the item's colour.
                p.setPen(Qt::black);
                currentStyle = it.style;
            }
            const QString t = page.itemText(it);
            // Plain text goes straight to glyphs (no layout per text); the
            // placement is the one drawText would give.
            QGlyphRun run;
            double width = 0;
            // Fast path: when the table covers every character, glyphs and width come without
            // layout; otherwise control falls to drawText below.
            if (simple[it.style]->glyphRun(t, &run, &width)) {
                const QFontMetricsF &fm = *metrics[it.style];
                // Baseline for text centred in the box: with top 100, height 40, ascent 30 and
                // descent 10, it is 100 + (40 - 40) / 2 + 30 = 130.
                const double baseline =
                        r.top() + (r.height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
                const int h = doc.styles[it.style].hAlign;
                // Text more than half a pixel too wide is squeezed horizontally from the box's
                // left edge, whatever its alignment; a zero-width box is never scaled.
                if (width > r.width() + 0.5 && r.width() > 0) {
                    p.save();
                    p.translate(r.left(), baseline);
                    p.scale(r.width() / width, 1.0);
                    p.drawGlyphRun(QPointF(0, 0), run);
                    p.restore();
                } else {
                    // Right alignment is tested before centre; any other alignment starts at the
                    // left edge.
                    const double x = (h & Qt::AlignRight) ? r.right() - width
                            : (h & Qt::AlignHCenter)      ? r.left() + (r.width() - width) / 2
                                                          : r.left();
                    p.drawGlyphRun(QPointF(x, baseline), run);
                }
                break;
            }
            // TextDontClip lets the glyphs run past the box rather than be cut at its edge.
            const int flags = doc.styles[it.style].hAlign | Qt::AlignVCenter | Qt::TextSingleLine
                    | Qt::TextDontClip;
            // The text was fitted on the reference device; a screen's hinted
            // glyphs can come out a little wider, and are then narrowed to the
            // box rather than cut.
            const double advance = metrics[it.style]->horizontalAdvance(t);
            if (advance > r.width() + 0.5 && r.width() > 0) {
                p.save();
                p.translate(r.topLeft());
                p.scale(r.width() / advance, 1.0);
                p.drawText(QRectF(0, 0, advance, r.height()), flags, t);
                p.restore();
            } else {
                p.drawText(r, flags, t);
            }
            break;
        }
        }
    }
    p.restore();
}

QImage renderReportPage(const ReportDocument &doc, const ReportPage &page, double dpi)
{
    // Page size in pixels; for example, A4's 210 mm width at 96 dpi gives round(793.7) = 794.
    const QSize size(qRound(doc.widthMm * dpi / 25.4), qRound(doc.heightMm * dpi / 25.4));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // Dots per metre stored in the image; 96 dpi gives round(3779.5) = 3780.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // The painter only draws items, so the paper is made white first.
    img.fill(Qt::white);
    QPainter p(&img);
    paintReportPage(p, doc, page, dpi, dpi);
    return img;
}

QPageLayout reportPageLayout(QPageLayout::Orientation o)
{
    return QPageLayout(QPageSize(QPageSize::A4), o, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

// Both open and commit failures become ReportOutputError, carrying the file name and the device's
// error text.
void openSaveFile(CheckedSaveFile &f)
{
    if (!f.open(QIODevice::WriteOnly))
        throw ReportOutputError(
                QStringLiteral("Cannot write the file %1: %2").arg(f.fileName(), f.errorString()));
}

void commitSaveFile(CheckedSaveFile &f)
{
    // Reached only after generation returned normally; it is the step that puts the written file
    // in place.
    if (!f.commit())
        throw ReportOutputError(
                QStringLiteral("Cannot write the file %1: %2").arg(f.fileName(), f.errorString()));
}

// The two named families get a list of fallback families for browsers. Any other family is quoted
// as it is, with sans-serif after it.
QString cssFamily(const QString &family)
{
    if (family == QLatin1String("Arial Narrow"))
        return QStringLiteral(
                "'Arial Narrow','Liberation Sans Narrow','DejaVu Sans Condensed',sans-serif");
    if (family == QLatin1String("Arial"))
        return QStringLiteral(
                "Arial,'Liberation Sans',Helvetica,'DejaVu Sans Condensed',sans-serif");
    return QStringLiteral("'%1',sans-serif").arg(family);
}

QString mm(double v)
{
    // Millimetres with two decimals; for example, 12.5 gives "12.50mm".
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}

QString cssColor(QRgb c)
{
    // Alpha is dropped: the low 24 bits are written as six zero-padded hex digits, so 0xff0000ff
    // gives #0000ff.
    return QStringLiteral("#%1").arg(c & 0xffffffu, 6, 16, QLatin1Char('0'));
}

class HtmlWriter
{
public:
    explicit HtmlWriter(QIODevice &out) : m_out(out) { }

    // Writes the head up to an open style element, which the first page() call closes; begin must
    // therefore run once, before any page.
    void begin(const ReportDocument &doc)
    {
        QByteArray h = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>"
                + doc.title.toHtmlEscaped().toUtf8()
                + "</title>\n<style>\n"
                  "body{margin:0;background:#e8e8e8}\n"
                  ".page{position:relative;overflow:hidden;background:#fff;margin:8mm "
                  "auto;box-shadow:0 0 2mm #999;"
                  "width:"
                + mm(doc.widthMm).toUtf8() + ";height:" + mm(doc.heightMm).toUtf8()
                + "}\n"
                  ".t{position:absolute;white-space:pre;overflow:hidden;color:#000}\n"
                  // A figure never loses digits to a browser font a little wider than ours.
                  ".w{overflow:visible}\n"
                  ".f,.l,.i{position:absolute}\n"
                  "@media "
                  "print{body{background:#fff}.page{margin:0;box-shadow:none;page-break-after:"
                  "always}}\n";
        m_out.write(h);
        m_header = true;
    }

    void page(const ReportDocument &doc, const ReportPage &page)
    {
        // Styles and pictures are declared as they first appear; a style
        // block may follow the first one, which browsers accept.
        QByteArray css;
        // Only styles added since the previous page are emitted; m_styles and m_images count the
        // styles and pictures already declared.
        for (size_t i = m_styles; i < doc.styles.size(); ++i) {
            const ReportStyle &s = doc.styles[i];
            // The class .sN takes the style's index, which is the number text items carry.
            css += ".s" + QByteArray::number(qulonglong(i))
                    + "{font-family:" + cssFamily(s.font.family).toUtf8()
                    + ";font-size:" + QByteArray::number(s.font.size, 'f', 1) + "pt"
                    + (s.font.bold ? ";font-weight:bold" : "")
                    + (s.font.italic ? ";font-style:italic" : "")
                    + (s.font.underline ? ";text-decoration:underline" : "") + ";text-align:"
                    + (s.hAlign & Qt::AlignRight             ? "right"
                               : s.hAlign & Qt::AlignHCenter ? "center"
                                                             : "left")
                    + "}\n";
        }
        m_styles = doc.styles.size();
        // Each picture becomes a class .iN whose background is the PNG inlined as base64, so the
        // page needs no other files.
        for (size_t i = m_images; i < doc.images.size(); ++i) {
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            doc.images[i].save(&buf, "PNG");
            css += ".i" + QByteArray::number(qulonglong(i))
                    + "{background:url(data:image/png;base64," + png.toBase64()
                    + ") no-repeat;background-size:100% 100%}\n";
        }
        m_images = doc.images.size();
        // On the first page the new rules close the head's style element. Later pages open a style
        // block only when they bring new rules.
        if (m_header) {
            m_out.write(css + "</style></head>\n<body>\n");
            m_header = false;
        } else if (!css.isEmpty()) {
            m_out.write("<style>\n" + css + "</style>\n");
        }

        // Each page is a div with the id pageN, where N is the page's number.
        QString html = QStringLiteral("<div class=\"page\" id=\"page%1\">\n").arg(page.number);
        for (const ReportItem &it : page.items) {
            const QString pos = QStringLiteral("left:%1;top:%2;width:%3;height:%4")
                                        .arg(mm(it.x), mm(it.y), mm(it.w), mm(it.h));
            switch (it.kind) {
            case ReportItem::Fill:
                html += QStringLiteral("<div class=\"f\" style=\"%1;background:%2\"></div>\n")
                                .arg(pos, cssColor(it.color));
                break;
            case ReportItem::Line: {
                // A line becomes a filled div at least 0.2 mm thick, shifted up by half the pen so
                // it is centred on y. Each side is at least the pen, so a horizontal line's height
                // is the pen.
                const double pen = std::max(double(it.pen), 0.2);
                html += QStringLiteral("<div class=\"l\" "
                                       "style=\"left:%1;top:%2;width:%3;height:%4;background:%5\"><"
                                       "/div>\n")
                                .arg(mm(it.x), mm(it.y - pen / 2), mm(std::max(double(it.w), pen)),
                                     mm(std::max(double(it.h), pen)), cssColor(it.color));
                break;
            }
            case ReportItem::Image:
                html += QStringLiteral("<div class=\"i i%1\" style=\"%2\"></div>\n")
                                .arg(it.image)
                                .arg(pos);
                break;
            case ReportItem::Text:
                // The line-height equals the box height, which centres one line vertically. Items
                // flagged Whole add the w class, so their figures overflow instead of being
                // clipped.
                html += QStringLiteral(
                                "<div class=\"t s%1\" style=\"%2;line-height:%3\">%4</div>\n")
                                .arg(QString::number(it.style)
                                     + ((it.flags & ReportItem::Whole) ? QStringLiteral(" w")
                                                                       : QString()))
                                .arg(pos, mm(it.h), page.itemText(it).toHtmlEscaped());
                break;
            }
        }
        html += QStringLiteral("</div>\n");
        m_out.write(html.toUtf8());
    }

    void end() { m_out.write("</body></html>\n"); }

private:
    QIODevice &m_out;
    bool m_header = false;
    size_t m_styles = 0, m_images = 0;
};

} // namespace

void exportReportPDF(BandReport &rep, const QString &fileName)
{
    // Opened before generation starts, so an unwritable path fails before any report work is done.
    CheckedSaveFile file(fileName);
    openSaveFile(file);
    QPdfWriter writer(&file);
    // This resolution is also what paintReportPage receives, so millimetres scale at 1200 / 25.4
    // pixels each.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Purselog"));
    writer.setPageLayout(reportPageLayout(rep.Orientation));
    QPainter painter;
    bool first = true;
    rep.Generate([&](const ReportDocument &doc, const ReportPage &page) {
        if (first) {
            writer.setTitle(doc.title);
            // The painter begins on the first page, after the title is set; if no page is
            // generated, the painter is never begun.
            if (!painter.begin(&writer))
                throw ReportOutputError(QStringLiteral("Cannot write the file %1").arg(fileName));
            first = false;
        } else {
            // A new page is started before each page after the first, so the PDF ends without a
            // blank page.
            writer.newPage();
        }
        paintReportPage(painter, doc, page, writer.resolution(), writer.resolution());
    });
    // Finishes the PDF into the file before the commit; if Generate throws, neither end nor commit
    // runs.
    painter.end();
    commitSaveFile(file);
}

void exportReportHTML(BandReport &rep, const QString &fileName)
{
    CheckedSaveFile file(fileName);
    openSaveFile(file);
    HtmlWriter w(file);
    bool first = true;
    rep.Generate([&](const ReportDocument &doc, const ReportPage &page) {
        // begin needs the document's title and page size, so it waits for the first page.
        if (first)
            w.begin(doc);
        first = false;
        w.page(doc, page);
    });
    w.end();
    commitSaveFile(file);
}

// The same writer, run into memory over the pages the document already holds; no generation runs.
QByteArray reportHtml(const ReportDocument &doc)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    HtmlWriter w(buf);
    w.begin(doc);
    for (const ReportPage &p : doc.pages)
        w.page(doc, p);
    w.end();
    return out;
}
