/*
 * The main window of the program: a fixed-size journal grid with a button panel, menus, a status
 * bar, and the handlers for every command. Opening the books is a sequence of start-up steps
 * tracked in m_step. The constructor runs the steps once, and a failure leaves m_step on the
 * failed step, so each later command retries from there through BooksReady or RowCommandReady
 * before it acts. Once all steps are done, commands work on dmData's connection and queries, and
 * ReloadData re-reads the journal while keeping the grid's focused and top rows. Backup and
 * restore receive the status panel, the progress bar and a reload callback through BackupUi.
 */
#include "plMain.h"

#include "plAboutForm.h"
#include "plData.h"
#include "plHelpWindow.h"
#include "plDates.h"
#include "plGlobals.h"
#include "plIniConfig.h"
#include "plMessages.h"
#include "plSignals.h"
#include "plSettingsRow.h"
#include "plUndoStep.h"
#include "plVersion.h"
#include "plHints.h"
#include "plDataGrid.h"
#include "plDocumentStore.h"
#include "plMsgBox.h"

#include "plHistoryWindow.h"
#include "plPurselogEdit.h"
#include "plAccountsGrid.h"
#include "plLogin.h"
#include "plChangePassword.h"
#include "plSettings.h"
#include "plReports.h"
#include "plBackup.h"
#include "plDialogs.h"
#include "plFolderWait.h"
#include "plExportJournal.h"
#include "plImportRulesWindow.h"
#include "plImportStatement.h"
#include "plJournalEntry.h"
#include "plRowGuard.h"
#include "plSql.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

Tmain::Tmain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Purselog"));
    setWindowIcon(PurselogImage(-1));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    SetHint(this, QStringLiteral("Purselog|Purselog application"));
    // The flags leave out the maximize button, which fits the fixed size set below.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    cxGrid = new DataGrid(central);
    cxGrid->setViewName(QStringLiteral("cxGridDBTV"));
    // 540 for the grid, plus 57 for the button panel and 26 for the status bar, gives 623 of the
    // 628-pixel client height set below.
    cxGrid->setFixedHeight(540);
    SetHint(cxGrid->view(), QStringLiteral("Purselog Grid|Table showing purselog items"));
    cxGrid->addColumn(QStringLiteral("cxGridDBTVPID"), QStringLiteral("PID"), QString(), 47,
                      Qt::AlignLeft | Qt::AlignVCenter, GridColumn::Count);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVJRNLTYPE"), QStringLiteral("JRNLTYPE"),
                      QStringLiteral("TYPE"), 80);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVPAYMETHOD"), QStringLiteral("PAYMETHOD"),
                      QStringLiteral("PAY METHOD"), 90);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVJRNLDATE"), QStringLiteral("JRNLDATE"),
                      QStringLiteral("DATE"), 72, Qt::AlignCenter);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVPAYEE"), QStringLiteral("PAYEE"), QString(), 248);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVREFERENCE"), QStringLiteral("REFERENCE"), QString(),
                      120);
    // 30 px narrower than the rest of the design's widths would have it: the
    // DOCS column must fit the fixed window.
    cxGrid->addColumn(QStringLiteral("cxGridDBTVDESCRIPTION"), QStringLiteral("DESCRIPTION"),
                      QString(), 270);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVACCOUNTCODE"), QStringLiteral("ACCOUNTCODE"),
                      QStringLiteral("ACCOUNT CODE"), 90);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVAMOUNT"), QStringLiteral("AMOUNT"), QString(), 100,
                      Qt::AlignRight | Qt::AlignVCenter, GridColumn::Sum);
    cxGrid->addColumn(QStringLiteral("cxGridDBTVGSTAMOUNT"), QStringLiteral("GST"), QString(), 70,
                      Qt::AlignRight | Qt::AlignVCenter, GridColumn::Sum);
    // How many documents each entry has: looked up by PID, never read with the rows.
    m_documentsColumn = cxGrid->addLookupColumn(QStringLiteral("cxGridDBTVDOCUMENTS"),
                                                QStringLiteral("PID"), QStringLiteral("DOCS"), 40);
    documentsFilter = new QComboBox(cxGrid);
    documentsFilter->setObjectName(QStringLiteral("documentsFilter"));
    documentsFilter->addItems({ QStringLiteral("All entries"), QStringLiteral("With documents"),
                                QStringLiteral("Without documents") });
    SetHint(documentsFilter,
            QStringLiteral("Documents|Show all entries, only those with documents attached, or "
                           "only those without"));
    cxGrid->addToFindPanel(documentsFilter);
    // The combo's index is cast straight to DataGrid::LookupFilter, so the order of the three
    // items must follow that enum. qMax turns -1, which means no current item, into 0.
    connect(documentsFilter, &QComboBox::currentIndexChanged, this, [this](int i) {
        cxGrid->setLookupFilter(m_documentsColumn, DataGrid::LookupFilter(qMax(0, i)));
    });
    cxGrid->setAcceptFileDrops(true);
    // A drop carries the grid row it landed on; attachDroppedFiles asks before attaching anything.
    connect(cxGrid, &DataGrid::filesDropped, this, &Tmain::attachDroppedFiles);
    lay->addWidget(cxGrid);
    auto *panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("panelButtons"));
    panel->setFixedHeight(57);
    lay->addWidget(panel);
    setCentralWidget(central);
    buildButtons(panel);
    buildMenu();
    // Must run after both buildButtons and buildMenu, because it compares the button captions with
    // the menu titles.
    menuMnemonicsFirst(panel);

    statusPanel0 = new QLabel(this);
    statusPanel0->setObjectName(QStringLiteral("dxStatusBarPanel0"));
    statusPanel0->setFixedWidth(1050);
    statusPanel0->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusPanel1 = new QLabel(this);
    statusPanel1->setObjectName(QStringLiteral("dxStatusBarPanel1"));
    statusPanel1->setFixedWidth(100);
    statusPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // Callers scale their progress to this 0 to 1000 range.
    progressBar->setRange(0, 1000);
    progressBar->setFixedWidth(200);
    // Stays hidden until an attach, backup or restore shows it.
    progressBar->setVisible(false);
    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("dxStatusBar"));
    sb->setFixedHeight(26);
    sb->setSizeGripEnabled(false);
    QFont sf(QStringLiteral("Tahoma"));
    sf.setPointSize(8);
    sb->setFont(sf);
    sb->addWidget(statusPanel0);
    sb->addPermanentWidget(progressBar);
    sb->addPermanentWidget(statusPanel1);

    connect(cxGrid, &DataGrid::doubleClicked, this, &Tmain::gridDoubleClick);
    connect(cxGrid, &DataGrid::refreshRequested, this, &Tmain::navRefreshClick);
    // The keys users expect on a list: Enter edits, Delete deletes (asking
    // first), Ctrl+F goes to the find box.
    connect(cxGrid, &DataGrid::returnPressed, this, &Tmain::cxButtonEDITClick);
    connect(cxGrid, &DataGrid::deletePressed, this, &Tmain::cxButtonDELETEClick);
    auto *find = new QAction(QStringLiteral("Find"), this);
    find->setObjectName(QStringLiteral("actionFind"));
    find->setShortcut(QKeySequence::Find);
    // WindowShortcut makes Ctrl+F work from any widget in this window, but not from the dialogs it
    // opens.
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        cxGrid->findEdit()->setFocus(Qt::ShortcutFocusReason);
        cxGrid->findEdit()->selectAll();
    });
    addAction(find);

    // Client area 1274 x 628 below the menu, fixed; centred on the screen.
    // Set before the start-up steps: reading a big journal shows the window.
    setFixedSize(1274, 628 + menuBar()->sizeHint().height());
    // The window is centred on the primary screen. With no screen reported, it stays where the
    // window system put it.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // Runs the start-up steps, so any failure has already been shown when the constructor returns.
    FormCreate();
}

