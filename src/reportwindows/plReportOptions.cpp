/*
 * Builds the report-options dialog: an editable journal-type combo box sits above the start and
 * end date boxes and the Cancel and Select buttons that PeriodDialog provides. Controls are placed
 * by hand in a fixed 234 x 147 dialog, which addButtons widens if the combo or the date boxes need
 * more room. An event filter on the combo and its line edit turns Enter into a press of Select.
 */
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

#include <algorithm>

TSelectReportOptions::TSelectReportOptions(QWidget *owner) : PeriodDialog(owner)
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
    cxComboBoxJRNLTYPE->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Typed text stays only as the edit text and is never added to the list, so the list always
    // holds just these two items.
    cxComboBoxJRNLTYPE->setInsertPolicy(QComboBox::NoInsert);
    cxComboBoxJRNLTYPE->addItems({ QStringLiteral("PURCHASES"), QStringLiteral("PAYMENTS") });
    cxComboBoxJRNLTYPE->setEditText(QStringLiteral("PURCHASES"));
    // Wide enough for PAYMENTS and PURCHASES in the dialog's font and style.
    cxComboBoxJRNLTYPE->ensurePolished();
    // The width has a floor of 105 and grows to the combo's size hint in the current style.
    cxComboBoxJRNLTYPE->setGeometry(10, 24, std::max(105, cxComboBoxJRNLTYPE->sizeHint().width()),
                                    24);
    SetHint(cxComboBoxJRNLTYPE,
            QStringLiteral("Journal Type|Journal type to report purchase or payments"));

    // The date row sits at y 74, with its bold captions placed just above the boxes by
    // addPeriodBoxes.
    addPeriodBoxes(QStringLiteral("Starting Date"), QRect(10, 74, 96, 24),
                   QStringLiteral("Ending Date"), QRect(124, 74, 96, 24), true);
    addButtons(QRect(64, 112, 75, 27), QRect(149, 112, 75, 27));

    cxComboBoxJRNLTYPE->installEventFilter(this);
    // Both the combo and its line edit are filtered, because keys typed into the text reach the
    // line edit rather than the combo itself.
    cxComboBoxJRNLTYPE->lineEdit()->installEventFilter(this);
    // The dialog opens with the journal type focused.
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
            // Returning true consumes the key, so the combo does not also handle this Enter.
            return true;
        }
    }
    // Every other event, including Enter while the list is open, goes on as usual.
    return QDialog::eventFilter(o, e);
}
