#include "plImportStatement.h"

#include "plData.h"
#include "plExport.h"
#include "plMessages.h"
#include "plCsv.h"
#include "plImportProfiles.h"
#include "plMsgBox.h"
#include "plTextDecode.h"

#include <QApplication>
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
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("IMPORT");
constexpr int PreviewRecords = 8;

QSpinBox *columnBox(QWidget *parent, const char *name, int min)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, 200);
    if (min == 0)
        s->setSpecialValueText(QStringLiteral("none"));
    return s;
}

} // namespace

// --- the window -----------------------------------------------------------------

ImportStatementWindow::ImportStatementWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ImportStatement"));
    setWindowTitle(QStringLiteral("Import Statement"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(1260, 760);
    auto *lay = new QVBoxLayout(this);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Statement file"), this));
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    fileRow->addWidget(edtFile, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(btnBrowse);
    fileRow->addWidget(new QLabel(QStringLiteral("Format"), this));
    cboFormat = new QComboBox(this);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    cboFormat->addItems({ QStringLiteral("Automatic"), QStringLiteral("OFX / QFX"),
                          QStringLiteral("QIF"), QStringLiteral("CSV") });
    fileRow->addWidget(cboFormat);
    lay->addLayout(fileRow);

    lblMapping = new QLabel(this);
    lblMapping->setObjectName(QStringLiteral("lblMapping"));
    lblMapping->setWordWrap(true);
    lay->addWidget(lblMapping);

    grpMapping = new QGroupBox(QStringLiteral("CSV columns (counted from 1)"), this);
    grpMapping->setObjectName(QStringLiteral("grpMapping"));
    auto *mapLay = new QVBoxLayout(grpMapping);
    auto *profileRow = new QHBoxLayout;
    profileRow->addWidget(new QLabel(QStringLiteral("Saved mapping"), grpMapping));
    cboProfile = new QComboBox(grpMapping);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    cboProfile->setEditable(true);
    cboProfile->setInsertPolicy(QComboBox::NoInsert);
    cboProfile->setMinimumWidth(220);
    profileRow->addWidget(cboProfile);
    btnSaveProfile = new QPushButton(QStringLiteral("Save &Mapping"), grpMapping);
    btnSaveProfile->setObjectName(QStringLiteral("btnSaveProfile"));
    profileRow->addWidget(btnSaveProfile);
    btnDeleteProfile = new QPushButton(QStringLiteral("Delete Mapping"), grpMapping);
    btnDeleteProfile->setObjectName(QStringLiteral("btnDeleteProfile"));
    profileRow->addWidget(btnDeleteProfile);
    profileRow->addStretch(1);
    mapLay->addLayout(profileRow);

    edtDelimiter = new QLineEdit(QStringLiteral(","), grpMapping);
    edtDelimiter->setObjectName(QStringLiteral("edtDelimiter"));
    edtDelimiter->setMaxLength(3);
    edtDelimiter->setToolTip(QStringLiteral("One character, or \"tab\""));
    spnSkip = columnBox(grpMapping, "spnSkip", 0);
    spnSkip->setSpecialValueText(QString());
    spnDateCol = columnBox(grpMapping, "spnDateCol", 1);
    cboDateOrder = new QComboBox(grpMapping);
    cboDateOrder->setObjectName(QStringLiteral("cboDateOrder"));
    cboDateOrder->addItems({ QStringLiteral("dmy"), QStringLiteral("mdy"), QStringLiteral("ymd") });
    // The two ways a bank writes its amounts, each over its own columns.
    rbOneAmount = new QRadioButton(QStringLiteral("One signed amount"), grpMapping);
    rbOneAmount->setObjectName(QStringLiteral("rbOneAmount"));
    rbDebitCredit = new QRadioButton(QStringLiteral("Debit and credit"), grpMapping);
    rbDebitCredit->setObjectName(QStringLiteral("rbDebitCredit"));
    spnAmountCol = columnBox(grpMapping, "spnAmountCol", 1);
    spnDebitCol = columnBox(grpMapping, "spnDebitCol", 0);
    spnDebitCol->setPrefix(QStringLiteral("debit "));
    spnCreditCol = columnBox(grpMapping, "spnCreditCol", 0);
    spnCreditCol->setPrefix(QStringLiteral("credit "));
    spnPayeeCol = columnBox(grpMapping, "spnPayeeCol", 0);
    spnDescCol = columnBox(grpMapping, "spnDescCol", 0);
    spnRefCol = columnBox(grpMapping, "spnRefCol", 0);
    auto *g = new QGridLayout;
    const std::pair<QWidget *, QWidget *> cells[] = {
        { new QLabel(QStringLiteral("Delimiter"), grpMapping), edtDelimiter },
        { new QLabel(QStringLiteral("Header lines"), grpMapping), spnSkip },
        { new QLabel(QStringLiteral("Date column"), grpMapping), spnDateCol },
        { new QLabel(QStringLiteral("Date order"), grpMapping), cboDateOrder },
        { rbOneAmount, spnAmountCol },
        { rbDebitCredit, spnDebitCol },
        { nullptr, spnCreditCol },
        { new QLabel(QStringLiteral("Payee column"), grpMapping), spnPayeeCol },
        { new QLabel(QStringLiteral("Description column"), grpMapping), spnDescCol },
        { new QLabel(QStringLiteral("Reference column"), grpMapping), spnRefCol },
    };
    int col = 0;
    for (const auto &[label, box] : cells) {
        if (label)
            g->addWidget(label, 0, col);
        g->addWidget(box, 1, col);
        g->setColumnStretch(col, 1);
        ++col;
    }
    mapLay->addLayout(g);
    tblPreview = new QTableWidget(grpMapping);
    tblPreview->setObjectName(QStringLiteral("tblPreview"));
    tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPreview->setWordWrap(false);
    tblPreview->setFixedHeight(130);
    mapLay->addWidget(tblPreview);
    grpMapping->setVisible(false);
    lay->addWidget(grpMapping);

    auto *defRow = new QHBoxLayout;
    defRow->addWidget(new QLabel(QStringLiteral("Default account code"), this));
    cboAccount = new QComboBox(this);
    cboAccount->setObjectName(QStringLiteral("cboAccount"));
    cboAccount->setEditable(true);
    cboAccount->setInsertPolicy(QComboBox::NoInsert);
    cboAccount->setMinimumWidth(140);
    defRow->addWidget(cboAccount);
    defRow->addWidget(new QLabel(QStringLiteral("Default payment method"), this));
    cboMethod = new QComboBox(this);
    cboMethod->setObjectName(QStringLiteral("cboMethod"));
    cboMethod->setEditable(true);
    cboMethod->setInsertPolicy(QComboBox::NoInsert);
    cboMethod->addItems(paymentMethods());
    cboMethod->setCurrentText(ImportDefaults().payMethod);
    defRow->addWidget(cboMethod);
    defRow->addStretch(1);
    lay->addLayout(defRow);

    linesModel = new ImportLinesModel(this);
    tblLines = new QTableView(this);
    tblLines->setObjectName(QStringLiteral("tblLines"));
    tblLines->setModel(linesModel);
    tblLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblLines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    tblLines->verticalHeader()->setVisible(false);
    tblLines->setWordWrap(false);
    tblLines->horizontalHeader()->setStretchLastSection(false);
    const int widths[] = { 24, 44, 170, 80, 78, 90, 80, 185, 185, 95, 80, 58, 60 };
    for (int i = 0; i < ImportLinesModel::ColumnCount; ++i)
        tblLines->setColumnWidth(i, widths[i]);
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
    for (QPushButton *b : { btnBrowse, btnSaveProfile, btnDeleteProfile, btnImport, btnClose })
        b->setAutoDefault(false);

    showMapping(CsvMapping{ QLatin1Char(','), 0, 1, DateOrder::DMY, 2, 0, 0, 3, 0, 0 });

    connect(btnBrowse, &QPushButton::clicked, this, &ImportStatementWindow::browse);
    // Leaving the box (another window, another control) must not throw away
    // the lines the user has been mending: only a new file name reads again.
    connect(edtFile, &QLineEdit::editingFinished, this, [this] {
        if (!edtFile->text().isEmpty() && edtFile->text().trimmed() != m_readFile)
            readStatement();
    });
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtFile->text().isEmpty())
            readStatement();
    });
    for (QSpinBox *s : { spnSkip, spnDateCol, spnAmountCol, spnDebitCol, spnCreditCol, spnPayeeCol,
                         spnDescCol, spnRefCol })
        connect(s, &QSpinBox::valueChanged, this, &ImportStatementWindow::mappingChanged);
    connect(edtDelimiter, &QLineEdit::textEdited, this, &ImportStatementWindow::mappingChanged);
    connect(cboDateOrder, &QComboBox::currentIndexChanged, this,
            &ImportStatementWindow::mappingChanged);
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
    connect(linesModel, &ImportLinesModel::linesChanged, this, &ImportStatementWindow::updateSums);
    connect(btnImport, &QPushButton::clicked, this, &ImportStatementWindow::importLines);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    updateSums();
}

