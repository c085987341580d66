/*
 * Builds the page header and footer that every report form shares, and supplies the helpers its
 * subclasses use to fill, lay out, shade and format their own bands. The constructor adds the
 * header elements and a footer that prints the page number, and hooks the report's
 * start-of-generation callback so that the subclass's QuickRepBeforePrint runs first on each
 * generation. Owner details and the logo come from program-wide settings through FillOwnerBlock
 * and FormCreate. Prepare and the two exports each run one full generation.
 */
#include "plReportFrame.h"

#include "plDates.h"
#include "plGlobals.h"
#include "plMessages.h"
#include "plReportOutput.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

ReportForm::ReportForm(QPageLayout::Orientation orientation, double headerHeight)
{
    QuickRep.Orientation = orientation;
    // The title is copied after the subclass hook runs, so a Caption set inside
    // QuickRepBeforePrint still becomes the document title.
    QuickRep.BeforePrint = [this] {
        QuickRepBeforePrint();
        QuickRep.Title = Caption;
    };
    const bool landscape = orientation == QPageLayout::Landscape;
    // Boxes are centred as (w - box width) / 2 inside the band, which is the page width less both
    // margins. For example, with a band 184.6 mm wide, the 80.7 mm title box starts at 51.95 mm.
    const double w = QuickRep.BandWidth();

    PageHeaderBand =
            QuickRep.addBand(BandType::PageHeader, QStringLiteral("PageHeaderBand1"), headerHeight);
    QRImageLOGO = PageHeaderBand->addImage(QStringLiteral("QRImageLOGO"), -0.3, -1.6, 42.9, 24.9);
    // The two orientations differ only in the ABN box's x position and width.
    QRLabelABN = landscape
            ? PageHeaderBand->addLabel(QStringLiteral("QRLabelABN"), 10.6, 23.8, 32.0, 3.4,
                                       QString(), 7, true, Qt::AlignRight)
            : PageHeaderBand->addLabel(QStringLiteral("QRLabelABN"), 12.7, 23.8, 29.9, 3.4,
                                       QString(), 7, true, Qt::AlignRight);
    QRLabelREPHEAD1 =
            PageHeaderBand->addLabel(QStringLiteral("QRLabelREPHEAD1"), (w - 80.7) / 2, 2.1, 80.7,
                                     6.6, QString(), 14, true, Qt::AlignHCenter);
    QRLabelREPHEAD1->WordWrap = true;
    QRLabelREPHEAD2 =
            PageHeaderBand->addLabel(QStringLiteral("QRLabelREPHEAD2"), (w - 101.9) / 2, 11.4,
                                     101.9, 5.6, QString(), 10, true, Qt::AlignHCenter);
    QRLabelREPHEAD2->Font.family = QStringLiteral("Arial Narrow");
    QRLabelREPHEAD3 =
            PageHeaderBand->addLabel(QStringLiteral("QRLabelREPHEAD3"), (w - 101.9) / 2, 17.7,
                                     101.9, 5.6, QString(), 10, true, Qt::AlignHCenter);
    QRLabelREPHEAD3->Font.family = QStringLiteral("Arial Narrow");
    // The owner memo sits near the right edge and is wider on landscape pages.
    QRMemoOWNER = landscape
            ? PageHeaderBand->addMemo(QStringLiteral("QRMemoOWNER"), 213.8, 2.1, 55.0, 27.8)
            : PageHeaderBand->addMemo(QStringLiteral("QRMemoOWNER"), 136.3, 2.1, 47.9, 27.8);
    QRMemoOWNER->Alignment = Qt::AlignRight;

    PageFooterBand = QuickRep.addBand(BandType::PageFooter, QStringLiteral("PageFooterBand1"), 7.7);
    QRExpr1 = PageFooterBand->addExpr(QStringLiteral("QRExpr1"), (w - 42.3) / 2, 1.6, 42.3, 4.5);
    QRExpr1->Alignment = Qt::AlignHCenter;
    // The expression is evaluated when the footer prints, so page 3 shows "Page -3-".
    QRExpr1->Expression = [](const ReportContext &c) {
        return QStringLiteral("Page -%1-").arg(c.pageNumber);
    };
}

ReportForm::~ReportForm() = default;

void ReportForm::FormCreate()
{
    // When iOwnersLogo is not 1, or the file is missing, Picture stays null and the logo box
    // prints nothing.
    if (iOwnersLogo == 1) {
        const QString file = sStartDir + QStringLiteral("pllogo.png");
        if (QFile::exists(file)) {
            QImage img;
            if (img.load(file)) // an unreadable file simply gives no logo
                QRImageLOGO->Picture = img;
        }
    }
}

void ReportForm::CreateReportData()
{
    // A second call replaces the earlier connection and destroys it.
    dmRep = std::make_unique<TData>(nullptr, true);
}

