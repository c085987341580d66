// The settings dialog driven through its controls against real books: the
// checks, the ABN mask, the row written on Save and the report logo file.

#include "TestSupport.h"
#include "plAbn.h"

#include "plMoneyEdit.h"
#include "plSettings.h"
#include "plSettingsRow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {
// Resets every global the dialog reads to values that pass all of its checks. Because init() calls
// it before each test, and before each row of a data-driven test, no run inherits entries or a
// logo flag from the one before it. The GST rate is held as a raw whole number scaled by 10000, so
// 1000 is the 0.10 that the dialog shows.
void setValidGlobals()
{
    sOwnersCompany = QStringLiteral("TEST CO");
    sOwnersName = QStringLiteral("JO BLOGGS");
    sOwnersAddr1 = QStringLiteral("1 MAIN ST");
    sOwnersAddr2 = QString();
    sOwnersSuburb = QStringLiteral("TOWN");
    sOwnersState = QStringLiteral("NSW");
    sOwnersPCode = QStringLiteral("2500");
    sOwnersPhone = QStringLiteral("02 4200 0000");
    sOwnersMobile = QString();
    sOwnersEmail = QStringLiteral("jo@example.com");
    sOwnersWebsite = QString();
    sOwnersABN = QStringLiteral("51 824 753 556");
    sInvoiceNum = QStringLiteral("INV1");
    sPassword = QString();
    curGST = Money::fromRaw(1000);
    iGSTDIV = 11;
    iOwnersLogo = 0;
}

// Everything the dialog may change, as one text, to prove nothing moved.
QString globalsText()
{
    return settingsRowText(programSettings);
}

// Joins every column of the pid 1 row into one '|'-separated text, so a single string comparison
// catches a change in any column. coalesce turns a null into an empty field, so a null column and
// a blank one read alike. The rate is multiplied by 10000 and cast to an integer so it compares as
// a whole number: 0.125 becomes 1250. Password and company are included, so a save can be seen to
// leave them as they were.
const char *kRowSql =
        "select name || '|' || coalesce(addr1, '') || '|' || coalesce(addr2, '') || '|' || "
        "coalesce(suburb, '') || '|' || coalesce(state, '') || '|' || coalesce(pcode, '') || '|' "
        "|| "
        "coalesce(phone, '') || '|' || coalesce(mobile, '') || '|' || coalesce(email, '') || '|' "
        "|| "
        "coalesce(website, '') || '|' || coalesce(abn, '') || '|' || coalesce(invoicenum, '') || "
        "'|' || "
        "cast(gst * 10000 as integer) || '|' || gstdiv || '|' || logo || '|' || company || '|' || "
        "coalesce(password, '') from settings where pid = 1";

QString rowText(TestBooks &books)
{
    // Taken before and after a dialog action, two equal texts prove the books' row was not
    // touched.
    return books.scalar(QLatin1String(kRowSql));
}

// The books' row as the globals describe it (what a save of unchanged entries writes).
void writeGlobalsToRow(TestBooks &books)
{
    // Writes every column except password from the current globals, so the row and the globals
    // agree before a dialog opens. Tests that compare before and after snapshots of both rely on
    // that starting agreement.
    TIB_DSQL q(&books.db());
    q.setSQL(QStringLiteral(
            "update settings set name = :n, addr1 = :a1, addr2 = :a2, suburb = :s, state = :st, "
            "pcode = :pc, phone = :ph, mobile = :m, email = :e, website = :w, abn = :abn, "
            "invoicenum = :i, gst = :g, gstdiv = :d, logo = :l, company = :c where pid = 1"));
    q.ParamByName(QStringLiteral("n")).setAsString(sOwnersName);
    q.ParamByName(QStringLiteral("a1")).setAsString(sOwnersAddr1);
    q.ParamByName(QStringLiteral("a2")).setAsString(sOwnersAddr2);
    q.ParamByName(QStringLiteral("s")).setAsString(sOwnersSuburb);
    q.ParamByName(QStringLiteral("st")).setAsString(sOwnersState);
    q.ParamByName(QStringLiteral("pc")).setAsString(sOwnersPCode);
    q.ParamByName(QStringLiteral("ph")).setAsString(sOwnersPhone);
    q.ParamByName(QStringLiteral("m")).setAsString(sOwnersMobile);
    q.ParamByName(QStringLiteral("e")).setAsString(sOwnersEmail);
    q.ParamByName(QStringLiteral("w")).setAsString(sOwnersWebsite);
    q.ParamByName(QStringLiteral("abn")).setAsString(sOwnersABN);
    q.ParamByName(QStringLiteral("i")).setAsString(sInvoiceNum);
    q.ParamByName(QStringLiteral("g")).setAsCurrency(curGST);
    q.ParamByName(QStringLiteral("d")).setAsInteger(iGSTDIV);
    q.ParamByName(QStringLiteral("l")).setAsInteger(iOwnersLogo);
    q.ParamByName(QStringLiteral("c")).setAsString(sOwnersCompany);
    q.Execute();
}

