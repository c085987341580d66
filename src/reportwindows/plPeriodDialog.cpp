#include "plPeriodDialog.h"

#include "plDateEdit.h"
#include "plDialogs.h"
#include "plHints.h"

#include <QLabel>
#include <QPushButton>

DateEdit *addPeriodDateBox(QWidget *parent, const char *name, QRect geometry, const QString &hint)
{
    auto *box = new DateEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    SetHint(box, hint);
    return box;
}

QPushButton *addCancelButton(QWidget *parent, const char *name, QRect geometry)
{
    auto *b = new QPushButton(QStringLiteral("&Cancel"), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setGeometry(geometry);
    SetHint(b, QStringLiteral("Cancel the selected and exit"));
    return b;
}

QPushButton *addSelectButton(QWidget *parent, const char *name, QRect geometry,
                             const QString &hint)
{
    auto *b = new QPushButton(QStringLiteral("&Select"), parent);
    b->setObjectName(QLatin1String(name));
    b->setDefault(true);
    b->setGeometry(geometry);
    SetHint(b, hint);
    return b;
}

PeriodDialog::PeriodDialog(QWidget *owner) : QDialog(owner) { }

void PeriodDialog::addPeriodBoxes(const QString &startCaption, QRect startBox,
                                  const QString &endCaption, QRect endBox, bool boldCaptions)
{
    auto caption = [&](const QString &text, QRect box, const char *name) {
        const int x = box.x();
        const int y = box.y() - 18;
        if (boldCaptions)
            return BoldLabel(this, text, x, y, name);
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    LabelSTARTPERIOD = caption(startCaption, startBox, "LabelSTARTPERIOD");
    cxDateEditSTARTPERIOD = addPeriodDateBox(this, "cxDateEditSTARTPERIOD", startBox,
                                             QStringLiteral("Enter the start of the period"));
    LabelENDPERIOD = caption(endCaption, endBox, "LabelENDPERIOD");
    cxDateEditENDPERIOD = addPeriodDateBox(this, "cxDateEditENDPERIOD", endBox,
                                           QStringLiteral("Enter the end of the period"));
}

void PeriodDialog::addButtons(QRect cancelButton, QRect selectButton)
{
    cxButtonCANCEL = addCancelButton(this, "cxButtonCANCEL", cancelButton);
    cxButtonSELECT = addSelectButton(this, "cxButtonSELECT", selectButton,
                                     QStringLiteral("Select the date range and continue"));
    connect(cxButtonSELECT, &QPushButton::clicked, this, &PeriodDialog::cxButtonSELECTClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &PeriodDialog::cxButtonCANCELClick);
}

void PeriodDialog::cxButtonSELECTClick()
{
    // A date still being typed counts as entered.
    cxDateEditSTARTPERIOD->commitText();
    cxDateEditENDPERIOD->commitText();
    Tag = 1;
    accept();
}

void PeriodDialog::cxButtonCANCELClick()
{
    Tag = 0;
    reject();
}
