#pragma once
// The journal entry editor: adds one entry (iPid 0) or changes the entry that
// is the current row of dmItem->qryPurselog. The caller creates it with its
// window as owner, sets iTop, iLeft, iPid and dmItem, exec()s it and deletes
// it; the entry is written and committed before exec() returns, or not at all.

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class DocumentPreview;
class MoneyEdit;
class DateEdit;
class TData;
class TIB_DSQL;

class TEditPurselog : public QDialog
{
    Q_OBJECT
public:
    explicit TEditPurselog(QWidget *owner = nullptr);
    ~TEditPurselog() override;

    TData *dmItem = nullptr; // not owned
    int iPid = 0; // 0: a new entry
    int iTop = 0;
    int iLeft = 0;

    QLineEdit *cxTextEditPID = nullptr;
    QComboBox *cxComboBoxJRNLTYPE = nullptr;
    DateEdit *cxDateEditJRNLDATE = nullptr;
    QComboBox *cxComboBoxPAYMETHOD = nullptr;
    QLineEdit *cxTextEditPAYEE = nullptr;
    QLineEdit *cxTextEditDESCRIPTION = nullptr;
    QLineEdit *cxTextEditREFERENCE = nullptr;
    QComboBox *cxComboBoxACCOUNTCODE = nullptr;
    QLabel *cxLabelACNTDESCRIPTION = nullptr;
    MoneyEdit *cxCurrencyEditAMOUNT = nullptr;
    QCheckBox *cxCheckBoxINCLUDESGST = nullptr;
    MoneyEdit *cxCurrencyEditGST = nullptr;
    QCheckBox *cxCheckBoxOVERRIDEGST = nullptr;
    QPushButton *cxButtonCANCEL = nullptr;
    QPushButton *cxButtonSAVE = nullptr;

    // The entry's documents: those kept in the books, and, for a new entry,
    // the files that will be attached when it is saved.
    QListWidget *documentsList = nullptr;
    DocumentPreview *documentPreview = nullptr;
    QPushButton *attachButton = nullptr;
    QPushButton *openDocumentButton = nullptr;
    QPushButton *removeDocumentButton = nullptr;

    bool adding() const { return bAdding; }
    const QStringList &accountCodes() const { return slAccounts; }

    void CalcGSTAmount();
    QString GetAccountDescription(const QString &sCode) const;
    bool ValidatePurselogItem();
    void SavePurselogItem();

    void cxButtonSAVEClick();
    void cxButtonCANCELClick();
    void cxComboBox1PropertiesNewLookupDisplayText(const QString &aText);
    // Every close but the one after a save asks first; true: the dialog may close.
    bool FormCloseQuery();
    void reject() override;

    // Attaching: to an entry in the books at once, each attach on its own
    // and whatever Save or Cancel do later; to a new entry when it is saved,
    // in the same transaction. Dropped files come here too.
    void attachFiles(const QStringList &paths);
    void attachButtonClick(); // a file dialog, several files at once
    void openDocumentClick(); // the desktop's viewer, from a private copy
    void removeDocumentClick(); // asks first
    QStringList pendingFiles() const { return m_pendingFiles; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormActivate();
    void loadEntry();
    void loadAccounts();
    void accountCodeCommitted();
    void buildDocumentsPanel();
    void loadDocuments(int select = 0);
    void showSelectedDocument();
    bool dropFiles(QEvent *e);

    QStringList m_pendingFiles;
    QDate m_entryDate; // as stored, for the question before a document goes

    bool bFirst = true;
    bool bCanClose = false;
    bool bAdding = true;
    bool m_inNewAccount = false;
    bool m_codeTyped = false;
    QStringList slAccounts;
    std::unique_ptr<TIB_DSQL> IB_DSQL;
};