ImportStatementWindow::~ImportStatementWindow()
{
    linesModel->setSession(nullptr);
}

void ImportStatementWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void ImportStatementWindow::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
    m_settingControls = true;
    runCommand([&] {
        if (dmData) {
            cboAccount->addItem(QString());
            cboAccount->addItems(accountCodes(dmData->IBODatabase));
            cboAccount->setCurrentIndex(0);
        }
    });
    m_settingControls = false;
    loadProfiles();
}

void ImportStatementWindow::browse()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::Open;
    r.title = QStringLiteral("Import Statement");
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
    if (d.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || d == QLatin1String("\\t"))
        m.delimiter = QLatin1Char('\t');
    else
        m.delimiter = d.size() == 1 ? d.at(0) : QChar();
    m.skip = spnSkip->value();
    m.dateCol = spnDateCol->value();
    m.dateOrder = dateOrderFromName(cboDateOrder->currentText()).value_or(DateOrder::DMY);
    if (rbOneAmount->isChecked()) {
        m.amountCol = spnAmountCol->value();
    } else {
        m.debitCol = spnDebitCol->value();
        m.creditCol = spnCreditCol->value();
    }
    m.payeeCol = spnPayeeCol->value();
    m.descCol = spnDescCol->value();
    m.refCol = spnRefCol->value();
    return m;
}