// "objectName=value": a typed ABN goes in key by key, through the mask.
void applyEdit(QWidget &dlg, const QString &edit)
{
    // Splits at the first '=', so a value may itself contain '='. With no '=' at all, eq is -1,
    // and left() and mid() both return the whole string.
    const int eq = edit.indexOf(QLatin1Char('='));
    const QString name = edit.left(eq);
    const QString value = edit.mid(eq + 1);
    QWidget *w = dlg.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // An editable combo takes its text directly; an empty value leaves the state blank for the
    // "state empty" case.
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setEditText(value);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        // Plain edits take the text as it stands. A masked edit is cleared and then typed into
        // from position 0, so the mask places the digits and skips its fixed blanks. Typing
        // 53004085616 therefore reads back as 53 004 085 616.
        if (e->inputMask().isEmpty()) {
            e->setText(value);
        } else {
            e->clear();
            e->setCursorPosition(0);
            QTest::keyClicks(e, value);
        }
    } else {
        // Any other widget type fails the test; the GST divisor spin box is set with setValue by
        // the tests instead.
        QFAIL(qPrintable(QStringLiteral("cannot edit %1").arg(name)));
    }
}

// Also accepts focus on a child of w, because an editable combo's focus may sit on its inner line
// edit rather than on the combo itself.
bool hasFocus(QWidget &dlg, QWidget *w)
{
    QWidget *f = dlg.focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Returns an empty array when the file cannot be opened, so comparisons also work when a logo file
// is absent.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. It then writes a 40 by 20 image of one solid colour, so files
// of different colours differ byte for byte and a test can tell which pick was saved. Because the
// path is returned, the call can be used in place of the path. If the image cannot be written, the
// run stops, since no logo test could mean anything without it.
QString makePng(const QString &path, QColor color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(color);
    if (!img.save(path, "PNG"))
        qFatal("cannot write a test image");
    return path;
}

// The logo is taken as shown when the dialog's image label holds a non-null pixmap.
bool logoShown(TSettings &dlg)
{
    return !dlg.cxImageLOGO->pixmap().isNull();
}
} // namespace

// Each private slot is a test run by QtTest; a slot ending in _data supplies the rows for the test
// of the same name.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void firstActivation();
    void checks_data();
    void checks();
    void abnWarning_data();
    void abnWarning();
    void abnElevenDigitsRoundTrip();
    void saveWritesRowAndGlobals();
    void cancelWritesNothing();
    void failedUpdateKeepsGlobals();

    void logoLoad();
    void logoLoadCancelled();
    void logoLoadRefusesOtherFiles();
    void logoClear_data();
    void logoClear();
    void logoOnSaveOnly_data();
    void logoOnSaveOnly();
    void logoFlagOnSave_data();
    void logoFlagOnSave();
};

// Runs before every test function and before each data row, so each one starts from the same valid
// globals.
void TestSettings::init()
{
    setValidGlobals();
}

// Opens the dialog over a shown owner and checks what its first showing loads from the globals:
// size, position, tabs, first page and field contents.
void TestSettings::firstActivation()
{
    TestBooks books;
    TData dm;
    QWidget owner;
    owner.setGeometry(100, 80, 800, 600);
    owner.show();
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();

    QCOMPARE(dlg.windowTitle(), QStringLiteral("``"));
    QCOMPARE(dlg.size(), QSize(454, 292));
    // The dialog sits 140 pixels right of and below the owner's position.
    QCOMPARE(dlg.pos(), owner.pos() + QPoint(140, 140));
    QCOMPARE(dlg.cxPageControl->count(), 3);
    QCOMPARE(dlg.cxPageControl->tabText(0), QStringLiteral("&Owner"));
    QCOMPARE(dlg.cxPageControl->tabText(1), QStringLiteral("&Other"));
    QCOMPARE(dlg.cxPageControl->tabText(2), QStringLiteral("Logo"));
    QCOMPARE(dlg.cxPageControl->currentWidget(), dlg.cxTabSheetOWNER);
    // The company name is shown from the global but cannot be edited.
    QVERIFY(!dlg.cxTextEditCOMPANY->isEnabled());
    QCOMPARE(dlg.cxTextEditCOMPANY->text(), QStringLiteral("TEST CO"));
    // The state combo has no list items, yet it shows the global's state as its edit text.
    QCOMPARE(dlg.cxComboBoxSTATE->count(), 0);
    QCOMPARE(dlg.cxComboBoxSTATE->currentText(), QStringLiteral("NSW"));
    // The raw rate 1000 is shown with two decimals as 0.10.
    QCOMPARE(dlg.cxCurrencyEditGST->text(), QStringLiteral("0.10"));
    QCOMPARE(dlg.cxSpinEditGSTDIV->value(), 11);
    QCOMPARE(dlg.abnText(), QStringLiteral("51 824 753 556"));
    QCOMPARE(child<QPushButton>(&dlg, "cxButtonLOAD")->toolTip(), QStringLiteral("Load Image"));
    QCOMPARE(child<QPushButton>(&dlg, "cxButtonLOAD")->statusTip(),
             QStringLiteral("Load a image to use as company logo on reports"));

    // A later activation keeps the user's entries, page and focus.
    dlg.cxTextEditNAME->setText(QStringLiteral("CHANGED"));
    // A change of page and a typed name must both survive a hide and a show.
    dlg.cxPageControl->setCurrentWidget(dlg.cxTabSheetOTHER);
    dlg.hide();
    dlg.show();
    // The dialog does not reload the globals when it is shown again, so the typed name stays.
    QCOMPARE(dlg.cxTextEditNAME->text(), QStringLiteral("CHANGED"));
    QCOMPARE(dlg.cxPageControl->currentWidget(), dlg.cxTabSheetOTHER);
}

