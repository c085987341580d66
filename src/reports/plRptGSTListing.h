#pragma once
// The GST summary of a period: entries that include GST, then the others,
// with purchases and payments in separate money columns, group subtotals and
// grand totals. Money prints in the system's currency format.

#include "plMemData.h"
#include "plReportFrame.h"

#include <QLocale>

// The locale whose currency format the GST summary uses: the system's, or
// Australian English where the system has no currency of its own (C/POSIX).
QLocale reportCurrencyLocale();
// Money in a locale's currency format (symbol and its place, grouping, the
// currency's decimals, the negative style), from the exact value.
QString currencyText(Money m, const QLocale &locale);

class TQRGSTListing : public ReportForm
{
public:
    TQRGSTListing();
    ~TQRGSTListing() override; // FormDestroy

    QDate dStartDate;
    QDate dEndDate;

    TdxMemData dxMemRep;

    ReportGroup *QRGroup;
    ReportBand *DetailBand1;
    ReportBand *QRBandGROUPFOOTER;
    ReportBand *SummaryBand1;
    ReportLabel *QRLabelGROUP;
    ReportLabel *QRLabelDATEPAID, *QRLabelGST, *QRLabelJRNLTYPE, *QRLabelNAME, *QRLabelSALES,
            *QRLabelPURCH, *QRLabelTAXIN, *QRLabelTAXOUT;
    ReportLabel *QRLabelGSALES, *QRLabelGPURCH, *QRLabelGTAXIN, *QRLabelGTAXOUT;
    ReportLabel *QRLabelTSALES, *QRLabelTPURCH, *QRLabelTTAXIN, *QRLabelTTAXOUT;

    Money curGSales, curGPurch, curGTaxin, curGTaxout;
    Money curTSales, curTPurch, curTTaxin, curTTaxout;

    void CreateGstTable();
    QString MoneyText(Money m) const;
    QLocale CurrencyLocale; // reportCurrencyLocale() unless set

protected:
    void QuickRepBeforePrint() override;
    void QRGroupBeforePrint();
    void DetailBandBeforePrint();
    void QRBandGROUPFOOTERBeforePrint();
    void SummaryBand1BeforePrint();

private:
    bool bFirst = true;
};
