// The journal entry editor driven through its controls, against real books.

#include "EntryTest.h"
#include "TestRows.h"

#include "plAccountsEdit.h"
#include "plDateEdit.h"
#include "plMoneyEdit.h"
#include "plPurselogEdit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QtTest>

namespace {

// Tests the purselog entry editor (TEditPurselog) against real books by typing into its boxes and
// clicking its buttons. It covers the defaults when adding, the GST worked out from the amount,
// the save checks, the cheque warning, adding an unknown account code, closing without saving,
// editing, typed dates, entry types and payee completion. Editor builds the books and the dialog
// and shows it unless asked not to, so a test can first store entries, reopen the books and set
// iPid. init fixes today at 15/08/2024, and saved rows are read back with storedEntry.
StoredEntry newestRow(TestBooks &books)
{
    // The highest pid is the row added last, so after a save this reads the entry just stored.
    return storedEntry(books, QStringLiteral("pid = (select max(pid) from purselog)"));
}

Money money(const char *text)
{
    // Parses the text into Money; the text must be a valid amount.
    return Money::parse(QString::fromLatin1(text)).value.value();
}

// The books, a message responder and one editor; the editor goes first.
struct Editor
{
    // With show false the dialog stays hidden, so a test can store entries, reopen the books and
    // set iPid before it opens.
    explicit Editor(int pid = 0, bool show = true)
    {
        // Queued answers go first. Without one, ADD ACCOUNT is answered No, a box with OK gets OK,
        // and any other question gets Yes.
        msg.custom = [this](const ShowMsgCall &c) {
            if (!msg.answers.isEmpty())
                return msg.answers.dequeue();
            if (c.caption == QLatin1String("ADD ACCOUNT"))
                return int(mrNo);
            return int((c.buttons & mbOK) ? mrOk : mrYes);
        };
        dlg = std::make_unique<TEditPurselog>();
        dlg->dmItem = b.dm.get();
        dlg->iPid = pid;
        // addDefaults expects the dialog at (60, 40): x from iLeft, y from iTop.
        dlg->iTop = 40;
        dlg->iLeft = 60;
        if (show)
            ShowActive(dlg.get());
    }
    // The responder's lambda captures this, so a copy would answer from the original's queue;
    // copying is ruled out.
    Editor(const Editor &) = delete;

    template<typename T>
    T *c(const char *name)
    {
        // Finds the dialog's child of type T by object name.
        return child<T>(dlg.get(), name);
    }
    QLineEdit *payee() { return c<QLineEdit>("cxTextEditPAYEE"); }
    QLineEdit *description() { return c<QLineEdit>("cxTextEditDESCRIPTION"); }
    QLineEdit *reference() { return c<QLineEdit>("cxTextEditREFERENCE"); }
    QComboBox *method() { return c<QComboBox>("cxComboBoxPAYMETHOD"); }
    QComboBox *type() { return c<QComboBox>("cxComboBoxJRNLTYPE"); }
    QComboBox *account() { return c<QComboBox>("cxComboBoxACCOUNTCODE"); }
    QLabel *accountDescription() { return c<QLabel>("cxLabelACNTDESCRIPTION"); }
    DateEdit *date() { return c<DateEdit>("cxDateEditJRNLDATE"); }
    MoneyEdit *amount() { return c<MoneyEdit>("cxCurrencyEditAMOUNT"); }
    MoneyEdit *gst() { return c<MoneyEdit>("cxCurrencyEditGST"); }
    QCheckBox *includesGst() { return c<QCheckBox>("cxCheckBoxINCLUDESGST"); }
    QCheckBox *overrideGst() { return c<QCheckBox>("cxCheckBoxOVERRIDEGST"); }
    void save() { c<QPushButton>("cxButtonSAVE")->click(); }

    // What a user fills in for a valid entry.
    void fillValid()
    {
        payee()->setText(QStringLiteral("OFFICEWORKS"));
        description()->setText(QStringLiteral("PAPER"));
        account()->setEditText(QStringLiteral("100"));
        amount()->setText(QStringLiteral("110.00"));
    }
    // Types into the amount box and leaves it.
    void typeAmount(const QString &text)
    {
        amount()->setFocus();
        // Selecting all makes the typed text replace what the box shows; leaving it afterwards is
        // what makes the GST show the new amount's value in the tests below.
        amount()->selectAll();
        QTest::keyClicks(amount(), text);
        Leave(amount());
    }

    EntryBooks b;
    MsgResponder msg;
    std::unique_ptr<TEditPurselog> dlg;
};

} // namespace

class TestEntryEditor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addDefaults();
    void gstFromTypedAmount_data();
    void gstFromTypedAmount();
    void gstOverride();
    void checks_data();
    void checks();
    void chequeWarning_data();
    void chequeWarning();
    void warningDoesNotHideError();
    void newAccount_data();
    void newAccount();
    void closeItem_data();
    void closeItem();
    void editSavesOnlyItsRow();
    void editShowsGst_data();
    void editShowsGst();
    void editKeepsExactAmount();
    void typedDates_data();
    void typedDates();
    void typeStoredInCapitals_data();
    void typeStoredInCapitals();
    void payeeCompletion_data();
    void payeeCompletion();
};

void TestEntryEditor::init()
{
    // Fixes now at 15/08/2024 14:30:05, the default date for a new entry and the day the
    // typed-date rows are worked from.
    setProgramClock(QDateTime(QDate(2024, 8, 15), QTime(14, 30, 5)));
}

void TestEntryEditor::cleanup()
{
    setProgramClock(QDateTime());
}

QObject *NewEntryEditorTest()
{
    return new TestEntryEditor;
}