// Each row gives the stored company, the edits to make, and the one expected error. An empty
// message means the save must succeed. For an error, the row also gives the page that must be
// current and the widget that must hold focus afterwards.
void TestSettings::checks_data()
{
    QTest::addColumn<QString>("company"); // stored business name
    QTest::addColumn<QStringList>("edits"); // objectName=value
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focus");

    const QString owner = QStringLiteral("cxTabSheetOWNER");
    const QString other = QStringLiteral("cxTabSheetOTHER");
    const QString co = QStringLiteral("TEST CO");
    const QString gstMsg = QStringLiteral("GST % must be between 0.10 and 0.50 !!!");
    const QString abnMsg = QStringLiteral("ABN number must be eleven digits or blank !!!");
    // The lambda's defaults describe a row that saves: no message, no page and no focus widget.
    auto row = [&](const char *name, const QString &company, const QStringList &edits,
                   const QString &msg = QString(), const QString &page = QString(),
                   const char *focus = "") {
        QTest::newRow(name) << company << edits << msg << page << QString::fromLatin1(focus);
    };

    // With the valid globals from init left untouched, the save passes.
    row("all filled", co, {});
    row("company and name empty", QString(), { QStringLiteral("cxTextEditNAME=") },
        QStringLiteral("Company name OR Owners name must be entered !!!"), owner, "cxTextEditNAME");
    // Either a company or an owner's name is enough; the check fails only when both are empty.
    row("company empty, name filled", QString(), {});
    row("company filled, name empty", co, { QStringLiteral("cxTextEditNAME=") });
    row("phone and mobile empty", co, { QStringLiteral("cxTextEditPHONE=") },
        QStringLiteral("Phone or Mobile number must be entered !!!"), owner, "cxTextEditPHONE");
    row("phone empty, mobile filled", co,
        { QStringLiteral("cxTextEditPHONE="), QStringLiteral("cxTextEditMOBILE=0400 000 000") });
    // Only the first failing check shows its message; the phone check comes before the email
    // check, so one message appears.
    row("phone and email empty: the first check only", co,
        { QStringLiteral("cxTextEditPHONE="), QStringLiteral("cxTextEditEMAIL=") },
        QStringLiteral("Phone or Mobile number must be entered !!!"), owner, "cxTextEditPHONE");
    row("address 1 empty", co, { QStringLiteral("cxTextEditADDR1=") },
        QStringLiteral("Address 1 must be entered !!!"), owner, "cxTextEditADDR1");
    row("address 2 and website empty", co,
        { QStringLiteral("cxTextEditADDR2="), QStringLiteral("cxTextEditWEBSITE=") });
    row("suburb empty", co, { QStringLiteral("cxTextEditSUBURB=") },
        QStringLiteral("Suburb must be entered !!!"), owner, "cxTextEditSUBURB");
    // A single blank counts as entered, so the suburb check looks for an empty text, not a trimmed
    // one.
    row("suburb a single blank", co, { QStringLiteral("cxTextEditSUBURB= ") });
    row("state empty", co, { QStringLiteral("cxComboBoxSTATE=") },
        QStringLiteral("State must be entered !!!"), owner, "cxComboBoxSTATE");
    row("post code empty", co, { QStringLiteral("cxTextEditPCODE=") },
        QStringLiteral("Post code must be entered !!!"), owner, "cxTextEditPCODE");
    row("email empty", co, { QStringLiteral("cxTextEditEMAIL=") },
        QStringLiteral("Email address must be entered !!!"), owner, "cxTextEditEMAIL");
    row("invoice number empty", co, { QStringLiteral("cxTextEditINVOICENUM=") },
        QStringLiteral("Invoice number must be entered !!!"), other, "cxTextEditINVOICENUM");
    // The invoice number is checked before the ABN, so only its message appears.
    row("invoice number empty and ABN short: the first check only", co,
        { QStringLiteral("cxTextEditINVOICENUM="), QStringLiteral("cxMaskEditABN=1234567890") },
        QStringLiteral("Invoice number must be entered !!!"), other, "cxTextEditINVOICENUM");
    // Together with the default 0.10 passing and the 0.50 row passing, these rows show that both
    // ends of the range are allowed.
    row("GST rate below 0.10", co, { QStringLiteral("cxCurrencyEditGST=0.05") }, gstMsg, other,
        "cxCurrencyEditGST");
    row("GST rate above 0.50", co, { QStringLiteral("cxCurrencyEditGST=0.51") }, gstMsg, other,
        "cxCurrencyEditGST");
    // Empty and non-numeric rates get the same range message.
    row("GST rate empty", co, { QStringLiteral("cxCurrencyEditGST=") }, gstMsg, other,
        "cxCurrencyEditGST");
    row("GST rate not a number", co, { QStringLiteral("cxCurrencyEditGST=ten") }, gstMsg, other,
        "cxCurrencyEditGST");
    row("GST rate 0.50", co, { QStringLiteral("cxCurrencyEditGST=0.50") });
    // Fewer than eleven digits fails; the "blank" the message allows is covered by abnWarning.
    row("ABN ten digits", co, { QStringLiteral("cxMaskEditABN=1234567890") }, abnMsg, other,
        "cxMaskEditABN");
    row("ABN one digit", co, { QStringLiteral("cxMaskEditABN=1") }, abnMsg, other, "cxMaskEditABN");
    // The tax office's check: eleven digits are not enough.
    const QString checkMsg = abnChecksumMessage();
    // The message for eleven digits that fail the check is taken from abnChecksumMessage(). In the
    // rows below, the two valid numbers must save, while one changed digit or two swapped digits
    // must be refused.
    row("ABN valid, typed without blanks", co, { QStringLiteral("cxMaskEditABN=51824753556") });
    row("ABN valid, another", co, { QStringLiteral("cxMaskEditABN=53004085616") });
    row("ABN eleven digits failing the check", co, { QStringLiteral("cxMaskEditABN=12345678901") },
        checkMsg, other, "cxMaskEditABN");
    row("ABN one digit mistyped", co, { QStringLiteral("cxMaskEditABN=51824753557") }, checkMsg,
        other, "cxMaskEditABN");
    row("ABN two digits swapped", co, { QStringLiteral("cxMaskEditABN=15824753556") }, checkMsg,
        other, "cxMaskEditABN");
}

