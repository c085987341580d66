#pragma once
// Asks for the period of a BAS worksheet: a quarter or a month of a
// financial year, or any start and end date. It proposes the last quarter
// that has ended and refuses a period without both dates or with its start
// after its end.

#include "plDates.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class DateEdit;

class BasPeriodDialog : public QDialog
{
    Q_OBJECT
public:
    // `today` decides the proposed quarter and the financial years offered.
    explicit BasPeriodDialog(const QDate &today = programToday(), QWidget *parent = nullptr);

    // The period chosen; valid once the dialog was accepted.
    QDate startDate() const;
    QDate endDate() const;

    // Period choices: quarters 1..4, months of the year (July first) from
    // MonthChoice + 1, and OtherDates for dates typed or picked by hand.
    static constexpr int OtherDates = 0;
    static constexpr int MonthChoice = 100;

    QComboBox *financialYearCombo;
    QComboBox *periodCombo;
    DateEdit *startDateEdit;
    DateEdit *endDateEdit;
    QPushButton *cancelButton;
    QPushButton *selectButton;

private:
    void applyChoice();
    void datesEdited();
    void selectClicked();
    bool m_filling = false;
};
