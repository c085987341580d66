#include "plAccountsEdit.h"

#include "plData.h"
#include "plGlobals.h"
#include "plHints.h"
#include "plUpperCase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kCountSql = QStringLiteral("SELECT COUNT(*) AS NUMACNTS FROM ACCOUNTS WHERE ACCOUNTCODE = :ACCOUNTCODE;");
const QString kInsertSql = QStringLiteral("INSERT INTO ACCOUNTS (ACCOUNTCODE, DESCRIPTION) VALUES (:ACCOUNTCODE, :DESCRIPTION);");
const QString kUpdateSql
    = QStringLiteral("UPDATE ACCOUNTS SET ACCOUNTCODE = :ACCOUNTCODE, DESCRIPTION = :DESCRIPTION WHERE PID = :PID;");

QLabel *boldLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(x, y);
    l->adjustSize();
    return l;
}
} // namespace

TEditAccount::TEditAccount(QWidget *owner) : QDialog(owner)
{
    // FormCreate
    bFirst = true;
    sAcntCode.clear();

    setObjectName(QStringLiteral("EditAccount"));
    setWindowTitle(QStringLiteral("Edit Account"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    setFixedSize(462, 140);

    boldLabel(this, QStringLiteral("Account Code"), 7, 6);
    cxTextEditACNTCODE = new QLineEdit(this);
    cxTextEditACNTCODE->setObjectName(QStringLiteral("cxTextEditACNTCODE"));
    cxTextEditACNTCODE->setGeometry(7, 22, 217, 22);
    MakeUpperCase(cxTextEditACNTCODE, 20);
    SetHint(cxTextEditACNTCODE, QStringLiteral("Account Code|Account code must be unquie"));

    boldLabel(this, QStringLiteral("Account Description"), 7, 52);
    cxTextEditACNTDESC = new QLineEdit(this);
    cxTextEditACNTDESC->setObjectName(QStringLiteral("cxTextEditACNTDESC"));
    cxTextEditACNTDESC->setGeometry(7, 68, 448, 22);
    MakeUpperCase(cxTextEditACNTDESC, 50);
    SetHint(cxTextEditACNTDESC, QStringLiteral("Account Description|Description of the account code"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setGeometry(299, 104, 75, 27);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel|Cancel all changes and exit"));

    cxButtonSAVE = new QPushButton(QStringLiteral("&Save"), this);
    cxButtonSAVE->setObjectName(QStringLiteral("cxButtonSAVE"));
    cxButtonSAVE->setGeometry(380, 104, 75, 27);
    SetHint(cxButtonSAVE, QStringLiteral("Save|Save the changes and exit"));

    // Enter in a text box is not a Save.
    for (QPushButton *b : {cxButtonCANCEL, cxButtonSAVE}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(cxTextEditACNTCODE, cxTextEditACNTDESC);
    setTabOrder(cxTextEditACNTDESC, cxButtonCANCEL);
    setTabOrder(cxButtonCANCEL, cxButtonSAVE);

    connect(cxButtonSAVE, &QPushButton::clicked, this, &TEditAccount::cxButtonSAVEClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &TEditAccount::cxButtonCANCELClick);
}

TEditAccount::~TEditAccount()
{
    delete IB_DSQL;
}

void TEditAccount::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TEditAccount::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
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
            const TIBOQuery &q = dmAcnts->qryAccounts;
            cxTextEditACNTCODE->setText(q.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString());
            cxTextEditACNTDESC->setText(q.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
        } catch (const std::exception &ex) {
            ShowException(ex);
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
        q.setSQL(kCountSql);
        q.ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(cxTextEditACNTCODE->text());
        q.Open();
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
    if (focus)
        focus->setFocus();
    ShowMsg(QStringLiteral("ACCOUNT INVALID"), sMsg, mtError, mbOK, 0, 1, 0);
    return false;
}

void TEditAccount::SaveAccount()
{
    if (!IB_DSQL)
        IB_DSQL = new TIB_DSQL();
    IB_DSQL->setSQL(bAdding ? kInsertSql : kUpdateSql);
    IB_DSQL->setDatabase(&dmAcnts->IBODatabase);
    if (!bAdding)
        IB_DSQL->ParamByName(QStringLiteral("PID")).setAsInteger(iPid);
    IB_DSQL->ParamByName(QStringLiteral("ACCOUNTCODE")).setAsString(cxTextEditACNTCODE->text());
    IB_DSQL->ParamByName(QStringLiteral("DESCRIPTION")).setAsString(cxTextEditACNTDESC->text());
    if (bAdding)
        IB_DSQL->Execute();
    else
        IB_DSQL->ExecuteExpectingRow(QStringLiteral(
            "This account was deleted by another user after you opened it, so your changes were not saved."));
}

void TEditAccount::cxButtonSAVEClick()
{
    try {
        if (!ValidateAccount())
            return;
        SaveAccount();
    } catch (const std::exception &e) {
        // The dialog stays open with the input; nothing is reported back.
        ShowException(e);
        return;
    }
    sAcntCode = cxTextEditACNTCODE->text();
    accept();
}

void TEditAccount::cxButtonCANCELClick()
{
    reject();
}

void TEditAccount::reject()
{
    sAcntCode.clear();
    QDialog::reject();
}
