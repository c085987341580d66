/*
 * Runs the import of a bank statement: a file is chosen and read on a worker thread, its lines are
 * shown for correction, and the ticked ones are written to the journal. readStatement settles the
 * format and, for plain CSV, the column mapping, then hands a shared ReadJob to a QThread. A timer
 * polls the job's atomic counters, and readFinished takes the result back on the GUI thread after
 * the thread ends. showStatement builds an ImportSession for the chosen account and gives it to
 * ImportLinesModel, whose linesChanged signal keeps the sums, widths and rule button current.
 * m_settingControls stops slots from rereading while the window fills its own controls.
 */
#include "plImportStatement.h"

#include "plCsv.h"
#include "plData.h"
#include "plExport.h"
#include "plImportProfiles.h"
#include "plImportRules.h"
#include "plMessages.h"
#include "plMsgBox.h"
#include "plTextDecode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <optional>

namespace {

// Caption for the errors and questions this window shows.
const QString kCaption = QStringLiteral("IMPORT");
// Number of CSV records shown in the mapping preview.
constexpr int PreviewRecords = 8;
// Free text (payee, description) keeps this width and is cut; every other
// column is as wide as its widest text.
constexpr int FreeTextWidth = 185;

// Column boxes run up to 200. A box with a minimum of 0 shows the word none at 0.
QSpinBox *columnBox(QWidget *parent, const char *name, int min)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, 200);
    if (min == 0)
        s->setSpecialValueText(QStringLiteral("none"));
    return s;
}

QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// What a reading thread works on and hands back.
struct ImportStatementWindow::ReadJob
{
    QString file;
    StatementReadOptions options;
    // Carries the cancel request and the progress callback that the reader uses.
    StatementReadControl control;
    // Written by the progress callback on the reading thread and read by the GUI timer, so both
    // are atomic.
    std::atomic<qint64> done{ 0 }, total{ 0 };
    // Filled on the reading thread; the GUI thread reads it only after the thread has ended and
    // been waited for.
    Statement result;
    // The journal's entries and accounts, when the window has yet to learn
    // them; the suggester taught them.
    std::optional<std::vector<LearnedEntry>> books;
    QStringList accounts;
    // Set by the thread when it moves from reading to learning, so the progress bar can switch to
    // a busy bar.
    std::atomic<bool> learning{ false };
    // The suggester built on the thread; readFinished or readStatement moves it into the window.
    std::unique_ptr<LineSuggester> learned;
    // failed, cancelled and error are set by the thread's catch blocks, and every cancel also sets
    // failed.
    bool failed = false;
    bool cancelled = false;
    QString error;
};

// --- the window -----------------------------------------------------------------

