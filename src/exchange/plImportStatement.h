#pragma once
// File > Import Statement: a bank statement read into a grid where every
// line can be looked at, changed, ticked or unticked before anything is
// written; the ticked lines then go into the journal in one transaction.
//
// The file is read on a thread of its own, with a progress bar and Cancel,
// so the window answers while a large statement is read; the same thread
// then learns the journal's entries (read on the window's connection) for
// the suggestions, once for the window. The lines are weighed against the
// books on the window's own connection.

#include "plImportLinesModel.h"
#include "plStatementReaders.h"

#include <QDialog>

#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QThread;
class QTimer;
class TData;

class ImportStatementWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImportStatementWindow(QWidget *owner = nullptr);
    ~ImportStatementWindow() override;

    TData *dmData = nullptr; // the main connection, not owned
    int importedCount() const { return m_imported; }

    // Starts reading the file named in the file box with the chosen format
    // and mapping; statementRead() follows when it is done.
    void readStatement();
    bool isReading() const { return m_reader != nullptr; }
    void cancelReading();
    void importLines();
    ImportSession *session() const { return m_session.get(); }

    QLineEdit *edtFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    QComboBox *cboFormat = nullptr;
    QComboBox *cboDateOrder = nullptr;
    QLabel *lblStatementAccount = nullptr;
    QComboBox *cboStatementAccount = nullptr;
    QProgressBar *progressRead = nullptr;
    QPushButton *btnCancelRead = nullptr;
    QGroupBox *grpMapping = nullptr;
    QComboBox *cboProfile = nullptr;
    QPushButton *btnSaveProfile = nullptr;
    QPushButton *btnDeleteProfile = nullptr;
    QLineEdit *edtDelimiter = nullptr;
    QSpinBox *spnSkip = nullptr;
    QSpinBox *spnDateCol = nullptr;
    QRadioButton *rbOneAmount = nullptr;
    QRadioButton *rbDebitCredit = nullptr;
    QSpinBox *spnAmountCol = nullptr;
    QSpinBox *spnDirectionCol = nullptr;
    QSpinBox *spnDebitCol = nullptr;
    QSpinBox *spnCreditCol = nullptr;
    QSpinBox *spnPayeeCol = nullptr;
    QSpinBox *spnDescCol = nullptr;
    QSpinBox *spnRefCol = nullptr;
    QSpinBox *spnBalanceCol = nullptr;
    QCheckBox *chkDecimalComma = nullptr;
    QCheckBox *chkNegate = nullptr;
    QLabel *lblMapping = nullptr;
    QTableWidget *tblPreview = nullptr;
    QLabel *lblNotes = nullptr;
    QComboBox *cboAccount = nullptr;
    QComboBox *cboMethod = nullptr;
    QTableView *tblLines = nullptr;
    ImportLinesModel *linesModel = nullptr;
    ImportLinesFilter *linesView = nullptr; // what tblLines shows: sorted, perhaps filtered
    QCheckBox *chkOnlyCheck = nullptr;
    QPushButton *btnMakeRule = nullptr; // a rule from the current line, once corrected
    QLabel *lblCounts = nullptr;
    QLabel *lblTotals = nullptr;
    QProgressBar *progressImport = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    // A reading has ended: lines shown, an error told, or cancelled.
    void statementRead();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    struct ReadJob;
    void FormActivate();
    void browse();
    CsvMapping mappingFromControls() const;
    void showMapping(const CsvMapping &m);
    void mappingChanged();
    void amountKindChosen();
    void profileChosen();
    void saveProfile();
    void deleteProfile();
    void loadProfiles(const QString &select = QString());
    void defaultsChanged();
    void updatePreview(const QByteArray &data, QChar delimiter);
    void updateSums();
    void fitColumns(bool inView); // inView: only the lines in view, and no column narrows
    void makeRule();
    void updateMakeRule();
    void clearLines();
    void readFinished();
    std::shared_ptr<ReadJob> stopReader(); // waits for the reading thread and takes its job
    void showReadProgress();
    void statementAccountChosen();
    void showStatement();
    void setReadingState(bool reading);
    void sayAboutFile(const QString &text); // the line above the CSV columns, hidden when empty
    StatementFormat chosenFormat() const;

    bool bFirst = true;
    bool m_settingControls = false;
    QString m_readFile; // the file the lines were read from, as typed
    std::map<QString, CsvMapping> m_profiles;
    std::unique_ptr<ImportSession> m_session;
    std::unique_ptr<LineSuggester> m_learned; // the books, learned once for the window
    int m_imported = 0;
    QThread *m_reader = nullptr;
    std::shared_ptr<ReadJob> m_job;
    QTimer *m_progressTimer = nullptr;
    Statement m_all; // every account of the file read last
    DateOrder m_lastDateOrder = DateOrder::Auto; // the order the last reading used
};
