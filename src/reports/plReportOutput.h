#pragma once
// Outputs of the page model: any QPainter device (screen image, PDF; the
// printer is driven by the report windows, plReportPrint.h) and one HTML page. The export functions generate the report again,
// so its events run as for any other generation.

#include "plError.h"
#include "plReportEngine.h"

#include <QImage>
#include <QString>

#include <stdexcept>

class QPainter;

// Paints one page on a device whose resolution is dpiX by dpiY, with the
// paper's top-left corner at the painter's origin.
void paintReportPage(QPainter &p, const ReportDocument &doc, const ReportPage &page, double dpiX,
                     double dpiY);
// The page as a picture at the given resolution (screen preview, checks).
QImage renderReportPage(const ReportDocument &doc, const ReportPage &page, double dpi);

// A file the report could not be written to.
class ReportOutputError : public PurselogError
{
public:
    using PurselogError::PurselogError;
};

// Each runs one generation of the report. A failed generation leaves no file
// behind (nor replaces an existing one).
void exportReportPDF(BandReport &rep, const QString &fileName);
void exportReportHTML(BandReport &rep, const QString &fileName);
// A4 in the report's orientation, no margins: the band engine places everything itself.
QPageLayout reportPageLayout(QPageLayout::Orientation o);

// The HTML of pages already generated (the preview's own pages).
QByteArray reportHtml(const ReportDocument &doc);
