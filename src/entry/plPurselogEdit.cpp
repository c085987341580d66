/*
 * Edits one journal (purselog) entry, adds a new one, and keeps its documents. The caller sets
 * dmItem, iPid and iLeft/iTop before the first show: FormActivate reads them then, and either
 * fills the boxes from the journal row or blanks them for a new entry (iPid 0). It then reads the
 * account codes and the documents. Save runs CalcGSTAmount, then ValidatePurselogItem, then
 * SavePurselogItem. An edit is written only over the row seen when it was loaded (m_seen), and an
 * undo step is recorded with it. Files attached to an entry not yet saved wait in m_pendingFiles
 * and go into the books, together with the entry, in one transaction. Payee completion reads the
 * journal already in memory the first time the payee box gets focus.
 */
#include "plPurselogEdit.h"

#include "plAccountsEdit.h"
#include "plData.h"
#include "plDocumentCopies.h"
#include "plDocumentPreview.h"
#include "plDocumentStore.h"
#include "plMsgBox.h"
#include "plDateEdit.h"
#include "plDialogs.h"
#include "plDates.h"
#include "plMessages.h"
#include "plMoney.h"
#include "plTextHelpers.h"
#include "plHints.h"
#include "plHistoryWindow.h"
#include "plJournalEntry.h"
#include "plMoneyEdit.h"
#include "plSql.h"
#include "plUndoStep.h"
#include "plUpperCase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDropEvent>
#include <QFileInfo>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringListModel>
#include <QUrl>

namespace {

// The columns of the journal hold at most this many characters of a typed type or method.
constexpr int kChoiceLength = 20;

// An editable list that keeps typed text as typed: "cheque" must not become
// "CHEQUE" by matching an item regardless of case.
QComboBox *choiceBox(QWidget *parent, const char *name, const QStringList &items, QRect geometry)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // The completer would otherwise match items ignoring case and complete typed text into an
    // item's spelling.
    c->completer()->setCaseSensitivity(Qt::CaseSensitive);
    MakeWholeCharacters(c->lineEdit(), kChoiceLength);
    c->setGeometry(geometry);
    return c;
}

// A stored amount keeps all its decimals in the box, so saving an unchanged
// entry never rounds it.
void showMoney(MoneyEdit *box, Money m)
{
    box->setValue(m);
    // The value read back differs when the box kept fewer decimals than the stored amount. Setting
    // the text with four decimals then shows the amount whole, so the next read returns it
    // unchanged.
    if (box->value() != m)
        box->setText(m.toString(4));
}
} // namespace