void TestEntryEditor::addDefaults()
{
    Editor e;
    TEditPurselog &d = *e.dlg;
    QCOMPARE(d.windowTitle(), QStringLiteral("Add a new Purselog Item"));
    // Placed from iLeft 60 and iTop 40 set in Editor.
    QCOMPARE(d.pos(), QPoint(60, 40));
    auto *pid = e.c<QLineEdit>("cxTextEditPID");
    // A new entry shows NEW in the PID box, which can be neither edited nor focused.
    QCOMPARE(pid->text(), QStringLiteral("NEW"));
    QVERIFY(!pid->isEnabled());
    QVERIFY(pid->isReadOnly());
    QCOMPARE(e.type()->currentText(), QStringLiteral("PURCHASES"));
    // Only two types are listed, and PURCHASES is the default.
    QCOMPARE(e.type()->count(), 2);
    // The date defaults to the fixed clock's day.
    QCOMPARE(e.date()->date(), QDate(2024, 8, 15));
    QCOMPARE(e.method()->currentText(), QStringLiteral("CASH"));
    QStringList methods;
    for (int i = 0; i < e.method()->count(); ++i)
        methods << e.method()->itemText(i);
    // The payment methods in the order listed, with CASH the default.
    QCOMPARE(
            methods,
            (QStringList{ QStringLiteral("CASH"), QStringLiteral("CHEQUE"), QStringLiteral("EFPOS"),
                          QStringLiteral("EFT"), QStringLiteral("MASTERCARD"),
                          QStringLiteral("DIRECT DEBIT"), QStringLiteral("SQUARE") }));
    QVERIFY(e.payee()->text().isEmpty());
    QVERIFY(e.description()->text().isEmpty());
    QVERIFY(e.reference()->text().isEmpty());
    QVERIFY(e.account()->currentText().isEmpty());
    QVERIFY(e.accountDescription()->text().isEmpty());
    // The list: the empty code, then every code in order.
    QCOMPARE(d.accountCodes(),
             (QStringList{ QString(), QStringLiteral("100"), QStringLiteral("200"),
                           QStringLiteral("300") }));
    // Four items: the empty code plus the three codes in the books.
    QCOMPARE(e.account()->count(), 4);
    QCOMPARE(e.amount()->value(), Money());
    // Includes GST starts ticked, but GST shows 0.00 for a zero amount and stays locked until the
    // override is ticked.
    QVERIFY(e.includesGst()->isChecked());
    QCOMPARE(e.gst()->text(), QStringLiteral("0.00"));
    QVERIFY(!e.overrideGst()->isChecked());
    QVERIFY(!e.gst()->isEnabled());
    QCOMPARE(e.msg.calls.size(), 0);

    // Typing a known code shows its description as it is typed, in capitals.
    e.account()->setFocus();
    // The partial codes "2" and "20" show no description; only an exact known code does.
    QTest::keyClicks(e.account()->lineEdit(), QStringLiteral("2"));
    e.account()->lineEdit()->setText(QStringLiteral("20"));
    QCOMPARE(e.accountDescription()->text(), QString());
    e.account()->setEditText(QStringLiteral("200"));
    QCOMPARE(e.accountDescription()->text(), QStringLiteral("MOTOR VEHICLE"));
    e.payee()->setFocus();
    // Typed in lower case, shown in capitals.
    QTest::keyClicks(e.payee(), QStringLiteral("bp fuel"));
    QCOMPARE(e.payee()->text(), QStringLiteral("BP FUEL"));
    // Length limits of the text boxes: 80, 80 and 50, and 20 for the account code.
    QCOMPARE(e.payee()->maxLength(), 80);
    QCOMPARE(e.description()->maxLength(), 80);
    QCOMPARE(e.reference()->maxLength(), 50);
    QCOMPARE(e.account()->lineEdit()->maxLength(), 20);
}

void TestEntryEditor::gstFromTypedAmount_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("includesGst");
    QTest::addColumn<QString>("gst");

    // Each expected GST is the amount divided by 11, taken to four places and then rounded half up
    // to cents: 50.00 / 11 = 4.54545… becomes 4.5455 and then 4.55.
    QTest::newRow("110.00") << "110.00" << true << "10.00";
    QTest::newRow("100.00: 9.0909 rounds down") << "100.00" << true << "9.09";
    QTest::newRow("50.00: 4.5455 rounds up") << "50.00" << true << "4.55";
    QTest::newRow("0.06: 0.0055 rounds up") << "0.06" << true << "0.01";
    QTest::newRow("0.05: 0.0045 rounds down") << "0.05" << true << "0.00";
    // 0.0545 / 11 = 0.0049545… becomes 0.0050 at four places and then 0.01; rounding straight to
    // cents would give 0.00.
    QTest::newRow("0.0545: the quotient is taken to four places first")
            << "0.0545" << true << "0.01";
    // 1234567890.12 / 11 = 112233444.5563…, which is 112233444.5564 at four places and
    // 112233444.56 in cents, so large amounts keep their cents.
    QTest::newRow("large amount stays exact") << "1234567890.12" << true << "112233444.56";
    // With Includes GST unticked the GST is 0.00 whatever the amount.
    QTest::newRow("no GST included") << "110.00" << false << "0.00";
}

void TestEntryEditor::gstFromTypedAmount()
{
    QFETCH(QString, amount);
    QFETCH(bool, includesGst);
    QFETCH(QString, gst);

    Editor e;
    e.fillValid();
    // Unticked before the amount is typed, so the recalculation on leaving sees it unticked.
    if (!includesGst)
        e.includesGst()->click();
    e.typeAmount(amount);
    QCOMPARE(e.gst()->text(), gst);
    e.save();
    QCOMPARE(e.msg.calls.size(), 0);
    const StoredEntry r = newestRow(e.b.books);
    // The stored amount and GST match the text typed and shown, and the override flag is stored as
    // 0.
    QCOMPARE(r.amount, Money::parse(amount).value.value());
    QCOMPARE(r.gst, Money::parse(gst).value.value());
    QCOMPARE(r.includesGst, includesGst ? 1 : 0);
    QCOMPARE(r.overrideGst, 0);
}

