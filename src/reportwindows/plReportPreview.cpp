/*
 * Shows a report document one page at a time, as an image rendered for the current zoom and screen
 * DPI inside a scroll area. Two toolbars hold the controls: the first moves between pages and sets
 * the zoom, and the second holds the outputs (print, PDF, HTML, CSV, XLSX) followed by Close.
 * Every change of page, zoom or document goes through updatePage, which renders the page again and
 * refreshes the labels and the enabled buttons. The fit modes are kept in m_fit and applied again
 * by refit on show and resize, while any manual zoom clears them. If a process-wide show hook is
 * set, it replaces the modal run with show, one pass of events and the hook.
 */
#include "plReportPreview.h"

#include "plMessages.h"
#include "plMsgBox.h"
#include "plReportFrame.h"
#include "plReportOutput.h"
#include "plReportRows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// There is one hook shared by every preview; setShowHook replaces it.
std::function<void(ReportPreview &)> g_showHook;
// Bounds for every zoom set through setZoom, as a factor of actual size.
constexpr double MinZoom = 0.1, MaxZoom = 5.0;
constexpr int PageGap = 16; // pixels of desk around the paper
} // namespace

// The paper on a grey desk, with a thin shadow.
class ReportPreviewPage : public QWidget
{
public:
    explicit ReportPreviewPage(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("QRPreviewPage"));
    }
    void setImage(const QImage &img)
    {
        m_img = img;
        const QSizeF s = img.deviceIndependentSize();
        // The widget is the image's logical size plus PageGap on every side, so a strip of desk
        // shows around the paper.
        setFixedSize(int(s.width()) + 2 * PageGap, int(s.height()) + 2 * PageGap);
        update();
    }
    const QImage &image() const { return m_img; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QSizeF s = m_img.deviceIndependentSize();
        const QRectF paper(PageGap, PageGap, s.width(), s.height());
        // The shadow is the paper's rectangle shifted 3 pixels right and down, drawn first so the
        // paper covers all of it except one edge on two sides.
        p.fillRect(paper.translated(3, 3), QColor(0x40, 0x40, 0x40));
        p.drawImage(paper, m_img);
    }

private:
    QImage m_img;
};

