#pragma once
// File > Import Statement: a bank statement read into a grid where every
// line can be looked at, changed, ticked or unticked before anything is
// written; the ticked lines then go into the journal in one transaction.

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
class TData;

class ImportStatementWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImportStatementWindow(QWidget *owner = nullptr);
    ~ImportStatementWindow() override;

    TData *dmData = nullptr; // the main connection, not owned
    int importedCount() const { return m_imported; }

    // Reads the file named in the file box with the chosen format and mapping.
    void readStatement();
    void importLines();
    ImportSession *session() const { return m_session.get(); }

    QLineEdit *edtFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    QComboBox *cboFormat = nullptr;
    QGroupBox *grpMapping = nullptr;
    QComboBox *cboProfile = nullptr;
    QPushButton *btnSaveProfile = nullptr;
    QPushButton *btnDeleteProfile = nullptr;
    QLineEdit *edtDelimiter = nullptr;
    QSpinBox *spnSkip = nullptr;
    QSpinBox *spnDateCol = nullptr;
    QComboBox *cboDateOrder = nullptr;
    QRadioButton *rbOneAmount = nullptr;
    QRadioButton *rbDebitCredit = nullptr;
    QSpinBox *spnAmountCol = nullptr;
    QSpinBox *spnDebitCol = nullptr;
    QSpinBox *spnCreditCol = nullptr;
    QSpinBox *spnPayeeCol = nullptr;
    QSpinBox *spnDescCol = nullptr;
    QSpinBox *spnRefCol = nullptr;
    QLabel *lblMapping = nullptr;
    QTableWidget *tblPreview = nullptr;
    QComboBox *cboAccount = nullptr;
    QComboBox *cboMethod = nullptr;
    QTableView *tblLines = nullptr;
    ImportLinesModel *linesModel = nullptr;
    QLabel *lblCounts = nullptr;
    QLabel *lblTotals = nullptr;
    QProgressBar *progressImport = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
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
    void clearLines();
    StatementFormat chosenFormat() const;

    bool bFirst = true;
    bool m_settingControls = false;
    QString m_readFile; // the file the lines were read from, as typed
    std::map<QString, CsvMapping> m_profiles;
    std::unique_ptr<ImportSession> m_session;
    int m_imported = 0;
};
