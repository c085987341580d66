#pragma once
// The main window: the journal grid, its commands and the menu.

#include <QMainWindow>

class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;
class TcxGrid;
class TData;
class TIB_DSQL;

class Tmain : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tmain(QWidget *parent = nullptr);
    ~Tmain() override;

    TData *dmData = nullptr;
    TcxGrid *cxGrid = nullptr;
    QLabel *statusPanel0 = nullptr; // hints and progress messages
    QLabel *statusPanel1 = nullptr; // the maker's notice
    QProgressBar *progressBar = nullptr;
    bool startupCompleted() const { return m_startupOk; }

    void PurselogItemEdit(int iPid);
    void CopyPurselogItem();
    void ReloadData();
    void DisplayHint(const QString &hint);

    // Commands (buttons, menu, grid).
    void cxButtonFIRSTClick();
    void cxButtonPREVClick();
    void cxButtonNEXTClick();
    void cxButtonLASTClick();
    void cxButtonADDClick();
    void cxButtonEDITClick();
    void cxButtonCOPYClick();
    void cxButtonDELETEClick();
    void cxButtonPRINTClick();
    void miAccountsClick();
    void miConfigurationClick();
    void miChangePasswordClick();
    void miBackupClick();
    void miRestoreClick();
    void miImportStatementClick();
    void miExportCSVClick();
    void miExportXLSXClick();
    void miAccountsListClick();
    void miPurselogReportClick();
    void miPurselogByAccountClick();
    void miGSTSummaryClick();
    void miAboutClick();

protected:
    void closeEvent(QCloseEvent *e) override; // FormCloseQuery
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void Logon();
    void buildMenu();
    void buildButtons(QWidget *panel);
    QToolButton *button(QWidget *panel, const char *name, const QString &caption, const QString &hint,
                        int picture, int left, int width);
    bool openJournal();
    int currentPid() const;

    TIB_DSQL *IB_DSQL = nullptr;
    bool m_startupOk = false;
};
