#include "plRptPurselogGrid.h"

#include "plDates.h"

#include <stdexcept>

namespace {
int iLine = 0;
bool bOdd = false;

std::vector<TdxMemData::Field> memFields()
{
    return journalRowFields({
            { QStringLiteral("SORTBY"), FieldType::Text, 20 },
            { QStringLiteral("ACCOUNTCODE"), FieldType::Text, 20 },
    });
}
} // namespace

TQRPurselogGrid::TQRPurselogGrid() : ReportForm(QPageLayout::Landscape, 44.2), dxMemRep(memFields())
{
    QRLabelREPHEAD1->Rect = QRectF(72.2, 2.1, 127.3, 6.6);
    QRLabelREPHEAD2->Rect = QRectF(84.7, 11.4, 101.9, 5.6);
    QRLabelREPHEAD3->Rect = QRectF(84.7, 17.7, 101.9, 5.6);

    ReportBand *h = PageHeaderBand;
    AddHeading(h, QStringLiteral("QRLabel1"), QStringLiteral("PID"), 0.8, 33.1, 7.9);
    AddHeading(h, QStringLiteral("QRLabel2"), QStringLiteral("Journal Date"), 10.6, 33.1, 14.6);
    AddHeading(h, QStringLiteral("QRLabel3"), QStringLiteral("Journal Type"), 26.2, 33.1, 15.9);
    AddHeading(h, QStringLiteral("QRLabel4"), QStringLiteral("PAYMENT METHOD"), 43.1, 33.1, 21.2);
    AddHeading(h, QStringLiteral("QRLabel5"), QStringLiteral("PAYEE"), 65.6, 33.1, 39.7);
    AddHeading(h, QStringLiteral("QRLabel6"), QStringLiteral("REFERENCE"), 106.9, 33.1, 26.5);
    AddHeading(h, QStringLiteral("QRLabel7"), QStringLiteral("DESCRIPTION OF ITEM"), 135.2, 33.1,
               66.1);
    AddHeading(h, QStringLiteral("QRLabel8"), QStringLiteral("ACCOUNT CODE"), 202.9, 33.1, 23.8);
    AddHeading(h, QStringLiteral("QRLabel9"), QStringLiteral("AMOUNT PAID"), 228.3, 33.1, 21.2,
               Qt::AlignRight);
    AddHeading(h, QStringLiteral("QRLabel10"), QStringLiteral("GST PAID"), 251.1, 33.1, 19.6,
               Qt::AlignRight);
    h->addHLine(QStringLiteral("QRShape1"), 0, 41.5, 271.2);
    KeepHeadingsAboveRule(h, 41.5);

    DetailBand1 = QuickRep.addBand(BandType::Detail, QStringLiteral("DetailBand1"), 5.6);
    QRLabelPID = AddValue(DetailBand1, QStringLiteral("QRLabelPID"), 0.8, 7.9);
    QRLabelJRNLDATE =
            AddValue(DetailBand1, QStringLiteral("QRLabelJRNLDATE"), 10.6, 14.6, Qt::AlignHCenter);
    QRLabelJRNLTYPE = AddValue(DetailBand1, QStringLiteral("QRLabelJRNLTYPE"), 26.2, 15.9);
    QRLabelPAYMETHOD = AddValue(DetailBand1, QStringLiteral("QRLabelPAYMETHOD"), 43.1, 21.2);
    QRLabelPAYEE = AddValue(DetailBand1, QStringLiteral("QRLabelPAYEE"), 65.6, 39.7);
    QRLabelREFERENCE = AddValue(DetailBand1, QStringLiteral("QRLabelREFERENCE"), 106.9, 26.5);
    QRLabelDESCRIPTION = AddValue(DetailBand1, QStringLiteral("QRLabelDESCRIPTION"), 135.2, 66.1);
    QRLabelACCOUNTCODE = AddValue(DetailBand1, QStringLiteral("QRLabelACCOUNTCODE"), 202.9, 23.8);
    QRLabelAMOUNT =
            AddValue(DetailBand1, QStringLiteral("QRLabelAMOUNT"), 228.3, 21.2, Qt::AlignRight);
    QRLabelGST = AddValue(DetailBand1, QStringLiteral("QRLabelGST"), 251.1, 19.6, Qt::AlignRight);
    DetailBand1->BeforePrint = [this](ReportBand &, bool &) { DetailBandBeforePrint(); };

    SummaryBand1 = QuickRep.addBand(BandType::Summary, QStringLiteral("SummaryBand1"), 7.4);
    SummaryBand1->addHLine(QStringLiteral("QRShape2"), 198.4, 0, 72.8);
    AddTotal(SummaryBand1, QStringLiteral("QRLabelSUPPLIERTOT"), 188.9, 34.1)->Caption =
            QStringLiteral("Total");
    QRLabelTAMOUNT = AddTotal(SummaryBand1, QStringLiteral("QRLabelTAMOUNT"), 228.3, 21.2);
    QRLabelTGST = AddTotal(SummaryBand1, QStringLiteral("QRLabelTGST"), 251.1, 19.6);
    SummaryBand1->BeforePrint = [this](ReportBand &, bool &) { SummaryBand1BeforePrint(); };

    bFirst = true;
    FormCreate();
}

