/*
 * Builds the BAS period dialog from four parts: a financial year list (the current year first,
 * going back ten years), a period list, and start and end date boxes. The period list holds four
 * quarters, twelve months from July, and Other dates. Choosing a year or period calls applyChoice,
 * which fills both dates while m_filling is set. Editing a date by hand calls datesEdited, which
 * switches the period to Other dates and disables the year. Select commits the typed text and
 * accepts only a valid start that is no later than the end.
 */
#include "plSelectBasPeriod.h"

#include "plBasPeriod.h"
#include "plDateEdit.h"
#include "plDialogs.h"
#include "plMessages.h"
#include "plHints.h"
#include "plPeriodDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace {
// Financial years offered, the current one first.
constexpr int YearsOffered = 10;

} // namespace

BasPeriodDialog::BasPeriodDialog(const QDate &today, QWidget *parent) : QDialog(parent)
{
    setUpFixedDialog(this, "BasPeriodDialog", QStringLiteral("Select BAS Period"),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                     QSize(300, 160));
    SetHint(this,
            QStringLiteral("BAS period|Select the quarter, month or dates the worksheet covers"));

    // Laid out from the font's sizes: every year, period and date is shown
    // whole, and each column starts right of the one before.
    constexpr int gap = 10;
    financialYearCombo = new QComboBox(this);
    financialYearCombo->setObjectName(QStringLiteral("financialYearCombo"));
    const int thisYear = financialYearOf(today);
    // Each item carries its year as data. For example, with a current financial year of 2025 the
    // list runs from 2025 down to 2016.
    for (int y = thisYear; y > thisYear - YearsOffered; --y)
        financialYearCombo->addItem(financialYearName(y), y);
    SetHint(financialYearCombo, QStringLiteral("Financial year|The year from 1 July to 30 June"));
    periodCombo = new QComboBox(this);
    periodCombo->setObjectName(QStringLiteral("periodCombo"));
    // Quarter items carry 1 to 4 as their data.
    for (int q = 1; q <= 4; ++q)
        periodCombo->addItem(QStringLiteral("%1 (quarter %2)").arg(quarterMonths(q)).arg(q), q);
    const QLocale english(QLocale::English);
    for (int m = 1; m <= 12; ++m)
        periodCombo->addItem(english.monthName((m + 5) % 12 + 1), MonthChoice + m);
    periodCombo->addItem(QStringLiteral("Other dates"), OtherDates);
    SetHint(periodCombo, QStringLiteral("Period|A quarter or a month of the financial year"));
    startDateEdit = addPeriodDateBox(this, "startDateEdit", QRect(10, 76, 110, 24),
                                     QStringLiteral("Enter the start of the period"));
    endDateEdit = addPeriodDateBox(this, "endDateEdit", QRect(130, 76, 110, 24),
                                   QStringLiteral("Enter the end of the period"));

    for (QComboBox *c : { financialYearCombo, periodCombo }) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        c->ensurePolished();
    }
    // The first column takes the widest of 110 pixels, the year list's hint and the date box's
    // width. The start date box below reuses this width, so the two line up.
    const QRect yearBox(10, 24,
                        std::max({ 110, financialYearCombo->sizeHint().width(),
                                   startDateEdit->widthForDates() }),
                        24);
    financialYearCombo->setGeometry(yearBox);
    const QLabel *yearLabel = addCaptionAbove(this, QStringLiteral("Financial Year"), yearBox, true,
                                              "financialYearLabel");
    QRect startBox(10, 76, yearBox.width(), 24);
    startDateEdit->setGeometry(startBox);
    const QLabel *startLabel =
            addCaptionAbove(this, QStringLiteral("Starting Date"), startBox, true, "startLabel");
    // QRect::right() is the last pixel inside the box, hence the +1. For example, a first column
    // ending at x=129 with captions no wider gives a maximum of 130, so the second column starts
    // at 141.
    const int secondColumn = std::max({ 130, yearBox.right(), yearLabel->geometry().right(),
                                        startBox.right(), startLabel->geometry().right() })
            + 1 + gap;
    const QRect periodBox(secondColumn, 24, std::max(160, periodCombo->sizeHint().width()), 24);
    periodCombo->setGeometry(periodBox);
    addCaptionAbove(this, QStringLiteral("Period"), periodBox, true, "periodLabel");
    const QRect endBox(secondColumn, 76, std::max(110, endDateEdit->widthForDates()), 24);
    endDateEdit->setGeometry(endBox);
    addCaptionAbove(this, QStringLiteral("Ending Date"), endBox, true, "endLabel");

    cancelButton = addCancelButton(this, "cancelButton", QRect(132, 124, 75, 27));
    selectButton = addSelectButton(this, "selectButton", QRect(215, 124, 75, 27),
                                   QStringLiteral("Select the period and continue"));
    widenToFit(this, { cancelButton, selectButton }, 10);
    // This is placed after widenToFit, so width() is the dialog's final width.
    new DateNote(this, QPoint(10, startBox.bottom() + 3), width() - 20,
                 { startDateEdit, endDateEdit });

    // The last quarter that has ended.
    const BasPeriod last = lastEndedQuarter(today);
    financialYearCombo->setCurrentIndex(financialYearCombo->findData(financialYearOf(last.start)));
    // The same formula turns a calendar month into its month of the financial year. October (10)
    // gives 4, so the quarter is (4-1)/3+1 = 2; January gives 7, so the quarter is 3.
    const int monthOfYear = (last.start.month() + 5) % 12 + 1;
    periodCombo->setCurrentIndex(periodCombo->findData((monthOfYear - 1) / 3 + 1));
    // The indices are set before the signals are connected, so this one explicit call fills the
    // dates.
    applyChoice();

    connect(financialYearCombo, &QComboBox::currentIndexChanged, this,
            &BasPeriodDialog::applyChoice);
    connect(periodCombo, &QComboBox::currentIndexChanged, this, &BasPeriodDialog::applyChoice);
    for (DateEdit *d : { startDateEdit, endDateEdit }) {
        connect(d, &DateEdit::dateChanged, this, &BasPeriodDialog::datesEdited);
        // Both signals are watched, so a date counts as edited as soon as text is typed, before it
        // is committed.
        connect(d->lineEdit(), &QLineEdit::textEdited, this, &BasPeriodDialog::datesEdited);
    }
    connect(selectButton, &QPushButton::clicked, this, &BasPeriodDialog::selectClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    periodCombo->setFocus();
}

