/*
 * Shows all accounts in a grid fed by a data module that the window makes on its first showing and
 * deletes when it is destroyed. Add, Edit and a double click open the account editor on that
 * module's qryAccounts. After the editor closes, the connection is committed, the list is read
 * again and the grid returns to the saved code or to the row it was on. Delete refuses an account
 * that purselog entries still use, and otherwise removes the current row as one undo step. An
 * application-wide event filter lets Escape close the window from any of its widgets, and the
 * print buttons start the two account reports.
 */
#include "plAccountsGrid.h"

#include "plAccountsEdit.h"
#include "plData.h"
#include "plMessages.h"
#include "plHints.h"
#include "plDataGrid.h"
#include "plDialogs.h"
#include "plMsgBox.h"
#include "plReports.h"
#include "plRowGuard.h"
#include "plSql.h"
#include "plUndoStep.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

TAccounts::TAccounts(QWidget *owner) : QDialog(owner)
{
    // FormCreate
    bFirst = true;

    setUpFixedDialog(this, "Accounts", QStringLiteral("Accounts List"),
                     Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(675, 566), 8);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    cxGrid = new DataGrid(this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setViewName(QStringLiteral("cxGridDBTV"));
    cxGrid->addColumn(QStringLiteral("cxGridDBTVPID"), QStringLiteral("PID"), QStringLiteral("PID"),
                      70);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVACNTNAME"), QStringLiteral("ACCOUNTCODE"),
                      QStringLiteral("CODE"), 100);
    // The third column, headed ACCOUNT TYPE, shows the DESCRIPTION field.
    cxGrid->addColumn(QStringLiteral("cxGridDBTVACNTTYPE"), QStringLiteral("DESCRIPTION"),
                      QStringLiteral("ACCOUNT TYPE"), 470);
    cxGrid->setColumnsSizable(false);
    lay->addWidget(cxGrid, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panelButtons"));
    panel->setFixedHeight(60);
    lay->addWidget(panel);

    // In each call the three numbers are the picture, the left edge and the width passed to
    // button; the top edge is fixed inside it.
    connect(button(panel, "cxButtonFIRST", QStringLiteral("&First"),
                   QStringLiteral("First Account|Position to the first account code in the list"),
                   5, 4, 46),
            &QToolButton::clicked, this, &TAccounts::cxButtonFIRSTClick);
    connect(button(panel, "cxButtonPREV", QStringLiteral("&Prev"),
                   QStringLiteral(
                           "Previous Account|Position to the previous account code in the list"),
                   8, 54, 46),
            &QToolButton::clicked, this, &TAccounts::cxButtonPREVClick);
    connect(button(panel, "cxButtonNEXT", QStringLiteral("&Next"),
                   QStringLiteral("Next Account|Position to the next account code in the list"), 7,
                   104, 46),
            &QToolButton::clicked, this, &TAccounts::cxButtonNEXTClick);
    connect(button(panel, "cxButtonLAST", QStringLiteral("&Last"),
                   QStringLiteral("Last Account|Position to the last account code in the list"), 6,
                   154, 46),
            &QToolButton::clicked, this, &TAccounts::cxButtonLASTClick);
    connect(button(panel, "cxButtonADD", QStringLiteral("&Add"),
                   QStringLiteral("Add Account|Add a new account code"), 0, 216, 46),
            &QToolButton::clicked, this, &TAccounts::cxButtonADDClick);
    connect(button(panel, "cxButtonDELETE", QStringLiteral("&Delete"),
                   QStringLiteral("Delete Account|Delete the current highlighted account code"), 1,
                   266, 46),
            &QToolButton::clicked, this, &TAccounts::cxButtonDELETEClick);
    connect(button(panel, "cxButtonEDIT", QStringLiteral("&Edit"),
                   QStringLiteral("Edit Account|Edit the current highlighted account code"), 2, 316,
                   46),
            &QToolButton::clicked, this, &TAccounts::cxButtonEDITClick);
    auto *print = button(panel, "cxButtonPRINT", QStringLiteral("&Print ALL"),
                         QStringLiteral("Print All Accounts|Print a listing of all account codes"),
                         9, 380, 63);
    connect(print, &QToolButton::clicked, this, &TAccounts::cxButtonPRINTClick);
    auto *list =
            button(panel, "cxButtonACCOUNTSLIST", QStringLiteral("&Account List"),
                   QStringLiteral("Print List|Print a list of all account codes and descriptions"),
                   10, 447, 77);
    connect(list, &QToolButton::clicked, this, &TAccounts::cxButtonACCOUNTSLISTClick);
    connect(button(panel, "cxButtonEXIT", QStringLiteral("E&xit"),
                   QStringLiteral("Exit Accounts|Close the accounts grid form"), 4, 625, 46),
            &QToolButton::clicked, this, &QWidget::close);

    // A double click edits the current account, or adds one when the list has no current row,
    // because currentPid then gives 0.
    connect(cxGrid, &DataGrid::doubleClicked, this, [this] { AccountEdit(currentPid()); });

    // Every key is seen by the window first (Esc closes it from anywhere).
    qApp->installEventFilter(this);
}

TAccounts::~TAccounts()
{
    // FormDestroy
    qApp->removeEventFilter(this);
    // The grid lets go of the query before that query is closed and its module deleted, so it
    // never reads from a freed query.
    cxGrid->setDataSource(nullptr);
    if (dmAccounts) {
        dmAccounts->qryAccounts.Close();
        delete dmAccounts;
        dmAccounts = nullptr;
    }
}

// Every panel button sits at top 8; only its picture, left edge and width vary.
QToolButton *TAccounts::button(QWidget *panel, const char *name, const QString &caption,
                               const QString &hint, int picture, int left, int width)
{
    return PanelButton(panel, name, caption, hint, picture, left, 8, width);
}

void TAccounts::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TAccounts::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
    // The data module is made on the first showing only. If creating it or opening the list
    // throws, the error is shown and the grid is still bound to the unopened query.
    dmAccounts = new TData(this, false);
    try {
        dmAccounts->DataModuleCreate();
        openList();
    } catch (const std::exception &ex) {
        showException(ex);
    }
    cxGrid->setDataSource(&dmAccounts->qryAccounts);
    cxGrid->view()->setFocus();
}

