#pragma once
// Asks for the period of a report. The caller reads the answer from Tag
// (1: Select) and the two date fields, unchecked.

#include <QDialog>

class QLabel;
class QPushButton;
class DateEdit;

class TSelectDatePeriod : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectDatePeriod(QWidget *owner = nullptr);

    int Tag = 0;
    QLabel *LabelSTARTPERIOD;
    DateEdit *cxDateEditSTARTPERIOD;
    QLabel *LabelENDPERIOD;
    DateEdit *cxDateEditENDPERIOD;
    QPushButton *cxButtonCANCEL;
    QPushButton *cxButtonSELECT;

    void cxButtonSELECTClick();
    void cxButtonCANCELClick();
};
