#include "plReportOptions.h"

#include "plDateEdit.h"
#include "plDialogs.h"
#include "plHints.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TSelectReportOptions::TSelectReportOptions(QWidget *owner) : QDialog(owner)
{
    setUpFixedDialog(this, "SelectReportOptions", QStringLiteral("Select Report Options"),
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                             | Qt::WindowMinimizeButtonHint,
                     QSize(234, 147));
    SetHint(this, QStringLiteral("Dates|Select a date range to use"));

    LabelJRNLTYPE = BoldLabel(this, QStringLiteral("Journal Type"), 10, 6, "LabelJRNLTYPE");
    cxComboBoxJRNLTYPE = new QComboBox(this);
    cxComboBoxJRNLTYPE->setObjectName(QStringLiteral("cxComboBoxJRNLTYPE"));
    cxComboBoxJRNLTYPE->setEditable(true);
    cxComboBoxJRNLTYPE->setInsertPolicy(QComboBox::NoInsert);
    cxComboBoxJRNLTYPE->addItems({ QStringLiteral("PURCHASES"), QStringLiteral("PAYMENTS") });
    cxComboBoxJRNLTYPE->setEditText(QStringLiteral("PURCHASES"));
    cxComboBoxJRNLTYPE->setGeometry(10, 24, 105, 24);
    SetHint(cxComboBoxJRNLTYPE,
            QStringLiteral("Journal Type|Journal type to report purchase or payments"));

    LabelSTARTPERIOD = BoldLabel(this, QStringLiteral("Starting Date"), 10, 56, "LabelSTARTPERIOD");
    cxDateEditSTARTPERIOD = new DateEdit(this);
    cxDateEditSTARTPERIOD->setObjectName(QStringLiteral("cxDateEditSTARTPERIOD"));
    cxDateEditSTARTPERIOD->setGeometry(10, 74, 96, 24);
    SetHint(cxDateEditSTARTPERIOD, QStringLiteral("Enter the start of the period"));

    LabelENDPERIOD = BoldLabel(this, QStringLiteral("Ending Date"), 124, 56, "LabelENDPERIOD");
    cxDateEditENDPERIOD = new DateEdit(this);
    cxDateEditENDPERIOD->setObjectName(QStringLiteral("cxDateEditENDPERIOD"));
    cxDateEditENDPERIOD->setGeometry(124, 74, 96, 24);
    SetHint(cxDateEditENDPERIOD, QStringLiteral("Enter the end of the period"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setAutoDefault(false);
    cxButtonCANCEL->setGeometry(64, 112, 75, 27);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel the selected and exit"));

    cxButtonSELECT = new QPushButton(QStringLiteral("&Select"), this);
    cxButtonSELECT->setObjectName(QStringLiteral("cxButtonSELECT"));
    cxButtonSELECT->setDefault(true);
    cxButtonSELECT->setGeometry(149, 112, 75, 27);
    SetHint(cxButtonSELECT, QStringLiteral("Select the date range and continue"));

    connect(cxButtonSELECT, &QPushButton::clicked, this,
            &TSelectReportOptions::cxButtonSELECTClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this,
            &TSelectReportOptions::cxButtonCANCELClick);
    cxComboBoxJRNLTYPE->installEventFilter(this);
    cxComboBoxJRNLTYPE->lineEdit()->installEventFilter(this);
    cxComboBoxJRNLTYPE->setFocus();
}

bool TSelectReportOptions::eventFilter(QObject *o, QEvent *e)
{
    // An editable combo box keeps Enter to itself; here one Enter from any
    // box presses Select, unless the list is open to pick from.
    if ((o == cxComboBoxJRNLTYPE || o == cxComboBoxJRNLTYPE->lineEdit())
        && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && !cxComboBoxJRNLTYPE->view()->isVisible()) {
            cxButtonSELECT->click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TSelectReportOptions::cxButtonSELECTClick()
{
    // A date still being typed counts as entered.
    cxDateEditSTARTPERIOD->commitText();
    cxDateEditENDPERIOD->commitText();
    Tag = 1;
    accept();
}

void TSelectReportOptions::cxButtonCANCELClick()
{
    Tag = 0;
    reject();
}