// Drives one row: it sets the stored company, matches the books to the globals, makes the edits
// and presses Save. The outcome is checked in the books, the globals and the dialog.
void TestSettings::checks()
{
    QFETCH(QString, company);
    QFETCH(QStringList, edits);
    QFETCH(QString, message);
    QFETCH(QString, page);
    QFETCH(QString, focus);

    TestBooks books;
    // The company is set before the row is written and before the dialog opens, so the disabled
    // company field and the books both hold this row's value.
    sOwnersCompany = company;
    writeGlobalsToRow(books);
    TData dm;
    const QString rowBefore = rowText(books);
    const QString globalsBefore = globalsText();
    // msgs captures the dialog's message boxes in its calls and messages, so the test can inspect
    // each one.
    MsgResponder msgs;
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    for (const QString &e : edits)
        applyEdit(dlg, e);
    // The masked text is kept before Save, so a refused save can be shown to leave the typed ABN
    // untouched.
    const QString abnTyped = dlg.abnText();
    dlg.cxButtonSAVE->click();

    // On success, the dialog closes as accepted, the globals follow the fields, and the row
    // follows the globals. The company column keeps the row's value because the field is disabled.
    if (message.isEmpty()) {
        QVERIFY2(msgs.calls.isEmpty(), qPrintable(msgs.messages().join(QLatin1Char('\n'))));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(sOwnersName, dlg.cxTextEditNAME->text());
        QCOMPARE(sOwnersSuburb, dlg.cxTextEditSUBURB->text());
        QCOMPARE(books.scalar(QStringLiteral("select suburb from settings where pid = 1")),
                 sOwnersSuburb);
        QCOMPARE(books.scalar(QStringLiteral("select phone from settings where pid = 1")),
                 dlg.cxTextEditPHONE->text());
        QCOMPARE(books.scalar(QStringLiteral("select company from settings where pid = 1")),
                 company);
        return;
    }
    // Exactly one box, with the expected text; its caption, type, buttons and other settings are
    // checked next.
    QCOMPARE(msgs.messages(), QStringList{ message });
    const ShowMsgCall &c = msgs.calls.first();
    QCOMPARE(c.caption, QStringLiteral("INVALID"));
    QCOMPARE(c.dlgType, int(mtError));
    QCOMPARE(c.buttons, unsigned(mbOK));
    QCOMPARE(c.defButton, 0);
    QCOMPARE(c.beep, 1);
    QCOMPARE(c.helpCtx, 0);
    QVERIFY(dlg.isVisible());
    // The page changes to the one that holds the failing field, and focus goes to that field.
    QCOMPARE(dlg.cxPageControl->currentWidget()->objectName(), page);
    QWidget *expected = dlg.findChild<QWidget *>(focus);
    QVERIFY(expected);
    QVERIFY2(hasFocus(dlg, expected),
             qPrintable(dlg.focusWidget() ? dlg.focusWidget()->objectName()
                                          : QStringLiteral("none")));
    // Nothing written, nothing copied back, every entry kept.
    QCOMPARE(rowText(books), rowBefore);
    // Along with the row and the globals, every plain edit keeps its typed value after a refused
    // save.
    QCOMPARE(globalsText(), globalsBefore);
    QCOMPARE(dlg.abnText(), abnTyped);
    // Masked edits are skipped here because their text includes the mask's blanks; the ABN was
    // compared through abnText() above.
    for (const QString &e : edits) {
        const QString name = e.section(QLatin1Char('='), 0, 0);
        const QString value = e.section(QLatin1Char('='), 1);
        if (auto *le = dlg.findChild<QLineEdit *>(name); le && le->inputMask().isEmpty())
            QCOMPARE(le->text(), value);
    }
}

// The two answers to the empty-ABN warning, queued for the message box.
void TestSettings::abnWarning_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes: correct it") << int(mrYes);
    QTest::newRow("No: save without") << int(mrNo);
}