Tmain::~Tmain()
{
    // The filter was installed on the whole application in FormCreate. Removing it stops status
    // tips from reaching a window that is being destroyed.
    qApp->removeEventFilter(this);
    // Releases the copy statement while the database it was bound to still exists: dmData is a
    // child object, deleted only after this body has run.
    IB_DSQL = nullptr;
}

QToolButton *Tmain::button(QWidget *panel, const char *name, const QString &caption,
                           const QString &hint, int picture, int left, int width)
{
    // Every panel button sits at top 7. Only its left edge and width vary.
    return PanelButton(panel, name, caption, hint, picture, left, 7, width);
}

void Tmain::buildButtons(QWidget *panel)
{
    // In tab order.
    connect(button(panel, "cxButtonFIRST", QStringLiteral("&First"),
                   QStringLiteral("First Item|Move to the First purselog item on file"), 5, 4, 46),
            &QToolButton::clicked, this, &Tmain::cxButtonFIRSTClick);
    connect(button(panel, "cxButtonPREV", QStringLiteral("&Prev"),
                   QStringLiteral("Previous Item|Move to the previous purselog item on file"), 8,
                   54, 45),
            &QToolButton::clicked, this, &Tmain::cxButtonPREVClick);
    connect(button(panel, "cxButtonNEXT", QStringLiteral("&Next"),
                   QStringLiteral("Next Item|Move to the next purselog item on file"), 7, 103, 46),
            &QToolButton::clicked, this, &Tmain::cxButtonNEXTClick);
    connect(button(panel, "cxButtonLAST", QStringLiteral("&Last"),
                   QStringLiteral("Last Item|Move to the last purselog item on file"), 6, 153, 46),
            &QToolButton::clicked, this, &Tmain::cxButtonLASTClick);
    connect(button(panel, "cxButtonADD", QStringLiteral("&Add"),
                   QStringLiteral("Add Item|Add a new purselog item"), 0, 316, 44),
            &QToolButton::clicked, this, &Tmain::cxButtonADDClick);
    connect(button(panel, "cxButtonDELETE", QStringLiteral("&Delete"),
                   QStringLiteral("Delete item|Delete the currently hightlighted purselog item"), 4,
                   361, 44),
            &QToolButton::clicked, this, &Tmain::cxButtonDELETEClick);
    connect(button(panel, "cxButtonEDIT", QStringLiteral("&Edit"),
                   QStringLiteral("Edit Item|Edit the currently highlighted purselog item"), 2, 406,
                   44),
            &QToolButton::clicked, this, &Tmain::cxButtonEDITClick);
    connect(button(panel, "cxButtonCOPY", QStringLiteral("&Copy"),
                   QStringLiteral(
                           "Copy item|Copy the currently highlighted purselog item to a new item"),
                   3, 456, 44),
            &QToolButton::clicked, this, &Tmain::cxButtonCOPYClick);
    auto *print = button(
            panel, "cxButtonPRINT", QStringLiteral("&Print"),
            QStringLiteral("Print Purselog|Print a list of purselog entries for a range of dates"),
            9, 720, 44);
    connect(print, &QToolButton::clicked, this, &Tmain::cxButtonPRINTClick);
    connect(button(panel, "cxButtonEXIT", QStringLiteral("E&xit"),
                   QStringLiteral("Close|Close the purselog"), 4, 1225, 44),
            &QToolButton::clicked, this, &QWidget::close);
}