TEditPurselog::TEditPurselog(QWidget *owner) : QDialog(owner)
{
    // FormCreate
    bFirst = true;
    // Until a save succeeds, every way of closing goes through FormCloseQuery's question.
    bCanClose = false;

    setUpFixedDialog(this, "EditPurselog", QStringLiteral("Purselog Item"),
                     Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::MSWindowsFixedSizeDialogHint,
                     QSize(800, 361), 8);

    BoldLabel(this, QStringLiteral("PID"), 8, 6);
    cxTextEditPID = new QLineEdit(this);
    cxTextEditPID->setObjectName(QStringLiteral("cxTextEditPID"));
    cxTextEditPID->setGeometry(8, 22, 70, 22);
    // The PID box only shows the entry's number, or "NEW"; it can never be typed in or focused.
    MakeUpperCase(cxTextEditPID, 32767);
    cxTextEditPID->setReadOnly(true);
    cxTextEditPID->setEnabled(false);
    cxTextEditPID->setFocusPolicy(Qt::NoFocus);

    BoldLabel(this, QStringLiteral("Journal Type"), 86, 6);
    cxComboBoxJRNLTYPE = choiceBox(this, "cxComboBoxJRNLTYPE",
                                   { QStringLiteral("PURCHASES"), QStringLiteral("PAYMENTS") },
                                   QRect(86, 22, 120, 22));
    // Reports and the BAS labels select the exact types PURCHASES and
    // PAYMENTS: a type typed in lower case would count nowhere. Any type is
    // kept in capitals, like the payee.
    MakeUpperCase(cxComboBoxJRNLTYPE->lineEdit(), kChoiceLength);

    BoldLabel(this, QStringLiteral("Date of Entry"), 214, 6);
    cxDateEditJRNLDATE = new DateEdit(this);
    cxDateEditJRNLDATE->setObjectName(QStringLiteral("cxDateEditJRNLDATE"));
    cxDateEditJRNLDATE->setGeometry(214, 22, 110, 22);

    BoldLabel(this, QStringLiteral("Payment Method"), 332, 6);
    cxComboBoxPAYMETHOD =
            choiceBox(this, "cxComboBoxPAYMETHOD",
                      { QStringLiteral("CASH"), QStringLiteral("CHEQUE"), QStringLiteral("EFPOS"),
                        QStringLiteral("EFT"), QStringLiteral("MASTERCARD"),
                        QStringLiteral("DIRECT DEBIT"), QStringLiteral("SQUARE") },
                      QRect(332, 22, 154, 22));

    BoldLabel(this, QStringLiteral("Payee"), 8, 50);
    cxTextEditPAYEE = new QLineEdit(this);
    cxTextEditPAYEE->setObjectName(QStringLiteral("cxTextEditPAYEE"));
    cxTextEditPAYEE->setGeometry(8, 66, 478, 22);
    MakeUpperCase(cxTextEditPAYEE, 80);

    // Completes from the payees already in the books (read when the box is
    // first entered: a big journal takes a moment).
    m_payeeCompleter = new QCompleter(new QStringListModel(this), this);
    m_payeeCompleter->setObjectName(QStringLiteral("payeeCompleter"));
    m_payeeCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_payeeCompleter->setFilterMode(Qt::MatchContains);
    m_payeeCompleter->setCompletionMode(QCompleter::PopupCompletion);
    // This promise holds because loadPayees sorts the names case-sensitively before setting them,
    // which lets the completer search the sorted list.
    m_payeeCompleter->setModelSorting(QCompleter::CaseSensitivelySortedModel);
    cxTextEditPAYEE->setCompleter(m_payeeCompleter);
    // The dialog filters the payee box's events so that its first FocusIn runs loadPayees.
    cxTextEditPAYEE->installEventFilter(this);

    BoldLabel(this, QStringLiteral("Discription of this transaction"), 8, 94);
    cxTextEditDESCRIPTION = new QLineEdit(this);
    cxTextEditDESCRIPTION->setObjectName(QStringLiteral("cxTextEditDESCRIPTION"));
    cxTextEditDESCRIPTION->setGeometry(8, 110, 478, 22);
    MakeUpperCase(cxTextEditDESCRIPTION, 80);

    BoldLabel(this, QStringLiteral("Reference cheque or document number"), 8, 138);
    cxTextEditREFERENCE = new QLineEdit(this);
    cxTextEditREFERENCE->setObjectName(QStringLiteral("cxTextEditREFERENCE"));
    cxTextEditREFERENCE->setGeometry(8, 154, 250, 22);
    MakeUpperCase(cxTextEditREFERENCE, 50);

    BoldLabel(this, QStringLiteral("Account Code"), 8, 182);
    cxComboBoxACCOUNTCODE = new QComboBox(this);
    cxComboBoxACCOUNTCODE->setObjectName(QStringLiteral("cxComboBoxACCOUNTCODE"));
    cxComboBoxACCOUNTCODE->setEditable(true);
    cxComboBoxACCOUNTCODE->setInsertPolicy(QComboBox::NoInsert);
    cxComboBoxACCOUNTCODE->setGeometry(8, 198, 200, 22);
    MakeUpperCase(cxComboBoxACCOUNTCODE->lineEdit(), 20);

    BoldLabel(this, QStringLiteral("Account Description"), 216, 182);
    cxLabelACNTDESCRIPTION = new QLabel(this);
    cxLabelACNTDESCRIPTION->setObjectName(QStringLiteral("cxLabelACNTDESCRIPTION"));
    cxLabelACNTDESCRIPTION->setGeometry(216, 198, 262, 48);
    cxLabelACNTDESCRIPTION->setWordWrap(true);
    cxLabelACNTDESCRIPTION->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BoldLabel(this, QStringLiteral("Amount Paid"), 8, 252);
    cxCurrencyEditAMOUNT = new MoneyEdit(this);
    cxCurrencyEditAMOUNT->setObjectName(QStringLiteral("cxCurrencyEditAMOUNT"));
    cxCurrencyEditAMOUNT->setGeometry(8, 268, 100, 22);
    SetHint(cxCurrencyEditAMOUNT, QStringLiteral("Amount for this purselog item"));

    cxCheckBoxINCLUDESGST = new QCheckBox(QStringLiteral("Includes GST"), this);
    cxCheckBoxINCLUDESGST->setObjectName(QStringLiteral("cxCheckBoxINCLUDESGST"));
    cxCheckBoxINCLUDESGST->setGeometry(114, 268, 100, 22);

    BoldLabel(this, QStringLiteral("GST Amount"), 218, 252);
    cxCurrencyEditGST = new MoneyEdit(this);
    cxCurrencyEditGST->setObjectName(QStringLiteral("cxCurrencyEditGST"));
    cxCurrencyEditGST->setGeometry(218, 268, 90, 22);
    // The GST box takes input only while over-ride is ticked; otherwise CalcGSTAmount fills it.
    cxCurrencyEditGST->setEnabled(false);
    SetHint(cxCurrencyEditGST, QStringLiteral("Amount for this purselog item"));

    cxCheckBoxOVERRIDEGST = new QCheckBox(QStringLiteral("Over-ride GST Calculation"), this);
    cxCheckBoxOVERRIDEGST->setObjectName(QStringLiteral("cxCheckBoxOVERRIDEGST"));
    cxCheckBoxOVERRIDEGST->setGeometry(314, 268, 178, 22);

    cxButtonHISTORY = new QPushButton(QStringLiteral("&History..."), this);
    cxButtonHISTORY->setObjectName(QStringLiteral("cxButtonHISTORY"));
    cxButtonHISTORY->setGeometry(8, 326, 90, 27);
    SetHint(cxButtonHISTORY, QStringLiteral("Every change made to this entry, newest first"));

    cxButtonCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    cxButtonCANCEL->setObjectName(QStringLiteral("cxButtonCANCEL"));
    cxButtonCANCEL->setGeometry(330, 326, 75, 27);
    SetHint(cxButtonCANCEL, QStringLiteral("Cancel all changes and exit"));

    cxButtonSAVE = new QPushButton(QStringLiteral("&Save"), this);
    cxButtonSAVE->setObjectName(QStringLiteral("cxButtonSAVE"));
    cxButtonSAVE->setGeometry(411, 326, 75, 27);
    SetHint(cxButtonSAVE, QStringLiteral("Save the changes and exit"));

    // What the date box replaced of a typed date is said under the first row
    // (made last: it moves the rows below it down).
    new DateNote(this, QPoint(86, 46), 400, { cxDateEditJRNLDATE });

    // Enter commits a typed account code; it never presses Save.
    for (QPushButton *b : { cxButtonHISTORY, cxButtonCANCEL, cxButtonSAVE }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // The panel must exist before the tab order below, which lists its widgets.
    buildDocumentsPanel();

    QWidget *order[] = { cxComboBoxJRNLTYPE,    cxDateEditJRNLDATE,    cxComboBoxPAYMETHOD,
                         cxTextEditPAYEE,       cxTextEditDESCRIPTION, cxTextEditREFERENCE,
                         cxComboBoxACCOUNTCODE, cxCurrencyEditAMOUNT,  cxCheckBoxINCLUDESGST,
                         cxCurrencyEditGST,     cxCheckBoxOVERRIDEGST, cxButtonHISTORY,
                         cxButtonCANCEL,        cxButtonSAVE,          documentsList,
                         attachButton,          openDocumentButton,    removeDocumentButton };
    // The widgets are chained in pairs, each one tabbing to the next in the array.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A committed amount recomputes the GST; CalcGSTAmount does nothing while over-ride is ticked.
    connect(cxCurrencyEditAMOUNT, &MoneyEdit::valueCommitted, this, &TEditPurselog::CalcGSTAmount);
    connect(cxCheckBoxINCLUDESGST, &QCheckBox::toggled, this, &TEditPurselog::CalcGSTAmount);
    connect(cxCheckBoxOVERRIDEGST, &QCheckBox::toggled, this, [this](bool on) {
        cxCurrencyEditGST->setEnabled(on);
        CalcGSTAmount(); // unticking recomputes; ticking keeps the amount shown
    });
    // The description follows every change of the text, typed or set by the program.
    connect(cxComboBoxACCOUNTCODE, &QComboBox::editTextChanged, this, [this](const QString &t) {
        cxLabelACNTDESCRIPTION->setText(GetAccountDescription(t));
    });
    // Enter, or leaving the box, commits what the user typed there.
    connect(cxComboBoxACCOUNTCODE->lineEdit(), &QLineEdit::textEdited, this,
            [this] { m_codeTyped = true; });
    // Both Enter and leaving the box end editing.
    connect(cxComboBoxACCOUNTCODE->lineEdit(), &QLineEdit::editingFinished, this,
            &TEditPurselog::accountCodeCommitted);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &TEditPurselog::cxButtonCANCELClick);
    connect(cxButtonHISTORY, &QPushButton::clicked, this, &TEditPurselog::cxButtonHISTORYClick);
    connect(cxButtonSAVE, &QPushButton::clicked, this, &TEditPurselog::cxButtonSAVEClick);

    // A known payee, picked from the list or typed out, brings what its latest
    // entry had, unless the user has set it already.
    connect(m_payeeCompleter, qOverload<const QString &>(&QCompleter::activated), this,
            &TEditPurselog::payeeChosen);
    // A payee typed out in full reaches payeeChosen as well, when editing ends.
    connect(cxTextEditPAYEE, &QLineEdit::editingFinished, this,
            [this] { payeeChosen(cxTextEditPAYEE->text()); });
    // A code typed or picked by the user is never replaced by a payee's defaults. setEditText in
    // payeeChosen emits neither of these signals.
    connect(cxComboBoxACCOUNTCODE->lineEdit(), &QLineEdit::textEdited, this,
            [this] { m_accountSetByUser = true; });
    connect(cxComboBoxACCOUNTCODE, &QComboBox::activated, this,
            [this] { m_accountSetByUser = true; });
    // clicked, unlike toggled, fires only for the user, so setChecked in payeeChosen leaves this
    // flag alone.
    connect(cxCheckBoxINCLUDESGST, &QCheckBox::clicked, this, [this] { m_gstSetByUser = true; });
}