// An empty ABN brings a Yes/No warning instead of an error. Yes returns to the ABN field without
// saving anything. No saves the record with a blank ABN.
void TestSettings::abnWarning()
{
    QFETCH(int, answer);
    TestBooks books;
    writeGlobalsToRow(books);
    TData dm;
    const QString rowBefore = rowText(books);
    MsgResponder msgs;
    // The queued answer is what the warning box receives.
    msgs.answers.enqueue(answer);
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    dlg.cxTextEditNAME->setText(QStringLiteral("NEW NAME"));
    // Clearing the masked field and typing nothing leaves abnText() empty, not a run of blanks.
    applyEdit(dlg, QStringLiteral("cxMaskEditABN="));
    QCOMPARE(dlg.abnText(), QString());
    dlg.cxButtonSAVE->click();

    QCOMPARE(msgs.calls.size(), 1);
    const ShowMsgCall &c = msgs.calls.first();
    QCOMPARE(c.caption, QStringLiteral("WARNING"));
    QCOMPARE(c.msg,
             QStringLiteral(
                     "WARNING: ABN number should be entered !!!\rWould you like to correct?"));
    QCOMPARE(c.dlgType, int(mtWarning));
    QCOMPARE(c.buttons, unsigned(mbYes | mbNo));
    QCOMPARE(c.defButton, 0);
    QCOMPARE(c.beep, 1);
    // With Yes, nothing is saved: the row is unchanged and the global keeps the old ABN.
    if (answer == mrYes) {
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.cxPageControl->currentWidget(), dlg.cxTabSheetOTHER);
        QVERIFY(hasFocus(dlg, dlg.cxMaskEditABN));
        QCOMPARE(dlg.cxTextEditNAME->text(), QStringLiteral("NEW NAME"));
        QCOMPARE(rowText(books), rowBefore);
        QCOMPARE(sOwnersABN, QStringLiteral("51 824 753 556"));
    } else {
        QVERIFY(!dlg.isVisible());
        QCOMPARE(books.scalar(QStringLiteral("select abn from settings where pid = 1")), QString());
        QCOMPARE(books.scalar(QStringLiteral("select name from settings where pid = 1")),
                 QStringLiteral("NEW NAME"));
        QCOMPARE(sOwnersABN, QString());
        QCOMPARE(sOwnersName, QStringLiteral("NEW NAME"));
    }
}

// Shows that eleven typed digits are stored as the mask lays them out, and that the next dialog
// shows the stored text unchanged.
void TestSettings::abnElevenDigitsRoundTrip()
{
    TestBooks books;
    // The ABN starts blank, so the first dialog's field starts empty.
    sOwnersABN.clear();
    writeGlobalsToRow(books);
    TData dm;
    MsgResponder msgs;
    QWidget owner;
    {
        TSettings dlg(&owner);
        dlg.dmData = &dm;
        dlg.show();
        QCOMPARE(dlg.abnText(), QString()); // no digit: empty, not fourteen blanks
        applyEdit(dlg, QStringLiteral("cxMaskEditABN=53004085616"));
        dlg.cxButtonSAVE->click();
        QVERIFY2(msgs.calls.isEmpty(), qPrintable(msgs.lastMessage()));
    }
    const QString stored = books.scalar(QStringLiteral("select abn from settings where pid = 1"));
    QCOMPARE(stored, QStringLiteral("53 004 085 616"));
    // Fourteen characters: eleven digits and the three blanks the mask inserts.
    QCOMPARE(stored.size(), 14);
    QCOMPARE(sOwnersABN, stored);

    TSettings again(&owner);
    again.dmData = &dm;
    again.show();
    // Both abnText() and the masked display match the stored text, so a save followed by an open
    // does not add or drop blanks.
    QCOMPARE(again.abnText(), stored);
    QCOMPARE(again.cxMaskEditABN->displayText(), stored);
}

// Drives a modal exec() through every field and checks the exact row and globals that a save
// writes. Columns the dialog does not cover, such as the password, must keep their stored values.
void TestSettings::saveWritesRowAndGlobals()
{
    TestBooks books;
    books.exec(QStringLiteral(
            "update settings set password = 'kept', company = 'OLD CO' where pid = 1"));
    // The globals are the books' row, as the program's start-up loads them:
    // a save goes over the row as it was shown.
    LoadSettings(std::make_unique<TData>(nullptr, true).get());
    // The company global is set to the row's company, so the save must leave OLD CO in both the
    // row and the globals.
    sOwnersCompany = QStringLiteral("OLD CO");
    // want starts as the loaded globals; only the fields edited below differ from them.
    SettingsRow want = programSettings; // what the save leaves alone stays
    want.sOwnersName = QStringLiteral("ANN OWNER");
    want.sOwnersAddr1 = QStringLiteral("2 HIGH ST");
    want.sOwnersAddr2 = QStringLiteral("LEVEL 3");
    want.sOwnersSuburb = QStringLiteral("CITY");
    want.sOwnersState = QStringLiteral("VIC");
    want.sOwnersPCode = QStringLiteral("3000");
    want.sOwnersPhone = QStringLiteral("03 9000 0000");
    want.sOwnersMobile = QStringLiteral("0411 111 111");
    want.sOwnersEmail = QStringLiteral("ann@example.com");
    want.sOwnersWebsite = QStringLiteral("example.com");
    want.sOwnersABN = QStringLiteral("53 004 085 616");
    want.sInvoiceNum = QStringLiteral("A-100");
    // Raw 1250 is the rate 0.125 typed below; the row text shows it as 1250.
    want.curGST = Money::fromRaw(1250);
    want.iGSTDIV = 12;
    want.iOwnersLogo = 0;
    TData dm;
    MsgResponder msgs;
    QWidget owner;
    // The dialog is created on the heap because exec() runs it modally; it is deleted only after
    // its result has been read.
    auto *dlg = new TSettings(&owner);
    dlg->dmData = &dm;
    bool driven = false;
    // The callback drives the dialog while exec() runs its loop. driven proves that the callback
    // actually ran.
    WhenModal([&](QWidget *) {
        driven = true;
        const QStringList edits = { QStringLiteral("cxTextEditNAME=ANN OWNER"),
                                    QStringLiteral("cxTextEditADDR1=2 HIGH ST"),
                                    QStringLiteral("cxTextEditADDR2=LEVEL 3"),
                                    QStringLiteral("cxTextEditSUBURB=CITY"),
                                    QStringLiteral("cxComboBoxSTATE=VIC"),
                                    QStringLiteral("cxTextEditPCODE=3000"),
                                    QStringLiteral("cxTextEditPHONE=03 9000 0000"),
                                    QStringLiteral("cxTextEditMOBILE=0411 111 111"),
                                    QStringLiteral("cxTextEditEMAIL=ann@example.com"),
                                    QStringLiteral("cxTextEditWEBSITE=example.com"),
                                    QStringLiteral("cxTextEditINVOICENUM=A-100"),
                                    QStringLiteral("cxCurrencyEditGST=0.125"),
                                    QStringLiteral("cxMaskEditABN=53004085616") };
        for (const QString &e : edits)
            applyEdit(*dlg, e);
        dlg->cxSpinEditGSTDIV->setValue(12);
        dlg->cxButtonSAVE->click();
        // If Save was refused, the dialog is rejected so exec() returns and the test fails on the
        // result instead of waiting.
        if (dlg->isVisible())
            dlg->reject();
    });
    dlg->exec();
    QVERIFY(driven);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    delete dlg;

    QVERIFY2(msgs.calls.isEmpty(), qPrintable(msgs.lastMessage()));
    // The expected row: password 'kept' and company OLD CO are untouched, the rate is 1250, and
    // the divisor is 12.
    QCOMPARE(rowText(books),
             QStringLiteral("ANN OWNER|2 HIGH ST|LEVEL 3|CITY|VIC|3000|03 9000 0000|0411 111 "
                            "111|ann@example.com|"
                            "example.com|53 004 085 616|A-100|1250|12|0|OLD CO|kept"));
    QCOMPARE(globalsText(), settingsRowText(want));

    // The next opening shows the saved rate with the digits that matter.
    TSettings again(&owner);
    again.dmData = &dm;
    again.show();
    QCOMPARE(again.cxCurrencyEditGST->text(), QStringLiteral("0.125"));
}

