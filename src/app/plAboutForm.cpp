#include "plAboutForm.h"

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

namespace {
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h, int pt,
              bool bold, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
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
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(486, 243);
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
    img->setPixmap(PurselogImage(-1).pixmap(64, 64).scaled(99, 103, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    SetHint(img, QStringLiteral("Purselog Icon|Purselog program icon"));

    SetHint(label(box, "Label1", QStringLiteral("Purselog System"), 104, 2, 373, 25, 14, true, Qt::AlignCenter),
            QStringLiteral("Program Title|Title for the Purselog program"));
    label(box, "Label3", QStringLiteral("Purselog Software \u00a9 2026"), 112, 27, 365, 16, 8, false, Qt::AlignCenter);
    LabelProgVersion = label(box, "LabelProgVersion", QString(), 126, 47, 351, 16, 9, true, Qt::AlignCenter);
    SetHint(LabelProgVersion,
            QStringLiteral("Program Version|The version number of the Purselog program currently running"));
    LabelDataVersion = label(box, "LabelDataVersion", QString(), 126, 66, 351, 16, 9, true, Qt::AlignCenter);
    SetHint(LabelDataVersion, QStringLiteral("database|The Database version number currently running "));
    auto *l5 = label(box, "Label5",
                     QStringLiteral("This program is designed to run a Purselog system to record purchases and payments "
                                    "and allow printing of a number of summary reports ."),
                     8, 117, 469, 41, 9, false, Qt::AlignLeft | Qt::AlignTop);
    l5->setWordWrap(true);
    SetHint(l5, QStringLiteral("Purselog details|Details about the Purselog"));
    label(box, "Label6", QStringLiteral("PO Box 1042, Wollongong NSW 2500, Australia"), 8, 163, 337, 17, 9, true);
    label(box, "Label7", QStringLiteral("Phone: (02) 4200 0000"), 8, 179, 150, 18, 9, true, Qt::AlignRight | Qt::AlignVCenter);
    label(box, "Label11", QStringLiteral("Fax: (02) 4200 0001"), 8, 193, 150, 18, 9, true, Qt::AlignRight | Qt::AlignVCenter);
    label(box, "Label8", QStringLiteral("Email:"), 228, 179, 37, 16, 9, true);
    label(box, "Label10", QStringLiteral("Web:"), 228, 195, 37, 16, 9, true);

    auto link = [box](const char *name, const QString &text, const QString &url, int x, int y, int w, const QString &tip) {
        auto *l = new QLabel(box);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, 21);
        QFont f(QStringLiteral("Sans Serif"));
        f.setPointSize(8);
        f.setBold(true);
        l->setFont(f);
        l->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0645ad\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
        l->setTextFormat(Qt::RichText);
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, QColor(247, 245, 243));
        l->setPalette(p);
        l->setOpenExternalLinks(true);
        l->setToolTip(tip);
        return l;
    };
    link("cxHyperLinkEditEMAIL", QStringLiteral("support@purselog.example"),
         QStringLiteral("mailto:support@purselog.example"), 263, 177, 137,
         QStringLiteral("Click to e-mail us about Purselog"));
    link("cxHyperLinkEdit2", QStringLiteral("www.purselog.example"), QStringLiteral("https://www.purselog.example"),
         263, 192, 121, QStringLiteral("Click to visit the Purselog web site"));

    auto *ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(402, 210, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept); // Button1Click
}

void TAbout::FormActivate()
{
    LabelProgVersion->setText(QStringLiteral("Program Version: ") + sExeVersion);
    LabelDataVersion->setText(QStringLiteral("Data Version: ") + sDataVersion);
}

void TAbout::showEvent(QShowEvent *e)
{
    FormActivate(); // filled before the user sees them
    QDialog::showEvent(e);
}

bool TAbout::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}
