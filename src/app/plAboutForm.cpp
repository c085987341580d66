/*
 * Builds a fixed-size About box on the tooltip background colour, with a group box filling the
 * whole client area. It holds the icon, the title, two version labels, a description, the contact
 * rows and OK. The version labels are created empty and filled by FormActivate, both before each
 * show and on each activation. The link positions are computed from the measured caption widths,
 * so that nothing overlaps.
 */
#include "plAboutForm.h"

#include "plDialogs.h"
#include "plGlobals.h"
#include "plHints.h"
#include "plMsgBox.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace {
// Builds a label in Arial at the given size and weight. The translucent background lets the box
// colour show through.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h,
              int pt, bool bold, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pt);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(align);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}
} // namespace

TAbout::TAbout(QWidget *owner) : QDialog(owner)
{
    setUpFixedDialog(this, "About", QStringLiteral("About"),
                     Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(486, 243));
    // The dialog paints its own background in the palette's tooltip colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    SetHint(this, QStringLiteral("About|About the program"));

    auto *box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("cxGroupBox1"));
    box->setGeometry(0, 0, 486, 243);

    auto *img = new QLabel(box);
    img->setObjectName(QStringLiteral("Image1"));
    img->setGeometry(8, 8, 99, 103);
    // A 64-pixel image is scaled up to 99 x 103, ignoring its aspect ratio, with smooth filtering.
    img->setPixmap(PurselogImage(-1).pixmap(64, 64).scaled(99, 103, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
    SetHint(img, QStringLiteral("Purselog Icon|Purselog program icon"));

    SetHint(label(box, "Label1", QStringLiteral("Purselog System"), 104, 2, 373, 25, 14, true,
                  Qt::AlignCenter),
            QStringLiteral("Program Title|Title for the Purselog program"));
    label(box, "Label3", QStringLiteral("Purselog Software \u00a9 2026"), 112, 27, 365, 16, 8,
          false, Qt::AlignCenter);
    // Left empty here; FormActivate writes the version texts.
    LabelProgVersion =
            label(box, "LabelProgVersion", QString(), 126, 47, 351, 16, 9, true, Qt::AlignCenter);
    SetHint(LabelProgVersion,
            QStringLiteral("Program Version|The version number of the Purselog program currently "
                           "running"));
    LabelDataVersion =
            label(box, "LabelDataVersion", QString(), 126, 66, 351, 16, 9, true, Qt::AlignCenter);
    SetHint(LabelDataVersion,
            QStringLiteral("database|The Database version number currently running "));
    auto *l5 = label(box, "Label5",
                     QStringLiteral("This program is designed to run a Purselog system to record "
                                    "purchases and payments "
                                    "and allow printing of a number of summary reports ."),
                     8, 117, 469, 41, 9, false, Qt::AlignLeft | Qt::AlignTop);
    l5->setWordWrap(true);
    SetHint(l5, QStringLiteral("Purselog details|Details about the Purselog"));
    // The contact lines: the address, then two rows of 15 pixels (phone and
    // e-mail, fax and web) that end above the OK button. The links start after
    // the wider of their captions and are as wide as their addresses, so
    // nothing is cut and nothing is painted over another text.
    label(box, "Label6", QStringLiteral("PO Box 1042, Wollongong NSW 2500, Australia"), 8, 163, 337,
          16, 9, true);
    // The second row starts 15 pixels below the first and ends at 209, one pixel above the OK
    // button at 210.
    const int row1 = 179, row2 = 194, rowHeight = 15;
    // Phone and fax are right-aligned in a 150-pixel column that ends at x 158.
    label(box, "Label7", QStringLiteral("Phone: (02) 4200 0000"), 8, row1, 150, rowHeight, 9, true,
          Qt::AlignRight | Qt::AlignVCenter);
    label(box, "Label11", QStringLiteral("Fax: (02) 4200 0001"), 8, row2, 150, rowHeight, 9, true,
          Qt::AlignRight | Qt::AlignVCenter);
    QLabel *mailCaption =
            label(box, "Label8", QStringLiteral("Email:"), 228, row1, 37, rowHeight, 9, true);
    QLabel *webCaption =
            label(box, "Label10", QStringLiteral("Web:"), 228, row2, 37, rowHeight, 9, true);
    // Both captions take the width of the wider one, but never less than 37. The links then start
    // 4 pixels after it, at 263 at the least: a caption 40 pixels wide gives 228 + 40 + 4 = 272,
    // while one 30 pixels wide gives 262, which is raised to 263.
    const int captions = std::max(mailCaption->fontMetrics().horizontalAdvance(mailCaption->text()),
                                  webCaption->fontMetrics().horizontalAdvance(webCaption->text()));
    mailCaption->resize(std::max(37, captions), rowHeight);
    webCaption->resize(std::max(37, captions), rowHeight);
    const int linkLeft = std::max(263, 228 + captions + 4);

    // Each link is as wide as the larger of its given width and its text plus 4 pixels. The
    // address and the text are HTML-escaped inside the anchor. Clicking opens the address through
    // the desktop, and the label fills its own light background.
    auto link = [box, linkLeft, rowHeight](const char *name, const QString &text,
                                           const QString &url, int y, int w, const QString &tip) {
        auto *l = new QLabel(box);
        l->setObjectName(QLatin1String(name));
        QFont f(QStringLiteral("Sans Serif"));
        f.setPointSize(8);
        f.setBold(true);
        l->setFont(f);
        l->setGeometry(linkLeft, y, std::max(w, QFontMetrics(f).horizontalAdvance(text) + 4),
                       rowHeight);
        l->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0645ad\">%2</a>")
                           .arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
        l->setTextFormat(Qt::RichText);
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, QColor(247, 245, 243));
        l->setPalette(p);
        l->setOpenExternalLinks(true);
        l->setToolTip(tip);
        return l;
    };
    // Given width 137, widened by the lambda if the text is longer.
    link("cxHyperLinkEditEMAIL", QStringLiteral("support@purselog.example"),
         QStringLiteral("mailto:support@purselog.example"), row1, 137,
         QStringLiteral("Click to e-mail us about Purselog"));
    // Given width 121, widened the same way.
    link("cxHyperLinkEdit2", QStringLiteral("www.purselog.example"),
         QStringLiteral("https://www.purselog.example"), row2, 121,
         QStringLiteral("Click to visit the Purselog web site"));

    auto *ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(402, 210, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept); // Button1Click
}

// Reads the two global version strings on every call, so the labels follow any change to them.
void TAbout::FormActivate()
{
    LabelProgVersion->setText(QStringLiteral("Program Version: ") + sExeVersion);
    LabelDataVersion->setText(QStringLiteral("Data Version: ") + sDataVersion);
}

void TAbout::showEvent(QShowEvent *e)
{
    // Filled before the base event, so the first paint already shows the versions.
    FormActivate(); // filled before the user sees them
    QDialog::showEvent(e);
}

bool TAbout::event(QEvent *e)
{
    // Each activation refreshes the versions, and the event still goes on to the base class.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}