// Both ways of leaving without saving are tried, the Cancel button and the close box. Each must
// reject the dialog and write nothing.
void TestSettings::cancelWritesNothing()
{
    TestBooks books;
    writeGlobalsToRow(books);
    TData dm;
    const QString rowBefore = rowText(books);
    const QString globalsBefore = globalsText();
    MsgResponder msgs;
    QWidget owner;
    // On the first pass, closeBox is 0 and Cancel is pressed; on the second, the window is closed.
    for (int closeBox = 0; closeBox < 2; ++closeBox) {
        TSettings dlg(&owner);
        dlg.dmData = &dm;
        dlg.show();
        dlg.cxTextEditNAME->setText(QStringLiteral("NOT SAVED"));
        if (closeBox)
            QVERIFY(dlg.close());
        else
            dlg.cxButtonCANCEL->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    // No message appears, and after both passes the row and the globals are exactly as they were.
    QVERIFY(msgs.calls.isEmpty());
    QCOMPARE(rowText(books), rowBefore);
    QCOMPARE(globalsText(), globalsBefore);
}

// Makes the update fail with a name longer than its column, after a logo pick that would otherwise
// be saved. The dialog must stay open with its entries, and nothing may be written, copied back or
// saved as a logo.
void TestSettings::failedUpdateKeepsGlobals()
{
    TestBooks books;
    writeGlobalsToRow(books);
    TData dm;
    const QString rowBefore = rowText(books);
    const QString globalsBefore = globalsText();
    const QString png = makePng(books.dir() + QStringLiteral("pick/logo.png"), Qt::red);
    MsgResponder msgs;
    FileResponder files;
    files.answers.enqueue(png);
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    dlg.cxButtonLOAD->click(); // a logo to be: Save would write LOGO 1
    dlg.cxTextEditNAME->setText(QString(101, QLatin1Char('N'))); // the column holds 100
    dlg.cxTextEditSUBURB->setText(QStringLiteral("ELSEWHERE"));
    dlg.cxButtonSAVE->click();

    // The failed update reports exactly one error.
    QCOMPARE(msgs.errorCount(), 1);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.cxTextEditSUBURB->text(), QStringLiteral("ELSEWHERE"));
    QCOMPARE(rowText(books), rowBefore);
    QCOMPARE(globalsText(), globalsBefore);
    // The logo flag stays 0 and no logo file appears, because the logo is not kept when the update
    // fails.
    QCOMPARE(iOwnersLogo, 0);
    QVERIFY(!QFile::exists(books.dir() + QStringLiteral("pllogo.png")));
}

// --- the report logo ----------------------------------------------------------

