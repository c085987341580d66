/*
 * Lists the purselog entries of a period grouped by whether they include GST, with group and grand
 * totals. It also supplies the locale-aware money text that other reports use. The first print
 * pass fills an in-memory table with one row per entry and points the report's dataset at it. A
 * group band keyed on each row's GST code prints a header, detail rows add into group totals, each
 * group footer prints its totals and folds them into the grand totals, and the summary band prints
 * those. dStartDate and dEndDate must be set before printing.
 */
#include "plRptGSTListing.h"

#include "plDates.h"
#include "plTextHelpers.h"

namespace {
// These shading counters are shared by every instance of this listing.
int iLine = 0;
bool bOdd = false;

// TAXIN and TAXOUT hold the GST that goes with SALES and PURCH respectively.
std::vector<TdxMemData::Field> memFields()
{
    return {
        { QStringLiteral("PID"), FieldType::Integer, 0 },
        { QStringLiteral("GST"), FieldType::Text, 5 },
        { QStringLiteral("JRNLTYPE"), FieldType::Text, 3 },
        { QStringLiteral("NAME"), FieldType::Text, 40 },
        { QStringLiteral("DATEPAID"), FieldType::Date, 0 },
        { QStringLiteral("SALES"), FieldType::Money, 0 },
        { QStringLiteral("TAXIN"), FieldType::Money, 0 },
        { QStringLiteral("PURCH"), FieldType::Money, 0 },
        { QStringLiteral("TAXOUT"), FieldType::Money, 0 },
        { QStringLiteral("SORTBY"), FieldType::Text, 20 },
    };
}

// How a locale writes an amount: what stands before and after the number,
// for positive and negative amounts, and the currency's decimals. Learnt
// from the locale's own formatting of a sample, so the amount itself never
// passes through floating point.
struct CurrencyPattern
{
    int decimals = 2;
    QString posPrefix, posSuffix, negPrefix, negSuffix;
    bool ok = false;
};

CurrencyPattern patternOf(const QLocale &l)
{
    CurrencyPattern p;
    // The sample 1234.5 has a nonzero fraction, so it shows how many decimals the currency keeps.
    // The digits after the last decimal point are counted, giving two for a sample that ends in
    // ".50".
    const QString sample = l.toCurrencyString(1234.5);
    const QString dp = l.decimalPoint();
    const int at = sample.lastIndexOf(dp);
    p.decimals = 0;
    if (at >= 0)
        for (int i = at + dp.size(); i < sample.size() && sample.at(i).isDigit(); ++i)
            ++p.decimals;
    // The same value is formatted as a plain number so it can be found inside both currency
    // samples; with no decimals the sample is expected to show 1235. Whatever stands before and
    // after that number becomes the prefix and suffix.
    const QString number = l.toString(p.decimals ? 1234.5 : 1235.0, 'f', p.decimals);
    const int pos = sample.indexOf(number);
    const QString negSample = l.toCurrencyString(-1234.5);
    const int neg = negSample.indexOf(number);
    // If the number is not found in either sample, ok stays false.
    if (pos < 0 || neg < 0)
        return p;
    p.posPrefix = sample.left(pos);
    p.posSuffix = sample.mid(pos + number.size());
    p.negPrefix = negSample.left(neg);
    p.negSuffix = negSample.mid(neg + number.size());
    p.ok = true;
    return p;
}
} // namespace

QLocale reportCurrencyLocale()
{
    // The C locale, or a locale without a currency symbol, falls back to English (Australia).
    const QLocale sys = QLocale::system();
    if (sys.language() == QLocale::C || sys.currencySymbol().isEmpty())
        return QLocale(QLocale::English, QLocale::Australia);
    return sys;
}