void ImportStatementWindow::showMapping(const CsvMapping &m)
{
    m_settingControls = true;
    edtDelimiter->setText(m.delimiter == QLatin1Char('\t') ? QStringLiteral("tab")
                                                           : QString(m.delimiter));
    spnSkip->setValue(m.skip);
    spnDateCol->setValue(m.dateCol);
    cboDateOrder->setCurrentText(
            dateOrderName(m.dateOrder == DateOrder::Auto ? DateOrder::DMY : m.dateOrder));
    const bool two = m.amountCol == 0 && (m.debitCol > 0 || m.creditCol > 0);
    rbOneAmount->setChecked(!two);
    rbDebitCredit->setChecked(two);
    amountKindChosen();
    if (!two)
        spnAmountCol->setValue(m.amountCol);
    spnDebitCol->setValue(m.debitCol);
    spnCreditCol->setValue(m.creditCol);
    spnPayeeCol->setValue(m.payeeCol);
    spnDescCol->setValue(m.descCol);
    spnRefCol->setValue(m.refCol);
    m_settingControls = false;
}

void ImportStatementWindow::amountKindChosen()
{
    spnAmountCol->setEnabled(rbOneAmount->isChecked());
    spnDebitCol->setEnabled(!rbOneAmount->isChecked());
    spnCreditCol->setEnabled(!rbOneAmount->isChecked());
}

void ImportStatementWindow::mappingChanged()
{
    if (m_settingControls || edtFile->text().isEmpty())
        return;
    readStatement();
}

void ImportStatementWindow::loadProfiles(const QString &select)
{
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
    cboProfile->setCurrentText(select);
    m_settingControls = false;
}

