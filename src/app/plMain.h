#pragma once
// The main window: the journal grid, its commands and the menu.

#include <QMainWindow>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;
class DataGrid;
class GridColumn;
class TData;
class TIB_DSQL;

class Tmain : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tmain(QWidget *parent = nullptr);
    ~Tmain() override;

    TData *dmData = nullptr;
    DataGrid *cxGrid = nullptr;
    QLabel *statusPanel0 = nullptr; // hints and progress messages
    QLabel *statusPanel1 = nullptr; // the maker's notice
    QProgressBar *progressBar = nullptr;
    // Beside the find panel: all entries, those with documents, those without.
    QComboBox *documentsFilter = nullptr;
    bool startupCompleted() const { return m_step == StartupStep::Done; }

    void PurselogItemEdit(int iPid);
    void CopyPurselogItem();
    void ReloadData();
    // Files dropped onto the grid's row at `row`: attached to its entry after a question.
    void attachDroppedFiles(int row, const QStringList &paths);
    // The grid's documents column read again (after documents came or went).
    void refreshDocumentCounts();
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
    void miHistoryClick();
    void miBackupClick();
    void miRestoreClick();
    void miImportStatementClick();
    void miImportRulesClick();
    void miExportCSVClick();
    void miExportXLSXClick();
    void miAccountsListClick();
    void miPurselogReportClick();
    void miPurselogByAccountClick();
    void miGSTSummaryClick();
    void basWorksheetTriggered();
    void helpTriggered(); // Purselog Help (F1)
    void miAboutClick();
    // Edit > Undo and Redo: the user's last step, named in the menu.
    void miUndoClick();
    void miRedoClick();
    // Names the steps Undo and Redo would take now in their menu items.
    void UpdateUndoMenu();
    QAction *miUndo = nullptr;
    QAction *miRedo = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override; // FormCloseQuery
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The start-up steps that need the books, in their order. A step that
    // fails ends the start-up there; the next command that needs the books
    // runs the remaining ones first.
    enum class StartupStep {
        Config,
        Connect,
        Settings,
        DateFormat,
        Login,
        Title,
        Journal,
        Accounts,
        Grid,
        Done
    };

    void FormCreate();
    void ConnectBooks();
    void SetDateFormat();
    void Logon();
    void SetTitle();
    void OpenAccounts();
    void BindGrid();
    bool RunStartupSteps();
    // The gate of every command that shows or changes the books: true when
    // the start-up has completed, running its remaining steps first.
    bool BooksReady();
    // The same for commands on the focused row: a start-up completed only now
    // showed rows the user had not seen when giving the command, so it ends there.
    bool RowCommandReady();
    bool journalShown() const;
    void buildMenu();
    void menuMnemonicsFirst(QWidget *panel);
    void buildButtons(QWidget *panel);
    QToolButton *button(QWidget *panel, const char *name, const QString &caption,
                        const QString &hint, int picture, int left, int width);
    bool openJournal();
    int currentPid() const;
    void gridDoubleClick();
    void undoOrRedo(bool redo);
    void navRefreshClick();

    std::unique_ptr<TIB_DSQL> IB_DSQL;
    GridColumn *m_documentsColumn = nullptr;
    StartupStep m_step = StartupStep::Config;
};
