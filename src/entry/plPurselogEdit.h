#pragma once
// The journal entry editor: adds one entry (iPid 0) or changes the entry that
// is the current row of dmItem->qryPurselog. The caller creates it with its
// window as owner, sets iTop, iLeft, iPid and dmItem, exec()s it and deletes
// it; the entry is written and committed before exec() returns, or not at all.

#include <QDate>
#include "plRowGuard.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class DocumentPreview;
class MoneyEdit;
class DateEdit;
class TData;
class TIB_DSQL;
class TIBOQuery;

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
    QPushButton *cxButtonHISTORY = nullptr; // an existing entry's changes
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
    // The payee box completes from the payees in the books.
    QCompleter *payeeCompleter() const { return m_payeeCompleter; }

    void CalcGSTAmount();
    QString GetAccountDescription(const QString &sCode) const;
    bool ValidatePurselogItem();
    void SavePurselogItem();

    void cxButtonSAVEClick();
    void cxButtonCANCELClick();
    void cxButtonHISTORYClick();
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
    void showEntry(const TIBOQuery &q); // the query's current row into the boxes
    // The entry as the books hold it now, after another user changed it.
    void reloadEntry();
    void loadAccounts();
    void accountCodeCommitted();
    void buildDocumentsPanel();
    void loadDocuments(int select = 0);
    void showSelectedDocument();
    bool dropFiles(QEvent *e);

    QStringList m_pendingFiles;
    QDate m_entryDate; // as stored, for the question before a document goes
    void loadPayees();
    void payeeChosen(const QString &payee);

    bool bFirst = true;
    bool bCanClose = false;
    bool bAdding = true;
    bool m_inNewAccount = false;
    bool m_codeTyped = false;
    QStringList slAccounts;
    std::unique_ptr<TIB_DSQL> IB_DSQL;

    // What a payee's latest entry was posted to, for a new entry to the same payee.
    struct PayeeDefaults
    {
        QDate date;
        qint64 pid = 0;
        QString accountCode;
        bool includesGst = true;
    };
    QHash<QString, PayeeDefaults> m_payees;
    bool m_payeesLoaded = false;
    QCompleter *m_payeeCompleter = nullptr;
    bool m_accountSetByUser = false;
    bool m_gstSetByUser = false;
    SeenRow m_seen; // the entry as the boxes were filled from it
};