void TestEntryEditor::gstOverride()
{
    Editor e;
    e.fillValid();
    e.reference()->setText(QStringLiteral("INV 7"));
    e.typeAmount(QStringLiteral("110.00"));
    QCOMPARE(e.gst()->text(), QStringLiteral("10.00"));
    // Unticking Includes GST shows 0.00, and ticking it again brings back 110.00 / 11 = 10.00.
    e.includesGst()->click();
    QCOMPARE(e.gst()->text(), QStringLiteral("0.00"));
    e.includesGst()->click();
    QCOMPARE(e.gst()->text(), QStringLiteral("10.00"));

    // Ticking the override unlocks the box and keeps the worked-out 10.00 rather than clearing it.
    e.overrideGst()->click();
    QVERIFY(e.gst()->isEnabled());
    QCOMPARE(e.gst()->text(), QStringLiteral("10.00"));
    e.gst()->setText(QStringLiteral("12.00"));
    // Unticking recomputes and locks the box; ticking again keeps what is shown.
    e.overrideGst()->click();
    QCOMPARE(e.gst()->text(), QStringLiteral("10.00"));
    QVERIFY(!e.gst()->isEnabled());
    // Ticked again, then 12.00 is typed over the 10.00, as a user would.
    e.overrideGst()->click();
    e.gst()->setFocus();
    e.gst()->selectAll();
    QTest::keyClicks(e.gst(), QStringLiteral("12.00"));
    e.save();

    QCOMPARE(e.msg.calls.size(), 0); // a save closes without the question
    QVERIFY(!e.dlg->isVisible());
    QCOMPARE(e.dlg->result(), int(QDialog::Accepted));
    // Every field is stored as entered, with the over-ridden 12.00 and the override flag set.
    const StoredEntry r = newestRow(e.b.books);
    QCOMPARE(r.type, QStringLiteral("PURCHASES"));
    QCOMPARE(r.date, QDate(2024, 8, 15));
    QCOMPARE(r.method, QStringLiteral("CASH"));
    QCOMPARE(r.reference, QStringLiteral("INV 7"));
    QCOMPARE(r.payee, QStringLiteral("OFFICEWORKS"));
    QCOMPARE(r.description, QStringLiteral("PAPER"));
    QCOMPARE(r.account, QStringLiteral("100"));
    QCOMPARE(r.amount, money("110"));
    QCOMPARE(r.includesGst, 1);
    QCOMPARE(r.gst, money("12"));
    QCOMPARE(r.overrideGst, 1);
    QCOMPARE(e.b.books.count(), 1);
}

void TestEntryEditor::checks_data()
{
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("overrideGst"); // empty: not ticked
    QTest::addColumn<QString>("date"); // "today": left as it is
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // Row numbers follow the order the checks run. The first failing check's message is shown,
    // except that an unknown account code (7) replaces an earlier failure.
    const QString t = QStringLiteral("today");
    QTest::newRow("1 payee empty") << ""
                                   << "PAPER"
                                   << "100"
                                   << "110.00"
                                   << "" << t << "Payee name must be entered !!!"
                                   << "cxTextEditPAYEE";
    // A payee of three spaces passes the payee check, since the description message comes instead.
    QTest::newRow("2 description empty") << "   "
                                         << ""
                                         << "100"
                                         << "110.00"
                                         << "" << t << "Description of item must be entered !!!"
                                         << "cxTextEditDESCRIPTION";
    // Description, account and amount all fail; only the description message, the first of them,
    // is shown.
    QTest::newRow("first failure wins") << "X"
                                        << ""
                                        << ""
                                        << "0"
                                        << "" << t << "Description of item must be entered !!!"
                                        << "cxTextEditDESCRIPTION";
    QTest::newRow("4 account empty")
            << "X"
            << "Y"
            << ""
            << "110.00"
            << "" << t << "Account code to allocate this item must be entered !!!"
            << "cxComboBoxACCOUNTCODE";
    QTest::newRow("5 amount zero") << "X"
                                   << "Y"
                                   << "100"
                                   << "0.00"
                                   << "" << t << "Amount of this purselog item must be entered !!!"
                                   << "cxCurrencyEditAMOUNT";
    // A negative amount gets the same message as zero.
    QTest::newRow("5 amount negative")
            << "X"
            << "Y"
            << "100"
            << "-5.00"
            << "" << t << "Amount of this purselog item must be entered !!!"
            << "cxCurrencyEditAMOUNT";
    // The override is ticked and GST is left at 0.00, so the GST box takes the cursor.
    QTest::newRow("6 over-ride without GST")
            << "X"
            << "Y"
            << "100"
            << "110.00"
            << "0.00" << t << "If GST Amount over-ridden then GST value must be entered !!!"
            << "cxCurrencyEditGST";
    QTest::newRow("7 unknown account") << "X"
                                       << "Y"
                                       << "999"
                                       << "110.00"
                                       << "" << t << "The account code entered is invalid !!!"
                                       << "cxComboBoxACCOUNTCODE";
    // The payee is empty and code 999 is unknown; the unknown-code message and focus win over the
    // payee's.
    QTest::newRow("7 replaces an earlier failure")
            << ""
            << "Y"
            << "999"
            << "110.00"
            << "" << t << "The account code entered is invalid !!!"
            << "cxComboBoxACCOUNTCODE";
    // An empty date text is refused as not entered.
    QTest::newRow("date emptied") << "X"
                                  << "Y"
                                  << "100"
                                  << "110.00"
                                  << ""
                                  << ""
                                  << "Date of entry must be entered !!!"
                                  << "cxDateEditJRNLDATE";
    // 31 April and day 0 cannot be dates, so they are refused as not entered too.
    QTest::newRow("date that does not exist") << "X"
                                              << "Y"
                                              << "100"
                                              << "110.00"
                                              << ""
                                              << "31/4/2023"
                                              << "Date of entry must be entered !!!"
                                              << "cxDateEditJRNLDATE";
    QTest::newRow("date with day 0") << "X"
                                     << "Y"
                                     << "100"
                                     << "110.00"
                                     << ""
                                     << "0/3/2023"
                                     << "Date of entry must be entered !!!"
                                     << "cxDateEditJRNLDATE";
    // The message quotes the text that is not an amount.
    QTest::newRow("amount with letters")
            << "X"
            << "Y"
            << "100"
            << "12abc"
            << "" << t << "Amount of this purselog item is invalid - '12abc' is not a valid amount."
            << "cxCurrencyEditAMOUNT";
    // Four decimal places are allowed; a fifth is refused.
    QTest::newRow("amount with five decimals") << "X"
                                               << "Y"
                                               << "100"
                                               << "1.23456"
                                               << "" << t
                                               << "Amount of this purselog item is invalid - An "
                                                  "amount can have at most four decimal places."
                                               << "cxCurrencyEditAMOUNT";
    // Twenty nines do not fit an amount.
    QTest::newRow("amount too large")
            << "X"
            << "Y"
            << "100"
            << "99999999999999999999"
            << "" << t << "Amount of this purselog item is invalid - The amount is too large."
            << "cxCurrencyEditAMOUNT";
    QTest::newRow("over-ridden GST with letters")
            << "X"
            << "Y"
            << "100"
            << "110.00"
            << "ten" << t << "GST Amount is invalid - 'ten' is not a valid amount."
            << "cxCurrencyEditGST";
}