void TAccounts::openList()
{
    TIBOQuery &q = dmAccounts->qryAccounts;
    // The query is closed before its SQL is set, so the same query can be opened again after each
    // commit.
    q.Close();
    q.setSQL(Sql::AccountsList);
    q.setDatabase(&dmAccounts->IBODatabase);
    q.Open();
}

bool TAccounts::eventFilter(QObject *o, QEvent *e)
{
    // Only key presses in widgets of this window count; Escape there closes the window and is
    // eaten, and every other event passes on.
    if (e->type() == QEvent::KeyPress && o->isWidgetType()
        && static_cast<QWidget *>(o)->window() == this) {
        if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

int TAccounts::currentPid() const
{
    // A missing module also gives 0, and AccountEdit then returns without opening anything.
    if (!dmAccounts)
        return 0;
    const TIBOQuery &q = dmAccounts->qryAccounts;
    if (!q.Active() || q.currentRecord() < 0)
        return 0; // no row: the editor adds
    return q.FieldByName(QStringLiteral("PID")).AsInteger();
}

// --- navigation -------------------------------------------------------------

void TAccounts::cxButtonFIRSTClick()
{
    // All four navigation buttons pass a null query when the window has no module.
    stepOrBeep(*cxGrid, dmAccounts ? &dmAccounts->qryAccounts : nullptr, GridStep::First);
}

void TAccounts::cxButtonPREVClick()
{
    stepOrBeep(*cxGrid, dmAccounts ? &dmAccounts->qryAccounts : nullptr, GridStep::Prior);
}

void TAccounts::cxButtonNEXTClick()
{
    stepOrBeep(*cxGrid, dmAccounts ? &dmAccounts->qryAccounts : nullptr, GridStep::Next);
}

void TAccounts::cxButtonLASTClick()
{
    stepOrBeep(*cxGrid, dmAccounts ? &dmAccounts->qryAccounts : nullptr, GridStep::Last);
}

// --- accounts ---------------------------------------------------------------

void TAccounts::cxButtonADDClick()
{
    AccountEdit(0);
}

void TAccounts::cxButtonEDITClick()
{
    AccountEdit(currentPid());
}

void TAccounts::AccountEdit(int iPid)
{
    if (!dmAccounts)
        return;
    QString saved;
    {
        // The editor lives in its own scope, so it is destroyed before the list is read again;
        // saved is empty whenever nothing was saved.
        TEditAccount dlg(this);
        dlg.dmAcnts = dmAccounts;
        dlg.iPid = iPid;
        dlg.exec();
        saved = dlg.sAcntCode;
    }
    // Stay on the account just saved, in its place in code order.
    showListAgain(saved);
}

void TAccounts::showListAgain(const QString &code)
{
    TIBOQuery &q = dmAccounts->qryAccounts;
    // The row index is taken before the reload, so a cancelled edit or a code that cannot be found
    // returns to the same place; for example, the fifth row stays focused after Cancel.
    const int row = cxGrid->FocusedRowIndex();
    try {
        // The commit also runs when nothing was saved; if it fails, the error is shown and the
        // grid is left as it was.
        dmAccounts->IBODatabase.Commit();
        openList(); // the rows are read again on the commit
    } catch (const std::exception &e) {
        showException(e);
        return;
    }
    // The grid is detached and bound again so that it takes up the rows of the reopened query.
    cxGrid->setDataSource(nullptr);
    cxGrid->setDataSource(&q);
    cxGrid->refreshData();
    if (code.isEmpty() || !q.Locate(QStringLiteral("ACCOUNTCODE"), code, false))
        cxGrid->setFocusedRowIndex(row);
}

void TAccounts::cxButtonDELETEClick()
{
    if (!dmAccounts)
        return;
    QString sCode;
    try {
        const TIBOQuery &acc = dmAccounts->qryAccounts;
        // With no current row the code is empty and goes to the in-use check as it is.
        sCode = acc.Active() && acc.currentRecord() >= 0
                ? acc.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString()
                : QString();
        // qryPurselog is used for the count, so qryAccounts keeps its position on the row to
        // delete.
        TIBOQuery &q = dmAccounts->qryPurselog;
        q.Close();
        q.setDatabase(&dmAccounts->IBODatabase);
        q.setSQL(Sql::AccountInUse);
        q.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(sCode);
        q.Open();
        const int iMyCount = q.FieldByName(QStringLiteral("iMyCount")).AsInteger();
        q.Close();
        // Any entry that uses the code blocks the delete, since entries refer to an account by its
        // code.
        if (iMyCount != 0) {
            showError(
                    QStringLiteral("ACCOUNT INUSE"),
                    QStringLiteral("This account has existing purselog entries - cannot delete!"));
            return;
        }
        if (askYesNo(QStringLiteral("DELETE ACCOUNT"),
                     QStringLiteral("Delete this Account number ?"))) {
            // The step is made only after the user agrees and ends with this block, so the delete
            // alone forms the step, titled "delete of account CODE".
            UndoStep step(dmAccounts->IBODatabase,
                          QStringLiteral("delete of account %1").arg(sCode));
            dmAccounts->qryAccounts.Delete(
                    TIBOQuery::Table::Accounts,
                    QStringLiteral("This account was already deleted by another user; nothing was "
                                   "deleted.")); // the grid follows the query
        }
    } catch (const RowChangedByOther &e) {
        // When another user changed or removed the row, a yes reloads the list and tries to return
        // to the same code.
        if (askYesNo(QStringLiteral("CHANGED BY ANOTHER USER"),
                     e.message() + QStringLiteral("\n\nShow the accounts as they are now?")))
            showListAgain(sCode);
    } catch (const std::exception &e) {
        showException(e);
    }
}

// --- reports ----------------------------------------------------------------

void TAccounts::cxButtonPRINTClick()
{
    // Print ALL reaches the account summary report through PrintAllLedgerAccounts, while Account
    // List runs the list report directly.
    PrintAllLedgerAccounts();
}

void TAccounts::PrintAllLedgerAccounts()
{
    runAccountSummaryReport();
}

void TAccounts::cxButtonACCOUNTSLISTClick()
{
    runAccountsListReport();
}
