/*
 * Edits one account in a fixed dialog. On its first showing it either prepares an empty form for a
 * new code, or fills the boxes from the current row of the caller's qryAccounts and remembers that
 * row as seen. Save validates the input and checks the code against the books, then inserts or
 * updates inside one undo step. An update is written only over the row as it was seen, and a clash
 * with another user offers to reload the account. Only a successful save leaves the code in
 * sAcntCode; Cancel and closing clear it.
 */
#include "plAccountsEdit.h"

#include "plData.h"
#include "plDialogs.h"
#include "plMessages.h"
#include "plHints.h"
#include "plSql.h"
#include "plUndoStep.h"
#include "plUpperCase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEditAccount::TEditAccount(QWidget *owner) : QDialog(owner)
{
    // FormCreate
    bFirst = true;
    // Cleared here so that a preset the caller sets after construction is what FormActivate finds;
    // without one the code box starts empty.
    sAcntCode.clear();

    setUpFixedDialog(this, "EditAccount", QStringLiteral("Edit Account"),
                     Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(462, 140), 8);

    BoldLabel(this, QStringLiteral("Account Code"), 7, 6);
    cxTextEditACNTCODE = new QLineEdit(this);
    cxTextEditACNTCODE->setObjectName(QStringLiteral("cxTextEditACNTCODE"));
    cxTextEditACNTCODE->setGeometry(7, 22, 217, 22);
    MakeUpperCase(cxTextEditACNTCODE, 20);
    SetHint(cxTextEditACNTCODE, QStringLiteral("Account Code|Account code must be unquie"));

    BoldLabel(this, QStringLiteral("Account Description"), 7, 52);
    cxTextEditACNTDESC = new QLineEdit(this);
    cxTextEditACNTDESC->setObjectName(QStringLiteral("cxTextEditACNTDESC"));
    cxTextEditACNTDESC->setGeometry(7, 68, 448, 22);
    MakeUpperCase(cxTextEditACNTDESC, 50);
    SetHint(cxTextEditACNTDESC,
            QStringLiteral("Account Description|Description of the account code"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setGeometry(299, 104, 75, 27);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel|Cancel all changes and exit"));

    cxButtonSAVE = new QPushButton(QStringLiteral("&Save"), this);
    cxButtonSAVE->setObjectName(QStringLiteral("cxButtonSAVE"));
    cxButtonSAVE->setGeometry(380, 104, 75, 27);
    SetHint(cxButtonSAVE, QStringLiteral("Save|Save the changes and exit"));

    // Enter in a text box is not a Save.
    for (QPushButton *b : { cxButtonCANCEL, cxButtonSAVE }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(cxTextEditACNTCODE, cxTextEditACNTDESC);
    setTabOrder(cxTextEditACNTDESC, cxButtonCANCEL);
    setTabOrder(cxButtonCANCEL, cxButtonSAVE);

    connect(cxButtonSAVE, &QPushButton::clicked, this, &TEditAccount::cxButtonSAVEClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &TEditAccount::cxButtonCANCELClick);
}

TEditAccount::~TEditAccount() { }

void TEditAccount::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Filling runs from the show event, so the iPid, dmAcnts and sAcntCode that callers set
    // between construction and exec() are already in place; bFirst keeps a later showing from
    // filling the boxes again.
    FormActivate();
}

void TEditAccount::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
    // An iPid of 0 means a new account: the code box takes the caller's preset and stays editable.
    if (iPid == 0) {
        bAdding = true;
        setWindowTitle(QStringLiteral("Add new account code"));
        cxTextEditACNTCODE->setText(sAcntCode);
        cxTextEditACNTDESC->clear();
        cxTextEditACNTCODE->setEnabled(true);
    } else {
        bAdding = false;
        setWindowTitle(QStringLiteral("Editing account code"));
        try {
            // An edit reads the caller's query at its current row, not the books by PID, and
            // m_seen keeps that row so the save can tell whether another user changed it since.
            const TIBOQuery &q = dmAcnts->qryAccounts;
            cxTextEditACNTCODE->setText(q.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString());
            cxTextEditACNTDESC->setText(q.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
            m_seen = seenRowOf(q, QStringLiteral("ACCOUNTS"));
        } catch (const std::exception &ex) {
            // A failed read is reported, but the dialog still opens with the code box locked.
            showException(ex);
        }
        // The code of an existing account never changes: entries refer to it.
        cxTextEditACNTCODE->setEnabled(false);
        cxTextEditACNTDESC->setFocus();
    }
}

bool TEditAccount::ValidateAccount()
{
    QString sMsg;
    QWidget *focus = nullptr;
    // The checks run in order and the first failure wins: code, then description, then uniqueness,
    // whose query runs only when both boxes are filled.
    if (cxTextEditACNTCODE->text().isEmpty()) {
        sMsg = QStringLiteral("Account code must be entered !!!");
        focus = cxTextEditACNTCODE;
    }
    if (sMsg.isEmpty() && cxTextEditACNTDESC->text().isEmpty()) {
        sMsg = QStringLiteral("Account description must be entered !!!");
        focus = cxTextEditACNTDESC;
    }
    if (sMsg.isEmpty()) {
        TIBOQuery q(&dmAcnts->IBODatabase);
        q.setSQL(Sql::AccountCount);
        q.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(cxTextEditACNTCODE->text());
        q.Open();
        // Example: adding RENT while one RENT exists gives 1 and is refused; editing RENT gives 1
        // (itself) and passes, while 2 would mean a duplicate.
        const int iNumAcnts = q.FieldByName(QStringLiteral("NUMACNTS")).AsInteger();
        q.Close();
        // An edit counts the account itself.
        if ((bAdding && iNumAcnts > 0) || (!bAdding && iNumAcnts > 1)) {
            sMsg = QStringLiteral("This account code is already in use !!!");
            focus = cxTextEditACNTCODE;
        }
    }
    if (sMsg.isEmpty())
        return true;
    // The box that failed gets the focus before the message, so the user lands on it.
    if (focus)
        focus->setFocus();
    showError(QStringLiteral("ACCOUNT INVALID"), sMsg);
    return false;
}

void TEditAccount::SaveAccount()
{
    // The statement object is made on the first save and reused by later attempts in the same
    // dialog, such as one after a failed save.
    if (!IB_DSQL)
        IB_DSQL = std::make_unique<TIB_DSQL>();
    IB_DSQL->setSQL(bAdding ? Sql::AccountInsert : Sql::AccountUpdate);
    IB_DSQL->setDatabase(&dmAcnts->IBODatabase);
    if (!bAdding)
        IB_DSQL->ParamByName(QStringLiteral("PID")).setAsInteger(iPid);
    IB_DSQL->ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(cxTextEditACNTCODE->text());
    IB_DSQL->ParamByName(QStringLiteral("DESCRIPTION")).setAsString(cxTextEditACNTDESC->text());
    // The step starts after the parameters are set and lasts until SaveAccount returns, so the
    // insert or update is recorded as one undoable step named "add of account CODE" or "change of
    // account CODE".
    UndoStep step(dmAcnts->IBODatabase,
                  QStringLiteral("%1 of account %2")
                          .arg(bAdding ? QStringLiteral("add") : QStringLiteral("change"),
                               cxTextEditACNTCODE->text()));
    if (bAdding)
        IB_DSQL->Execute();
    else // only over the account as it was shown: another user's change is never lost
        writeSeenRow(dmAcnts->IBODatabase, m_seen, *IB_DSQL, QStringLiteral("This account"),
                     QStringLiteral("This account was deleted by another user after you opened "
                                    "it, so your changes were not saved."));
}

void TEditAccount::reloadAccount()
{
    // Reads the account again by PID rather than from the list query, then refills both boxes and
    // resets m_seen, so the next Save is checked against the row as it is now.
    TIBOQuery q(&dmAcnts->IBODatabase);
    q.setSQL(QStringLiteral("select * from accounts where pid = :PID"));
    q.ParamByName(QStringLiteral("PID")).setAsInteger(iPid);
    q.Open();
    if (q.IsEmpty())
        throw NoRowChanged(QStringLiteral("This account was deleted by another user; there is "
                                          "nothing to reload."));
    cxTextEditACNTCODE->setText(q.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString());
    cxTextEditACNTDESC->setText(q.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
    m_seen = seenRowOf(q, QStringLiteral("ACCOUNTS"));
}

void TEditAccount::cxButtonSAVEClick()
{
    try {
        if (!ValidateAccount())
            return;
        SaveAccount();
    } catch (const RowChangedByOther &e) {
        // The dialog stays open after a clash either way; only a yes throws away the typed text by
        // reloading, and the reload runs through runCommand.
        if (askYesNo(QStringLiteral("CHANGED BY ANOTHER USER"),
                     e.message()
                             + QStringLiteral("\n\nShow the account as it is now? What you typed "
                                              "here is then lost.")))
            runCommand([this] { reloadAccount(); });
        return;
    } catch (const std::exception &e) {
        // The dialog stays open with the input; nothing is reported back.
        showException(e);
        return;
    }
    // The code is taken only after a save that threw nothing; the grid uses it to find the account
    // again.
    sAcntCode = cxTextEditACNTCODE->text();
    accept();
}

void TEditAccount::cxButtonCANCELClick()
{
    reject();
}

void TEditAccount::reject()
{
    // Cleared so that every way out without saving reports an empty code to the caller.
    sAcntCode.clear();
    QDialog::reject();
}