TQRPurselogGrid::~TQRPurselogGrid() = default;

QString TQRPurselogGrid::PositionKey(int position, int count)
{
    int width = 6;
    for (qint64 last = qint64(count) - 1; last >= 1000000; last /= 10)
        ++width;
    return QStringLiteral("%1").arg(position, width, 10, QLatin1Char('0'));
}

void TQRPurselogGrid::CreateRepTable()
{
    dxMemRep.Close();
    dxMemRep.Open();
    if (!oGridTVDB)
        return;
    const GridViewSource &g = *oGridTVDB;
    static const char *const names[] = { "PID",         "JRNLDATE",  "JRNLTYPE",    "PAYMETHOD",
                                         "PAYEE",       "REFERENCE", "DESCRIPTION", "GST",
                                         "ACCOUNTCODE", "AMOUNT" };
    int col[10];
    for (int i = 0; i < 10; ++i) {
        col[i] = g.FindColumnByFieldName(QLatin1String(names[i]));
        if (col[i] < 0)
            throw std::runtime_error(std::string("The journal view has no column for the field ")
                                     + names[i]);
    }
    const int iPID = col[0], iDATE = col[1], iTYPE = col[2], iMETHOD = col[3], iPAYEE = col[4],
              iREF = col[5], iDESC = col[6], iGST = col[7], iCODE = col[8], iAMOUNT = col[9];
    const int n = g.FilteredRecordCount();
    for (int i = 0; i < n; ++i) {
        const int r = g.FilteredRecordIndex(i);
        JournalEntry e;
        // An empty date stays empty; an empty amount counts as zero.
        e.date = g.IsNull(r, iDATE) ? QDate() : g.DateValue(r, iDATE);
        e.jrnlType = g.TextValue(r, iTYPE);
        e.payMethod = g.TextValue(r, iMETHOD);
        e.payee = g.TextValue(r, iPAYEE);
        e.reference = g.TextValue(r, iREF);
        e.description = g.TextValue(r, iDESC);
        e.accountCode = g.TextValue(r, iCODE);
        e.amount = g.MoneyValue(r, iAMOUNT);
        e.gst = g.MoneyValue(r, iGST);
        dxMemRep.Append();
        setJournalRow(dxMemRep, qint32(g.IntValue(r, iPID)), e);
        dxMemRep.SetAsString(QStringLiteral("SORTBY"), PositionKey(i, n));
        dxMemRep.Post();
    }
}

void TQRPurselogGrid::QuickRepBeforePrint()
{
    if (bFirst) {
        bFirst = false;
        Caption = QStringLiteral("Purselog Summary");
        QRLabelREPHEAD1->Caption = QStringLiteral("PURSELOG SUMMARY REPORT");
        QRLabelREPHEAD2->Caption = QStringLiteral("*** Custom Report ***");
        QRLabelREPHEAD3->Caption = QString();
        CreateRepTable();
        QuickRep.DataSet.RecordCount = [this] { return dxMemRep.RecordCount(); };
        QuickRep.DataSet.MoveTo = [this](int i) { dxMemRep.MoveTo(i); };
        FillOwnerBlock();
    }
    rTotAmt = Money();
    rTotGst = Money();
}

void TQRPurselogGrid::DetailBandBeforePrint()
{
    ShadeBand(*DetailBand1, iLine, bOdd);
    const TdxMemData &m = dxMemRep;
    QRLabelPID->Caption = QString::number(m.AsInteger(QStringLiteral("PID")));
    QRLabelJRNLDATE->Caption = formatShortDate(m.AsDate(QStringLiteral("JRNLDATE")));
    QRLabelJRNLTYPE->Caption = m.AsString(QStringLiteral("JRNLTYPE"));
    QRLabelPAYMETHOD->Caption = m.AsString(QStringLiteral("PAYMETHOD"));
    QRLabelPAYEE->Caption = m.AsString(QStringLiteral("PAYEE"));
    QRLabelREFERENCE->Caption = m.AsString(QStringLiteral("REFERENCE"));
    QRLabelDESCRIPTION->Caption = m.AsString(QStringLiteral("DESCRIPTION"));
    QRLabelACCOUNTCODE->Caption = m.AsString(QStringLiteral("ACCOUNTCODE"));
    const Money amount = m.AsCurrency(QStringLiteral("AMOUNT"));
    const Money gst = m.AsCurrency(QStringLiteral("GST"));
    QRLabelAMOUNT->Caption = DetailAmount(amount);
    QRLabelGST->Caption = DetailAmount(gst);
    rTotAmt += amount;
    rTotGst += gst;
}

void TQRPurselogGrid::SummaryBand1BeforePrint()
{
    QRLabelTAMOUNT->Caption = TotalAmount(rTotAmt);
    QRLabelTGST->Caption = TotalAmount(rTotGst);
}