ImportStatementWindow::ImportStatementWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ImportStatement"));
    setWindowTitle(QStringLiteral("Import Statement"));
    // A maximise button and a size grip, because the lines table grows with the window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    auto *lay = new QVBoxLayout(this);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(label(QStringLiteral("Statement file"), this));
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    fileRow->addWidget(edtFile, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(btnBrowse);
    fileRow->addWidget(label(QStringLiteral("Format"), this));
    cboFormat = new QComboBox(this);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    cboFormat->addItems({ QStringLiteral("Automatic"), QStringLiteral("OFX / QFX"),
                          QStringLiteral("QIF"), QStringLiteral("CSV") });
    fileRow->addWidget(cboFormat);
    // The order of day and month, for CSV and QIF alike: "auto" lets the
    // file's own dates decide (and the locale, when they fit both ways).
    fileRow->addWidget(label(QStringLiteral("Date order"), this));
    cboDateOrder = new QComboBox(this);
    cboDateOrder->setObjectName(QStringLiteral("cboDateOrder"));
    cboDateOrder->addItems({ QStringLiteral("auto"), QStringLiteral("dmy"), QStringLiteral("mdy"),
                             QStringLiteral("ymd") });
    fileRow->addWidget(cboDateOrder);
    lblStatementAccount = label(QStringLiteral("Account in the file"), this, "lblStatementAccount");
    fileRow->addWidget(lblStatementAccount);
    cboStatementAccount = new QComboBox(this);
    cboStatementAccount->setObjectName(QStringLiteral("cboStatementAccount"));
    cboStatementAccount->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fileRow->addWidget(cboStatementAccount);
    // The account chooser appears only when a file holds more than one account.
    lblStatementAccount->setVisible(false);
    cboStatementAccount->setVisible(false);
    lay->addLayout(fileRow);

    auto *readRow = new QHBoxLayout;
    progressRead = new QProgressBar(this);
    progressRead->setObjectName(QStringLiteral("progressRead"));
    progressRead->setRange(0, 100);
    readRow->addWidget(progressRead, 1);
    btnCancelRead = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancelRead->setObjectName(QStringLiteral("btnCancelRead"));
    readRow->addWidget(btnCancelRead);
    // The progress bar and cancel button show only while a reading runs, and setReadingState
    // switches them.
    progressRead->setVisible(false);
    btnCancelRead->setVisible(false);
    lay->addLayout(readRow);

    lblMapping = new QLabel(this);
    lblMapping->setObjectName(QStringLiteral("lblMapping"));
    lblMapping->setWordWrap(true);
    lblMapping->setVisible(false);
    lay->addWidget(lblMapping);

    grpMapping = new QGroupBox(QStringLiteral("CSV columns (counted from 1)"), this);
    grpMapping->setObjectName(QStringLiteral("grpMapping"));
    auto *mapLay = new QVBoxLayout(grpMapping);
    mapLay->setSpacing(4);
    auto *profileRow = new QHBoxLayout;
    profileRow->addWidget(label(QStringLiteral("Saved mapping"), grpMapping));
    cboProfile = new QComboBox(grpMapping);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    cboProfile->setEditable(true);
    cboProfile->setInsertPolicy(QComboBox::NoInsert);
    cboProfile->setMinimumWidth(200);
    profileRow->addWidget(cboProfile);
    btnSaveProfile = new QPushButton(QStringLiteral("Save &Mapping"), grpMapping);
    btnSaveProfile->setObjectName(QStringLiteral("btnSaveProfile"));
    profileRow->addWidget(btnSaveProfile);
    btnDeleteProfile = new QPushButton(QStringLiteral("Delete Mapping"), grpMapping);
    btnDeleteProfile->setObjectName(QStringLiteral("btnDeleteProfile"));
    profileRow->addWidget(btnDeleteProfile);
    profileRow->addStretch(1);
    chkDecimalComma = new QCheckBox(QStringLiteral("Decimal comma (1.234,56)"), grpMapping);
    chkDecimalComma->setObjectName(QStringLiteral("chkDecimalComma"));
    profileRow->addWidget(chkDecimalComma);
    chkNegate = new QCheckBox(QStringLiteral("Positive amounts are charges"), grpMapping);
    chkNegate->setObjectName(QStringLiteral("chkNegate"));
    chkNegate->setToolTip(QStringLiteral("For exports, such as a card's, that list money out as "
                                         "positive amounts"));
    profileRow->addWidget(chkNegate);
    mapLay->addLayout(profileRow);

    edtDelimiter = new QLineEdit(QStringLiteral(","), grpMapping);
    edtDelimiter->setObjectName(QStringLiteral("edtDelimiter"));
    // Three characters leave room for the word tab; mappingFromControls accepts tab, a
    // backslash-t, or any single character.
    edtDelimiter->setMaxLength(3);
    edtDelimiter->setToolTip(QStringLiteral("One character, or \"tab\""));
    edtDelimiter->setMaximumWidth(60);
    spnSkip = columnBox(grpMapping, "spnSkip", 0);
    // Clearing the special text makes 0 header lines show as 0 rather than none.
    spnSkip->setSpecialValueText(QString());
    spnDateCol = columnBox(grpMapping, "spnDateCol", 1);
    // The two ways a bank writes its amounts, each over its own columns.
    rbOneAmount = new QRadioButton(QStringLiteral("One signed amount"), grpMapping);
    rbOneAmount->setObjectName(QStringLiteral("rbOneAmount"));
    rbDebitCredit = new QRadioButton(QStringLiteral("Debit and credit"), grpMapping);
    rbDebitCredit->setObjectName(QStringLiteral("rbDebitCredit"));
    spnAmountCol = columnBox(grpMapping, "spnAmountCol", 1);
    spnDirectionCol = columnBox(grpMapping, "spnDirectionCol", 0);
    spnDirectionCol->setToolTip(QStringLiteral("A column that says debit or credit in words "
                                               "(debit/credit, DR/CR, D/C, withdrawal/deposit)"));
    spnDebitCol = columnBox(grpMapping, "spnDebitCol", 0);
    spnDebitCol->setPrefix(QStringLiteral("debit "));
    spnCreditCol = columnBox(grpMapping, "spnCreditCol", 0);
    spnCreditCol->setPrefix(QStringLiteral("credit "));
    spnPayeeCol = columnBox(grpMapping, "spnPayeeCol", 0);
    spnDescCol = columnBox(grpMapping, "spnDescCol", 0);
    spnRefCol = columnBox(grpMapping, "spnRefCol", 0);
    spnBalanceCol = columnBox(grpMapping, "spnBalanceCol", 0);
    // Two rows of label and box pairs: they fit the width of a small screen.
    auto *g = new QGridLayout;
    g->setVerticalSpacing(4);
    // Each pair is a label, or a radio button, with its box. Null entries leave a cell empty, so
    // the credit box sits under the debit box.
    const std::pair<QWidget *, QWidget *> rows[2][6] = {
        { { label(QStringLiteral("Delimiter"), grpMapping), edtDelimiter },
          { label(QStringLiteral("Header lines"), grpMapping), spnSkip },
          { label(QStringLiteral("Date column"), grpMapping), spnDateCol },
          { rbOneAmount, spnAmountCol },
          { label(QStringLiteral("Direction column"), grpMapping), spnDirectionCol },
          { rbDebitCredit, spnDebitCol } },
        { { nullptr, nullptr },
          { label(QStringLiteral("Payee column"), grpMapping), spnPayeeCol },
          { label(QStringLiteral("Description column"), grpMapping), spnDescCol },
          { label(QStringLiteral("Reference column"), grpMapping), spnRefCol },
          { label(QStringLiteral("Balance column"), grpMapping), spnBalanceCol },
          { nullptr, spnCreditCol } },
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            if (rows[r][c].first)
                g->addWidget(rows[r][c].first, r, 2 * c, Qt::AlignRight);
            if (rows[r][c].second)
                g->addWidget(rows[r][c].second, r, 2 * c + 1);
        }
    mapLay->addLayout(g);
    tblPreview = new QTableWidget(grpMapping);
    tblPreview->setObjectName(QStringLiteral("tblPreview"));
    tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPreview->setWordWrap(false);
    // A fixed height keeps the preview from pushing the lines table down.
    tblPreview->setFixedHeight(110);
    mapLay->addWidget(tblPreview);
    grpMapping->setVisible(false);
    lay->addWidget(grpMapping);

    auto *defRow = new QHBoxLayout;
    defRow->addWidget(label(QStringLiteral("Default account code"), this));
    cboAccount = new QComboBox(this);
    cboAccount->setObjectName(QStringLiteral("cboAccount"));
    cboAccount->setEditable(true);
    cboAccount->setInsertPolicy(QComboBox::NoInsert);
    cboAccount->setMinimumWidth(140);
    defRow->addWidget(cboAccount);
    defRow->addWidget(label(QStringLiteral("Default payment method"), this));
    cboMethod = new QComboBox(this);
    cboMethod->setObjectName(QStringLiteral("cboMethod"));
    cboMethod->setEditable(true);
    cboMethod->setInsertPolicy(QComboBox::NoInsert);
    cboMethod->addItems(paymentMethods());
    // The payment method starts at the import's default.
    cboMethod->setCurrentText(ImportDefaults().payMethod);
    defRow->addWidget(cboMethod);
    defRow->addStretch(1);
    chkOnlyCheck = new QCheckBox(QStringLiteral("Only lines to check"), this);
    chkOnlyCheck->setObjectName(QStringLiteral("chkOnlyCheck"));
    chkOnlyCheck->setToolTip(QStringLiteral("Lines filled with the books' best guess, below the "
                                            "confidence that fills a line in"));
    defRow->addWidget(chkOnlyCheck);
    btnMakeRule = new QPushButton(QStringLiteral("Make a &rule from this line..."), this);
    btnMakeRule->setObjectName(QStringLiteral("btnMakeRule"));
    btnMakeRule->setToolTip(QStringLiteral("After you correct a line: lines like it get the same "
                                           "account, GST and payee in every import"));
    // Only updateMakeRule enables this, once the current line holds a correction made by the user.
    btnMakeRule->setEnabled(false);
    defRow->addWidget(btnMakeRule);
    lay->addLayout(defRow);

    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setWordWrap(true);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotes->setVisible(false);
    lay->addWidget(lblNotes);

    linesModel = new ImportLinesModel(this);
    linesView = new ImportLinesFilter(this);
    // The view shows the filter, not the model, so every index from tblLines must go through
    // mapToSource before it can reach the session.
    linesView->setSourceModel(linesModel);
    tblLines = new QTableView(this);
    tblLines->setObjectName(QStringLiteral("tblLines"));
    tblLines->setModel(linesView);
    // The file's order first; a click on a header sorts by that column.
    tblLines->horizontalHeader()->setSortIndicator(ImportLinesModel::ColLine, Qt::AscendingOrder);
    tblLines->setSortingEnabled(true);
    tblLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblLines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    tblLines->verticalHeader()->setVisible(false);
    tblLines->setWordWrap(false);
    tblLines->setTextElideMode(Qt::ElideRight);
    tblLines->horizontalHeader()->setStretchLastSection(false);
    tblLines->setMinimumHeight(120);
    lay->addWidget(tblLines, 1);

    auto *bottom = new QHBoxLayout;
    auto *sums = new QVBoxLayout;
    lblCounts = new QLabel(this);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    sums->addWidget(lblCounts);
    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    sums->addWidget(lblTotals);
    bottom->addLayout(sums, 1);
    progressImport = new QProgressBar(this);
    progressImport->setObjectName(QStringLiteral("progressImport"));
    progressImport->setVisible(false);
    bottom->addWidget(progressImport);
    btnImport = new QPushButton(QStringLiteral("&Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    bottom->addWidget(btnImport);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnClose);
    lay->addLayout(bottom);
    // No button is an auto default, so pressing Enter in a text box does not press Browse or
    // Import.
    for (QPushButton *b :
         { btnBrowse, btnCancelRead, btnSaveProfile, btnDeleteProfile, btnImport, btnClose })
        b->setAutoDefault(false);

    m_progressTimer = new QTimer(this);
    // Polls the reading job every 100 ms while the timer runs.
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &ImportStatementWindow::showReadProgress);

    // Fills the mapping controls with a starting mapping. showMapping also sets the date order
    // box, so the box is put back to auto afterwards.
    showMapping(CsvMapping{ QLatin1Char(','), 0, 1, DateOrder::DMY, 2, 0, 0, 3, 0, 0 });
    cboDateOrder->setCurrentIndex(0);
    fitColumns(false);

    // As large as asked for, but never beyond the screen (a 1280x720
    // laptop shows it whole).
    QSize want(1260, 760);
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // Leaves 20 pixels across and 50 down; a free screen area of 1280 by 680 gives a window of
        // 1260 by 630.
        want = want.boundedTo(QSize(avail.width() - 20, avail.height() - 50));
    }
    // The window is never smaller than the layout needs, even if that runs past the screen.
    resize(want.expandedTo(minimumSizeHint()));

    connect(btnBrowse, &QPushButton::clicked, this, &ImportStatementWindow::browse);
    // Leaving the box (another window, another control) must not throw away
    // the lines the user has been mending: only a new file name reads again.
    connect(edtFile, &QLineEdit::editingFinished, this, [this] {
        // The text is compared trimmed, because readStatement stores m_readFile trimmed.
        if (!edtFile->text().isEmpty() && edtFile->text().trimmed() != m_readFile)
            readStatement();
    });
    // Choosing another format rereads the file at once.
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtFile->text().isEmpty())
            readStatement();
    });
    connect(cboDateOrder, &QComboBox::currentIndexChanged, this, [this] {
        // Guarded because showMapping sets this box while it fills the controls.
        if (!m_settingControls && !edtFile->text().isEmpty())
            readStatement();
    });
    connect(cboStatementAccount, &QComboBox::activated, this,
            &ImportStatementWindow::statementAccountChosen);
    connect(btnCancelRead, &QPushButton::clicked, this, &ImportStatementWindow::cancelReading);
    for (QSpinBox *s : { spnSkip, spnDateCol, spnAmountCol, spnDirectionCol, spnDebitCol,
                         spnCreditCol, spnPayeeCol, spnDescCol, spnRefCol, spnBalanceCol })
        connect(s, &QSpinBox::valueChanged, this, &ImportStatementWindow::mappingChanged);
    for (QCheckBox *c : { chkDecimalComma, chkNegate })
        connect(c, &QCheckBox::toggled, this, &ImportStatementWindow::mappingChanged);
    connect(edtDelimiter, &QLineEdit::textEdited, this, &ImportStatementWindow::mappingChanged);
    // Radio buttons with the same parent exclude each other, so this one toggles on every switch
    // between the two kinds of amount.
    connect(rbOneAmount, &QRadioButton::toggled, this, [this] {
        amountKindChosen();
        mappingChanged();
    });
    connect(cboProfile, &QComboBox::activated, this, &ImportStatementWindow::profileChosen);
    connect(btnSaveProfile, &QPushButton::clicked, this, &ImportStatementWindow::saveProfile);
    connect(btnDeleteProfile, &QPushButton::clicked, this, &ImportStatementWindow::deleteProfile);
    connect(cboAccount, &QComboBox::currentTextChanged, this,
            &ImportStatementWindow::defaultsChanged);
    connect(cboMethod, &QComboBox::currentTextChanged, this,
            &ImportStatementWindow::defaultsChanged);
    connect(chkOnlyCheck, &QCheckBox::toggled, linesView, &ImportLinesFilter::setOnlyToCheck);
    connect(btnMakeRule, &QPushButton::clicked, this, &ImportStatementWindow::makeRule);
    connect(tblLines->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ImportStatementWindow::updateMakeRule);
    connect(linesModel, &ImportLinesModel::linesChanged, this,
            &ImportStatementWindow::updateMakeRule);
    connect(linesModel, &ImportLinesModel::linesChanged, this, &ImportStatementWindow::updateSums);
    // A new statement: every line measured. A change: the lines in view (where
    // the user changed one), and no column narrows.
    connect(linesModel, &QAbstractItemModel::modelReset, this, [this] { fitColumns(false); });
    connect(linesModel, &ImportLinesModel::linesChanged, this, [this] { fitColumns(true); });
    connect(btnImport, &QPushButton::clicked, this, &ImportStatementWindow::importLines);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Before any file is read, this shows that no statement is read and disables Import.
    updateSums();
}