void TestSettings::logoLoad()
{
    // Two picks are made before a save: each pick is shown at once, and only the last one is
    // written on Save.
    TestBooks books;
    writeGlobalsToRow(books);
    TData dm;
    const QString logo = books.dir() + QStringLiteral("pllogo.png");
    const QString red = makePng(books.dir() + QStringLiteral("pick/red.png"), Qt::red);
    const QString blue = makePng(books.dir() + QStringLiteral("pick/blue.png"), Qt::blue);
    MsgResponder msgs;
    FileResponder files;
    // The file picks are answered in order: red first, then blue.
    files.answers << red << blue;
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    QCOMPARE(iOwnersLogo, 0);
    QVERIFY(!logoShown(dlg));

    dlg.cxButtonLOAD->click();
    // One Open request, starting in the books' folder with no file name, a png default suffix and
    // a PNG-only filter.
    QCOMPARE(files.requests.size(), 1);
    const FileDialogRequest &r = files.requests.first();
    QCOMPARE(r.mode, FileDialogRequest::Open);
    QCOMPARE(r.title, QStringLiteral("Select a PNG file to use as your logo..."));
    QCOMPARE(r.folder, books.dir());
    QCOMPARE(r.fileName, QString());
    QCOMPARE(r.defaultSuffix, QStringLiteral("png"));
    QCOMPARE(r.filter, QStringLiteral("PNG Image files (*.png)"));
    QVERIFY(logoShown(dlg));
    QVERIFY(!QFile::exists(logo)); // shown, written on Save

    dlg.cxButtonLOAD->click(); // the one picked last is the one saved
    QVERIFY(logoShown(dlg));
    QVERIFY(!QFile::exists(logo));
    QCOMPARE(iOwnersLogo, 0);

    dlg.cxButtonSAVE->click();
    QVERIFY2(msgs.calls.isEmpty(), qPrintable(msgs.lastMessage()));
    QVERIFY(!dlg.isVisible());
    // The saved file is byte for byte the last pick, blue, not the first.
    QCOMPARE(readFile(logo), readFile(blue));
    // Written under its one lower-case name, nothing else beside it.
    QCOMPARE(QDir(books.dir()).entryList(QDir::Files).filter(QStringLiteral(".png")),
             QStringList{ QStringLiteral("pllogo.png") });
    // A successful save with a logo sets the global flag to 1.
    QCOMPARE(iOwnersLogo, 1);

    TSettings again(&owner);
    again.dmData = &dm;
    again.show();
    // A new dialog finds the saved file and shows it.
    QCOMPARE(iOwnersLogo, 1);
    QVERIFY(logoShown(again));
}

// An empty answer stands for a cancelled pick. With no logo, nothing is created; with a logo
// already saved, the file and the display stay as they were.
void TestSettings::logoLoadCancelled()
{
    TestBooks books;
    TData dm;
    const QString logo = books.dir() + QStringLiteral("pllogo.png");
    MsgResponder msgs;
    FileResponder files;
    files.answers << QString() << QString();
    QWidget owner;
    {
        TSettings dlg(&owner);
        dlg.dmData = &dm;
        dlg.show();
        dlg.cxButtonLOAD->click();
        QVERIFY(!QFile::exists(logo));
        QVERIFY(!logoShown(dlg));
    }
    // The second dialog opens with a green logo already in the books' folder.
    makePng(logo, Qt::green);
    const QByteArray before = readFile(logo);
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    dlg.cxButtonLOAD->click();
    QCOMPARE(readFile(logo), before);
    QVERIFY(logoShown(dlg));
    // Both clicks asked for a file; neither cancel produced a message.
    QCOMPARE(files.requests.size(), 2);
    QVERIFY(msgs.calls.isEmpty());
}

// Three bad picks: text under a .png name, a JPEG under a .png name, and a file that does not
// exist. Each pick is refused, and the saved logo stays as it was.
void TestSettings::logoLoadRefusesOtherFiles()
{
    TestBooks books;
    TData dm;
    const QString logo = makePng(books.dir() + QStringLiteral("pllogo.png"), Qt::green);
    const QByteArray before = readFile(logo);
    const QString fake = books.dir() + QStringLiteral("pick/fake.png");
    QDir().mkpath(books.dir() + QStringLiteral("pick"));
    {
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not an image");
    }
    const QString jpeg = books.dir() + QStringLiteral("pick/photo.png");
    {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::yellow);
        // The image is saved as JPEG under a .png name, so the check must go by the contents and
        // not by the extension.
        QVERIFY(img.save(jpeg, "JPG"));
    }
    MsgResponder msgs;
    FileResponder files;
    files.answers << fake << jpeg << books.dir() + QStringLiteral("pick/missing.png");
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    for (int i = 0; i < 3; ++i)
        dlg.cxButtonLOAD->click();

    QCOMPARE(msgs.calls.size(), 3);
    QCOMPARE(msgs.calls.at(0).caption, QStringLiteral("INVALID"));
    QVERIFY(msgs.calls.at(0).msg.endsWith(QLatin1String("fake.png is not a PNG image !!!")));
    QVERIFY(msgs.calls.at(1).msg.endsWith(QLatin1String("photo.png is not a PNG image !!!")));
    // The missing file gives an error box rather than the "not a PNG" message.
    QVERIFY(msgs.calls.at(2).isError);
    QCOMPARE(readFile(logo), before);
    QVERIFY(logoShown(dlg));
}

// Rows for opening with or without a logo file in the books' folder.
void TestSettings::logoClear_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("logo file present") << true;
    QTest::newRow("no logo file") << false;
}

// Clearing hides the logo at once, but no file is removed until Save.
void TestSettings::logoClear()
{
    QFETCH(bool, present);
    TestBooks books;
    TData dm;
    const QString logo = books.dir() + QStringLiteral("pllogo.png");
    if (present)
        makePng(logo, Qt::green);
    MsgResponder msgs;
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    QCOMPARE(logoShown(dlg), present);
    // On opening, the flag follows whether the logo file exists. The row is not written here, and
    // init left the flag at 0.
    QCOMPARE(iOwnersLogo, present ? 1 : 0);
    const QStringList filesBefore = QDir(books.dir()).entryList(QDir::Files);
    dlg.cxButtonCLEAR->click();
    QVERIFY(!logoShown(dlg));
    QVERIFY(msgs.calls.isEmpty());
    QVERIFY(dlg.isVisible());
    // Deleted on Save only.
    QCOMPARE(QDir(books.dir()).entryList(QDir::Files), filesBefore);
    // Clearing leaves the logo file exactly as it was: still there if it existed, still absent if
    // it did not.
    QCOMPARE(QFile::exists(logo), present);
}