void TEditPurselog::loadPayees()
{
    // The payees are read at most once per dialog.
    if (m_payeesLoaded || !dmItem)
        return;
    // The flag is set before the checks below, so an inactive journal or a missing column is not
    // tried again.
    m_payeesLoaded = true;
    // The journal the main window shows is in memory already.
    const TIBOQuery &q = dmItem->qryPurselog;
    const auto rows = q.store();
    if (!q.Active() || !rows)
        return;
    // A column the journal query lacks gives -1 and no payees are read.
    const int payee = rows->fieldIndex(u"PAYEE"), code = rows->fieldIndex(u"ACCOUNTCODE"),
              gst = rows->fieldIndex(u"INCLUDESGST"), date = rows->fieldIndex(u"JRNLDATE"),
              pid = rows->fieldIndex(u"PID");
    if (payee < 0 || code < 0 || gst < 0 || date < 0 || pid < 0)
        return;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QString name = rows->textValue(r, payee);
        if (name.trimmed().isEmpty())
            continue;
        const QDate d = rows->dateValue(r, date);
        const qint64 id = rows->int64Value(r, pid);
        auto it = m_payees.find(name);
        // Each payee keeps its latest entry: the one with the later date, and on the same date the
        // higher PID. For example, of two entries for "SHOP" on the same day with PIDs 40 and 52,
        // the one with 52 is kept, whichever row comes first.
        if (it != m_payees.end() && (it->date > d || (it->date == d && it->pid > id)))
            continue;
        // insert replaces the defaults kept so far for that name.
        m_payees.insert(
                name,
                PayeeDefaults{ d, id, rows->textValue(r, code), rows->int64Value(r, gst) == 1 });
    }
    QStringList names = m_payees.keys();
    names.sort(Qt::CaseSensitive);
    static_cast<QStringListModel *>(m_payeeCompleter->model())->setStringList(names);
}

void TEditPurselog::payeeChosen(const QString &payee)
{
    // Defaults fill only a new entry; an edited entry keeps its own values.
    if (!bAdding)
        return;
    loadPayees();
    // The name must match a payee exactly, case included. The payee box keeps its text in
    // capitals, as the stored payees were typed.
    const auto it = m_payees.constFind(payee);
    if (it == m_payees.constEnd())
        return;
    // Only a code the books still have.
    if (!m_accountSetByUser) {
        // The comparison ignores case, and the list's own spelling is shown. The empty first item
        // of slAccounts is skipped, so a payee whose latest entry had no code changes nothing.
        for (const QString &c : std::as_const(slAccounts))
            if (!c.isEmpty() && c.compare(it->accountCode, Qt::CaseInsensitive) == 0) {
                cxComboBoxACCOUNTCODE->setEditText(c);
                break;
            }
    }
    if (!m_gstSetByUser)
        cxCheckBoxINCLUDESGST->setChecked(it->includesGst);
}

// Disconnecting every child's connections to this dialog stops the editingFinished and other
// handlers from running during destruction.
TEditPurselog::~TEditPurselog()
{
    // Hiding the dialog on its way out moves the focus out of its boxes: what
    // that would start reads members that are gone by then.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void TEditPurselog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // showEvent comes with every show; FormActivate acts only on the first.
    FormActivate();
}