ReportPreview::ReportPreview(ReportForm &form, ReportDocument doc, QWidget *parent)
    : QDialog(parent), m_form(form), m_doc(std::move(doc))
{
    setObjectName(QStringLiteral("QRPreview"));
    setWindowTitle(m_doc.title.isEmpty() ? QStringLiteral("Print Preview") : m_doc.title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Two rows, moving through the pages and what to do with them, so that
    // every command stays in sight on a 1280 x 720 screen.
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("QRPreviewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lay->addWidget(bar);
    // m_bar is the bar that addCommand inserts into, always just before m_close.
    auto *outputs = m_bar = new QToolBar(this); // where commands are added, before Close
    outputs->setObjectName(QStringLiteral("QRPreviewOutputBar"));
    outputs->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lay->addWidget(outputs);

    QStyle *st = style();
    m_first = action("actFirstPage", QStringLiteral("First"), QStringLiteral("First page"),
                     st->standardIcon(QStyle::SP_MediaSkipBackward),
                     QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { firstPage(); });
    m_prior = action("actPriorPage", QStringLiteral("Previous"), QStringLiteral("Previous page"),
                     st->standardIcon(QStyle::SP_MediaSeekBackward), QKeySequence(Qt::Key_PageUp),
                     [this] { priorPage(); });
    m_next = action("actNextPage", QStringLiteral("Next"), QStringLiteral("Next page"),
                    st->standardIcon(QStyle::SP_MediaSeekForward), QKeySequence(Qt::Key_PageDown),
                    [this] { nextPage(); });
    m_last = action("actLastPage", QStringLiteral("Last"), QStringLiteral("Last page"),
                    st->standardIcon(QStyle::SP_MediaSkipForward),
                    QKeySequence(Qt::CTRL | Qt::Key_End), [this] { lastPage(); });
    bar->addActions({ m_first, m_prior, m_next, m_last });
    m_pageInfo = new QLabel(bar);
    m_pageInfo->setObjectName(QStringLiteral("lblPageInfo"));
    m_pageInfo->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageInfo);
    bar->addSeparator();
    bar->addAction(action("actZoomWholePage", QStringLiteral("Whole Page"),
                          QStringLiteral("Zoom to show a whole page"), QIcon(),
                          QKeySequence(Qt::CTRL | Qt::Key_0), [this] { zoomWholePage(); }));
    bar->addAction(action("actZoomPageWidth", QStringLiteral("Page Width"),
                          QStringLiteral("Zoom to the page's width"), QIcon(), QKeySequence(),
                          [this] { zoomPageWidth(); }));
    // Actual size drops any fit mode, so a later resize does not change the zoom.
    bar->addAction(action("actZoom100", QStringLiteral("100%"), QStringLiteral("Actual size"),
                          QIcon(), QKeySequence(), [this] {
                              m_fit = FitNone;
                              setZoom(1.0);
                          }));
    bar->addAction(action("actZoomIn", QStringLiteral("Zoom In"), QStringLiteral("Larger"), QIcon(),
                          QKeySequence(QKeySequence::ZoomIn), [this] { zoomIn(); }));
    bar->addAction(action("actZoomOut", QStringLiteral("Zoom Out"), QStringLiteral("Smaller"),
                          QIcon(), QKeySequence(QKeySequence::ZoomOut), [this] { zoomOut(); }));
    m_zoomInfo = new QLabel(bar);
    m_zoomInfo->setObjectName(QStringLiteral("lblZoom"));
    m_zoomInfo->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_zoomInfo);
    bar = outputs;
    bar->addAction(action("actPrint", QStringLiteral("Print..."),
                          QStringLiteral("Print the report"), PurselogImage(9),
                          QKeySequence(QKeySequence::Print), [this] { printReport(); }));
    bar->addAction(action("actSavePDF", QStringLiteral("Save PDF..."),
                          QStringLiteral("Save the report as a PDF file"),
                          st->standardIcon(QStyle::SP_DialogSaveButton),
                          QKeySequence(QKeySequence::Save), [this] { savePDF(); }));
    bar->addAction(action("actExportHTML", QStringLiteral("Export HTML..."),
                          QStringLiteral("Export the report as an HTML page"), QIcon(),
                          QKeySequence(), [this] { exportHTML(); }));
    bar->addAction(action("actExportCSV", QStringLiteral("Export CSV..."),
                          QStringLiteral("Export the report's rows as a CSV file"), QIcon(),
                          QKeySequence(), [this] { exportCSV(); }));
    bar->addAction(action("actExportXLSX", QStringLiteral("Export XLSX..."),
                          QStringLiteral("Export the report's rows as an Excel workbook"), QIcon(),
                          QKeySequence(), [this] { exportXLSX(); }));
    bar->addSeparator();
    QAction *close = m_close = new QAction(st->standardIcon(QStyle::SP_DialogCloseButton),
                                           QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("actClose"));
    close->setToolTip(QStringLiteral("Close the preview"));
    // Close accepts the dialog, so exec returns Accepted.
    connect(close, &QAction::triggered, this, &QDialog::accept);
    bar->addAction(close);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("QRPreviewScroll"));
    m_scroll->setAlignment(Qt::AlignCenter);
    QPalette desk = m_scroll->palette();
    desk.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    m_scroll->setPalette(desk);
    // The area around a small page is the same grey as the page widget's desk.
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new ReportPreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    lay->addWidget(m_scroll, 1);

    // Within the screen, title bar and frame included, when not maximised.
    QSize size(1000, 760);
    // For example, an available screen of 1280 x 720 gives 1264 x 672, so the window opens at 1000
    // x 672.
    if (const QScreen *sc = screen())
        size = size.boundedTo(sc->availableGeometry().size() - QSize(16, 48));
    resize(size);
    // The first page is rendered at zoom m_zoom before the window is shown; showEvent then applies
    // any fit.
    updatePage();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setDocument(ReportDocument doc)
{
    m_doc = std::move(doc);
    setWindowTitle(m_doc.title.isEmpty() ? QStringLiteral("Print Preview") : m_doc.title);
    // The current page is kept if the new document still has it and clamped otherwise; an empty
    // document gives page 0.
    m_page = std::clamp(m_page, 0, std::max(0, pageCount() - 1));
    updatePage();
}