void TestEntryEditor::checks()
{
    QFETCH(QString, payee);
    QFETCH(QString, description);
    QFETCH(QString, account);
    QFETCH(QString, amount);
    QFETCH(QString, overrideGst);
    QFETCH(QString, date);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Editor e;
    e.payee()->setText(payee);
    e.description()->setText(description);
    e.account()->setEditText(account);
    e.amount()->setText(amount);
    // The override is ticked only in rows that give a GST text.
    if (!overrideGst.isEmpty()) {
        e.overrideGst()->click();
        e.gst()->setText(overrideGst);
    }
    // The date is typed only when the row does not say "today"; an empty text empties the box.
    if (date != QLatin1String("today"))
        e.date()->setText(date);
    e.save();

    // A refusal shows exactly one INVALID error with OK and a beep, keeps the dialog open with the
    // cursor on the named box, and stores nothing.
    QCOMPARE(e.msg.calls.size(), 1);
    const ShowMsgCall &c = e.msg.calls.first();
    QCOMPARE(c.caption, QStringLiteral("INVALID"));
    QCOMPARE(c.msg, message);
    QCOMPARE(c.dlgType, int(mtError));
    QCOMPARE(c.buttons, unsigned(mbOK));
    QCOMPARE(c.defButton, 0);
    QCOMPARE(c.beep, 1);
    QVERIFY(e.dlg->isVisible());
    // On failure the name of the widget that has focus is printed.
    QVERIFY2(FocusIsOn(e.dlg->findChild<QWidget *>(focus)),
             qPrintable(e.dlg->focusWidget()->objectName()));
    QCOMPARE(e.b.books.count(), 0);
}

void TestEntryEditor::chequeWarning_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::addColumn<bool>("saved");

    // Yes means going back to add a reference, so nothing is saved; No saves without one.
    QTest::newRow("Yes: back to correct it") << "CHEQUE" << int(mrYes) << false;
    QTest::newRow("No: saved without a reference") << "CHEQUE" << int(mrNo) << true;
    // A lower-case "cheque" gets no warning and is stored as typed, so the warning looks for
    // CHEQUE exactly.
    QTest::newRow("cheque typed in lower case: no warning") << "cheque" << 0 << true;
}

void TestEntryEditor::chequeWarning()
{
    QFETCH(QString, method);
    QFETCH(int, answer);
    QFETCH(bool, saved);

    Editor e;
    e.fillValid();
    // Typed, so the list's own matching has its say too.
    e.method()->setFocus();
    e.method()->lineEdit()->selectAll();
    QTest::keyClicks(e.method()->lineEdit(), method);
    Leave(e.method());
    // The method box keeps the text as typed, lower case included.
    QCOMPARE(e.method()->currentText(), method);
    // Rows with answer 0 expect no question, so nothing is queued.
    if (answer)
        e.msg.answers.enqueue(answer);
    e.save();

    if (answer) {
        QCOMPARE(e.msg.calls.size(), 1);
        const ShowMsgCall &c = e.msg.calls.first();
        QCOMPARE(c.caption, QStringLiteral("WARNING"));
        // The two lines of the warning are joined by a carriage return.
        QCOMPARE(
                c.msg,
                QStringLiteral(
                        "WARNING: A reference number should be entered for payments by Cheque !!!\r"
                        "Would you like to correct?"));
        QCOMPARE(c.dlgType, int(mtWarning));
        QCOMPARE(c.buttons, unsigned(mbYes | mbNo));
        QCOMPARE(c.defButton, 0);
        QCOMPARE(c.beep, 1);
    } else {
        QCOMPARE(e.msg.calls.size(), 0);
    }
    // A save closes the dialog; a Yes leaves it open with the cursor on the reference box.
    QCOMPARE(e.b.books.count(), saved ? 1 : 0);
    QCOMPARE(e.dlg->isVisible(), !saved);
    if (saved) {
        const StoredEntry r = newestRow(e.b.books);
        QCOMPARE(r.method, method);
        QCOMPARE(r.reference, QString());
    } else {
        QVERIFY(FocusIsOn(e.reference()));
    }
}

void TestEntryEditor::warningDoesNotHideError()
{
    // Answering "save anyway" to the cheque warning must not save an entry
    // that breaks a rule checked after it.
    Editor e;
    e.fillValid();
    e.method()->setEditText(QStringLiteral("CHEQUE"));
    e.amount()->setText(QStringLiteral("0"));
    e.msg.answers.enqueue(mrNo);
    e.save();
    // Only the INVALID box is recorded: the cheque warning is not asked when the amount check
    // fails, and the queued No goes unused by it.
    QCOMPARE(e.msg.calls.size(), 1);
    QCOMPARE(e.msg.calls.first().caption, QStringLiteral("INVALID"));
    QCOMPARE(e.msg.calls.first().msg,
             QStringLiteral("Amount of this purselog item must be entered !!!"));
    QCOMPARE(e.b.books.count(), 0);
    QVERIFY(e.dlg->isVisible());
}

