#include "plSelectPeriod.h"

#include "plDateEdit.h"
#include "plDialogs.h"
#include "plHints.h"

#include <QLabel>
#include <QPushButton>

TSelectDatePeriod::TSelectDatePeriod(QWidget *owner) : QDialog(owner)
{
    setUpFixedDialog(this, "SelectDatePeriod", QStringLiteral("Select Date Range"),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                             | Qt::WindowMinimizeButtonHint,
                     QSize(224, 101));
    SetHint(this, QStringLiteral("Dates|Select a date range to use"));

    LabelSTARTPERIOD = new QLabel(QStringLiteral("Start of Date Period"), this);
    LabelSTARTPERIOD->setObjectName(QStringLiteral("LabelSTARTPERIOD"));
    LabelSTARTPERIOD->move(8, 8);
    LabelSTARTPERIOD->adjustSize();
    cxDateEditSTARTPERIOD = new DateEdit(this);
    cxDateEditSTARTPERIOD->setObjectName(QStringLiteral("cxDateEditSTARTPERIOD"));
    cxDateEditSTARTPERIOD->setGeometry(8, 26, 96, 24);
    SetHint(cxDateEditSTARTPERIOD, QStringLiteral("Enter the start of the period"));

    LabelENDPERIOD = new QLabel(QStringLiteral("End of Date Period"), this);
    LabelENDPERIOD->setObjectName(QStringLiteral("LabelENDPERIOD"));
    LabelENDPERIOD->move(118, 8);
    LabelENDPERIOD->adjustSize();
    cxDateEditENDPERIOD = new DateEdit(this);
    cxDateEditENDPERIOD->setObjectName(QStringLiteral("cxDateEditENDPERIOD"));
    cxDateEditENDPERIOD->setGeometry(118, 26, 96, 24);
    SetHint(cxDateEditENDPERIOD, QStringLiteral("Enter the end of the period"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setAutoDefault(false);
    cxButtonCANCEL->setGeometry(58, 66, 75, 27);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel the selected and exit"));

    cxButtonSELECT = new QPushButton(QStringLiteral("&Select"), this);
    cxButtonSELECT->setObjectName(QStringLiteral("cxButtonSELECT"));
    cxButtonSELECT->setDefault(true);
    cxButtonSELECT->setGeometry(141, 66, 75, 27);
    SetHint(cxButtonSELECT, QStringLiteral("Select the date range and continue"));

    connect(cxButtonSELECT, &QPushButton::clicked, this, &TSelectDatePeriod::cxButtonSELECTClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &TSelectDatePeriod::cxButtonCANCELClick);
    cxDateEditSTARTPERIOD->setFocus();
}

void TSelectDatePeriod::cxButtonSELECTClick()
{
    cxDateEditSTARTPERIOD->commitText();
    cxDateEditENDPERIOD->commitText();
    Tag = 1;
    accept();
}

void TSelectDatePeriod::cxButtonCANCELClick()
{
    Tag = 0;
    reject();
}