void TEditPurselog::FormActivate()
{
    if (!bFirst)
        return;
    bFirst = false;
    // The dialog is placed at the position the caller gave.
    move(iLeft, iTop);
    if (!IB_DSQL)
        IB_DSQL = std::make_unique<TIB_DSQL>();
    // A missing dmItem leaves the statement with no database.
    IB_DSQL->setDatabase(dmItem ? &dmItem->IBODatabase : nullptr);

    cxButtonHISTORY->setVisible(iPid != 0); // a new entry has no history yet
    // iPid 0 means a new entry: the boxes get their defaults, with today's date and GST included.
    if (iPid == 0) {
        bAdding = true;
        setWindowTitle(QStringLiteral("Add a new Purselog Item"));
        cxTextEditPID->setText(QStringLiteral("NEW"));
        cxComboBoxJRNLTYPE->setCurrentIndex(0);
        cxDateEditJRNLDATE->setDate(programToday());
        cxComboBoxPAYMETHOD->setCurrentIndex(0);
        cxTextEditPAYEE->clear();
        cxTextEditDESCRIPTION->clear();
        cxTextEditREFERENCE->clear();
        cxComboBoxACCOUNTCODE->setEditText(QString());
        cxCurrencyEditAMOUNT->setValue(Money());
        cxCheckBoxINCLUDESGST->setChecked(true);
        cxCurrencyEditGST->setValue(Money());
        cxCheckBoxOVERRIDEGST->setChecked(false);
        cxCurrencyEditGST->setEnabled(false);
    } else {
        bAdding = false;
        setWindowTitle(QStringLiteral("Edit Purselog Item"));
        // A failed load is reported, and the dialog stays open with what was shown.
        try {
            loadEntry();
        } catch (const std::exception &ex) {
            showException(ex);
        }
    }

    slAccounts.clear();
    // The empty first item lets the list show no code. It also makes an empty code count as known
    // in ValidatePurselogItem, which therefore checks for an empty code by itself.
    slAccounts << QString();
    try {
        loadAccounts();
    } catch (const std::exception &ex) {
        showException(ex);
    }
    // Filling the list would select its first (empty) item: keep the code shown.
    const QString code = cxComboBoxACCOUNTCODE->currentText();
    cxComboBoxACCOUNTCODE->clear();
    cxComboBoxACCOUNTCODE->addItems(slAccounts);
    cxComboBoxACCOUNTCODE->setEditText(code);
    // The description is set here because setEditText emits no editTextChanged when the text has
    // not changed.
    cxLabelACNTDESCRIPTION->setText(GetAccountDescription(cxComboBoxACCOUNTCODE->currentText()));
    // Documents are read only after bAdding is set, because loadDocuments lists stored documents
    // only for an existing entry.
    loadDocuments();
    cxComboBoxJRNLTYPE->setFocus();
}

void TEditPurselog::loadEntry()
{
    // The entry is read from the journal query the main window holds, not from the database.
    TIBOQuery &q = dmItem->qryPurselog;
    // The entry to edit is the current row; find it should the caller have moved on.
    if (q.FieldByName(QStringLiteral("PID")).AsInteger() != iPid)
        q.Locate(QStringLiteral("PID"), QString::number(iPid), false);
    showEntry(q);
}

void TEditPurselog::reloadEntry()
{
    // Unlike loadEntry, this reads the row fresh from the database. showEntry then resets m_seen,
    // so the next save compares against what another user wrote.
    TIBOQuery q(&dmItem->IBODatabase);
    q.setSQL(QStringLiteral("select * from purselog where pid = :PID"));
    q.ParamByName(QStringLiteral("PID")).setAsInteger(iPid);
    q.Open();
    if (q.IsEmpty())
        throw NoRowChanged(QStringLiteral("This purselog entry was deleted by another user; "
                                          "there is nothing to reload."));
    showEntry(q);
}

void TEditPurselog::showEntry(const TIBOQuery &q)
{
    // What a save checks the books against: the row these boxes show.
    m_seen = seenRowOf(q, QStringLiteral("PURSELOG"));
    auto text = [&q](const char *f) { return q.FieldByName(QLatin1String(f)).AsString(); };
    cxTextEditPID->setText(QString::number(q.FieldByName(QStringLiteral("PID")).AsInteger()));
    cxComboBoxJRNLTYPE->setEditText(text("JRNLTYPE"));
    cxDateEditJRNLDATE->setDate(q.FieldByName(QStringLiteral("JRNLDATE")).AsDate());
    cxComboBoxPAYMETHOD->setEditText(text("PAYMETHOD"));
    cxTextEditPAYEE->setText(text("PAYEE"));
    cxTextEditDESCRIPTION->setText(text("DESCRIPTION"));
    cxTextEditREFERENCE->setText(text("REFERENCE"));
    cxComboBoxACCOUNTCODE->setEditText(text("ACCOUNTCODE"));
    showMoney(cxCurrencyEditAMOUNT, q.FieldByName(QStringLiteral("AMOUNT")).AsCurrency());
    // The flags are stored as integers; only 1 counts as ticked.
    cxCheckBoxINCLUDESGST->setChecked(q.FieldByName(QStringLiteral("INCLUDESGST")).AsInteger()
                                      == 1);
    showMoney(cxCurrencyEditGST, q.FieldByName(QStringLiteral("GST")).AsCurrency());
    cxCheckBoxOVERRIDEGST->setChecked(q.FieldByName(QStringLiteral("OVERRIDEGST")).AsInteger()
                                      == 1);
    // This date is the one stored, not the one in the box, and removeQuestion measures the five
    // years from it.
    m_entryDate = q.FieldByName(QStringLiteral("JRNLDATE")).AsDate();
    // Over-ride keeps the stored GST; otherwise the box shows what the amount gives.
    if (!cxCheckBoxOVERRIDEGST->isChecked())
        CalcGSTAmount();
    cxCurrencyEditGST->setEnabled(cxCheckBoxOVERRIDEGST->isChecked());
}

void TEditPurselog::loadAccounts()
{
    TIBOQuery &q = dmItem->qryAccounts;
    // The query is closed and reset from scratch, so it holds the current account rows.
    // GetAccountDescription reads the same rows afterwards.
    q.Close();
    q.setSQL(Sql::AccountsForEntries);
    q.setDatabase(&dmItem->IBODatabase);
    q.Open();
    const auto rows = q.store();
    const int col = q.fieldIndex(QStringLiteral("ACCOUNTCODE"));
    // With no rows or no ACCOUNTCODE column, slAccounts keeps only its empty first item.
    if (!rows || col < 0)
        return;
    for (int r = 0; r < rows->rowCount(); ++r)
        slAccounts << rows->textValue(r, col);
}