ImportStatementWindow::~ImportStatementWindow()
{
    // The thread must have ended before stopReader deletes it; cancelling first shortens the wait.
    cancelReading();
    stopReader();
    // Detached so the model keeps no pointer into the session that is about to be destroyed.
    linesModel->setSession(nullptr);
}

void ImportStatementWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormActivate does its work only on the first show.
    FormActivate();
}

// accept and reject both end here, so every way of closing cancels the reading thread and waits
// for it.
void ImportStatementWindow::done(int r)
{
    // A reading still going on stops with the window.
    cancelReading();
    stopReader();
    QDialog::done(r);
}

void ImportStatementWindow::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
    // Guarded so that filling cboAccount is not taken by defaultsChanged as a change by the user.
    m_settingControls = true;
    runCommand([&] {
        if (dmData) {
            // An empty first item leaves the default account code blank.
            cboAccount->addItem(QString());
            cboAccount->addItems(accountCodes(dmData->IBODatabase));
            cboAccount->setCurrentIndex(0);
        }
    });
    m_settingControls = false;
    // Called after the guard is cleared, because loadProfiles sets and clears the guard itself.
    loadProfiles();
}

void ImportStatementWindow::browse()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Open;
    r.title = QStringLiteral("Import Statement");
    // Opens in the folder of the file already named, or in the home folder when no file is named.
    r.folder = edtFile->text().isEmpty() ? QDir::homePath()
                                         : QFileInfo(edtFile->text()).absolutePath();
    r.filter = QStringLiteral("Bank statements (*.ofx *.qfx *.qif *.csv *.txt);;All files (*)");
    const QString file = ChooseFile(r, this);
    if (file.isEmpty())
        return;
    edtFile->setText(file);
    readStatement();
}