QString currencyText(Money m, const QLocale &locale)
{
    // Learning the pattern formats two samples; a report asks thousands of times.
    static thread_local QString cachedName;
    static thread_local CurrencyPattern cached;
    // The cache is per thread and keyed on the locale's name. An empty cached name means nothing
    // has been learnt yet, and a new name relearns the pattern.
    if (cachedName.isEmpty() || cachedName != locale.name()) {
        cached = patternOf(locale);
        cachedName = locale.name();
    }
    const CurrencyPattern &p = cached;
    // If the pattern could not be learnt, the locale's own currency formatting of the double value
    // is used instead.
    if (!p.ok)
        return locale.toCurrencyString(m.toDouble());
    // Round half away from zero to the currency's decimals.
    qint64 scale = 1;
    // raw is taken to carry four decimals, so the scale is 10^(4 - decimals); two decimals give a
    // scale of 100.
    for (int i = p.decimals; i < 4; ++i)
        scale *= 10;
    const qint64 raw = m.raw();
    // Unsigned: the most negative amount has no positive counterpart in 64 bits.
    const quint64 mag = raw < 0 ? quint64(-(raw + 1)) + 1 : quint64(raw);
    // Adding half the scale before dividing rounds the magnitude. For example, raw 123456 with two
    // decimals gives (123456 + 50) / 100 = 1235.
    const quint64 units =
            (mag + quint64(scale) / 2) / quint64(scale); // in the currency's smallest unit
    quint64 div = 1;
    for (int i = 0; i < p.decimals; ++i)
        div *= 10;
    // The whole part goes through the locale to get its grouping, and the fraction is zero-padded
    // to the currency's decimals. So 1235 gives 12 and "35", written "12.35" where the decimal
    // mark is a point.
    QString number = locale.toString(units / div);
    if (p.decimals > 0)
        number += locale.decimalPoint()
                + QStringLiteral("%1").arg(units % div, p.decimals, 10, QLatin1Char('0'));
    // A negative amount that rounds to zero prints with the positive pattern. For example, raw -40
    // gives units (40 + 50) / 100 = 0, so no negative zero appears.
    const bool negative = raw < 0 && units != 0;
    return negative ? p.negPrefix + number + p.negSuffix : p.posPrefix + number + p.posSuffix;
}