QAction *ReportPreview::addCommand(const char *name, const QString &text, const QString &tip,
                                   std::function<void()> slot)
{
    // Commands added this way get no icon and no shortcut.
    QAction *a = action(name, text, tip, QIcon(), QKeySequence(), std::move(slot));
    m_bar->insertAction(m_close, a);
    return a;
}

QAction *ReportPreview::action(const char *name, const QString &text, const QString &tip,
                               const QIcon &icon, const QKeySequence &key,
                               std::function<void()> slot)
{
    auto *a = new QAction(icon, text, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(tip);
    if (!key.isEmpty())
        a->setShortcut(key);
    if (slot) // a command of the report connects its own
        connect(a, &QAction::triggered, this, [slot] { slot(); });
    // The action also belongs to the dialog itself, so its shortcut works anywhere in the preview
    // window.
    addAction(a);
    return a;
}

void ReportPreview::setShowHook(std::function<void(ReportPreview &)> hook)
{
    g_showHook = std::move(hook);
}

void ReportPreview::run(bool maximized)
{
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    // With a hook, the preview is shown without a modal loop. processEvents lets the show and
    // resize events, and with them refit, run before the hook sees the window, and the window is
    // closed once the hook returns.
    if (g_showHook) {
        show();
        QApplication::processEvents();
        g_showHook(*this);
        close();
        return;
    }
    exec();
}

double ReportPreview::screenDpi() const
{
    const int dpi = logicalDpiX();
    // A DPI of zero or less falls back to 96.
    return dpi > 0 ? dpi : 96;
}

void ReportPreview::setPageIndex(int index)
{
    if (pageCount() == 0)
        return;
    index = std::clamp(index, 0, pageCount() - 1);
    // Nothing is rendered again for the same page, unless no image has been rendered yet.
    if (index == m_page && !m_view->image().isNull())
        return;
    m_page = index;
    updatePage();
    // A new page is shown from its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double z)
{
    z = std::clamp(z, MinZoom, MaxZoom);
    // Zooms within 1e-4 of the current one count as the same, so refit on repeated resizes does
    // not render again needlessly.
    if (qAbs(z - m_zoom) < 1e-4 && !m_view->image().isNull())
        return;
    m_zoom = z;
    updatePage();
}

void ReportPreview::zoomWholePage()
{
    m_fit = FitPage;
    refit();
}

void ReportPreview::zoomPageWidth()
{
    m_fit = FitWidth;
    refit();
}

void ReportPreview::zoomIn()
{
    m_fit = FitNone;
    // Each step is 25%: 1.0 becomes 1.25 and then 1.5625, while zoomOut takes 1.0 to 0.8. setZoom
    // clamps both at MinZoom and MaxZoom.
    setZoom(m_zoom * 1.25);
}

void ReportPreview::zoomOut()
{
    m_fit = FitNone;
    setZoom(m_zoom / 1.25);
}

void ReportPreview::refit()
{
    if (m_fit == FitNone)
        return;
    const QSize vp = m_scroll->viewport()->size();
    const double dpmm = screenDpi() / 25.4;
    // The zoom is the viewport less the desk on both sides and 4 more pixels, divided by the
    // page's size in screen pixels. At 96 DPI (3.78 pixels per mm), a 210 mm page in a 1000-pixel
    // viewport gives (1000 - 32 - 4) / 793.7, about 1.215.
    const double zw = (vp.width() - 2.0 * PageGap - 4) / (m_doc.widthMm * dpmm);
    const double zh = (vp.height() - 2.0 * PageGap - 4) / (m_doc.heightMm * dpmm);
    // Whole page takes the smaller of the two factors so both dimensions fit. Page width uses the
    // width factor less 0.02, so about 1.195 in the example above.
    setZoom(m_fit == FitPage ? std::min(zw, zh) : zw - 0.02);
}

void ReportPreview::updatePage()
{
    const double dpr = devicePixelRatioF();
    // With no pages, the last image stays as it was and only the labels and buttons are updated.
    if (m_page < pageCount()) {
        QImage img =
                renderReportPage(m_doc, m_doc.pages[size_t(m_page)], m_zoom * screenDpi() * dpr);
        img.setDevicePixelRatio(dpr);
        m_view->setImage(img);
    }
    m_pageInfo->setText(QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(pageCount()));
    m_zoomInfo->setText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
    // First and Previous are disabled on the first page, and Next and Last on the last.
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    m_last->setEnabled(m_page + 1 < pageCount());
}

QImage ReportPreview::currentPageImage() const
{
    return m_view->image();
}

void ReportPreview::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Only a fit mode reacts to a resize; with FitNone, refit returns at once.
    refit();
}

void ReportPreview::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    refit();
}