StatementFormat ImportStatementWindow::chosenFormat() const
{
    // The cases follow the order of the items added to cboFormat; Automatic gives Unknown, so the
    // format is guessed.
    switch (cboFormat->currentIndex()) {
    case 1:
        return StatementFormat::Ofx;
    case 2:
        return StatementFormat::Qif;
    case 3:
        return StatementFormat::Csv;
    default:
        return StatementFormat::Unknown;
    }
}

CsvMapping ImportStatementWindow::mappingFromControls() const
{
    CsvMapping m;
    const QString d = edtDelimiter->text();
    // The word tab in any case, or a backslash-t, gives a tab. Any other text that is not exactly
    // one character gives a null QChar, and updatePreview then shows no records.
    if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || d == QLatin1String("\\t"))
        m.delimiter = QLatin1Char('\t');
    else
        m.delimiter = d.size() == 1 ? d.at(0) : QChar();
    m.skip = spnSkip->value();
    m.dateCol = spnDateCol->value();
    // A name that is not known reads as Auto.
    m.dateOrder = dateOrderFromName(cboDateOrder->currentText()).value_or(DateOrder::Auto);
    // "auto" keeps the order the last reading found, so a saved mapping states one.
    if (m.dateOrder == DateOrder::Auto && m_lastDateOrder != DateOrder::Auto)
        m.dateOrder = m_lastDateOrder;
    // Only the amount columns of the chosen kind are set; the others keep the values of a default
    // CsvMapping.
    if (rbOneAmount->isChecked()) {
        m.amountCol = spnAmountCol->value();
        m.directionCol = spnDirectionCol->value();
    } else {
        m.debitCol = spnDebitCol->value();
        m.creditCol = spnCreditCol->value();
    }
    m.payeeCol = spnPayeeCol->value();
    m.descCol = spnDescCol->value();
    m.refCol = spnRefCol->value();
    m.balanceCol = spnBalanceCol->value();
    m.decimalComma = chkDecimalComma->isChecked();
    m.negate = chkNegate->isChecked();
    return m;
}

