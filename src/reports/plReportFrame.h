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

class TQRReportForm
{
public:
    TQRReportForm(QPageLayout::Orientation orientation, double headerHeight);
    virtual ~TQRReportForm();
    TQRReportForm(const TQRReportForm &) = delete;
    TQRReportForm &operator=(const TQRReportForm &) = delete;

    QString Caption;               // the form's caption: the preview's title
    bool PreviewMaximized = false; // open the preview maximised

    // Shows the preview modally until the user closes it. A generation that
    // fails is reported in the application's error box and shows nothing.
    void Preview();

    // One generation each (the report's events run again every time).
    TQRDocument Prepare(); // the pages, in memory
    void ExportPDF(const QString &fileName);
    void ExportHTML(const QString &fileName);
    void Print(QPrinter &printer);

    TQuickRep QuickRep;
    TQRBand *PageHeaderBand = nullptr;
    TQRBand *PageFooterBand = nullptr;
    TQRImage *QRImageLOGO = nullptr;
    TQRLabel *QRLabelABN = nullptr;
    TQRLabel *QRLabelREPHEAD1 = nullptr;
    TQRLabel *QRLabelREPHEAD2 = nullptr;
    TQRLabel *QRLabelREPHEAD3 = nullptr;
    TQRMemo *QRMemoOWNER = nullptr;
    TQRExpr *QRExpr1 = nullptr;

    std::unique_ptr<TData> dmRep; // the report's own connection, from its first generation

    // Formats shared by the reports.
    static QString DetailAmount(Money m); // 1234.50, -5.00
    static QString TotalAmount(Money m);  // $1234.50, $-5.00
    static QString TitleDate(const QDate &d); // dd/mm/yyyy with the user's separator
    static QString PeriodLine(const QDate &start, const QDate &end);
    static QColor ButtonFaceColor();

protected:
    void FormCreate(); // loads the logo
    virtual void QuickRepBeforePrint() = 0;
    void FillOwnerBlock();
    void CreateReportData(); // dmRep, connected

    // Colours a detail line: white and grey in turn, counted by `iLine`.
    static void ShadeBand(TQRBand &band, int &iLine, bool &bOdd);

    // Column headings (two lines high, bold, standing on the rule below
    // them) and one-line value boxes of a detail band.
    static TQRLabel *AddHeading(TQRBand *band, const QString &name, const QString &caption, double x, double top,
                                double w, int align = Qt::AlignLeft);
    // Headings stand on their rule: boxes reaching past it move up to end just above it.
    static void KeepHeadingsAboveRule(TQRBand *band, double ruleTop);
    static TQRLabel *AddValue(TQRBand *band, const QString &name, double x, double w, int align = Qt::AlignLeft,
                              double size = 8);
    static TQRLabel *AddTotal(TQRBand *band, const QString &name, double x, double w, double size = 9);
};