QDate BasPeriodDialog::startDate() const
{
    return startDateEdit->date();
}

QDate BasPeriodDialog::endDate() const
{
    return endDateEdit->date();
}

void BasPeriodDialog::applyChoice()
{
    // The choice is 0 for Other dates, 1 to 4 for a quarter, or above MonthChoice for a month. For
    // example, 103 is the third month of the financial year, September.
    const int choice = periodCombo->currentData().toInt();
    // The year matters only for a quarter or a month. Dates entered by hand keep whatever they
    // hold.
    financialYearCombo->setEnabled(choice != OtherDates);
    if (choice == OtherDates)
        return;
    const int year = financialYearCombo->currentData().toInt();
    const BasPeriod p = choice > MonthChoice ? financialMonth(year, choice - MonthChoice)
                                             : financialQuarter(year, choice);
    // m_filling stops the two setDate calls from reaching datesEdited and flipping the choice to
    // Other dates.
    m_filling = true;
    startDateEdit->setDate(p.start);
    endDateEdit->setDate(p.end);
    m_filling = false;
}

void BasPeriodDialog::datesEdited()
{
    // Dates typed or picked by hand are a period of their own.
    if (m_filling)
        return;
    // The combo is blocked so the switch to Other dates does not call applyChoice; the year list
    // is disabled here directly instead.
    const QSignalBlocker block(periodCombo);
    periodCombo->setCurrentIndex(periodCombo->findData(OtherDates));
    financialYearCombo->setEnabled(false);
}

void BasPeriodDialog::selectClicked()
{
    // Pushes any half-typed text into the date boxes, so the checks see what is on the screen.
    startDateEdit->commitText();
    endDateEdit->commitText();
    const QDate start = startDate(), end = endDate();
    QString problem;
    QWidget *focus = nullptr;
    // The checks run in order: start missing, end missing, then start after end.
    if (!start.isValid()) {
        problem = QStringLiteral("Enter the start of the period.");
        focus = startDateEdit;
    } else if (!end.isValid()) {
        problem = QStringLiteral("Enter the end of the period.");
        focus = endDateEdit;
    } else if (start > end) {
        problem = QStringLiteral("The start of the period is after its end.");
        focus = startDateEdit;
    }
    // Only the first problem found is shown, and its box takes the focus.
    if (!problem.isEmpty()) {
        showError(QStringLiteral("INVALID"), problem);
        focus->setFocus();
        return;
    }
    accept();
}