void ImportStatementWindow::showMapping(const CsvMapping &m)
{
    // Set while filling, so the valueChanged and toggled signals do not start a reading for each
    // control.
    m_settingControls = true;
    edtDelimiter->setText(m.delimiter == QLatin1Char('\t') ? QStringLiteral("tab")
                                                           : QString(m.delimiter));
    spnSkip->setValue(m.skip);
    spnDateCol->setValue(m.dateCol);
    cboDateOrder->setCurrentText(dateOrderName(m.dateOrder));
    // Two columns are shown only when no single amount column is set and a debit or credit column
    // is; amount 2 with debit 3 shows as one amount.
    const bool two = m.amountCol == 0 && (m.debitCol > 0 || m.creditCol > 0);
    rbOneAmount->setChecked(!two);
    rbDebitCredit->setChecked(two);
    // Called directly so the right boxes are enabled even when the radio state did not change and
    // no toggled signal came.
    amountKindChosen();
    if (!two)
        spnAmountCol->setValue(m.amountCol);
    // A two-column mapping clears the direction column.
    spnDirectionCol->setValue(two ? 0 : m.directionCol);
    spnDebitCol->setValue(m.debitCol);
    spnCreditCol->setValue(m.creditCol);
    spnPayeeCol->setValue(m.payeeCol);
    spnDescCol->setValue(m.descCol);
    spnRefCol->setValue(m.refCol);
    spnBalanceCol->setValue(m.balanceCol);
    chkDecimalComma->setChecked(m.decimalComma);
    chkNegate->setChecked(m.negate);
    m_settingControls = false;
}

void ImportStatementWindow::amountKindChosen()
{
    // Only the boxes of the checked kind can be edited, and mappingFromControls likewise reads
    // only those boxes.
    spnAmountCol->setEnabled(rbOneAmount->isChecked());
    spnDirectionCol->setEnabled(rbOneAmount->isChecked());
    spnDebitCol->setEnabled(!rbOneAmount->isChecked());
    spnCreditCol->setEnabled(!rbOneAmount->isChecked());
}

void ImportStatementWindow::mappingChanged()
{
    // There is nothing to reread without a file, and changes made by showMapping do not count as
    // the user's.
    if (m_settingControls || edtFile->text().isEmpty())
        return;
    readStatement();
}

void ImportStatementWindow::loadProfiles(const QString &select)
{
    // When loading fails, there are no saved mappings, the error is shown, and the box still gets
    // its blank first item.
    try {
        m_profiles = loadImportProfiles();
    } catch (const std::exception &e) {
        m_profiles.clear();
        showError(kCaption, errorMessage(e));
    }
    m_settingControls = true;
    cboProfile->clear();
    cboProfile->addItem(QString());
    for (const auto &p : m_profiles)
        cboProfile->addItem(p.first);
    // Selects the given name again, such as the name just saved.
    cboProfile->setCurrentText(select);
    m_settingControls = false;
}

void ImportStatementWindow::profileChosen()
{
    // Only a name that matches a saved mapping exactly changes anything; typed text that matches
    // none is ignored.
    const auto it = m_profiles.find(cboProfile->currentText());
    if (it == m_profiles.end())
        return;
    showMapping(it->second);
    if (!edtFile->text().isEmpty())
        readStatement();
}

void ImportStatementWindow::saveProfile()
{
    // Saved under the trimmed name, then the list is reloaded with that name selected; a failure
    // leaves the list as it was.
    const QString name = cboProfile->currentText().trimmed();
    try {
        saveImportProfile(name, mappingFromControls());
    } catch (const std::exception &e) {
        showError(kCaption, errorMessage(e));
        return;
    }
    loadProfiles(name);
}

void ImportStatementWindow::deleteProfile()
{
    const QString name = cboProfile->currentText().trimmed();
    // Only an existing mapping is deleted, and only after the user agrees.
    if (!m_profiles.count(name))
        return;
    if (!askYesNo(kCaption, QStringLiteral("Delete the saved mapping \"%1\" ?").arg(name)))
        return;
    try {
        deleteImportProfile(name);
    } catch (const std::exception &e) {
        showError(kCaption, errorMessage(e));
    }
    // Reloaded even when deleting failed, so the box shows what is stored.
    loadProfiles();
}

void ImportStatementWindow::updatePreview(const QByteArray &data, QChar delimiter)
{
    tblPreview->clear();
    // A null delimiter gives an empty preview instead of trying to split the text.
    const std::vector<CsvRecord> recs = delimiter.isNull()
            ? std::vector<CsvRecord>()
            : previewCsv(decodeStatementText(data), delimiter, PreviewRecords);
    // The widest record sets the column count, and shorter records leave their extra cells empty.
    int cols = 0;
    for (const CsvRecord &r : recs)
        cols = std::max(cols, int(r.fields.size()));
    tblPreview->setRowCount(int(recs.size()));
    tblPreview->setColumnCount(cols);
    QStringList heads;
    for (int c = 0; c < cols; ++c)
        heads << QString::number(c + 1);
    tblPreview->setHorizontalHeaderLabels(heads);
    QStringList rows;
    for (const CsvRecord &r : recs)
        rows << QStringLiteral("line %1").arg(r.lineNo);
    tblPreview->setVerticalHeaderLabels(rows);
    for (int r = 0; r < int(recs.size()); ++r)
        for (int c = 0; c < int(recs[size_t(r)].fields.size()); ++c)
            tblPreview->setItem(r, c, new QTableWidgetItem(recs[size_t(r)].fields.at(c)));
}

void ImportStatementWindow::clearLines()
{
    // The model is detached before the session is destroyed, so it never reads freed lines.
    linesModel->setSession(nullptr);
    m_session.reset();
}

void ImportStatementWindow::sayAboutFile(const QString &text)
{
    lblMapping->setText(text);
    lblMapping->setVisible(!text.isEmpty());
}

void ImportStatementWindow::cancelReading()
{
    // This only asks the job to stop; stopReader is what waits for the thread.
    if (m_job)
        m_job->control.cancel();
}

void ImportStatementWindow::setReadingState(bool reading)
{
    progressRead->setVisible(reading);
    btnCancelRead->setVisible(reading);
    btnCancelRead->setEnabled(reading);
    if (reading) {
        // The range is reset to 0 to 100 both ways, which undoes the busy bar set during learning.
        progressRead->setRange(0, 100);
        progressRead->setValue(0);
        m_progressTimer->start();
    } else {
        m_progressTimer->stop();
        progressRead->setRange(0, 100);
    }
    // The controls that would change the mapping, the defaults or the lines are locked while a
    // reading runs.
    for (QWidget *w : { static_cast<QWidget *>(grpMapping), static_cast<QWidget *>(cboAccount),
                        static_cast<QWidget *>(cboMethod), static_cast<QWidget *>(tblLines) })
        w->setEnabled(!reading);
}

