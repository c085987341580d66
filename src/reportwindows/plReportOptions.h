#pragma once
// Asks for the journal type and the period of a report. The caller reads the
// answer from Tag (1: Select) and the three fields, unchecked.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class DateEdit;

class TSelectReportOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectReportOptions(QWidget *owner = nullptr);

    int Tag = 0;
    QLabel *LabelJRNLTYPE;
    QComboBox *cxComboBoxJRNLTYPE;
    QLabel *LabelSTARTPERIOD;
    DateEdit *cxDateEditSTARTPERIOD;
    QLabel *LabelENDPERIOD;
    DateEdit *cxDateEditENDPERIOD;
    QPushButton *cxButtonCANCEL;
    QPushButton *cxButtonSELECT;

    void cxButtonSELECTClick();
    void cxButtonCANCELClick();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};