void ImportStatementWindow::profileChosen()
{
    const auto it = m_profiles.find(cboProfile->currentText());
    if (it == m_profiles.end())
        return;
    showMapping(it->second);
    if (!edtFile->text().isEmpty())
        readStatement();
}

void ImportStatementWindow::saveProfile()
{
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
    if (!m_profiles.count(name))
        return;
    if (!askYesNo(kCaption, QStringLiteral("Delete the saved mapping \"%1\" ?").arg(name)))
        return;
    try {
        deleteImportProfile(name);
    } catch (const std::exception &e) {
        showError(kCaption, errorMessage(e));
    }
    loadProfiles();
}

void ImportStatementWindow::updatePreview(const QByteArray &data, QChar delimiter)
{
    tblPreview->clear();
    const std::vector<CsvRecord> recs = delimiter.isNull()
            ? std::vector<CsvRecord>()
            : previewCsv(decodeStatementText(data.left(256 * 1024)), delimiter, PreviewRecords);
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
    linesModel->setSession(nullptr);
    m_session.reset();
}

void ImportStatementWindow::readStatement()
{
    clearLines();
    lblMapping->clear();
    const QString file = edtFile->text().trimmed();
    m_readFile = file;
    if (file.isEmpty())
        return;
    try {
        const QByteArray data = readStatementBytes(file);
        StatementReadOptions o;
        o.format = chosenFormat();
        if (o.format == StatementFormat::Unknown)
            o.format = guessStatementFormat(file, data.left(4096));
        const bool csv = o.format == StatementFormat::Csv;
        const bool journal = csv && isJournalCsv(data);
        grpMapping->setVisible(csv && !journal);
        tblPreview->clear();
        tblPreview->setRowCount(0);
        if (csv && !journal) {
            o.mapping = mappingFromControls();
            updatePreview(data, o.mapping.delimiter);
            const QString why = o.mapping.problem();
            if (!why.isEmpty()) {
                lblMapping->setText(why);
                updateSums();
                return;
            }
        } else if (journal) {
            lblMapping->setText(QStringLiteral(
                    "A Purselog journal export: every column is read as it was written."));
        }
        const Statement st = readStatementFile(file, o);
        ImportDefaults d;
        d.accountCode = cboAccount->currentText();
        d.payMethod = cboMethod->currentText();
        if (!dmData)
            throw ImportError(QStringLiteral("The books are not open."));
        m_session = std::make_unique<ImportSession>(dmData->IBODatabase, st, d);
        linesModel->setSession(m_session.get());
    } catch (const ImportError &e) {
        showError(kCaption, errorMessage(e));
    } catch (const std::exception &e) {
        showException(e);
    }
    updateSums();
}

void ImportStatementWindow::defaultsChanged()
{
    if (m_settingControls || !m_session)
        return;
    ImportDefaults d;
    d.accountCode = cboAccount->currentText();
    d.payMethod = cboMethod->currentText();
    runCommand([&] { m_session->setDefaults(d); });
    linesModel->refresh();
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
    lblCounts->setText(QStringLiteral("%1 lines: %2 ready, %3 duplicate, %4 refused; %5 ticked")
                               .arg(s.size())
                               .arg(s.count(ImportLine::Status::Ready))
                               .arg(s.count(ImportLine::Status::Duplicate))
                               .arg(s.count(ImportLine::Status::Refused))
                               .arg(s.tickedCount()));
    const ImportSession::Totals t = s.tickedTotals();
    lblTotals->setText(QStringLiteral("PURCHASES: %1 lines, %2    PAYMENTS: %3 lines, %4")
                               .arg(t.purchases)
                               .arg(t.purchasesAmount.toString(2))
                               .arg(t.payments)
                               .arg(t.paymentsAmount.toString(2)));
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
    setEnabled(false);
    try {
        m_imported = m_session->write(
                [this](int done, int total) {
                    if (done % 100 == 0 || done == total) {
                        progressImport->setValue(done);
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    }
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
    accept();
}