void ImportStatementWindow::showReadProgress()
{
    if (!m_job)
        return;
    // Learning has no count, so the bar turns into a busy bar (maximum 0) and the label says how
    // many entries are being learned from.
    if (m_job->learning.load()) {
        // Checked so the range and text are set only on the first timer tick of the learning
        // phase.
        if (progressRead->maximum() != 0) {
            progressRead->setRange(0, 0); // as long as it takes
            lblCounts->setText(QStringLiteral("Learning from the journal's %1 entries ...")
                                       .arg(m_job->books ? m_job->books->size() : 0));
        }
        return;
    }
    const qint64 total = m_job->total.load();
    const qint64 done = m_job->done.load();
    // Percent done, capped at 100: 3 of 12 units shows 25.
    progressRead->setValue(total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 0);
}

void ImportStatementWindow::readStatement()
{
    // A reading under way gives way to the new one (what it learned stays).
    cancelReading();
    // Waits for the old thread and keeps its suggester if it built one, so the next reading need
    // not learn the books again.
    if (const auto old = stopReader(); old && old->learned)
        m_learned = std::move(old->learned);
    clearLines();
    sayAboutFile(QString());
    lblNotes->clear();
    lblNotes->setVisible(false);
    lblStatementAccount->setVisible(false);
    cboStatementAccount->setVisible(false);
    cboStatementAccount->clear();
    // Everything from the last file is cleared before the new one is looked at, so a failure below
    // leaves an empty window.
    m_all = Statement();
    const QString file = edtFile->text().trimmed();
    // Recorded even when the reading fails, so leaving the file box does not retry the same name.
    m_readFile = file;
    if (file.isEmpty())
        return;
    auto job = std::make_shared<ReadJob>();
    job->file = file;
    try {
        // Only the head of the file is read here, to guess the format and fill the preview.
        const QByteArray head = readStatementHead(file);
        StatementReadOptions &o = job->options;
        o.format = chosenFormat();
        if (o.format == StatementFormat::Unknown)
            o.format = guessStatementFormat(file, head);
        const bool csv = o.format == StatementFormat::Csv;
        // A CSV that isJournalCsv recognises needs no mapping, so the mapping box stays hidden for
        // it.
        const bool journal = csv && isJournalCsv(head);
        grpMapping->setVisible(csv && !journal);
        tblPreview->clear();
        tblPreview->setRowCount(0);
        const auto order = dateOrderFromName(cboDateOrder->currentText());
        o.qifDateOrder = order.value_or(DateOrder::Auto);
        if (csv && !journal) {
            o.mapping = mappingFromControls();
            // With auto chosen, the reader guesses the date order, but the mapping is checked as
            // day-month-year so it can pass its own check.
            o.guessDateOrder = order.value_or(DateOrder::Auto) == DateOrder::Auto;
            if (o.guessDateOrder)
                o.mapping.dateOrder = DateOrder::Auto;
            updatePreview(head, o.mapping.delimiter);
            CsvMapping checked = o.mapping;
            if (o.guessDateOrder)
                checked.dateOrder = DateOrder::DMY;
            const QString why = checked.problem();
            // A mapping that cannot work is explained in place of the lines, no thread is started,
            // and statementRead is still emitted.
            if (!why.isEmpty()) {
                sayAboutFile(why);
                updateSums();
                emit statementRead();
                return;
            }
        } else if (journal) {
            sayAboutFile(QStringLiteral(
                    "A Purselog journal export: every column is read as it was written."));
        }
    } catch (const ImportError &e) {
        showError(kCaption, errorMessage(e));
        updateSums();
        emit statementRead();
        return;
    }
    // The callback holds a raw pointer; the job stays alive while the thread runs, because the
    // thread's lambda holds its own shared_ptr.
    job->control.progress = [raw = job.get()](qint64 done, qint64 total) {
        raw->done.store(done);
        raw->total.store(total);
    };
    // Only while no suggester is kept; once m_learned is set, later readings reuse it.
    if (!m_learned && dmData) {
        // Read here, learned on the reading thread.
        try {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            job->books = ImportSession::learnedEntries(dmData->IBODatabase);
            job->accounts = accountCodes(dmData->IBODatabase);
            QApplication::restoreOverrideCursor();
        } catch (const std::exception &) {
            // The session learns them itself and says what is wrong.
            QApplication::restoreOverrideCursor();
            // With books reset, the thread only reads and skips learning.
            job->books.reset();
        }
    }
    m_job = job;
    // The thread captures only the shared job, not the window, so it touches no widget.
    m_reader = QThread::create([job] {
        try {
            job->result = readStatementFile(job->file, job->options, &job->control);
            // A reading cancelled just before the learning step skips it.
            if (job->books && !job->control.cancelled()) {
                job->learning.store(true);
                job->learned = suggesterFor(*job->books, job->accounts);
            }
        } catch (const ImportCancelled &e) {
            // A cancel also counts as a failure, so readFinished takes one path for both and shows
            // an error only when the reading was not cancelled.
            job->failed = job->cancelled = true;
            job->error = e.message();
        } catch (const ImportError &e) {
            job->failed = true;
            job->error = e.message();
        } catch (const std::exception &e) {
            job->failed = true;
            job->error = errorMessage(e);
        }
    });
    // finished is delivered on the GUI thread. Comparing with m_reader drops the signal of a
    // thread that stopReader has already stopped or that a newer reading has replaced.
    connect(m_reader, &QThread::finished, this, [this, reader = m_reader] {
        if (reader == m_reader)
            readFinished();
    });
    setReadingState(true);
    lblCounts->setText(QStringLiteral("Reading %1 ...").arg(QFileInfo(file).fileName()));
    // Import stays off until the lines are read and updateSums decides.
    btnImport->setEnabled(false);
    m_reader->start();
}

