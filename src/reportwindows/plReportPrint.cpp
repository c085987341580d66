// The report on the screen and on paper: the preview and the printer.

#include "plReportPrint.h"

#include "plMessages.h"
#include "plReportFrame.h"
#include "plReportOutput.h"
#include "plReportPreview.h"

#include <QPainter>
#include <QPrinter>

// Prints QuickRep through printReport, so the report is generated again for the printer.
void ReportForm::Print(QPrinter &printer)
{
    printReport(QuickRep, printer);
}

void ReportForm::Preview()
{
    ReportDocument doc;
    // When preparing the report fails, no preview is opened.
    if (!runCommand([&] { doc = Prepare(); }))
        return;
    ReportPreview preview(*this, std::move(doc));
    preview.run(PreviewMaximized);
}

void printReport(BandReport &rep, QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(reportPageLayout(rep.Orientation));
    QPainter painter;
    bool first = true;
    rep.Generate([&](const ReportDocument &doc, const ReportPage &page) {
        if (first) {
            // The painter starts on the first generated page, so a report that produces no pages
            // never begins printing.
            if (!painter.begin(&printer))
                throw ReportOutputError(QStringLiteral("The printer could not be started"));
            first = false;
        } else {
            // Each later page starts a new sheet.
            printer.newPage();
        }
        // Each page is painted at the printer's resolution on both axes.
        const double dpi = printer.resolution();
        paintReportPage(painter, doc, page, dpi, dpi);
    });
    painter.end();
}