void TestEntryEditor::newAccount_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("inEditor"); // save, cancel, close
    QTest::addColumn<bool>("added");

    QTest::newRow("Yes, saved") << int(mrYes) << "save" << true;
    QTest::newRow("Yes, cancelled") << int(mrYes) << "cancel" << false;
    QTest::newRow("Yes, close box") << int(mrYes) << "close" << false;
    // After No the account editor never opens, so there is nothing to do in it.
    QTest::newRow("No") << int(mrNo) << "" << false;
}

void TestEntryEditor::newAccount()
{
    QFETCH(int, answer);
    QFETCH(QString, inEditor);
    QFETCH(bool, added);

    Editor e;
    e.fillValid();
    // The code box is emptied first so that "new1" is its only text, and it shows as NEW1.
    e.account()->setEditText(QString());
    e.account()->setFocus();
    QTest::keyClicks(e.account()->lineEdit(), QStringLiteral("new1"));
    QCOMPARE(e.account()->currentText(), QStringLiteral("NEW1"));

    bool editorSeen = false;
    // The queued answer goes to the ADD ACCOUNT question.
    e.msg.answers.enqueue(answer);
    if (answer == mrYes) {
        WhenModal([&](QWidget *w) {
            auto *ed = qobject_cast<TEditAccount *>(w);
            // Only the account editor is handled; any other modal widget is ignored.
            if (!ed)
                return;
            editorSeen = true;
            auto *code = ed->findChild<QLineEdit *>(QStringLiteral("cxTextEditACNTCODE"));
            QCOMPARE(ed->windowTitle(), QStringLiteral("Add new account code"));
            QCOMPARE(code->text(), QStringLiteral("NEW1"));
            QVERIFY(code->isEnabled());
            ed->findChild<QLineEdit *>(QStringLiteral("cxTextEditACNTDESC"))
                    ->setText(QStringLiteral("STATIONERY"));
            if (inEditor == QLatin1String("save"))
                ed->findChild<QPushButton *>(QStringLiteral("cxButtonSAVE"))->click();
            else if (inEditor == QLatin1String("cancel"))
                ed->findChild<QPushButton *>(QStringLiteral("cxButtonCANCEL"))->click();
            else
                ed->close();
        });
    }
    // Return in the code box with an unknown code asks whether to add it.
    QTest::keyClick(e.account()->lineEdit(), Qt::Key_Return);

    QCOMPARE(e.msg.calls.size(), 1);
    const ShowMsgCall &q = e.msg.calls.first();
    QCOMPARE(q.caption, QStringLiteral("ADD ACCOUNT"));
    QCOMPARE(q.msg, QStringLiteral("Would you like to add this account code to the list"));
    QCOMPARE(q.dlgType, int(mtConfirmation));
    QCOMPARE(q.buttons, unsigned(mbYes | mbNo));
    // This question does not beep, unlike the error and close boxes.
    QCOMPARE(q.beep, 0);
    QCOMPARE(editorSeen, answer == mrYes);
    QVERIFY(e.dlg->isVisible());
    QCOMPARE(e.account()->currentText(), QStringLiteral("NEW1")); // the typed text stays either way
    QCOMPARE(e.b.books.count(QStringLiteral("accountcode = 'NEW1'"), QStringLiteral("ACCOUNTS")),
             added ? 1 : 0);
    // A saved code is added at the end of the list and selected, and its description is shown.
    if (added) {
        QCOMPARE(e.account()->itemText(e.account()->count() - 1), QStringLiteral("NEW1"));
        QCOMPARE(e.account()->currentIndex(), e.account()->count() - 1);
        QCOMPARE(e.dlg->accountCodes().last(), QStringLiteral("NEW1"));
        QCOMPARE(e.accountDescription()->text(), QStringLiteral("STATIONERY"));
    } else {
        // Not added: still the empty code plus three, and no description.
        QCOMPARE(e.account()->count(), 4);
        QVERIFY(e.accountDescription()->text().isEmpty());
    }

    // Leaving the box without typing asks nothing more.
    Leave(e.account());
    QCOMPARE(e.msg.calls.size(), 1);

    // The question is cleared from the record so the save's own messages are counted alone.
    e.msg.clear();
    e.save();
    // An added code saves with no message; otherwise NEW1 is refused as an invalid code and
    // nothing is stored.
    if (added) {
        QCOMPARE(e.msg.calls.size(), 0);
        QCOMPARE(newestRow(e.b.books).account, QStringLiteral("NEW1"));
    } else {
        QCOMPARE(e.msg.lastMessage(), QStringLiteral("The account code entered is invalid !!!"));
        QCOMPARE(e.b.books.count(), 0);
    }
}

void TestEntryEditor::closeItem_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    // Three ways to close times two answers: six rows.
    for (const char *how : { "Cancel", "close box", "Escape" }) {
        QTest::addRow("%s, Yes", how) << QString::fromLatin1(how) << int(mrYes);
        QTest::addRow("%s, No", how) << QString::fromLatin1(how) << int(mrNo);
    }
}

void TestEntryEditor::closeItem()
{
    QFETCH(QString, how);
    QFETCH(int, answer);

    Editor e;
    e.fillValid(); // a valid entry is still not saved
    e.msg.answers.enqueue(answer);
    if (how == QLatin1String("Cancel"))
        e.c<QPushButton>("cxButtonCANCEL")->click();
    else if (how == QLatin1String("close box"))
        e.dlg->close();
    else
        QTest::keyClick(e.payee(), Qt::Key_Escape);

    // Each way asks the same question. Yes closes and No keeps the dialog with the typed payee;
    // nothing is stored either way.
    QCOMPARE(e.msg.calls.size(), 1);
    const ShowMsgCall &c = e.msg.calls.first();
    QCOMPARE(c.caption, QStringLiteral("CLOSE ITEM"));
    QCOMPARE(c.msg, QStringLiteral("Close this item (changes will NOT be saved), are you sure ?"));
    QCOMPARE(c.dlgType, int(mtConfirmation));
    QCOMPARE(c.buttons, unsigned(mbYes | mbNo));
    QCOMPARE(c.beep, 1);
    QCOMPARE(e.dlg->isVisible(), answer == mrNo);
    QCOMPARE(e.payee()->text(), QStringLiteral("OFFICEWORKS"));
    QCOMPARE(e.b.books.count(), 0);
}