QString TEditPurselog::GetAccountDescription(const QString &sCode) const
{
    if (sCode.isEmpty() || !dmItem)
        return QString();
    // Read the rows without moving the account query's current row.
    const TIBOQuery &q = dmItem->qryAccounts;
    const auto rows = q.store();
    if (!q.Active() || !rows)
        return QString();
    // The columns are looked up by name on every call.
    const int code = q.fieldIndex(QStringLiteral("ACCOUNTCODE"));
    const int desc = q.fieldIndex(QStringLiteral("DESCRIPTION"));
    if (code < 0 || desc < 0)
        return QString();
    // The rows are searched one by one and the first match is used, ignoring case: "abc" finds the
    // description of "ABC".
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->textValue(r, code).compare(sCode, Qt::CaseInsensitive) == 0)
            return rows->textValue(r, desc);
    return QString();
}

void TEditPurselog::CalcGSTAmount()
{
    // An over-ridden GST is left as the user typed it.
    if (cxCheckBoxOVERRIDEGST->isChecked())
        return;
    // A default-constructed Money leaves the GST at zero when the amount does not include GST.
    Money gst;
    // One eleventh of a GST-inclusive amount, whatever the GST settings say.
    if (cxCheckBoxINCLUDESGST->isChecked())
        gst = RoundCurrency(cxCurrencyEditAMOUNT->value().dividedBy(11));
    cxCurrencyEditGST->setValue(gst);
}

bool TEditPurselog::ValidatePurselogItem()
{
    QString sMsg;
    // Each failure moves the focus to its box; a later failure moves it again to its own box.
    auto fail = [&sMsg](const QString &msg, QWidget *focus) {
        sMsg = msg;
        focus->setFocus();
    };
    // A warning may be answered "save anyway", so it must not hide an error
    // found after it: those checks still run and replace it.
    auto errorsMayRun = [&sMsg] {
        return sMsg.isEmpty() || sMsg.startsWith(QLatin1String("WARNING:"));
    };

    if (cxTextEditPAYEE->text().isEmpty())
        fail(QStringLiteral("Payee name must be entered !!!"), cxTextEditPAYEE);
    // The payee and description checks run only while nothing has been found yet, so the first of
    // them wins.
    if (sMsg.isEmpty() && cxTextEditDESCRIPTION->text().isEmpty())
        fail(QStringLiteral("Description of item must be entered !!!"), cxTextEditDESCRIPTION);
    // The comparison is exact: a method typed "Cheque" is not asked about.
    if (sMsg.isEmpty() && cxComboBoxPAYMETHOD->currentText() == QLatin1String("CHEQUE")
        && cxTextEditREFERENCE->text().isEmpty())
        fail(QStringLiteral(
                     "WARNING: A reference number should be entered for payments by Cheque !!!"),
             cxTextEditREFERENCE);
    // From here on a check runs when nothing was found or when only the warning was; an error then
    // replaces the warning.
    if (errorsMayRun() && cxComboBoxACCOUNTCODE->currentText().isEmpty())
        fail(QStringLiteral("Account code to allocate this item must be entered !!!"),
             cxComboBoxACCOUNTCODE);
    if (errorsMayRun()) {
        // isValid catches text the box cannot read; a readable amount must also be above zero.
        if (!cxCurrencyEditAMOUNT->isValid())
            fail(QStringLiteral("Amount of this purselog item is invalid - ")
                         + cxCurrencyEditAMOUNT->errorText(),
                 cxCurrencyEditAMOUNT);
        else if (cxCurrencyEditAMOUNT->value() <= Money())
            fail(QStringLiteral("Amount of this purselog item must be entered !!!"),
                 cxCurrencyEditAMOUNT);
    }
    if (errorsMayRun() && cxCheckBoxOVERRIDEGST->isChecked()) {
        if (!cxCurrencyEditGST->isValid())
            fail(QStringLiteral("GST Amount is invalid - ") + cxCurrencyEditGST->errorText(),
                 cxCurrencyEditGST);
        else if (cxCurrencyEditGST->value() <= Money())
            fail(QStringLiteral("If GST Amount over-ridden then GST value must be entered !!!"),
                 cxCurrencyEditGST);
    }
    // An entry is never saved without a date (an emptied box, or a date that
    // does not exist such as 31/4).
    if (errorsMayRun() && !cxDateEditJRNLDATE->date().isValid())
        fail(QStringLiteral("Date of entry must be entered !!!"), cxDateEditJRNLDATE);
    // The code must be one in slAccounts, ignoring case. This check runs whatever was found
    // before, and its message replaces any earlier one.
    bool known = false;
    const QString code = cxComboBoxACCOUNTCODE->currentText();
    for (const QString &s : slAccounts)
        if (s.compare(code, Qt::CaseInsensitive) == 0) {
            known = true;
            break;
        }
    if (!known)
        fail(QStringLiteral("The account code entered is invalid !!!"), cxComboBoxACCOUNTCODE);

    if (sMsg.isEmpty())
        return true;
    // A warning asks "Would you like to correct?". Yes returns false and the dialog stays open; No
    // returns true and the entry is saved as it is.
    if (sMsg.left(8) == QLatin1String("WARNING:")) {
        return ShowMsg(QStringLiteral("WARNING"),
                       sMsg + QLatin1Char('\r') + QStringLiteral("Would you like to correct?"),
                       mtWarning, mbYes | mbNo, 0, 1, 0)
                == mrNo;
    }
    showError(QStringLiteral("INVALID"), sMsg);
    return false;
}

