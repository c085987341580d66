#pragma once
// Asks for the period of a report. The caller reads the answer from Tag
// (1: Select) and the two date fields, unchecked.

#include "plPeriodDialog.h"

class TSelectDatePeriod : public PeriodDialog
{
    Q_OBJECT
public:
    explicit TSelectDatePeriod(QWidget *owner = nullptr);
};
