#pragma once
// Asks for the journal type and the period of a report. The caller reads the
// answer from Tag (1: Select) and the three fields, unchecked.

#include "plPeriodDialog.h"

class QComboBox;

class TSelectReportOptions : public PeriodDialog
{
    Q_OBJECT
public:
    explicit TSelectReportOptions(QWidget *owner = nullptr);

    QLabel *LabelJRNLTYPE;
    QComboBox *cxComboBoxJRNLTYPE;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};