TQRGSTListing::TQRGSTListing()
    : ReportForm(QPageLayout::Portrait, 32.0),
      dxMemRep(memFields()),
      CurrencyLocale(reportCurrencyLocale())
{
    QRImageLOGO->Rect = QRectF(0, 0, 45.2, 25.4);
    QRLabelABN->Rect = QRectF(15.1, 25.4, 29.9, 4.5);
    QRLabelREPHEAD1->Rect = QRectF(51.3, 2.1, 75.1, 6.9);
    QRLabelREPHEAD2->Rect = QRectF(51.3, 11.6, 75.1, 6.9);
    // The second title line takes the first line's font and wraps, and the third line is disabled,
    // which leaves two title lines.
    QRLabelREPHEAD2->Font = QRLabelREPHEAD1->Font; // Arial 14 bold
    QRLabelREPHEAD2->WordWrap = true;
    QRLabelREPHEAD3->Enabled = false;
    QRMemoOWNER->Rect = QRectF(131.5, 2.1, 51.9, 27.8);
    const double bw = QuickRep.BandWidth();

    QRBandGROUPFOOTER =
            QuickRep.addBand(BandType::GroupFooter, QStringLiteral("QRBandGROUPFOOTER"), 10.6);
    QRGroup = QuickRep.addGroup(QStringLiteral("QRGroup"), 19.1, QRBandGROUPFOOTER);
    // A new group starts whenever the GST code changes between consecutive rows.
    QRGroup->Expression = [this] { return dxMemRep.AsString(QStringLiteral("GST")); };
    QRGroup->ReprintOnNewPage = true;
    QRLabelGROUP = QRGroup->addLabel(QStringLiteral("QRLabelGROUP"), 0.8, 0, 81.2, 6.6, QString(),
                                     10, true);
    ReportBand *g = QRGroup;
    // The heading x positions match the columns of the detail labels.
    AddHeading(g, QStringLiteral("QRLabel1"), QStringLiteral("Date"), 0.8, 9.8, 10.6);
    AddHeading(g, QStringLiteral("QRLabel2"), QStringLiteral("GST CODE"), 19.1, 9.8, 10.6);
    AddHeading(g, QStringLiteral("QRLabel3"), QStringLiteral("ID#"), 31.2, 9.8, 7.4);
    AddHeading(g, QStringLiteral("QRLabel4"), QStringLiteral("Name / Description"), 40.5, 9.8,
               55.6);
    AddHeading(g, QStringLiteral("QRLabel5"), QStringLiteral("Purchases Made"), 97.6, 9.8, 19.8,
               Qt::AlignRight);
    AddHeading(g, QStringLiteral("QRLabel6"), QStringLiteral("Payments Received"), 119.1, 9.8, 19.8,
               Qt::AlignRight);
    AddHeading(g, QStringLiteral("QRLabel7"), QStringLiteral("GST on Purchases"), 140.5, 9.8, 19.8,
               Qt::AlignRight);
    AddHeading(g, QStringLiteral("QRLabel8"), QStringLiteral("GST on Payments"), 161.9, 9.8, 19.8,
               Qt::AlignRight);
    g->addHLine(QStringLiteral("QRShape1"), 0, 17.7, bw);
    KeepHeadingsAboveRule(g, 17.7);
    QRGroup->BeforePrint = [this](ReportBand &, bool &) { QRGroupBeforePrint(); };

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 4.5);
    QRLabelDATEPAID = AddValue(DetailBand1, QStringLiteral("QRLabelDATEPAID"), 0.8, 16.4);
    QRLabelGST = AddValue(DetailBand1, QStringLiteral("QRLabelGST"), 19.1, 10.6);
    QRLabelJRNLTYPE = AddValue(DetailBand1, QStringLiteral("QRLabelJRNLTYPE"), 31.2, 7.4);
    QRLabelNAME = AddValue(DetailBand1, QStringLiteral("QRLabelNAME"), 40.5, 55.6);
    QRLabelSALES =
            AddValue(DetailBand1, QStringLiteral("QRLabelSALES"), 97.6, 19.8, Qt::AlignRight);
    QRLabelPURCH =
            AddValue(DetailBand1, QStringLiteral("QRLabelPURCH"), 119.1, 19.8, Qt::AlignRight);
    QRLabelTAXIN =
            AddValue(DetailBand1, QStringLiteral("QRLabelTAXIN"), 140.5, 19.8, Qt::AlignRight);
    QRLabelTAXOUT =
            AddValue(DetailBand1, QStringLiteral("QRLabelTAXOUT"), 161.9, 19.8, Qt::AlignRight);
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };

    // The lambda lays out the same rule, "Total" caption and four totals on a band, naming them by
    // prefix. So "G" yields QRLabelGSALES and "T" yields QRLabelTSALES.
    auto totals = [&](ReportBand *b, const char *prefix, ReportLabel **sales, ReportLabel **purch,
                      ReportLabel **taxin, ReportLabel **taxout) {
        b->addHLine(QStringLiteral("QRShape%1").arg(QLatin1String(prefix)), 71.2, 0, 113.2);
        AddTotal(b, QStringLiteral("QRLabel%1TOTAL").arg(QLatin1String(prefix)), 60.9, 34.1)
                ->Caption = QStringLiteral("Total");
        *sales = AddTotal(b, QStringLiteral("QRLabel%1SALES").arg(QLatin1String(prefix)), 97.6,
                          19.8, 8);
        *purch = AddTotal(b, QStringLiteral("QRLabel%1PURCH").arg(QLatin1String(prefix)), 119.1,
                          19.8, 8);
        *taxin = AddTotal(b, QStringLiteral("QRLabel%1TAXIN").arg(QLatin1String(prefix)), 140.5,
                          19.8, 8);
        *taxout = AddTotal(b, QStringLiteral("QRLabel%1TAXOUT").arg(QLatin1String(prefix)), 161.9,
                           19.8, 8);
    };
    totals(QRBandGROUPFOOTER, "G", &QRLabelGSALES, &QRLabelGPURCH, &QRLabelGTAXIN, &QRLabelGTAXOUT);
    QRBandGROUPFOOTER->BeforePrint = [this](ReportBand &, bool &) {
        QRBandGROUPFOOTERBeforePrint();
    };

    SummaryBand1 = QuickRep.addBand(BandType::Summary, QStringLiteral("SummaryBand1"), 7.4);
    totals(SummaryBand1, "T", &QRLabelTSALES, &QRLabelTPURCH, &QRLabelTTAXIN, &QRLabelTTAXOUT);
    SummaryBand1->BeforePrint = [this](ReportBand &, bool &) { SummaryBand1BeforePrint(); };
    // Amounts in the currency format may carry the currency's letters ("kr").
    for (ReportLabel *l : { QRLabelSALES, QRLabelPURCH, QRLabelTAXIN, QRLabelTAXOUT, QRLabelGSALES,
                            QRLabelGPURCH, QRLabelGTAXIN, QRLabelGTAXOUT, QRLabelTSALES,
                            QRLabelTPURCH, QRLabelTTAXIN, QRLabelTTAXOUT })
        l->Figure = true;

    bFirst = true;
    FormCreate();
}