void ReportPreview::keyPressEvent(QKeyEvent *e)
{
    // Plain Home, End, + and - act alongside the Ctrl and standard shortcuts of the actions. Any
    // other key, such as Escape, goes to QDialog.
    switch (e->key()) {
    case Qt::Key_Home:
        firstPage();
        return;
    case Qt::Key_End:
        lastPage();
        return;
    case Qt::Key_Plus:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void ReportPreview::printReport()
{
    // The printer takes its orientation and document name from the report; a cancelled print
    // dialog prints nothing.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(m_doc.orientation);
    printer.setDocName(m_doc.title);
    QPrintDialog dlg(&printer, this);
    dlg.setObjectName(QStringLiteral("QRPrintDialog"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    runCommand([&] { m_form.Print(printer); });
}

void ReportPreview::savePDF()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Save;
    r.title = QStringLiteral("Save Report as PDF");
    r.folder = QDir::homePath();
    r.fileName = m_doc.title + QStringLiteral(".pdf");
    r.defaultSuffix = QStringLiteral("pdf");
    r.filter = QStringLiteral("PDF Document (*.pdf)");
    const QString file = ChooseFile(r, this);
    // An empty name from ChooseFile means the save dialog was cancelled.
    if (file.isEmpty())
        return;
    runCommand([&] { m_form.ExportPDF(file); });
}

void ReportPreview::exportHTML()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Save;
    r.title = QStringLiteral("Export Report as HTML");
    r.folder = QDir::homePath();
    r.fileName = m_doc.title + QStringLiteral(".html");
    r.defaultSuffix = QStringLiteral("html");
    r.filter = QStringLiteral("HTML Document (*.html *.htm)");
    const QString file = ChooseFile(r, this);
    if (file.isEmpty())
        return;
    runCommand([&] { m_form.ExportHTML(file); });
}

void ReportPreview::exportCSV()
{
    exportRows(false);
}

void ReportPreview::exportXLSX()
{
    exportRows(true);
}

// CSV and XLSX share one file dialog, differing only in title, suffix and filter. The rows are
// built from the form inside the command, only after a file has been chosen.
void ReportPreview::exportRows(bool xlsx)
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Save;
    r.title = xlsx ? QStringLiteral("Export Report Rows as XLSX")
                   : QStringLiteral("Export Report Rows as CSV");
    r.folder = QDir::homePath();
    r.fileName = m_doc.title + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    r.defaultSuffix = xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
    r.filter =
            xlsx ? QStringLiteral("Excel Workbook (*.xlsx)") : QStringLiteral("CSV File (*.csv)");
    const QString file = ChooseFile(r, this);
    if (file.isEmpty())
        return;
    runCommand([&] {
        const auto rows = reportRowsTable(m_form);
        if (xlsx)
            writeXlsx(*rows, file);
        else
            writeCsv(*rows, file);
    });
}