void Tmain::menuMnemonicsFirst(QWidget *panel)
{
    // Alt+F opens the File menu, as users expect, instead of taking turns
    // with First: a button gives up a mnemonic a menu title also uses. Its
    // caption keeps the underline.
    QList<QKeySequence> menus;
    // QKeySequence::mnemonic turns a caption into its Alt key. "&File" and "&First" both give
    // Alt+F, so First loses its shortcut. No other caption here shares a key with a menu title.
    for (QAction *a : menuBar()->actions())
        menus << QKeySequence::mnemonic(a->text());
    for (QAbstractButton *b : panel->findChildren<QAbstractButton *>())
        if (menus.contains(QKeySequence::mnemonic(b->text())))
            b->setShortcut(QKeySequence());
}

void Tmain::buildMenu()
{
    QMenuBar *mb = menuBar();
    mb->setObjectName(QStringLiteral("MainMenu"));
    // Makes a menu action with an object name, a hint when one is given, and a slot of this
    // window.
    auto item = [this](QMenu *m, const char *name, const QString &caption, const QString &hint,
                       void (Tmain::*slot)()) {
        QAction *a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty())
            SetHint(a, hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = mb->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("miFile"));
    item(file, "miAccounts", QStringLiteral("&Account Codes"), QStringLiteral("Accounts setup"),
         &Tmain::miAccountsClick);
    file->addSeparator();
    item(file, "miConfiguration", QStringLiteral("&Configuration"),
         QStringLiteral("Configuration settings for the purselog system"),
         &Tmain::miConfigurationClick);
    item(file, "miChangePassword", QStringLiteral("Change &Password"), QString(),
         &Tmain::miChangePasswordClick);
    item(file, "miHistory", QStringLiteral("&History..."),
         QStringLiteral("History|Every change made to the books, newest first"),
         &Tmain::miHistoryClick);
    file->addSeparator();
    item(file, "miBackup", QStringLiteral("&Backup"), QString(), &Tmain::miBackupClick);
    item(file, "miRestore", QStringLiteral("&Restore"), QString(), &Tmain::miRestoreClick);
    file->addSeparator();
    item(file, "miImportStatement", QStringLiteral("&Import Statement..."),
         QStringLiteral("Import a bank statement (OFX, QFX, QIF or CSV) into the journal"),
         &Tmain::miImportStatementClick);
    item(file, "miImportRules", QStringLiteral("Import &Rules..."),
         QStringLiteral("The rules that give imported lines their account, GST and payee"),
         &Tmain::miImportRulesClick);
    item(file, "miExportCSV", QStringLiteral("&Export to CSV..."),
         QStringLiteral("Export the journal grid's rows, as filtered and sorted, to a CSV file"),
         &Tmain::miExportCSVClick);
    item(file, "miExportXLSX", QStringLiteral("Export to &XLSX..."),
         QStringLiteral(
                 "Export the journal grid's rows, as filtered and sorted, to an Excel workbook"),
         &Tmain::miExportXLSXClick);
    file->addSeparator();
    QAction *shutdown = file->addAction(QStringLiteral("&Shutdown"));
    shutdown->setObjectName(QStringLiteral("miShutdown"));
    SetHint(shutdown, QStringLiteral("Shutdown purselog system"));
    connect(shutdown, &QAction::triggered, this, &QWidget::close);

    // Undo and Redo act on the books from anywhere in the main window, except
    // that a focused text box (the find box) keeps Ctrl+Z and its own redo
    // keys for its text: QLineEdit claims them through ShortcutOverride.
    // Alt+I: Alt+E stays with the Edit button (a menu title would take it).
    QMenu *edit = mb->addMenu(QStringLiteral("Ed&it"));
    edit->setObjectName(QStringLiteral("miEdit"));
    miUndo = item(edit, "miUndo", QStringLiteral("&Undo"),
                  QStringLiteral("Undo your last change to the books"), &Tmain::miUndoClick);
    miUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    miRedo = item(edit, "miRedo", QStringLiteral("&Redo"),
                  QStringLiteral("Redo the change you undid last"), &Tmain::miRedoClick);
    miRedo->setShortcuts(
            { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    // WindowShortcut keeps Undo and Redo working while the grid or the find panel has focus, not
    // only while the menu is open.
    for (QAction *a : { miUndo, miRedo })
        a->setShortcutContext(Qt::WindowShortcut);
    // The titles are refreshed each time the menu opens. The shortcuts act on whatever step the
    // database reports at that moment, whatever the menu last said.
    connect(edit, &QMenu::aboutToShow, this, &Tmain::UpdateUndoMenu);

    QMenu *rep = mb->addMenu(QStringLiteral("&Reports"));
    rep->setObjectName(QStringLiteral("miReports"));
    item(rep, "miAccountsList", QStringLiteral("&Accounts List"),
         QStringLiteral("Accounts List|Print a list of accounts"), &Tmain::miAccountsListClick);
    item(rep, "miPurselogReport", QStringLiteral("&Purselog details"),
         QStringLiteral("Print the purselog details by date received or paid"),
         &Tmain::miPurselogReportClick);
    item(rep, "miPurselogByAccount", QStringLiteral("Purse&log by account"),
         QStringLiteral("Purselog by account"), &Tmain::miPurselogByAccountClick);
    item(rep, "miGSTSummary", QStringLiteral("&GST Summary"), QString(), &Tmain::miGSTSummaryClick);
    item(rep, "actionBasWorksheet", QStringLiteral("&BAS Worksheet..."),
         QStringLiteral("BAS Worksheet|The figures for the business activity statement of a "
                        "quarter or month"),
         &Tmain::basWorksheetTriggered);

    QMenu *help = mb->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("miHelp"));
    item(help, "actionHelp", QStringLiteral("Purselog &Help"),
         QStringLiteral("Purselog Help|The user manual: entries, GST, reports, the BAS, "
                        "statements, backups"),
         &Tmain::helpTriggered)
            ->setShortcut(QKeySequence::HelpContents);
    item(help, "miAbout", QStringLiteral("&About"), QStringLiteral("About the purselog system"),
         &Tmain::miAboutClick);
}

void Tmain::FormCreate()
{
    // 1. Every hint of the program goes to the status bar.
    qApp->installEventFilter(this);
    // 2. The maker's notice.
    statusPanel1->setText(QStringLiteral("\u00a9 Purselog 2026"));
    // dmData is owned by this window as its Qt parent. It is created before the steps because
    // every step works through it.
    dmData = new TData(this, false);
    // 3 to 13. A failure leaves the window with its first title and an empty
    // grid; nothing of the books is shown until the steps have all run.
    RunStartupSteps();
}

void Tmain::ConnectBooks()
{
    // A retried Connect step does not connect again when an earlier try got as far as connecting.
    if (!dmData->IBODatabase.Connected())
        dmData->DataModuleCreate();
}

void Tmain::SetDateFormat()
{
    setShortDateFormat(QStringLiteral("dd/MM/yyyy"));
    sExeVersion = GetBuildInfoAsString();
    setSmartTextToDateFunc([](const QString &t, QDateTime &d) { return SmartDate(t, d); });
}

void Tmain::SetTitle()
{
    // Runs after the Settings step, and again after undo, redo and restore, so the title follows
    // the company name those steps load.
    setWindowTitle(QStringLiteral("Purselog - ") + sOwnersCompany);
}

void Tmain::OpenAccounts()
{
    // Closed before its SQL and database are changed, so that a reopen after a failed start is
    // allowed.
    dmData->qryAccounts.Close();
    dmData->qryAccounts.setSQL(Sql::AccountsForEntries);
    dmData->qryAccounts.setDatabase(&dmData->IBODatabase);
    dmData->qryAccounts.Open();
}

void Tmain::BindGrid()
{
    cxGrid->setDataSource(&dmData->qryPurselog);
    // Books grow from empty; the optimizer needs to know how they look now.
    refreshIndexStatistics(dmData->IBODatabase);
}

bool Tmain::RunStartupSteps()
{
    try {
        // m_step moves on only after a step returns normally. An exception skips the increment, so
        // the same step is tried again on the next call. For example, when Connect throws, the
        // next BooksReady starts again at ConnectBooks and does not repeat Config.
        while (m_step != StartupStep::Done) {
            switch (m_step) {
            case StartupStep::Config: {
                // The program folder must be the user's own, and a backup or
                // restore of it by another program is waited out.
                FolderWaitDialog wait(this);
                LoadIniConfig(&wait);
                break;
            }
            case StartupStep::Connect:
                ConnectBooks();
                break;
            case StartupStep::Settings:
                LoadSettings(dmData);
                break;
            case StartupStep::DateFormat:
                SetDateFormat();
                break;
            case StartupStep::Login:
                // When no login is required, the step passes without a dialog.
                if (LoginRequired())
                    Logon();
                // A refused login ends the program; nothing after it reads the books.
                if (applicationTerminated())
                    return false;
                break;
            case StartupStep::Title:
                SetTitle();
                break;
            case StartupStep::Journal:
                openJournal();
                break;
            case StartupStep::Accounts:
                OpenAccounts();
                break;
            case StartupStep::Grid:
                BindGrid();
                break;
            // Never reached inside the loop. It is listed so the switch covers every enumerator.
            case StartupStep::Done:
                break;
            }
            // Relies on the enumerators being consecutive and declared in start-up order.
            m_step = StartupStep(int(m_step) + 1);
        }
    } catch (const std::exception &e) {
        showException(e);
        return false;
    }
    return true;
}

bool Tmain::BooksReady()
{
    if (m_step == StartupStep::Done)
        return true;
    // Once the program is ending, no step is retried.
    if (applicationTerminated())
        return false;
    return RunStartupSteps();
}

// Unlike BooksReady, this returns false even when the retry succeeds. Before the retry the grid
// was empty, so no row was chosen for the command to act on.
bool Tmain::RowCommandReady()
{
    if (m_step == StartupStep::Done)
        return true;
    BooksReady();
    return false;
}

bool Tmain::journalShown() const
{
    // The journal counts as shown only when the grid is bound to the journal query and that query
    // is open.
    return dmData && cxGrid->dataSource() == &dmData->qryPurselog && dmData->qryPurselog.Active();
}

bool Tmain::openJournal()
{
    // A big journal takes a few seconds to read: show the window and how far
    // the reading has got, and keep it painted meanwhile.
    TIBOQuery &q = dmData->qryPurselog;
    // The documents of each entry, counted by one small query of their own
    // and looked up by PID when the rows arrive. Without the counts the
    // journal still opens: a lost connection fails below with the journal's
    // own message; anything else (a user who may not read the documents)
    // leaves the DOCS column empty and says why.
    QString noCounts;
    try {
        // The counts are fetched before the journal opens, so they are in place when the rows
        // arrive.
        m_documentsColumn->lookup = DocumentStore(dmData->IBODatabase).countsByEntry();
    } catch (const DatabaseError &e) {
        m_documentsColumn->lookup = {};
        // When the connection was lost, no message is set here, because the journal's Open below
        // fails with its own.
        if (!e.connectionLost())
            noCounts = QStringLiteral("The documents could not be counted: %1")
                               .arg(e.message().section(QLatin1Char('\n'), 0, 0));
    }
    q.setSQL(Sql::JournalList);
    q.setDatabase(&dmData->IBODatabase);
    const QString before = statusPanel0->text();
    bool shown = false;
    // Called as rows are read. The first call shows the window if the start-up has not shown it
    // yet. processEvents keeps the window painted without taking clicks or keys while the read is
    // still running.
    q.Open([this, &shown](int rows) {
        if (!shown && !isVisible() && !applicationTerminated())
            show();
        shown = true;
        statusPanel0->setText(QStringLiteral("Reading the journal... %L1 entries").arg(rows));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    // The earlier status text comes back only when the progress text replaced it.
    if (shown)
        statusPanel0->setText(before);
    // A failure to count the documents stays on view in place of the earlier text.
    if (!noCounts.isEmpty())
        statusPanel0->setText(noCounts);
    return true;
}

void Tmain::Logon()
{
    TLogin dlg(this);
    dlg.dmUser = dmData;
    dlg.exec();
}

int Tmain::currentPid() const
{
    const TIBOQuery &q = dmData->qryPurselog;
    // Returns 0 with no journal or no current row. That is the same PID that Add passes to the
    // edit dialog.
    if (!journalShown() || q.currentRecord() < 0)
        return 0;
    return q.FieldByName(QStringLiteral("PID")).AsInteger();
}

void Tmain::DisplayHint(const QString &hint)
{
    statusPanel0->setText(LongHint(hint));
}

bool Tmain::eventFilter(QObject *o, QEvent *e)
{
    // The filter is on the whole application, so every status tip goes to panel 0 and is consumed
    // here, and QStatusBar never shows its own message.
    if (e->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    return QMainWindow::eventFilter(o, e);
}

void Tmain::closeEvent(QCloseEvent *e)
{
    // A refused login ends the program without the question.
    if (applicationTerminated()) {
        e->accept();
        return;
    }
    const int r = ShowMsg(QStringLiteral("CLOSE PURSELOG"),
                          QStringLiteral("Close the purselog system, are you sure ?"),
                          mtConfirmation, mbYes | mbNo, 0, 1, 0);
    // Only No keeps the window open. Yes, or any other result of the message box, closes it.
    if (r == mrNo)
        e->ignore();
    else
        e->accept();
}

// --- navigation -------------------------------------------------------------

void Tmain::cxButtonFIRSTClick()
{
    // Before the start-up steps are done, a navigation click first retries them and moves only
    // when they succeed.
    if (BooksReady())
        stepOrBeep(*cxGrid, &dmData->qryPurselog, GridStep::First);
}

void Tmain::cxButtonPREVClick()
{
    if (BooksReady())
        stepOrBeep(*cxGrid, &dmData->qryPurselog, GridStep::Prior);
}

void Tmain::cxButtonNEXTClick()
{
    if (BooksReady())
        stepOrBeep(*cxGrid, &dmData->qryPurselog, GridStep::Next);
}

void Tmain::cxButtonLASTClick()
{
    if (BooksReady())
        stepOrBeep(*cxGrid, &dmData->qryPurselog, GridStep::Last);
}

// --- entries ----------------------------------------------------------------

void Tmain::cxButtonADDClick()
{
    if (!BooksReady())
        return;
    // PID 0 asks the edit dialog for a new entry.
    PurselogItemEdit(0);
}

void Tmain::cxButtonEDITClick()
{
    if (!RowCommandReady())
        return;
    PurselogItemEdit(currentPid());
}

void Tmain::gridDoubleClick()
{
    if (!RowCommandReady())
        return;
    PurselogItemEdit(currentPid());
}

void Tmain::navRefreshClick()
{
    ReloadData();
}

void Tmain::PurselogItemEdit(int iPid)
{
    if (!BooksReady())
        return;
    {
        TEditPurselog dlg(this);
        // The dialog is placed from the window's position plus the grid's offset, so it appears
        // over the grid wherever the window is.
        dlg.iTop = y() + cxGrid->y() + 177;
        dlg.iLeft = x() + cxGrid->x() + 380;
        dlg.iPid = iPid;
        dlg.dmItem = dmData;
        // The dialog is scoped so that it is destroyed before the journal is read again.
        dlg.exec();
    }
    // The journal is re-read whether or not the dialog saved anything.
    ReloadData();
}

void Tmain::ReloadData()
{
    if (m_step != StartupStep::Done) {
        // Before the start-up is done, the grid is not bound yet, so there is no position to keep.
        BooksReady(); // its last steps read the journal and bind the grid
        return;
    }
    // The grid positions are taken before the journal is reopened, because reopening moves them,
    // and they are put back afterwards.
    const int focused = cxGrid->FocusedRowIndex();
    const int top = cxGrid->TopRowIndex();
    // When the reload fails, the grid position and the Undo menu are left alone.
    if (!runCommand([&] { openJournal(); }))
        return;
    // The grid follows the query's new rows by itself; only the position is ours.
    cxGrid->setFocusedRowIndex(focused);
    cxGrid->setTopRowIndex(top);
    UpdateUndoMenu();
}

// --- undo and redo ------------------------------------------------------------

void Tmain::miUndoClick()
{
    undoOrRedo(false);
}

void Tmain::miRedoClick()
{
    undoOrRedo(true);
}

void Tmain::UpdateUndoMenu()
{
    // Does nothing before the menu is built or before the books are open.
    if (!miUndo || m_step != StartupStep::Done || !dmData)
        return;
    std::optional<UndoStepInfo> undo, redo;
    try {
        undo = nextUndoStep(dmData->IBODatabase);
        redo = nextRedoStep(dmData->IBODatabase);
    } catch (const std::exception &) {
        // The menu keeps its plain names; the command itself will say what is wrong.
    }
    // A '&' in a payee is shown, not taken for a mnemonic.
    const auto title = [](const UndoStepInfo &s) {
        // A step title holding "A&B" becomes "A&&B", which the menu shows as "A&B" without making
        // B a mnemonic.
        return QString(s.title).replace(QLatin1Char('&'), QLatin1String("&&"));
    };
    miUndo->setText(undo ? QStringLiteral("&Undo %1").arg(title(*undo)) : QStringLiteral("&Undo"));
    miRedo->setText(redo ? QStringLiteral("&Redo %1").arg(title(*redo)) : QStringLiteral("&Redo"));
}

void Tmain::undoOrRedo(bool redo)
{
    if (!BooksReady())
        return;
    bool changed = false;
    runCommand([&] {
        TIBODatabase &db = dmData->IBODatabase;
        // The step is looked up again here, not taken from the menu text, so it matches the
        // database at the time of the command.
        const auto step = redo ? nextRedoStep(db) : nextUndoStep(db);
        if (!step) {
            MessageBeep(); // nothing of yours to undo or redo
            return;
        }
        UndoOptions o;
        if (step->changesPassword) {
            // The step puts a login password back: the user must know it.
            QInputDialog dlg(this);
            dlg.setObjectName(QStringLiteral("UndoPasswordDialog"));
            dlg.setWindowTitle(redo ? QStringLiteral("REDO") : QStringLiteral("UNDO"));
            dlg.setLabelText(redo ? QStringLiteral("Type the new password of that change:")
                                  : QStringLiteral("Type the old password to put back:"));
            dlg.setTextEchoMode(QLineEdit::Password);
            // Cancelling the password leaves changed false, so only the menu titles are refreshed.
            if (dlg.exec() != QDialog::Accepted)
                return;
            o.password = dlg.textValue();
        }
        if (redo)
            redoStep(db, *step, o);
        else
            undoStep(db, *step, o);
        // Set only after the undo or redo has returned. An exception from it skips the reload and
        // just refreshes the menu.
        changed = true;
        // The settings and the password in force follow their row.
        LoadSettings(dmData);
        SetTitle();
    });
    if (changed)
        ReloadData();
    else
        UpdateUndoMenu();
}

void Tmain::cxButtonCOPYClick()
{
    CopyPurselogItem();
}

void Tmain::CopyPurselogItem()
{
    if (!RowCommandReady())
        return;
    if (!askYesNo(QStringLiteral("COPY"), QStringLiteral("Copy the purselog item ?")))
        return;
    try {
        // The statement is made on the first copy and reused by later ones.
        if (!IB_DSQL)
            IB_DSQL = std::make_unique<TIB_DSQL>();
        IB_DSQL->setDatabase(&dmData->IBODatabase);
        IB_DSQL->setSQL(Sql::JournalCopy);
        const TIBOQuery &q = dmData->qryPurselog;
        // With no row shown (an empty journal) every value reads empty or zero.
        JournalEntry e;
        // This is the value used when there is no current row; readJournalEntry replaces it when
        // there is one.
        e.includesGst = 0;
        if (journalShown() && q.currentRecord() >= 0)
            e = readJournalEntry(q);
        e.date = programToday(); // the copy is dated today
        bindJournalEntry(*IB_DSQL, e);
        // The undo step is opened before the insert with PID 0 in its title. Once Execute has run,
        // the title is set again with the PID that the insert added to PURSELOG.
        UndoStep step(dmData->IBODatabase,
                      entryStepTitle(QStringLiteral("copy"), 0, e.payee, e.amount));
        IB_DSQL->Execute();
        step.setTitle(entryStepTitle(QStringLiteral("copy"),
                                     step.addedPid(QStringLiteral("PURSELOG")), e.payee, e.amount));
    } catch (const std::exception &e) {
        showException(e); // a failed copy does not re-read the journal
        return;
    }
    ReloadData();
}

void Tmain::cxButtonDELETEClick()
{
    if (!RowCommandReady())
        return;
    if (!askYesNo(QStringLiteral("DELETE ITEM"), QStringLiteral("Delete this Purselog entry ?")))
        return;
    // Checked after the question, because the answer is needed before anything else happens and
    // the dialog does not change what is shown.
    if (!journalShown())
        return;
    // Its documents go with it: say so, and what the tax office expects.
    std::vector<DocumentInfo> docs;
    const int pid = currentPid();
    // When the documents cannot be listed, nothing is deleted.
    if (!runCommand([&] { docs = DocumentStore(dmData->IBODatabase).documents(pid); }))
        return;
    if (!docs.empty()) {
        QString q = docs.size() == 1
                ? QStringLiteral("This entry has a document attached (%1); it is deleted with "
                                 "the entry.")
                          .arg(docs.front().fileName)
                : QStringLiteral("This entry has %1 documents attached; they are deleted with "
                                 "the entry.")
                          .arg(docs.size());
        const QDate date = dmData->qryPurselog.FieldByName(QStringLiteral("JRNLDATE")).AsDate();
        // The test is strictly later than five years ago, so an entry dated exactly five years
        // before today gets no warning. An entry with no valid date always gets it.
        if (!date.isValid() || date > programToday().addYears(-5))
            q += QStringLiteral("\r\rThe entry is less than five years old: the tax office expects "
                                "its receipts and tax invoices to be kept for five years from "
                                "its date.");
        q += QStringLiteral("\r\rDelete the entry and its documents ?");
        if (!askYesNo(QStringLiteral("DELETE ITEM"), q))
            return;
    }
    try {
        const TIBOQuery &q = dmData->qryPurselog;
        const JournalEntry entry = q.currentRecord() >= 0 ? readJournalEntry(q) : JournalEntry();
        // As with copy, the undo step is opened before the change it records.
        UndoStep step(
                dmData->IBODatabase,
                entryStepTitle(QStringLiteral("delete"), currentPid(), entry.payee, entry.amount));
        // The grid follows the query; it is not re-run.
        dmData->qryPurselog.Delete(TIBOQuery::Table::Journal,
                                   QStringLiteral("This purselog entry was already deleted by "
                                                  "another user; nothing was deleted."));
    } catch (const RowChangedByOther &e) {
        // The journal is re-read only when the user agrees to see it as it is now.
        if (askYesNo(QStringLiteral("CHANGED BY ANOTHER USER"),
                     e.message() + QStringLiteral("\n\nShow the journal as it is now?")))
            ReloadData();
    } catch (const std::exception &e) {
        showException(e);
    }
}

// --- documents --------------------------------------------------------------

void Tmain::refreshDocumentCounts()
{
    std::shared_ptr<const QHash<qint64, qint64>> counts;
    // The DOCS column is updated in place without re-reading the journal. On failure it keeps its
    // old counts.
    if (runCommand([&] { counts = DocumentStore(dmData->IBODatabase).countsByEntry(); }))
        cxGrid->setLookupValues(m_documentsColumn, counts);
}

void Tmain::attachDroppedFiles(int row, const QStringList &paths)
{
    if (!RowCommandReady() || !journalShown() || paths.isEmpty())
        return;
    // The drop row is made current first, so currentPid and the fields read below come from the
    // row the files landed on.
    cxGrid->setFocusedRowIndex(row);
    const TIBOQuery &q = dmData->qryPurselog;
    if (q.currentRecord() < 0)
        return;
    const int pid = currentPid();
    // A drop lands on whatever row is under the pointer: name the entry.
    const QString what = paths.size() == 1 ? QFileInfo(paths.first()).fileName()
                                           : QStringLiteral("%1 files").arg(paths.size());
    const QString entry =
            QStringLiteral("PID %1, %2 of %3 for %4")
                    .arg(pid)
                    .arg(q.FieldByName(QStringLiteral("PAYEE")).AsString(),
                         formatShortDate(q.FieldByName(QStringLiteral("JRNLDATE")).AsDate()),
                         gridMoneyText(q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency()));
    if (!askYesNo(QStringLiteral("ATTACH"),
                  QStringLiteral("Attach %1 to the entry %2 ?").arg(what, entry)))
        return;
    const QString before = statusPanel0->text();
    progressBar->setValue(0);
    progressBar->setVisible(true);
    statusPanel0->setText(QStringLiteral("Attaching %1...").arg(what));
    const bool ok = runCommand([&] {
        DocumentStore(dmData->IBODatabase).attach(pid, paths, [this](qint64 done, qint64 all) {
            // The progress is scaled to 0 to 1000 in 64-bit arithmetic. For example, 300 done of
            // 1200 gives 250. qMax avoids a division by zero when the total is 0.
            progressBar->setValue(int(done * 1000 / qMax<qint64>(1, all)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    progressBar->setVisible(false);
    // On failure, the status text goes back to what it was before the attach started.
    statusPanel0->setText(ok ? QStringLiteral("Attached %1 to the entry PID %2.").arg(what).arg(pid)
                             : before);
    if (ok)
        refreshDocumentCounts();
}

// --- dialogs ----------------------------------------------------------------

void Tmain::miAccountsClick()
{
    if (!BooksReady())
        return;
    TAccounts dlg(this);
    dlg.exec();
}

void Tmain::miConfigurationClick()
{
    if (!BooksReady())
        return;
    TSettings dlg(this);
    dlg.dmData = dmData;
    dlg.exec();
}

void Tmain::miChangePasswordClick()
{
    if (!BooksReady())
        return;
    TChangePass dlg(this);
    dlg.dmPass = dmData;
    dlg.exec();
}

void Tmain::miHistoryClick()
{
    if (!BooksReady())
        return;
    HistoryWindow dlg(&dmData->IBODatabase, this);
    dlg.showRecords();
    dlg.exec();
}

void Tmain::miAboutClick()
{
    TAbout dlg(this);
    dlg.exec();
}

void Tmain::helpTriggered()
{
    HelpWindow::showHelp(this);
}

// Built anew for each command. The callbacks hold the window pointer and are used only while that
// command runs.
static BackupUi backupUi(Tmain *w)
{
    BackupUi ui;
    ui.parent = w;
    ui.setStatusText = [w](const QString &t) { w->statusPanel0->setText(t); };
    ui.progressBar = w->progressBar;
    ui.reloadAfterRestore = [w] {
        // Before the start-up has completed nothing of the books is shown:
        // the next command runs its remaining steps on the restored files.
        if (!w->startupCompleted())
            return;
        // What was restored is what the user sees: settings, title, journal.
        runCommand([&] {
            LoadSettings(w->dmData);
            w->setWindowTitle(QStringLiteral("Purselog - ") + sOwnersCompany);
            // The accounts query is reopened only when its SQL is set, which means the Accounts
            // start-up step has run once.
            if (!w->dmData->qryAccounts.SQL().isEmpty())
                w->dmData->qryAccounts.Open();
        });
        // Re-reads the journal first, then binds the grid to the journal query again.
        w->ReloadData();
        w->cxGrid->setDataSource(&w->dmData->qryPurselog);
    };
    return ui;
}

void Tmain::miBackupClick()
{
    // The archive holds the books and their password hash: the login first.
    if (!BooksReady())
        return;
    RunBackup(backupUi(this));
}

void Tmain::miRestoreClick()
{
    // The login first, as for every command. Restore is also the way back
    // from books that cannot be opened, and then there is no password to
    // ask for; a program folder that was refused is never restored into.
    if (!BooksReady()
        && (applicationTerminated() || pendingTerminationSignal() || m_step == StartupStep::Config))
        return;
    RunRestore(backupUi(this));
}

// --- statements in, spreadsheets out -----------------------------------------

void Tmain::miImportStatementClick()
{
    if (!BooksReady())
        return;
    bool imported = false;
    {
        ImportStatementWindow dlg(this);
        dlg.dmData = dmData;
        // The journal is re-read only when the dialog was accepted and imported at least one line.
        imported = dlg.exec() == QDialog::Accepted && dlg.importedCount() > 0;
    }
    if (imported)
        ReloadData();
}

void Tmain::miImportRulesClick()
{
    if (!BooksReady())
        return;
    ImportRulesWindow dlg(this);
    dlg.dmData = dmData;
    dlg.load();
    dlg.exec();
}

void Tmain::miExportCSVClick()
{
    if (!BooksReady())
        return;
    // false gives CSV and true gives XLSX, in both cases from the grid's rows as they are filtered
    // and sorted.
    ExportJournalGrid(*cxGrid, false, this);
}

void Tmain::miExportXLSXClick()
{
    if (!BooksReady())
        return;
    ExportJournalGrid(*cxGrid, true, this);
}

// --- reports ----------------------------------------------------------------

void Tmain::cxButtonPRINTClick()
{
    if (!BooksReady())
        return;
    // The report is given the grid, unlike the menu reports below.
    runCustomReport(*cxGrid);
}

void Tmain::miAccountsListClick()
{
    if (!BooksReady())
        return;
    runAccountsListReport();
}

void Tmain::miPurselogReportClick()
{
    if (!BooksReady())
        return;
    runPurselogDetailsReport();
}

void Tmain::miPurselogByAccountClick()
{
    if (!BooksReady())
        return;
    runPurselogByAccountReport();
}

void Tmain::miGSTSummaryClick()
{
    if (!BooksReady())
        return;
    runGSTSummaryReport();
}

void Tmain::basWorksheetTriggered()
{
    if (!BooksReady())
        return;
    runBasWorksheetReport();
}