TQRGSTListing::~TQRGSTListing()
{
    dxMemRep.Close();
    dmRep.reset();
}

QString TQRGSTListing::MoneyText(Money m) const
{
    return currencyText(m, CurrencyLocale);
}

void TQRGSTListing::CreateGstTable()
{
    dxMemRep.Close();
    dxMemRep.Open();
    TIBOQuery &q = dmRep->qryPurselog;
    q.clearSQL();
    q.setSQL(QStringLiteral(
            "select * from purselog where jrnldate >= :STARTDATE and jrnldate <= :ENDDATE order by "
            "jrnldate;"));
    q.setDatabase(&dmRep->IBODatabase);
    q.ParamByName(QStringLiteral("STARTDATE")).setAsDate(dStartDate);
    q.ParamByName(QStringLiteral("ENDDATE")).setAsDate(dEndDate);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        auto f = [&q](const char *name) { return q.FieldByName(QLatin1String(name)); };
        // Only INCLUDESGST equal to 1 is coded GST; any other value is coded N-T.
        const QString sGSTCode =
                f("INCLUDESGST").AsInteger() == 1 ? QStringLiteral("GST") : QStringLiteral("N-T");
        const QDate date = f("JRNLDATE").AsDate();
        // SORTBY is the GST code followed by the date as yyyyMMdd, text that orders first by code
        // and then by date.
        const QString sSortBy = sGSTCode + date.toString(QStringLiteral("yyyyMMdd"));
        Money curSalesAmt, curSalesGST, curPurchAmt, curPurchGST;
        const QString type = f("JRNLTYPE").AsString();
        // PURCHASES entries fill SALES and TAXIN, which print under Purchases Made and GST on
        // Purchases. PAYMENTS entries fill PURCH and TAXOUT, under Payments Received and GST on
        // Payments. Any other type leaves all four at zero, so its cells print blank.
        if (type == QLatin1String("PURCHASES")) {
            curSalesAmt = f("AMOUNT").AsCurrency();
            curSalesGST = f("GST").AsCurrency();
        }
        if (type == QLatin1String("PAYMENTS")) {
            curPurchAmt = f("AMOUNT").AsCurrency();
            curPurchGST = f("GST").AsCurrency();
        }
        QString sName = trimText(f("PAYEE").AsString());
        const QString reference = f("REFERENCE").AsString();
        // A reference, when present, is appended in brackets after the payee, giving "payee
        // (reference)".
        if (!reference.isEmpty())
            sName = sName + QStringLiteral(" (") + reference + QStringLiteral(")");
        dxMemRep.Append();
        dxMemRep.SetAsInteger(QStringLiteral("PID"), f("PID").AsInteger());
        dxMemRep.SetAsString(QStringLiteral("GST"), sGSTCode);
        // Only the first three letters of the type are stored, so PURCHASES becomes PUR and
        // PAYMENTS becomes PAY.
        dxMemRep.SetAsString(QStringLiteral("JRNLTYPE"), type.left(3));
        dxMemRep.SetAsString(QStringLiteral("NAME"), sName);
        dxMemRep.SetAsDate(QStringLiteral("DATEPAID"), date);
        dxMemRep.SetAsCurrency(QStringLiteral("SALES"), curSalesAmt);
        dxMemRep.SetAsCurrency(QStringLiteral("TAXIN"), curSalesGST);
        dxMemRep.SetAsCurrency(QStringLiteral("PURCH"), curPurchAmt);
        dxMemRep.SetAsCurrency(QStringLiteral("TAXOUT"), curPurchGST);
        dxMemRep.SetAsString(QStringLiteral("SORTBY"), sSortBy);
        dxMemRep.Post();
    }
    q.Close();
}