std::shared_ptr<ImportStatementWindow::ReadJob> ImportStatementWindow::stopReader()
{
    if (!m_reader)
        return nullptr;
    // Blocks until the thread ends; calling cancelReading first keeps the wait short.
    m_reader->wait();
    delete m_reader;
    m_reader = nullptr;
    setReadingState(false);
    // Moving m_job out clears it, so the timer and cancelReading see no job afterwards.
    return std::move(m_job);
}

void ImportStatementWindow::readFinished()
{
    // Null when the thread was already stopped, for example by readStatement or done, and then
    // there is nothing to take.
    const std::shared_ptr<ReadJob> job = stopReader();
    if (!job)
        return;
    // A suggester built before a failure or a cancel is still kept.
    if (job->learned)
        m_learned = std::move(job->learned);
    if (job->failed) {
        if (!job->cancelled)
            showError(kCaption, job->error);
        updateSums();
        if (job->cancelled)
            lblCounts->setText(QStringLiteral("Reading cancelled: no statement read."));
        emit statementRead();
        return;
    }
    m_all = std::move(job->result);
    // Remembers the date order the reading settled on, which mappingFromControls uses while auto
    // is chosen.
    if (m_all.dateOrder != DateOrder::Auto)
        m_lastDateOrder = m_all.dateOrder;
    if (m_all.accounts.size() > 1) {
        // One account at a time, chosen by the user; never merged unasked.
        m_settingControls = true;
        // Item 0 carries no data, which showStatement reads as no account chosen yet.
        cboStatementAccount->addItem(QStringLiteral("(choose one)"));
        for (const StatementAccount &a : m_all.accounts)
            cboStatementAccount->addItem(
                    QStringLiteral("%1 (%2, %3 lines)").arg(a.id, a.kind).arg(a.lines), a.id);
        // The all-accounts item carries a marker as its data, and showStatement tests for that
        // marker.
        cboStatementAccount->addItem(QStringLiteral("All accounts together"),
                                     QStringLiteral("\x01all"));
        cboStatementAccount->setCurrentIndex(0);
        m_settingControls = false;
        lblStatementAccount->setVisible(true);
        cboStatementAccount->setVisible(true);
        sayAboutFile(QStringLiteral("This file holds %1 accounts. Choose the one to "
                                    "import in \"Account in the file\".")
                             .arg(m_all.accounts.size()));
        updateSums();
        emit statementRead();
        return;
    }
    showStatement();
    emit statementRead();
}

void ImportStatementWindow::statementAccountChosen()
{
    // Ignored while the box is being filled or a reading runs, because m_all does not yet hold the
    // file's accounts.
    if (m_settingControls || m_reader)
        return;
    clearLines();
    showStatement();
}

void ImportStatementWindow::showStatement()
{
    clearLines();
    try {
        QString id;
        bool all = false;
        if (m_all.accounts.size() > 1) {
            const QString data = cboStatementAccount->currentData().toString();
            // Empty data comes from the first item of the chooser, which has none.
            if (data.isEmpty()) {
                updateSums();
                return; // no account chosen yet
            }
            all = data == QLatin1String("\x01all");
            if (!all)
                id = data;
            sayAboutFile(QString());
        }
        // When the file has one account or none, an empty id is passed with all set to false.
        const Statement st = statementForAccount(m_all, id, all);
        const QStringList notes = statementNotes(st);
        lblNotes->setText(notes.join(QLatin1Char('\n')));
        lblNotes->setVisible(!notes.isEmpty());
        ImportDefaults d;
        d.accountCode = cboAccount->currentText();
        d.payMethod = cboMethod->currentText();
        // No session can be built without books, so the lines stay empty and the error is shown.
        if (!dmData)
            throw ImportError(QStringLiteral("The books are not open."));
        m_session = std::make_unique<ImportSession>(dmData->IBODatabase, st, d,
                                                    m_learned ? m_learned->copy() : nullptr);
        linesModel->setSession(m_session.get());
    } catch (const ImportError &e) {
        showError(kCaption, errorMessage(e));
    } catch (const std::exception &e) {
        showException(e);
    }
    // Also reached after an error, so the counts fall back to showing that no statement is read.
    updateSums();
}

void ImportStatementWindow::defaultsChanged()
{
    // A change applies to the current session and refreshes the table; before a session exists,
    // the boxes alone hold it until showStatement reads them.
    if (m_settingControls || !m_session)
        return;
    ImportDefaults d;
    d.accountCode = cboAccount->currentText();
    d.payMethod = cboMethod->currentText();
    runCommand([&] { m_session->setDefaults(d); });
    linesModel->refresh();
}

void ImportStatementWindow::updateMakeRule()
{
    // The current index belongs to the filter, so it is mapped to the model's row before the
    // session is read.
    const QModelIndex at = linesView->mapToSource(tblLines->currentIndex());
    bool corrected = false;
    if (m_session && at.isValid() && at.row() < m_session->size()) {
        const ImportLine &l = m_session->lines()[size_t(at.row())];
        // Only a line the user corrected in its account, GST or payee can become a rule, and never
        // an entry taken whole from the file.
        corrected = !l.wholeEntry
                && (l.accountSource == ImportLine::Source::User
                    || l.gstSource == ImportLine::Source::User || l.payeeByUser);
    }
    btnMakeRule->setEnabled(corrected);
}