void TEditPurselog::SavePurselogItem()
{
    JournalEntry e;
    e.jrnlType = cxComboBoxJRNLTYPE->currentText();
    e.date = cxDateEditJRNLDATE->date();
    e.payMethod = cxComboBoxPAYMETHOD->currentText();
    e.reference = cxTextEditREFERENCE->text();
    e.payee = cxTextEditPAYEE->text();
    e.description = cxTextEditDESCRIPTION->text();
    e.accountCode = cxComboBoxACCOUNTCODE->currentText();
    e.amount = cxCurrencyEditAMOUNT->value();
    e.includesGst = BoolToInt(cxCheckBoxINCLUDESGST->isChecked());
    e.gst = cxCurrencyEditGST->value();
    e.overrideGst = BoolToInt(cxCheckBoxOVERRIDEGST->isChecked());
    // A new entry with files waiting takes this path; every other save goes through IB_DSQL below.
    if (bAdding && !m_pendingFiles.isEmpty()) {
        // The new entry and its documents: all of them or nothing.
        TIBODatabase &db = dmItem->IBODatabase;
        // The insert and the documents share this transaction. Nothing is committed unless every
        // step before Commit succeeds.
        Transaction tr(db);
        // One step with its documents: the undo takes both away.
        UndoStep step(tr, entryStepTitle(QStringLiteral("add"), 0, e.payee, e.amount));
        TIBOQuery ins(&db);
        ins.setTransaction(&tr);
        ins.setSQL(Sql::JournalInsertReturningPid);
        bindJournalEntry(ins, e);
        ins.Open();
        // The insert returns the new PID, which the documents are attached to.
        const int pid = ins.FieldByName(QStringLiteral("PID")).AsInteger();
        step.setTitle(entryStepTitle(QStringLiteral("add"), pid, e.payee, e.amount));
        // The progress runs from 0 to 1000 and has no Cancel button, because the cancel text is
        // empty. It appears only when attaching takes over a second.
        QProgressDialog progress(QStringLiteral("Attaching the documents..."), QString(), 0, 1000,
                                 this);
        progress.setObjectName(QStringLiteral("attachProgress"));
        progress.setMinimumDuration(1000);
        DocumentStore(db).attach(tr, pid, m_pendingFiles, [&progress](qint64 done, qint64 all) {
            // qMax keeps the division well defined when the total is 0. For example, 3 MB done of
            // 12 MB gives 250.
            progress.setValue(int(done * 1000 / qMax<qint64>(1, all)));
        });
        tr.Commit();
        // The files are in the books now, and a later save must not attach them again.
        m_pendingFiles.clear();
        return;
    }
    IB_DSQL->setSQL(bAdding ? Sql::JournalInsert : Sql::JournalUpdate);
    IB_DSQL->setDatabase(&dmItem->IBODatabase);
    if (!bAdding)
        IB_DSQL->ParamByName(QStringLiteral("PID")).setAsInteger(iPid);
    bindJournalEntry(*IB_DSQL, e);
    // The title says "change" with iPid. An insert renames it to "add" with the PID found after
    // Execute.
    UndoStep step(dmItem->IBODatabase,
                  entryStepTitle(QStringLiteral("change"), iPid, e.payee, e.amount));
    if (bAdding) {
        IB_DSQL->Execute();
        step.setTitle(entryStepTitle(QStringLiteral("add"),
                                     step.addedPid(QStringLiteral("PURSELOG")), e.payee, e.amount));
    } else // only over the entry as it was shown: another user's change is never lost
        writeSeenRow(dmItem->IBODatabase, m_seen, *IB_DSQL, QStringLiteral("This purselog entry"),
                     QStringLiteral("This purselog entry was deleted by another user after you "
                                    "opened it, so your changes were not saved."));
}

void TEditPurselog::cxButtonSAVEClick()
{
    // The GST is recomputed from the amount as it stands, unless over-ride is ticked, before it is
    // checked and saved.
    CalcGSTAmount();
    try {
        if (!ValidatePurselogItem())
            return;
        SavePurselogItem();
    } catch (const RowChangedByOther &e) {
        // Nothing was saved; the user chooses between what is in the books
        // now and going on with what is typed here.
        if (askYesNo(QStringLiteral("CHANGED BY ANOTHER USER"),
                     e.message()
                             + QStringLiteral("\n\nShow the entry as it is now? What you typed "
                                              "here is then lost.")))
            runCommand([this] { reloadEntry(); });
        return;
    } catch (const std::exception &e) {
        // The dialog stays open with the input, to retry or cancel.
        showException(e);
        return;
    }
    // bCanClose is set so that no close question follows the save.
    bCanClose = true;
    accept();
}

void TEditPurselog::cxButtonCANCELClick()
{
    reject();
}

void TEditPurselog::cxButtonHISTORYClick()
{
    if (!dmItem)
        return;
    // The history window is modal, on the stack, and reads through the same database.
    HistoryWindow dlg(&dmItem->IBODatabase, this);
    // The button is hidden for a new entry, so iPid is never 0 here.
    dlg.showRow(QStringLiteral("PURSELOG"), iPid);
    dlg.exec();
}

bool TEditPurselog::FormCloseQuery()
{
    if (bCanClose)
        return true;
    // Closing without a save asks first; answering No keeps the dialog open.
    return askYesNo(QStringLiteral("CLOSE ITEM"),
                    QStringLiteral("Close this item (changes will NOT be saved), are you sure ?"));
}

void TEditPurselog::reject()
{
    // Cancel, Escape and the close box all come here.
    if (FormCloseQuery())
        QDialog::reject();
}

void TEditPurselog::accountCodeCommitted()
{
    // Only typing makes a commit: leaving the box again, or a code set by the
    // program, asks nothing.
    if (m_inNewAccount || !m_codeTyped)
        return;
    m_codeTyped = false;
    const QString text = cxComboBoxACCOUNTCODE->currentText();
    // MatchFixedString compares ignoring case, so a typed "abc" matches the item "ABC" and asks
    // nothing.
    if (cxComboBoxACCOUNTCODE->findText(text, Qt::MatchFixedString) >= 0)
        return;
    cxComboBox1PropertiesNewLookupDisplayText(text);
}

void TEditPurselog::cxComboBox1PropertiesNewLookupDisplayText(const QString &aText)
{
    m_inNewAccount = true;
    // The flag is cleared on every way out of this method, the early returns included.
    struct Reset
    {
        bool &b;
        ~Reset() { b = false; }
    } reset{ m_inNewAccount };

    if (!askYesNo(QStringLiteral("ADD ACCOUNT"),
                  QStringLiteral("Would you like to add this account code to the list"), 0))
        return;
    QString sCode;
    {
        // The account dialog opens with the typed code filled in and hands back the code that was
        // saved.
        TEditAccount dlg(this);
        dlg.dmAcnts = dmItem;
        dlg.iPid = 0;
        dlg.sAcntCode = aText;
        dlg.exec();
        sCode = dlg.sAcntCode;
    }
    // An empty code after the dialog adds nothing to the lists.
    if (sCode.isEmpty())
        return;
    // The new code goes into both slAccounts and the box, so ValidatePurselogItem accepts it.
    slAccounts << sCode;
    cxComboBoxACCOUNTCODE->addItem(sCode);
    // The new account's description comes from the account rows, read again.
    try {
        TIBOQuery &q = dmItem->qryAccounts;
        q.Close();
        q.setSQL(Sql::AccountsForEntries);
        q.setDatabase(&dmItem->IBODatabase);
        q.Open();
    } catch (const std::exception &e) {
        showException(e);
    }
    // The new code is the last item; setEditText then shows the code as the account dialog
    // returned it.
    cxComboBoxACCOUNTCODE->setCurrentIndex(cxComboBoxACCOUNTCODE->count() - 1);
    cxComboBoxACCOUNTCODE->setEditText(sCode);
    cxLabelACNTDESCRIPTION->setText(GetAccountDescription(cxComboBoxACCOUNTCODE->currentText()));
}