void TestEntryEditor::editSavesOnlyItsRow()
{
    // The dialog stays hidden while three entries are stored. The middle one gets its own date,
    // method, reference, account, amount and GST, and the third reuses them with another payee.
    Editor e(0, false);
    TestBooks &books = e.b.books;
    TestBooks::Entry x;
    x.payee = QStringLiteral("FIRST");
    books.addEntry(x);
    x.payee = QStringLiteral("SECOND");
    x.date = QDate(2023, 6, 30);
    x.method = QStringLiteral("CHEQUE");
    x.reference = QStringLiteral("000123");
    x.account = QStringLiteral("200");
    x.amount = QStringLiteral("55.00");
    x.gst = QStringLiteral("5.00");
    const int pid = books.addEntry(x);
    x.payee = QStringLiteral("THIRD");
    books.addEntry(x);
    // Reopened so the data module sees the new rows, then its query is moved to the middle entry.
    e.b.reopen();
    QVERIFY(e.b.dm->qryPurselog.Locate(QStringLiteral("PID"), QString::number(pid), false));
    // A snapshot of every journal row, compared after the save.
    const QStringList before = e.b.journalRows();

    e.dlg->iPid = pid;
    ShowActive(e.dlg.get());
    // A stored pid opens the dialog for editing, with that pid in the PID box.
    QCOMPARE(e.dlg->windowTitle(), QStringLiteral("Edit Purselog Item"));
    QCOMPARE(e.c<QLineEdit>("cxTextEditPID")->text(), QString::number(pid));
    QCOMPARE(e.payee()->text(), QStringLiteral("SECOND"));
    QCOMPARE(e.date()->date(), QDate(2023, 6, 30));
    QCOMPARE(e.method()->currentText(), QStringLiteral("CHEQUE"));
    QCOMPARE(e.reference()->text(), QStringLiteral("000123"));
    QCOMPARE(e.account()->currentText(), QStringLiteral("200"));
    QCOMPARE(e.accountDescription()->text(), QStringLiteral("MOTOR VEHICLE"));
    QCOMPARE(e.amount()->value(), money("55"));
    // 55.00 / 11 = 5.00, so the shown GST agrees with the stored 5.00.
    QCOMPARE(e.gst()->text(), QStringLiteral("5.00"));

    e.payee()->setFocus();
    e.payee()->selectAll();
    // Typed in lower case over the selected SECOND; stored as CHANGED.
    QTest::keyClicks(e.payee(), QStringLiteral("changed"));
    e.save();
    QCOMPARE(e.msg.calls.size(), 0);
    QVERIFY(!e.dlg->isVisible());

    const QStringList after = e.b.journalRows();
    QCOMPARE(after.size(), 3);
    // Rows start with their pid and '|'. Only the edited row may differ, and only by SECOND
    // becoming CHANGED.
    for (int i = 0; i < before.size(); ++i) {
        if (before[i].startsWith(QString::number(pid) + QLatin1Char('|')))
            QCOMPARE(after[i],
                     QString(before[i]).replace(QStringLiteral("SECOND"),
                                                QStringLiteral("CHANGED")));
        else
            QCOMPARE(after[i], before[i]);
    }
}

void TestEntryEditor::editShowsGst_data()
{
    QTest::addColumn<int>("includesGst");
    QTest::addColumn<QString>("storedGst");
    QTest::addColumn<int>("overrideGst");
    QTest::addColumn<QString>("shown");

    // Over-ridden GST shows the stored 7.00. A calculated GST is worked out again from 110.00,
    // giving 10.00 instead of the stored 3.00. No GST shows 0.00 instead of the stored 5.00.
    QTest::newRow("over-ridden: stored GST kept") << 1 << "7.00" << 1 << "7.00";
    QTest::newRow("calculated: recomputed") << 1 << "3.00" << 0 << "10.00";
    QTest::newRow("no GST included") << 0 << "5.00" << 0 << "0.00";
}

void TestEntryEditor::editShowsGst()
{
    QFETCH(int, includesGst);
    QFETCH(QString, storedGst);
    QFETCH(int, overrideGst);
    QFETCH(QString, shown);

    Editor e(0, false);
    TestBooks::Entry x;
    x.amount = QStringLiteral("110.00");
    x.includesGst = includesGst;
    x.gst = storedGst;
    x.overrideGst = overrideGst;
    const int pid = e.b.books.addEntry(x);
    e.b.reopen();
    e.dlg->iPid = pid;
    ShowActive(e.dlg.get());
    QCOMPARE(e.includesGst()->isChecked(), includesGst == 1);
    QCOMPARE(e.overrideGst()->isChecked(), overrideGst == 1);
    QCOMPARE(e.gst()->text(), shown);
    // The GST box is unlocked only when the override is ticked.
    QCOMPARE(e.gst()->isEnabled(), overrideGst == 1);
}

void TestEntryEditor::editKeepsExactAmount()
{
    // An amount with four decimals survives an edit that does not touch it.
    Editor e(0, false);
    TestBooks::Entry x;
    x.amount = QStringLiteral("10.1234");
    x.includesGst = 0;
    x.gst = QStringLiteral("0");
    const int pid = e.b.books.addEntry(x);
    e.b.reopen();
    e.dlg->iPid = pid;
    ShowActive(e.dlg.get());
    e.description()->setText(QStringLiteral("NEW WORDS"));
    e.save();
    QCOMPARE(e.msg.calls.size(), 0);
    // Read back as 10.1234, with its four places kept.
    QCOMPARE(storedEntry(e.b.books, QStringLiteral("pid = %1").arg(pid)).amount, money("10.1234"));
}