// Load and Clear take effect on Save; Cancel and the close box leave the
// owner's logo as it was.
void TestSettings::logoOnSaveOnly_data()
{
    QTest::addColumn<bool>("presentAtOpen"); // a green logo
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("after"); // green, red or none
    const QStringList load{ QStringLiteral("load") }, clear{ QStringLiteral("clear") };
    QTest::newRow("load, cancel") << true << load << "cancel"
                                  << "green";
    QTest::newRow("load, close box") << true << load << "close"
                                     << "green";
    QTest::newRow("load, save") << true << load << "save"
                                << "red";
    QTest::newRow("clear, cancel") << true << clear << "cancel"
                                   << "green";
    QTest::newRow("clear, close box") << true << clear << "close"
                                      << "green";
    QTest::newRow("clear, save") << true << clear << "save"
                                 << "none";
    QTest::newRow("load then clear, save") << true << load + clear << "save"
                                           << "none";
    QTest::newRow("clear then load, save") << true << clear + load << "save"
                                           << "red";
    QTest::newRow("no logo, load, cancel") << false << load << "cancel"
                                           << "none";
    QTest::newRow("no logo, load then clear, save") << false << load + clear << "save"
                                                    << "none";
    QTest::newRow("no logo, load, save") << false << load << "save"
                                         << "red";
}

// Applies the row's load and clear actions in order, then ends with Save, Cancel or the close box.
// It then checks the logo file, and after a save also the row's logo flag.
void TestSettings::logoOnSaveOnly()
{
    QFETCH(bool, presentAtOpen);
    QFETCH(QStringList, actions);
    QFETCH(QString, ending);
    QFETCH(QString, after);
    TestBooks books;
    writeGlobalsToRow(books);
    TData dm;
    const QString logo = books.dir() + QStringLiteral("pllogo.png");
    // The green bytes are read from the picked copy, so the books' logo can be compared with them
    // afterwards.
    const QByteArray green =
            readFile(makePng(books.dir() + QStringLiteral("pick/green.png"), Qt::green));
    const QString red = makePng(books.dir() + QStringLiteral("pick/red.png"), Qt::red);
    if (presentAtOpen)
        QVERIFY(QFile::copy(books.dir() + QStringLiteral("pick/green.png"), logo));
    MsgResponder msgs;
    FileResponder files;
    // One red answer is enough, since every row loads at most once.
    files.answers << red;
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    for (const QString &a : actions) {
        (a == QLatin1String("load") ? dlg.cxButtonLOAD : dlg.cxButtonCLEAR)->click();
        // After each action, the logo is shown only if that action was a load.
        QCOMPARE(logoShown(dlg), a == QLatin1String("load"));
    }
    if (ending == QLatin1String("save"))
        dlg.cxButtonSAVE->click();
    else if (ending == QLatin1String("cancel"))
        dlg.cxButtonCANCEL->click();
    else
        QVERIFY(dlg.close());
    QVERIFY2(msgs.calls.isEmpty(), qPrintable(msgs.lastMessage()));
    QVERIFY(!dlg.isVisible());
    if (after == QLatin1String("none"))
        QVERIFY(!QFile::exists(logo));
    else
        QCOMPARE(readFile(logo), after == QLatin1String("green") ? green : readFile(red));
    // The flag is checked only after a save: 0 when no logo file remains, 1 otherwise.
    if (ending == QLatin1String("save"))
        QCOMPARE(books.scalar(QStringLiteral("select logo from settings where pid = 1")),
                 after == QLatin1String("none") ? QStringLiteral("0") : QStringLiteral("1"));
}

// Rows for the logo flag a save must write: the file present at opening, and an optional load or
// clear.
void TestSettings::logoFlagOnSave_data()
{
    QTest::addColumn<bool>("presentAtOpen");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("logo");
    QTest::newRow("no file, loaded") << false << QStringLiteral("load") << 1;
    QTest::newRow("file, cleared") << true << QStringLiteral("clear") << 0;
    QTest::newRow("file kept") << true << QString() << 1;
    QTest::newRow("no file") << false << QString() << 0;
}

void TestSettings::logoFlagOnSave()
{
    QFETCH(bool, presentAtOpen);
    QFETCH(QString, action);
    QFETCH(int, logo);
    TestBooks books;
    // The row and the global start with the opposite value, so the save must write the flag and
    // cannot just leave it as it was.
    iOwnersLogo = 1 - logo; // the row and the global say the opposite beforehand
    writeGlobalsToRow(books);
    TData dm;
    if (presentAtOpen)
        makePng(books.dir() + QStringLiteral("pllogo.png"), Qt::green);
    MsgResponder msgs;
    FileResponder files;
    // A red pick is queued even for rows that never load.
    files.answers << makePng(books.dir() + QStringLiteral("pick/red.png"), Qt::red);
    QWidget owner;
    TSettings dlg(&owner);
    dlg.dmData = &dm;
    dlg.show();
    if (action == QLatin1String("load"))
        dlg.cxButtonLOAD->click();
    else if (action == QLatin1String("clear"))
        dlg.cxButtonCLEAR->click();
    dlg.cxButtonSAVE->click();
    QVERIFY2(msgs.calls.isEmpty(), qPrintable(msgs.lastMessage()));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(books.scalar(QStringLiteral("select logo from settings where pid = 1")),
             QString::number(logo));
    // The global flag must match the flag written to the row.
    QCOMPARE(iOwnersLogo, logo);
}

// Builds the application object that the dialogs need and runs every test slot.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
