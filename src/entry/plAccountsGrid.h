#pragma once
// The accounts window: lists the account codes on a connection of its own,
// adds, edits and deletes them, and prints the account reports. The caller
// creates it with its window as owner, exec()s it and deletes it.

#include <QDialog>

class QToolButton;
class DataGrid;
class TData;

class TAccounts : public QDialog
{
    Q_OBJECT
public:
    explicit TAccounts(QWidget *owner = nullptr);
    ~TAccounts() override;

    TData *dmAccounts = nullptr; // owned; made at the first activation
    DataGrid *cxGrid = nullptr;

    void AccountEdit(int iPid);
    void PrintAllLedgerAccounts();
    int currentPid() const;

    void cxButtonFIRSTClick();
    void cxButtonPREVClick();
    void cxButtonNEXTClick();
    void cxButtonLASTClick();
    void cxButtonADDClick();
    void cxButtonDELETEClick();
    void cxButtonEDITClick();
    void cxButtonPRINTClick();
    void cxButtonACCOUNTSLISTClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override; // FormKeyDown

private:
    void FormActivate();
    void openList();
    // Reads the accounts again and shows them, on the account `code` when it
    // is found there, else on the row that was focused.
    void showListAgain(const QString &code);
    QToolButton *button(QWidget *panel, const char *name, const QString &caption,
                        const QString &hint, int picture, int left, int width);

    bool bFirst = true;
};