void ImportStatementWindow::makeRule()
{
    const QModelIndex at = linesView->mapToSource(tblLines->currentIndex());
    if (!m_session || !dmData || !at.isValid())
        return;
    const SuggestRule rule = m_session->ruleFromLine(at.row());
    const QString question =
            QStringLiteral("Make a rule: lines whose text %1 \"%2\" go to account %3, %4, payee "
                           "%5 ?")
                    .arg(rule.match == SuggestRule::Match::Regex ? QStringLiteral("matches")
                                                                 : QStringLiteral("contains"))
                    .arg(rule.pattern, rule.accountCode,
                         rule.includesGst ? QStringLiteral("with GST") : QStringLiteral("no GST"),
                         rule.payee);
    if (!askYesNo(kCaption, question))
        return;
    runCommand([&] {
        // The rule is added after the stored rules, so it is tried after all of them.
        std::vector<SuggestRule> kept = loadImportRules(dmData->IBODatabase);
        kept.push_back(rule);
        // The whole list is saved; when any problem comes back, the session keeps its old rules.
        const QStringList problems = saveImportRules(dmData->IBODatabase, kept);
        if (!problems.isEmpty()) {
            showError(kCaption,
                      QStringLiteral("The rule was not made:\n")
                              + problems.join(QLatin1Char('\n')));
            return;
        }
        // The session gets the full new list, and then the table is refreshed.
        m_session->setRules(kept);
        linesModel->refresh();
    });
}

void ImportStatementWindow::fitColumns(bool inView)
{
    // Words and figures are shown whole: each column is as wide as its
    // header and its widest cell. Only free text keeps a set width and is cut.
    QHeaderView *h = tblLines->horizontalHeader();
    const QFontMetrics fm(tblLines->font());
    // By default every row of the filtered view is measured.
    int first = 0, last = linesView->rowCount() - 1;
    if (inView && last >= 0) {
        const int top = tblLines->rowAt(0);
        // rowAt gives -1 below the last row, so a short table is measured to its end.
        const int bottom = tblLines->rowAt(tblLines->viewport()->height() - 1);
        first = std::max(0, top);
        last = bottom < 0 ? last : bottom;
    }
    for (int c = 0; c < ImportLinesModel::ColumnCount; ++c) {
        int w = h->sectionSizeHint(c);
        if (c == ImportLinesModel::ColPayee || c == ImportLinesModel::ColDescription) {
            // Free text takes FreeTextWidth, or more when its header needs it.
            tblLines->setColumnWidth(c, std::max(w, FreeTextWidth));
            continue;
        }
        int widest = -1, widestAt = -1;
        for (int r = first; r <= last; ++r) {
            // The text width finds the widest row cheaply, and only that row's cell is asked for a
            // full size hint, which includes padding and check boxes.
            const int tw = fm.horizontalAdvance(linesView->index(r, c).data().toString());
            if (tw > widest) {
                widest = tw;
                widestAt = r;
            }
        }
        if (widestAt >= 0)
            w = std::max(w, tblLines->sizeHintForIndex(linesView->index(widestAt, c)).width());
        if (inView)
            w = std::max(w, tblLines->columnWidth(c) - 2);
        tblLines->setColumnWidth(c, w + 2);
    }
}

void ImportStatementWindow::updateSums()
{
    if (!m_session) {
        lblCounts->setText(QStringLiteral("No statement read."));
        lblTotals->clear();
        btnImport->setEnabled(false);
        return;
    }
    const ImportSession &s = *m_session;
    // 10 lines, of which 7 are ready, 2 duplicate, 1 refused and 6 ticked, read as 10 lines: 7
    // ready, 2 duplicate, 1 refused; 6 ticked.
    lblCounts->setText(QStringLiteral("%1 lines: %2 ready, %3 duplicate, %4 refused; %5 ticked")
                               .arg(s.size())
                               .arg(s.count(ImportLine::Status::Ready))
                               .arg(s.count(ImportLine::Status::Duplicate))
                               .arg(s.count(ImportLine::Status::Refused))
                               .arg(s.tickedCount()));
    // The totals count ticked lines only.
    const ImportSession::Totals t = s.tickedTotals();
    lblTotals->setText(QStringLiteral("PURCHASES: %1 lines, %2    PAYMENTS: %3 lines, %4")
                               .arg(t.purchases)
                               .arg(t.purchasesAmount.toString(2))
                               .arg(t.payments)
                               .arg(t.paymentsAmount.toString(2)));
    // Import is enabled only when at least one line is ticked.
    btnImport->setEnabled(s.tickedCount() > 0);
}

void ImportStatementWindow::importLines()
{
    if (!m_session || m_session->tickedCount() == 0) {
        ShowMsg(kCaption, QStringLiteral("No lines are ticked: there is nothing to import."),
                mtInformation, mbOK, 0, 1, 0);
        return;
    }
    const int n = m_session->tickedCount();
    if (!askYesNo(kCaption, QStringLiteral("Import %1 entries into the journal ?").arg(n)))
        return;
    progressImport->setRange(0, n);
    progressImport->setValue(0);
    progressImport->setVisible(true);
    // The whole window is disabled during the write, and the processEvents call below also leaves
    // out user input.
    setEnabled(false);
    try {
        m_imported = m_session->write(
                [this](int done, int total) {
                    // The bar moves every 100 lines and at the end: with 250 lines it moves at
                    // 100, 200 and 250.
                    if (done % 100 == 0 || done == total) {
                        progressImport->setValue(done);
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    }
                    // Returning true each time lets the write go on, so this progress step offers
                    // no cancel.
                    return true;
                },
                QFileInfo(edtFile->text()).fileName());
    } catch (const std::exception &e) {
        setEnabled(true);
        progressImport->setVisible(false);
        showException(e); // nothing was written
        linesModel->refresh();
        return;
    }
    setEnabled(true);
    // Lines that another import wrote first are left out and reported, and the window still closes
    // as accepted.
    if (const int late = m_session->lastWriteSkipped())
        ShowMsg(kCaption,
                QStringLiteral("%1 entries were imported. %2 lines were left out: another import "
                               "wrote them into the journal while this one waited its turn.")
                        .arg(m_imported)
                        .arg(late),
                mtInformation, mbOK, 0, 1, 0);
    accept();
}
