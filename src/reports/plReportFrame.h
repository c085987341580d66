#pragma once
// What every report form shares: A4 page with the logo, the titles, the
// owner block and the ABN in the page header, the page number in the footer,
// its own database connection, the shading of detail lines, the number and
// date formats, and the preview and file outputs.

#include "plData.h"
#include "plMoney.h"
#include "plReportEngine.h"

#include <QDate>
#include <QString>

#include <memory>

class QPrinter;

class ReportForm
{
public:
    ReportForm(QPageLayout::Orientation orientation, double headerHeight);
    virtual ~ReportForm();
    ReportForm(const ReportForm &) = delete;
    ReportForm &operator=(const ReportForm &) = delete;

    QString Caption; // the form's caption: the preview's title
    bool PreviewMaximized = false; // open the preview maximised

    // Shows the preview modally until the user closes it. A generation that
    // fails is reported in the application's error box and shows nothing.
    // Preview and Print belong to the report windows (plReportPrint.cpp): a
    // program without widgets never calls them.
    void Preview();

    // One generation each (the report's events run again every time).
    ReportDocument Prepare(); // the pages, in memory
    void ExportPDF(const QString &fileName);
    void ExportHTML(const QString &fileName);
    void Print(QPrinter &printer);

    BandReport QuickRep;
    ReportBand *PageHeaderBand = nullptr;
    ReportBand *PageFooterBand = nullptr;
    ReportImage *QRImageLOGO = nullptr;
    ReportLabel *QRLabelABN = nullptr;
    ReportLabel *QRLabelREPHEAD1 = nullptr;
    ReportLabel *QRLabelREPHEAD2 = nullptr;
    ReportLabel *QRLabelREPHEAD3 = nullptr;
    ReportMemo *QRMemoOWNER = nullptr;
    ReportExpr *QRExpr1 = nullptr;

    std::unique_ptr<TData> dmRep; // the report's own connection, from its first generation

    // Formats shared by the reports.
    static QString DetailAmount(Money m); // 1234.50, -5.00
    static QString TotalAmount(Money m); // $1234.50, $-5.00
    static QString TitleDate(const QDate &d); // dd/mm/yyyy with the user's separator
    static QString PeriodLine(const QDate &start, const QDate &end);
    static QColor ButtonFaceColor();

protected:
    void FormCreate(); // loads the logo
    virtual void QuickRepBeforePrint() = 0;
    void FillOwnerBlock();
    void CreateReportData(); // dmRep, connected

    // Colours a detail line: white and grey in turn, counted by `iLine`.
    static void ShadeBand(ReportBand &band, int &iLine, bool &bOdd);

    // Column headings (two lines high, bold, standing on the rule below
    // them) and one-line value boxes of a detail band.
    static ReportLabel *AddHeading(ReportBand *band, const QString &name, const QString &caption,
                                   double x, double top, double w, int align = Qt::AlignLeft);
    // Headings stand on their rule: boxes reaching past it move up to end just above it.
    static void KeepHeadingsAboveRule(ReportBand *band, double ruleTop);
    static ReportLabel *AddValue(ReportBand *band, const QString &name, double x, double w,
                                 int align = Qt::AlignLeft, double size = 8);
    static ReportLabel *AddTotal(ReportBand *band, const QString &name, double x, double w,
                                 double size = 9);
};
