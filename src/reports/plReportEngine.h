#pragma once
// A small banded report engine. A report is a set of bands (page header,
// group header and footer, detail, summary, page footer) holding elements
// placed in millimetres. Generating it runs the bands' before-print
// callbacks against the rows of its data set and lays the bands out on A4
// pages. The result is a page model that the outputs (screen, printer, PDF,
// HTML) paint without knowing anything about the report.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// --- Page model ----------------------------------------------------------------

struct ReportFont
{
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ReportFont &) const = default;
};

// The font a report asks for, with look-alikes for machines without it.
class QFont;
QFont reportQFont(const ReportFont &f);
// A line of that font, in mm, and how many lines a text takes wrapped at
// word boundaries to a box `widthMm` wide (a band that grows to hold them).
double reportLineHeight(const ReportFont &f);
int reportWrappedLineCount(const ReportFont &f, const QString &text, double widthMm);

struct ReportStyle
{
    ReportFont font;
    int hAlign = Qt::AlignLeft; // Qt::AlignLeft, AlignHCenter or AlignRight
    bool operator==(const ReportStyle &) const = default;
};

// One thing drawn on a page. Texts are single lines already fitted to their
// box; positions are millimetres from the paper's top-left corner.
struct ReportItem
{
    enum Kind : quint8 { Text, Fill, Line, Image };
    enum Flag : quint8 { Whole = 1 }; // a figure: never cut, whatever a device's font does
    Kind kind = Text;
    quint8 flags = 0;
    quint16 style = 0; // Text: index into the document's styles
    quint32 image = 0; // Image: index into the document's images
    float x = 0, y = 0, w = 0, h = 0; // Line: from (x, y) to (x + w, y + h)
    float pen = 0; // Line width in mm
    QRgb color = 0xff000000u;
    quint32 textStart = 0, textLength = 0; // Text: slice of the page's text
};

struct ReportPage
{
    int number = 0;
    std::vector<ReportItem> items;
    QString text; // the texts of all items, one after another
    QString itemText(const ReportItem &it) const
    {
        return text.mid(int(it.textStart), int(it.textLength));
    }
    QStringList texts() const; // every text item, in drawing order
};

struct ReportDocument
{
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double widthMm = 210, heightMm = 297;
    std::vector<ReportStyle> styles;
    std::vector<QImage> images;
    std::vector<ReportPage> pages; // empty when the pages went straight to an output
    int pageCount = 0;

    quint16 styleIndex(const ReportStyle &s);
    quint32 imageIndex(const QImage &img);
};

// --- Report definition -----------------------------------------------------------

class ReportBand;

class ReportPrintable
{
public:
    explicit ReportPrintable(const QString &name) : Name(name) { }
    virtual ~ReportPrintable() = default;
    QString Name;
    QRectF Rect; // mm, from the band's top-left corner
    bool Enabled = true;
};

class ReportLabel : public ReportPrintable
{
public:
    using ReportPrintable::ReportPrintable;
    QString Caption;
    ReportFont Font;
    int Alignment = Qt::AlignLeft; // horizontal
    bool WordWrap = false; // more lines when the box is high enough
    bool AutoSize = false; // as wide as its text (up to the band's edge)
    // A number is printed whole or not at all: too wide for its box it is
    // printed smaller, never cut. Texts of digits without letters are taken
    // as numbers by themselves; Figure says so for one that has letters
    // (an amount in a currency written "kr").
    bool Figure = false;
    // A word that is printed whole like a figure (a journal type, a date, a
    // code): smaller when too wide, never cut. Free text is cut at its box.
    bool Whole = false;
    QColor Color; // background; invalid: transparent
};

// A label whose text is worked out when the band prints (page numbers).
struct ReportContext
{
    int pageNumber = 0;
};
class ReportExpr : public ReportLabel
{
public:
    using ReportLabel::ReportLabel;
    std::function<QString(const ReportContext &)> Expression;
};

class ReportMemo : public ReportPrintable
{
public:
    using ReportPrintable::ReportPrintable;
    QStringList Lines;
    ReportFont Font;
    int Alignment = Qt::AlignLeft;
};

class ReportShape : public ReportPrintable // a straight line from Rect's top-left to bottom-right
{
public:
    using ReportPrintable::ReportPrintable;
    double Pen = 0.25; // mm
};

class ReportImage : public ReportPrintable
{
public:
    using ReportPrintable::ReportPrintable;
    QImage Picture; // stretched to fill Rect; null: nothing printed
};

enum class BandType { PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

class ReportBand
{
public:
    ReportBand(BandType type, const QString &name, double height)
        : Type(type), Name(name), Height(height)
    { }
    virtual ~ReportBand() = default;
    ReportBand(const ReportBand &) = delete;
    ReportBand &operator=(const ReportBand &) = delete;

    BandType Type;
    QString Name;
    double Height; // mm
    QColor Color = Qt::white;
    // Runs just before the band prints; clearing the flag skips the band.
    std::function<void(ReportBand &band, bool &printBand)> BeforePrint;

    ReportLabel *addLabel(const QString &name, double x, double y, double w, double h,
                          const QString &caption = QString(), double size = 10, bool bold = false,
                          int align = Qt::AlignLeft);
    ReportExpr *addExpr(const QString &name, double x, double y, double w, double h);
    ReportMemo *addMemo(const QString &name, double x, double y, double w, double h);
    ReportShape *addHLine(const QString &name, double x, double y, double length);
    ReportImage *addImage(const QString &name, double x, double y, double w, double h);

    const std::vector<std::unique_ptr<ReportPrintable>> &elements() const { return m_elements; }
    ReportPrintable *find(const QString &name) const;

private:
    template<typename T>
    T *add(std::unique_ptr<T> e)
    {
        T *p = e.get();
        m_elements.push_back(std::move(e));
        return p;
    }
    std::vector<std::unique_ptr<ReportPrintable>> m_elements;
};

// A group header: starts whenever its expression changes from one row to the next.
class ReportGroup : public ReportBand
{
public:
    ReportGroup(const QString &name, double height)
        : ReportBand(BandType::GroupHeader, name, height)
    { }
    std::function<QString()> Expression;
    bool ReprintOnNewPage = false;
    ReportBand *FooterBand = nullptr;
};

// The rows a report prints: how many, and making one of them current.
struct ReportDataSet
{
    std::function<int()> RecordCount;
    std::function<void(int)> MoveTo;
};

using ReportPageSink = std::function<void(const ReportDocument &doc, const ReportPage &page)>;

class BandReport
{
public:
    BandReport();
    ~BandReport();

    QString Title;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    double Margin = 12.7; // mm, on all four sides

    ReportBand *addBand(BandType type, const QString &name, double height);
    ReportGroup *addGroup(const QString &name, double height, ReportBand *footer);
    ReportBand *band(BandType type) const;

    // Runs once as each generation starts (before any band).
    std::function<void()> BeforePrint;
    ReportDataSet DataSet; // none: no detail lines

    double PageWidth() const; // mm
    double PageHeight() const; // mm
    double BandWidth() const { return PageWidth() - 2 * Margin; }

    // One generation: every event runs again. Pages go to the sink as they
    // are finished (and are not kept), or, without a sink, into the result.
    ReportDocument Generate(const ReportPageSink &sink = {});

private:
    std::vector<std::unique_ptr<ReportBand>> m_bands;
    ReportGroup *m_group = nullptr;
};
