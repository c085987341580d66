#pragma once
// The account editor: adds one account code with its description, or changes
// the description of an existing account. Callers create it, set dmAcnts,
// iPid (0: a new account) and, when adding, the code to preset in sAcntCode,
// exec() it, and read sAcntCode back: the saved code, or empty when nothing
// was saved.

#include "plRowGuard.h"

#include <QDialog>
#include <QString>
#include <memory>

class QLineEdit;
class QPushButton;
class TData;
class TIB_DSQL;

class TEditAccount : public QDialog
{
    Q_OBJECT
public:
    explicit TEditAccount(QWidget *owner = nullptr);
    ~TEditAccount() override;

    TData *dmAcnts = nullptr; // not owned; for an edit its qryAccounts is on the account
    int iPid = 0;
    QString sAcntCode;

    QLineEdit *cxTextEditACNTCODE = nullptr;
    QLineEdit *cxTextEditACNTDESC = nullptr;
    QPushButton *cxButtonCANCEL = nullptr;
    QPushButton *cxButtonSAVE = nullptr;

    bool adding() const { return bAdding; }

    void cxButtonSAVEClick();
    void cxButtonCANCELClick();
    bool ValidateAccount();
    void SaveAccount();

    // Cancel, Escape and the close box: nothing saved, nothing reported back.
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormActivate();
    // The account as the books hold it now, after another user changed it.
    void reloadAccount();

    bool bFirst = true;
    bool bAdding = true;
    std::unique_ptr<TIB_DSQL> IB_DSQL;
    SeenRow m_seen; // the account as the boxes were filled from it
};
