/*
 * Lays out the fixed date-range dialog from the PeriodDialog helpers: two captioned date boxes
 * side by side and Cancel and Select buttons beneath them. The focus starts on the start date box.
 */
#include "plSelectPeriod.h"

#include "plDateEdit.h"
#include "plDialogs.h"
#include "plHints.h"

TSelectDatePeriod::TSelectDatePeriod(QWidget *owner) : PeriodDialog(owner)
{
    setUpFixedDialog(this, "SelectDatePeriod", QStringLiteral("Select Date Range"),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                             | Qt::WindowMinimizeButtonHint,
                     QSize(224, 101));
    SetHint(this, QStringLiteral("Dates|Select a date range to use"));
    addPeriodBoxes(QStringLiteral("Start of Date Period"), QRect(8, 26, 96, 24),
                   QStringLiteral("End of Date Period"), QRect(118, 26, 96, 24), false);
    // Cancel comes first and Select sits at the right edge.
    addButtons(QRect(58, 66, 75, 27), QRect(141, 66, 75, 27));
    cxDateEditSTARTPERIOD->setFocus();
}