void TestEntryEditor::typedDates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected"); // invalid: refused
    QTest::addColumn<QString>("note"); // said beside the box until the next edit

    const QDate t(2024, 8, 15); // the day init() fixes
    const QString day = QStringLiteral(" is not a day from 1 to 31: today's day was used");
    const QString month = QStringLiteral(" is not a month from 1 to 12: this month was used");
    const QString year = QStringLiteral(" is not a year from 1910 to 2050: this year was used");
    // Parts are split on '/' or '.'. A missing month or year comes from the fixed clock, and an
    // out-of-range part is replaced by today's and noted beside the box.
    QTest::newRow("day only") << "7" << QDate(t.year(), t.month(), 7) << "";
    QTest::newRow("day and month") << "7/3" << QDate(t.year(), 3, 7) << "";
    QTest::newRow("points") << "7.3.2023" << QDate(2023, 3, 7) << "";
    // 23 is outside 1910 to 2050, so the year 2024 is used and noted.
    QTest::newRow("two-digit year replaced") << "7/3/23" << QDate(t.year(), 3, 7) << "23" + year;
    QTest::newRow("month 13 replaced") << "7/13/2023" << QDate(2023, t.month(), 7) << "13" + month;
    QTest::newRow("day 45 replaced") << "45/3/2023" << QDate(2023, 3, t.day()) << "45" + day;
    // The letter part is skipped, leaving 7, 3 and 2023.
    QTest::newRow("letters part skipped") << "7/x/3/2023" << QDate(2023, 3, 7) << "";
    // '-' is not a separator, so the whole text gives today.
    QTest::newRow("unknown separator: today") << "7-3-2023" << t << "";
    QTest::newRow("trailing separator") << "5/" << QDate(t.year(), t.month(), 5) << "";
    // 2024 is read as the day and replaced by today's 15, 05 is the month, and 12 as a year is
    // replaced by 2024. That gives 15/05/2024, with both notes joined by a newline.
    QTest::newRow("year first") << "2024/05/12" << QDate(t.year(), 5, t.day())
                                << "2024" + day + "\n12" + year;
    // Parts after the third are ignored.
    QTest::newRow("extra parts ignored") << "1/2/2023/4/5/6/7" << QDate(2023, 2, 1) << "";
    // Impossible dates give no date at all, and the save refuses them.
    QTest::newRow("31 April") << "31/4/2023" << QDate() << "";
    QTest::newRow("day 0") << "0/3/2023" << QDate() << "";
    // A leading separator leaves the day empty, which is refused.
    QTest::newRow("leading separator") << "/3/2023" << QDate() << "";
}

void TestEntryEditor::typedDates()
{
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    QFETCH(QString, note);

    Editor e;
    e.fillValid();
    auto *shown = e.c<QLabel>("dateNote");
    const QRect payeeBefore = e.payee()->geometry();
    QLineEdit *text = e.date()->lineEdit();
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, typed);
    // No note while typing; it appears only once Return is pressed.
    QCOMPARE(shown->text(), QString());
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(e.date()->date(), expected);
    QCOMPARE(shown->text(), note);
    if (!note.isEmpty()) {
        // Shown whole, and over nothing else.
        QVERIFY(shown->isVisible());
        // Tall enough for its wrapped text, over no other visible control. The payee box is not
        // moved up and Save stays inside the dialog.
        QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
        for (QWidget *w : e.dlg->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(w == shown || !w->isVisible() || !w->geometry().intersects(shown->geometry()),
                     qPrintable(w->objectName()));
        QVERIFY(e.payee()->geometry().top() >= payeeBefore.top());
        QVERIFY(QRect(QPoint(), e.dlg->size())
                        .contains(e.c<QPushButton>("cxButtonSAVE")->geometry()));
        // Until the next edit.
        Leave(e.date());
        QCOMPARE(shown->text(), note);
        text->setFocus();
        // End and Backspace edit the date text, which clears the note.
        QTest::keyClick(text, Qt::Key_End);
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(shown->text(), QString());
        // The backspace changed the date, so the expected date is set back before saving.
        e.date()->setDate(expected);
    }
    e.save();
    // A valid date is saved as it is; an invalid one is refused with the date message and the
    // cursor on the date box.
    if (expected.isValid()) {
        QCOMPARE(e.msg.calls.size(), 0);
        QCOMPARE(newestRow(e.b.books).date, expected);
    } else {
        QCOMPARE(e.msg.lastMessage(), QStringLiteral("Date of entry must be entered !!!"));
        QVERIFY(FocusIsOn(e.date()));
        QCOMPARE(e.b.books.count(), 0);
    }
}

// Reports and the BAS labels select the exact types: a type typed in lower
// case is stored in capitals, and an old entry stored in lower case is
// mended when it is saved again. Any other type stays as typed, in capitals.
void TestEntryEditor::typeStoredInCapitals_data()
{
    QTest::addColumn<QString>("stored"); // empty: a new entry
    QTest::addColumn<QString>("typed"); // empty: the box left as it opened
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    // New entries: a type typed in any case is shown and stored in capitals.
    QTest::newRow("payments typed") << ""
                                    << "payments"
                                    << "PAYMENTS"
                                    << "PAYMENTS";
    QTest::newRow("mixed case") << ""
                                << "Purchases"
                                << "PURCHASES"
                                << "PURCHASES";
    QTest::newRow("another type") << ""
                                  << "refund"
                                  << "REFUND"
                                  << "REFUND";
    // Stored entries: a lower-case or mixed-case type shows in capitals on opening and is stored
    // that way when saved.
    QTest::newRow("old entry in lower case, saved again") << "payments"
                                                          << ""
                                                          << "PAYMENTS"
                                                          << "PAYMENTS";
    QTest::newRow("old entry of another type") << "Refund"
                                               << ""
                                               << "REFUND"
                                               << "REFUND";
}