void TQRGSTListing::QuickRepBeforePrint()
{
    // The table is built on the first pass only. Every pass clears the group and grand totals, so
    // a later pass sums from zero.
    if (bFirst) {
        bFirst = false;
        CreateReportData();
        QRLabelREPHEAD1->Caption = QStringLiteral("PURSELOG GST SUMMARY");
        QRLabelREPHEAD2->Caption =
                TitleDate(dStartDate) + QStringLiteral(" TO ") + TitleDate(dEndDate);
        Caption = QStringLiteral("GST Report");
        FillOwnerBlock();
        CreateGstTable();
        QuickRep.DataSet.RecordCount = [this] { return dxMemRep.RecordCount(); };
        QuickRep.DataSet.MoveTo = [this](int i) { dxMemRep.MoveTo(i); };
    }
    curGSales = curGPurch = curGTaxin = curGTaxout = Money();
    curTSales = curTPurch = curTTaxin = curTTaxout = Money();
}

void TQRGSTListing::QRGroupBeforePrint()
{
    // The caption is chosen from the code of the row being printed: GST, or otherwise Not
    // Reportable.
    QRLabelGROUP->Caption = dxMemRep.AsString(QStringLiteral("GST")) == QLatin1String("GST")
            ? QStringLiteral("GST - Goods & Services Tax")
            : QStringLiteral("N-T - Not Reportable");
}

void TQRGSTListing::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    const TdxMemData &m = dxMemRep;
    QRLabelDATEPAID->Caption = formatShortDate(m.AsDate(QStringLiteral("DATEPAID")));
    QRLabelGST->Caption = m.AsString(QStringLiteral("GST"));
    QRLabelJRNLTYPE->Caption = m.AsString(QStringLiteral("JRNLTYPE"));
    QRLabelNAME->Caption = m.AsString(QStringLiteral("NAME"));
    // A cell whose amount prints as zero in the currency format stays blank.
    const QString zero = MoneyText(Money());
    auto cell = [&](ReportLabel *l, Money v) {
        const QString t = MoneyText(v);
        l->Caption = t == zero ? QString() : t;
    };
    const Money sales = m.AsCurrency(QStringLiteral("SALES"));
    const Money purch = m.AsCurrency(QStringLiteral("PURCH"));
    const Money taxin = m.AsCurrency(QStringLiteral("TAXIN"));
    const Money taxout = m.AsCurrency(QStringLiteral("TAXOUT"));
    cell(QRLabelSALES, sales);
    cell(QRLabelPURCH, purch);
    cell(QRLabelTAXIN, taxin);
    cell(QRLabelTAXOUT, taxout);
    // Only the group totals grow here; the group footer carries them into the grand totals.
    curGSales += sales;
    curGPurch += purch;
    curGTaxin += taxin;
    curGTaxout += taxout;
}

void TQRGSTListing::QRBandGROUPFOOTERBeforePrint()
{
    QRLabelGSALES->Caption = MoneyText(curGSales);
    QRLabelGPURCH->Caption = MoneyText(curGPurch);
    QRLabelGTAXIN->Caption = MoneyText(curGTaxin);
    QRLabelGTAXOUT->Caption = MoneyText(curGTaxout);
    // The group's sums fold into the grand totals and are then zeroed for the next group. The
    // summary totals therefore equal the sum of all the group footers.
    curTSales += curGSales;
    curTPurch += curGPurch;
    curTTaxin += curGTaxin;
    curTTaxout += curGTaxout;
    curGSales = curGPurch = curGTaxin = curGTaxout = Money();
}

void TQRGSTListing::SummaryBand1BeforePrint()
{
    QRLabelTSALES->Caption = MoneyText(curTSales);
    QRLabelTPURCH->Caption = MoneyText(curTPurch);
    QRLabelTTAXIN->Caption = MoneyText(curTTaxin);
    QRLabelTTAXOUT->Caption = MoneyText(curTTaxout);
}