// --- documents ---------------------------------------------------------------

namespace {

// The question before a document goes: the tax office's five years, while
// the entry is younger than that.
QString removeQuestion(const QString &name, QDate entryDate)
{
    QString q = QStringLiteral("Remove the document \"%1\" from this entry ?").arg(name);
    // An entry without a valid date always gets the warning. For example, an entry three years old
    // is warned about; one six years old is not.
    if (!entryDate.isValid() || entryDate > programToday().addYears(-5))
        q += QStringLiteral("\r\rThis entry is less than five years old: the tax office expects "
                            "its receipts and tax invoices to be kept for five years from its "
                            "date.");
    return q;
}

// Stored documents carry their id, MIME type and name. Waiting files carry their path and name,
// and a non-empty PendingPathRole is what marks them.
enum DocumentRole { DocumentIdRole = Qt::UserRole, PendingPathRole, MimeTypeRole, NameRole };

} // namespace

void TEditPurselog::buildDocumentsPanel()
{
    BoldLabel(this, QStringLiteral("Documents"), 500, 6, "documentsLabel");
    documentsList = new QListWidget(this);
    documentsList->setObjectName(QStringLiteral("documentsList"));
    documentsList->setGeometry(500, 22, 292, 96);
    SetHint(documentsList,
            QStringLiteral("Documents|Receipts and tax invoices kept with this entry; drop files "
                           "here to attach them"));
    documentPreview = new DocumentPreview(this);
    documentPreview->setObjectName(QStringLiteral("documentPreview"));
    documentPreview->setGeometry(500, 124, 292, 194);
    attachButton = new QPushButton(QStringLiteral("A&ttach..."), this);
    attachButton->setObjectName(QStringLiteral("attachButton"));
    attachButton->setGeometry(500, 326, 94, 27);
    SetHint(attachButton, QStringLiteral("Attach|Attach receipts or tax invoices to this entry"));
    openDocumentButton = new QPushButton(QStringLiteral("&Open"), this);
    openDocumentButton->setObjectName(QStringLiteral("openDocumentButton"));
    openDocumentButton->setGeometry(599, 326, 94, 27);
    SetHint(openDocumentButton, QStringLiteral("Open|Show the document in its own program"));
    removeDocumentButton = new QPushButton(QStringLiteral("&Remove"), this);
    removeDocumentButton->setObjectName(QStringLiteral("removeDocumentButton"));
    removeDocumentButton->setGeometry(698, 326, 94, 27);
    SetHint(removeDocumentButton, QStringLiteral("Remove|Remove the document from this entry"));
    // Enter in the editor must not press any of the document buttons.
    for (QPushButton *b : { attachButton, openDocumentButton, removeDocumentButton }) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // These buttons stay off until showSelectedDocument finds an item.
    openDocumentButton->setEnabled(false);
    removeDocumentButton->setEnabled(false);

    connect(documentsList, &QListWidget::currentRowChanged, this,
            [this] { showSelectedDocument(); });
    connect(documentsList, &QListWidget::itemDoubleClicked, this,
            &TEditPurselog::openDocumentClick);
    connect(attachButton, &QPushButton::clicked, this, &TEditPurselog::attachButtonClick);
    connect(openDocumentButton, &QPushButton::clicked, this, &TEditPurselog::openDocumentClick);
    connect(removeDocumentButton, &QPushButton::clicked, this, &TEditPurselog::removeDocumentClick);

    // Files dropped anywhere on the editor, its boxes included, are attached.
    setAcceptDrops(true);
    installEventFilter(this);
    // Only widgets that exist at this point get the filter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

void TEditPurselog::loadDocuments(int select)
{
    // Blocking the list's signals stops showSelectedDocument running for every item added; it runs
    // once at the end.
    documentsList->blockSignals(true);
    documentsList->clear();
    // A new entry has no stored documents, only waiting files.
    if (!bAdding && dmItem) {
        std::vector<DocumentInfo> docs;
        runCommand([&] { docs = DocumentStore(dmItem->IBODatabase).documents(iPid); });
        for (const DocumentInfo &d : docs) {
            auto *item = new QListWidgetItem(
                    QStringLiteral("%1 (%2)").arg(d.fileName, documentSizeText(d.size)));
            item->setData(DocumentIdRole, d.id);
            item->setData(MimeTypeRole, d.mimeType);
            item->setData(NameRole, d.fileName);
            item->setToolTip(QStringLiteral("%1, added %2 %3\nSHA-256 %4")
                                     .arg(d.mimeType, formatShortDate(d.added.date()),
                                          d.added.time().toString(QStringLiteral("HH:mm")),
                                          d.sha256));
            documentsList->addItem(item);
            // The document with id `select` becomes current, as after an attach.
            if (d.id == select)
                documentsList->setCurrentItem(item);
        }
    }
    for (const QString &path : std::as_const(m_pendingFiles)) {
        const QFileInfo fi(path);
        auto *item = new QListWidgetItem(QStringLiteral("%1 (%2, attached on Save)")
                                                 .arg(fi.fileName(), documentSizeText(fi.size())));
        item->setData(PendingPathRole, path);
        item->setData(NameRole, fi.fileName());
        documentsList->addItem(item);
        // A negative select makes the last waiting file current, as after adding files to a new
        // entry.
        if (select < 0)
            documentsList->setCurrentItem(item);
    }
    // Otherwise the first row is current, if there is one.
    if (!documentsList->currentItem() && documentsList->count() > 0)
        documentsList->setCurrentRow(0);
    documentsList->blockSignals(false);
    showSelectedDocument();
}

void TEditPurselog::showSelectedDocument()
{
    const QListWidgetItem *item = documentsList->currentItem();
    openDocumentButton->setEnabled(item != nullptr);
    removeDocumentButton->setEnabled(item != nullptr);
    if (!item) {
        documentPreview->showText(QStringLiteral(
                "No documents. Drop receipts and tax invoices here, or use Attach."));
        return;
    }
    const QString pending = item->data(PendingPathRole).toString();
    if (!pending.isEmpty()) {
        // A waiting file is previewed straight from disk, with the MIME type guessed from the
        // file.
        documentPreview->showFile(pending, QMimeDatabase().mimeTypeForFile(pending).name());
        return;
    }
    const QString mime = item->data(MimeTypeRole).toString();
    // Only types with a preview are copied out of the books for it.
    if (mime != QLatin1String("application/pdf") && !mime.startsWith(QLatin1String("image/"))) {
        // Other types show no file, only what the preview makes of the type.
        documentPreview->showFile(QString(), mime);
        return;
    }
    const int id = item->data(DocumentIdRole).toInt();
    QString copy;
    // A failed copy shows a message in place of the preview.
    if (!runCommand([&] { copy = DocumentCopies::privateCopy(dmItem->IBODatabase, id); })) {
        documentPreview->showText(QStringLiteral("The document could not be read."));
        return;
    }
    documentPreview->showFile(copy, mime);
}

void TEditPurselog::attachFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !dmItem)
        return;
    // For a new entry, all paths are checked first. When any check fails, runCommand reports it
    // and none of the paths are kept.
    if (bAdding) {
        // Checked now, read when the entry is saved.
        if (!runCommand([&] {
                for (const QString &p : paths)
                    DocumentStore::checkFile(p);
            }))
            return;
        m_pendingFiles += paths;
        // -1 makes the last waiting file current.
        loadDocuments(-1);
        return;
    }
    std::vector<DocumentInfo> added;
    QProgressDialog progress(QStringLiteral("Attaching..."), QStringLiteral("Cancel"), 0, 1000,
                             this);
    progress.setObjectName(QStringLiteral("attachProgress"));
    progress.setMinimumDuration(1000);
    // An existing entry's files go into the books at once.
    const bool ok = runCommand([&] {
        added = DocumentStore(dmItem->IBODatabase)
                        .attach(iPid, paths, [&progress](qint64 done, qint64 all) {
                            progress.setValue(int(done * 1000 / qMax<qint64>(1, all)));
                            // Cancelling throws from inside the progress callback, which ends the
                            // attach; the message says nothing was attached.
                            if (progress.wasCanceled())
                                throw DocumentError(QStringLiteral(
                                        "Attaching was cancelled; nothing was attached."));
                        });
    });
    // The progress is hidden before the list is read again.
    progress.reset();
    // The last document attached becomes current.
    if (ok && !added.empty())
        loadDocuments(added.back().id);
}