void TestEntryEditor::typeStoredInCapitals()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    Editor e(0, false);
    // A stored type means an entry is added, the books reopened, and the query moved to it before
    // the dialog opens on it.
    if (!stored.isEmpty()) {
        TestBooks::Entry x;
        x.type = stored;
        e.dlg->iPid = e.b.books.addEntry(x);
        e.b.reopen();
        QVERIFY(e.b.dm->qryPurselog.Locate(QStringLiteral("PID"), QString::number(e.dlg->iPid),
                                           false));
    }
    ShowActive(e.dlg.get());
    // A new entry needs the fields of a valid entry; a stored one already has them.
    if (stored.isEmpty())
        e.fillValid();
    if (!typed.isEmpty()) {
        QLineEdit *box = e.type()->lineEdit();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        // Leaving the box is what the shown text is checked after.
        Leave(e.type());
    }
    QCOMPARE(e.type()->currentText(), shown);
    e.save();
    QCOMPARE(e.msg.calls.size(), 0);
    QCOMPARE(newestRow(e.b.books).type, saved);
    // Exactly one row: saving a stored entry updates it rather than adding another.
    QCOMPARE(e.b.books.count(), 1);
}

// The payee box completes from the payees in the books; a new entry to a
// known payee takes the account code and Includes GST of that payee's latest
// entry, unless the user has set them already.
void TestEntryEditor::payeeCompletion_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("before"); // "account" or "gst": set by the user first
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pick"); // picked from the list, or typed out and left
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("includesGst");
    // "works" is picked, giving OFFICEWORKS. Its latest entry, 10/08, gives 200 and Includes GST
    // unticked, though the 01/07 entry was added last.
    QTest::newRow("picked from the list") << true << ""
                                          << "works" << true << "200" << false;
    QTest::newRow("typed out in full") << true << ""
                                       << "officeworks" << false << "200" << false;
    // The code typed by the user, 300, is kept.
    QTest::newRow("account set by the user kept") << true << "account"
                                                  << "works" << true << "300" << false;
    // Includes GST set by the user stays ticked, though the latest entry has it unticked.
    QTest::newRow("Includes GST set by the user kept") << true << "gst"
                                                       << "works" << true << "200" << true;
    // TELSTRA's code 999 is no longer in the books, so the box stays empty, but Includes GST is
    // still taken from it and unticked.
    QTest::newRow("account no longer in the books") << true << ""
                                                    << "telstra" << false << "" << false;
    // An unknown payee fills nothing; Includes GST keeps its default tick.
    QTest::newRow("unknown payee") << true << ""
                                   << "nobody" << false << "" << true;
    // Editing BUNNINGS completes the payee but keeps its own 100 and tick.
    QTest::newRow("edit: completes, fills nothing") << false << ""
                                                    << "works" << true << "100" << true;
}

void TestEntryEditor::payeeCompletion()
{
    QFETCH(bool, adding);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, pick);
    QFETCH(QString, account);
    QFETCH(bool, includesGst);
    Editor e(0, false);
    TestBooks &books = e.b.books;
    TestBooks::Entry x;
    x.payee = QStringLiteral("OFFICEWORKS");
    x.date = QDate(2024, 8, 1);
    x.account = QStringLiteral("300");
    books.addEntry(x); // the latest entry is the one of the latest date
    // The 10/08 entry, the latest by date, sets account 200 and no GST.
    x.date = QDate(2024, 8, 10);
    x.account = QStringLiteral("200");
    x.includesGst = 0;
    x.gst = QStringLiteral("0.00");
    books.addEntry(x);
    // The 01/07 entry has the highest pid of the three but the earliest date.
    x.date = QDate(2024, 7, 1);
    x.account = QStringLiteral("100");
    x.includesGst = 1;
    books.addEntry(x);
    x.payee = QStringLiteral("TELSTRA");
    x.account = QStringLiteral("999"); // an account since deleted
    x.includesGst = 0;
    books.addEntry(x);
    x.payee = QStringLiteral("BUNNINGS");
    x.account = QStringLiteral("100");
    x.includesGst = 1;
    // The BUNNINGS entry, account 100 with GST, is the one opened in the edit row.
    const int bunnings = books.addEntry(x);
    e.b.reopen();
    if (!adding) {
        QVERIFY(e.b.dm->qryPurselog.Locate(QStringLiteral("PID"), QString::number(bunnings),
                                           false));
        e.dlg->iPid = bunnings;
    }
    ShowActive(e.dlg.get());
    // Typing 300 into the code box marks the account as set by the user.
    if (before == QLatin1String("account")) {
        QLineEdit *code = e.account()->lineEdit();
        code->setFocus();
        QTest::keyClicks(code, QStringLiteral("300"));
    } else if (before == QLatin1String("gst")) {
        QTest::mouseClick(e.includesGst(), Qt::LeftButton); // unticked
        QTest::mouseClick(e.includesGst(), Qt::LeftButton); // ticked again
    }
    QLineEdit *payee = e.payee();
    payee->setFocus();
    payee->selectAll();
    // The payee is typed in lower case, as a user would.
    QTest::keyClicks(payee, typed);
    QCompleter *c = e.dlg->payeeCompleter();
    QVERIFY(c);
    // Every payee once, in order.
    QCOMPARE(static_cast<QStringListModel *>(c->model())->stringList(),
             (QStringList{ "BUNNINGS", "OFFICEWORKS", "TELSTRA" }));
    // "works" matches only OFFICEWORKS, from the middle of the name; Down selects it and Return
    // takes it.
    if (pick) {
        QTRY_VERIFY(c->popup()->isVisible());
        QCOMPARE(c->completionCount(), 1);
        QTest::keyClick(c->popup(), Qt::Key_Down);
        QTest::keyClick(c->popup(), Qt::Key_Return);
        QCOMPARE(payee->text(), QStringLiteral("OFFICEWORKS"));
    } else {
        // Any open popup is closed with Escape, then leaving the box makes the typed name count.
        if (c->popup()->isVisible())
            QTest::keyClick(c->popup(), Qt::Key_Escape);
        Leave(payee);
    }
    QCOMPARE(e.account()->currentText(), account);
    QCOMPARE(e.includesGst()->isChecked(), includesGst);
    // The description label follows the code box; an empty code leaves it empty.
    QCOMPARE(e.accountDescription()->text(),
             account.isEmpty() ? QString() : e.dlg->GetAccountDescription(account));
    QVERIFY(e.msg.calls.isEmpty()); // a code set by the program asks nothing
}

#include "test_entry_editor.moc"