void ReportForm::FillOwnerBlock()
{
    // The memo is rebuilt from scratch on each call. Empty fields are skipped so they leave no
    // blank lines. The suburb line always carries the state and postcode, even when those are
    // empty.
    QStringList &m = QRMemoOWNER->Lines;
    m.clear();
    if (!sOwnersCompany.isEmpty())
        m << sOwnersCompany;
    if (!sOwnersAddr1.isEmpty())
        m << sOwnersAddr1;
    if (!sOwnersAddr2.isEmpty())
        m << sOwnersAddr2;
    if (!sOwnersSuburb.isEmpty())
        m << sOwnersSuburb + QStringLiteral("  ") + sOwnersState + QStringLiteral("  ")
                        + sOwnersPCode;
    if (!sOwnersPhone.isEmpty())
        m << QStringLiteral("Phone: ") + sOwnersPhone;
    if (!sOwnersMobile.isEmpty())
        m << QStringLiteral("Mobile: ") + sOwnersMobile;
    // The caption is cleared first so that an ABN removed since the last generation does not
    // linger on the page.
    QRLabelABN->Caption.clear();
    if (!sOwnersABN.isEmpty())
        QRLabelABN->Caption = QStringLiteral("ABN: ") + sOwnersABN;
}

void ReportForm::ShadeBand(ReportBand &band, int &iLine, bool &bOdd)
{
    // Parity is read before the counter moves. A count of 0 gives the button-face grey, 1 gives
    // white, and so on. The labels get the same colour so their backgrounds match the band.
    bOdd = iLine % 2 == 1;
    const QColor c = bOdd ? QColor(Qt::white) : ButtonFaceColor();
    ++iLine;
    band.Color = c;
    for (const auto &e : band.elements())
        if (auto *l = dynamic_cast<ReportLabel *>(e.get()))
            l->Color = c;
}

QColor ReportForm::ButtonFaceColor()
{
    // This fallback grey is used when there is no GUI application or when the palette's button
    // colour is too dark.
    QColor c(0xf0, 0xf0, 0xf0);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QColor p = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
        // Paper is white: a dark desktop theme must not print dark bars.
        if (p.lightness() >= 200)
            c = p;
    }
    return c;
}

QString ReportForm::DetailAmount(Money m)
{
    // Only the first character of the locale's decimal point is passed on, with '.' when the
    // locale gives none.
    const QString dp = QLocale::system().decimalPoint();
    return m.toString(2, dp.isEmpty() ? QLatin1Char('.') : dp.at(0));
}

QString ReportForm::TotalAmount(Money m)
{
    return QStringLiteral("$") + DetailAmount(m);
}

QString ReportForm::TitleDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    // The date is built with slashes, which are then swapped for the user's separator. An invalid
    // date yields an empty string, so PeriodLine then prints an empty side.
    QString s = d.toString(QStringLiteral("dd/MM/yyyy"));
    s.replace(QLatin1Char('/'), dateSeparator());
    return s;
}

QString ReportForm::PeriodLine(const QDate &start, const QDate &end)
{
    return QStringLiteral("Date Range: ") + TitleDate(start) + QStringLiteral(" TO ")
            + TitleDate(end);
}

ReportLabel *ReportForm::AddHeading(ReportBand *band, const QString &name, const QString &caption,
                                    double x, double top, double w, int align)
{
    // The box is 8.7 mm high and bottom-aligned, so a one-line caption sits low and a long one
    // wraps upward.
    ReportLabel *l =
            band->addLabel(name, x, top, w, 8.7, caption, 10, true, align | Qt::AlignBottom);
    l->WordWrap = true;
    return l;
}

void ReportForm::KeepHeadingsAboveRule(ReportBand *band, double ruleTop)
{
    for (const auto &e : band->elements()) {
        auto *l = dynamic_cast<ReportLabel *>(e.get());
        // Only word-wrapped, bottom-aligned labels move, which is the kind AddHeading creates. For
        // example, with the rule at 12, a box ending at 13.7 moves up to end at 11.6 and keeps its
        // height.
        if (l && l->WordWrap && (l->Alignment & Qt::AlignBottom)
            && l->Rect.bottom() > ruleTop - 0.4)
            l->Rect.moveBottom(ruleTop - 0.4);
    }
}

ReportLabel *ReportForm::AddValue(ReportBand *band, const QString &name, double x, double w,
                                  int align, double size)
{
    // The band's height is read at the time of this call, leaving 0.5 mm above and below. Changing
    // the height later does not resize the box.
    const double h = band->Height - 1.0;
    return band->addLabel(name, x, 0.5, w, h, QString(), size, false, align);
}

ReportLabel *ReportForm::AddTotal(ReportBand *band, const QString &name, double x, double w,
                                  double size)
{
    return band->addLabel(name, x, 1.9, w, 4.4, QString(), size, true, Qt::AlignRight);
}

ReportDocument ReportForm::Prepare()
{
    // No sink is passed, so every page is kept in the returned document.
    return QuickRep.Generate();
}

void ReportForm::ExportPDF(const QString &fileName)
{
    exportReportPDF(QuickRep, fileName);
}

void ReportForm::ExportHTML(const QString &fileName)
{
    exportReportHTML(QuickRep, fileName);
}