void TEditPurselog::attachButtonClick()
{
    FileDialogRequest r;
    r.mode = FileDialogRequest::OpenMany;
    r.title = QStringLiteral("Attach receipts or tax invoices...");
    r.filter = QStringLiteral(
            "Receipts and invoices (*.pdf *.jpg *.jpeg *.png *.tif *.tiff);;All files (*)");
    attachFiles(ChooseFiles(r, this));
}

void TEditPurselog::openDocumentClick()
{
    const QListWidgetItem *item = documentsList->currentItem();
    if (!item)
        return;
    const QString pending = item->data(PendingPathRole).toString();
    bool opened = false;
    // A waiting file opens from its path; a stored one goes through a copy out of the books.
    if (!runCommand([&] {
            opened = pending.isEmpty() ? DocumentCopies::openInViewer(
                             dmItem->IBODatabase, item->data(DocumentIdRole).toInt())
                                       : DocumentCopies::openFile(pending);
        }))
        return;
    // A false result means the desktop found no program for the file, as the message says, which
    // is different from a failed read.
    if (!opened)
        showError(QStringLiteral("OPEN DOCUMENT"),
                  QStringLiteral("The desktop has no program to show this type of document."));
}

void TEditPurselog::removeDocumentClick()
{
    const QListWidgetItem *item = documentsList->currentItem();
    if (!item)
        return;
    const QString pending = item->data(PendingPathRole).toString();
    // A waiting file is dropped from the list without a question.
    if (!pending.isEmpty()) { // not in the books yet: nothing is lost
        m_pendingFiles.removeOne(pending);
        loadDocuments();
        return;
    }
    const QString name = item->data(NameRole).toString();
    const int id = item->data(DocumentIdRole).toInt();
    if (!askYesNo(QStringLiteral("REMOVE DOCUMENT"), removeQuestion(name, m_entryDate)))
        return;
    // A failure is reported by runCommand, and the list is read again anyway.
    runCommand([&] { DocumentStore(dmItem->IBODatabase).remove(id); });
    loadDocuments(); // what the books hold now, also after a failure
}

bool TEditPurselog::dropFiles(QEvent *e)
{
    auto *d = static_cast<QDropEvent *>(e);
    QStringList paths;
    // Only local files count; other URLs are ignored.
    if (d->mimeData() && d->mimeData()->hasUrls())
        for (const QUrl &u : d->mimeData()->urls())
            if (u.isLocalFile())
                paths << u.toLocalFile();
    if (paths.isEmpty())
        return false; // text dropped into a box stays the box's business
    // The drop is accepted on DragEnter and DragMove as well, so the cursor shows a copy; only
    // Drop attaches.
    d->setDropAction(Qt::CopyAction);
    d->accept();
    if (e->type() == QEvent::Drop)
        attachFiles(paths);
    return true;
}

bool TEditPurselog::eventFilter(QObject *o, QEvent *e)
{
    // The payee box's first focus reads the payees; later calls return at once.
    if (o == cxTextEditPAYEE && e->type() == QEvent::FocusIn)
        loadPayees();
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove
        || e->type() == QEvent::Drop) {
        // Drag events are taken from any widget in this dialog's window, and only when they carry
        // local files.
        if (auto *w = qobject_cast<QWidget *>(o); w && w->window() == this && dropFiles(e))
            return true;
    }
    return QDialog::eventFilter(o, e);
}
