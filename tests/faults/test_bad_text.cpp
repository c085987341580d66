// Bad text in every box that takes text: at and past each box's limit,
// beyond ASCII, quotes and text that looks like SQL. What a box accepts is
// stored exactly as the box shows it and comes back the same; what the books
// cannot hold gets a message and changes nothing.

#include "FaultSuite.h"
#include "TestSupport.h"

#include "plAccountsEdit.h"
#include "plChangePassword.h"
#include "plLogin.h"
#include "plMoneyEdit.h"
#include "plPassword.h"
#include "plPurselogEdit.h"
#include "plSettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Faults;

namespace {

// n characters (code points) mixing one- to four-byte UTF-8 characters.
QString mixed(int n)
{
    static const QStringList chars = { QStringLiteral("A"),      QStringLiteral("\u00c4"),
                                       QStringLiteral("\u4e2d"), QStringLiteral("\U0001F600"),
                                       QStringLiteral("'"),      QStringLiteral("\u0416") };
    QString s;
    for (int i = 0; i < n; ++i)
        s += chars.at(i % chars.size());
    return s;
}

QString times(const QString &unit, int n)
{
    // QString::repeated gives an empty string when n is below 1.
    return unit.repeated(n);
}

// Each of these texts carries quote marks, statement separators or comment marks. It can only come
// back unchanged if the value reaches the books as data and never as part of a statement.
const QString kSql1 = QStringLiteral("'); DELETE FROM PURSELOG; --");
const QString kSql2 = QStringLiteral("' OR '1'='1");
// kSql3 also holds a double quote, a named-parameter form and a question mark, the marks a query
// layer binds values to. Its 40 characters pass every entry-box limit, so kept() cuts it.
const QString kSql3 = QStringLiteral("X\" ; DROP TABLE ACCOUNTS; /* :PAYEE ? */");
// kQuotes is 25 characters with no lower-case letters, so toUpper leaves it unchanged. It mixes
// single, double and back quotes, a backslash and the LIKE wildcards % and _.
const QString kQuotes = QStringLiteral("O'BRIEN \"THE\" `BOSS` \\ %_");

// The text a box of `limit` UTF-16 units keeps of a pasted text: never half a character.
QString kept(const QString &text, int limit)
{
    // left() counts UTF-16 units. If the cut falls inside a surrogate pair, the last unit is a
    // lone high surrogate and it is dropped. For example, two emoji (four units) kept at limit 3
    // give one emoji of two units.
    QString s = text.left(limit);
    if (!s.isEmpty() && s.back().isHighSurrogate())
        s.chop(1);
    return s;
}

// The books a window works on, with the queries the main window keeps open.
struct Books
{
    Books()
    {
        // The account 100 is added before the queries open, so qryAccounts lists it. Every entry
        // these tests save posts to that code.
        books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
        dm = std::make_unique<TData>();
        reopen();
    }
    void reopen()
    {
        // Each query is closed, given its statement and opened again, so rows written since the
        // last opening are in it. The tests call reopen before Locate for that reason.
        dm->qryPurselog.Close();
        dm->qryPurselog.setSQL(
                QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
        dm->qryPurselog.Open();
        dm->qryAccounts.Close();
        dm->qryAccounts.setSQL(QStringLiteral("select * from Accounts order by accountcode;"));
        dm->qryAccounts.Open();
    }
    // A whole row as text, to prove it did not move.
    QString row(const QString &table, int pid)
    {
        TIBOQuery q(&books.db());
        // The whole row is read and joined with '|', so comparing two readings catches a change to
        // any field.
        q.setSQL(QStringLiteral("select * from %1 where pid = %2").arg(table).arg(pid));
        q.Open();
        QStringList cells;
        // No matching row leaves cells empty and gives an empty text, so a deleted row also
        // compares unequal to one that existed.
        if (!q.IsEmpty())
            for (int c = 0; c < q.store()->fieldCount(); ++c)
                cells << q.store()->textValue(0, c);
        return cells.join(QLatin1Char('|'));
    }
    TestBooks books;
    std::unique_ptr<TData> dm;
};

// Types a text key by key, one character (code point) per key.
void typeInto(QWidget *w, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate with a unit after it is sent together with its low surrogate as one
        // key; a high surrogate in the last place goes alone. For example, "A" followed by an
        // emoji makes two keys of one and two units.
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key = text.mid(i, n);
        // Steps past the low surrogate already sent with its pair.
        i += n - 1;
        // Qt::Key_unknown carries no key code, so the box acts on the event's text alone, the way
        // it would act on typing.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, key, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, key, Qt::NoModifier);
    }
}

void setText(QWidget *box, const QString &text, bool typed)
{
    // A combo box is written through its line edit, so both widget kinds go through the same
    // QLineEdit path.
    QLineEdit *e = qobject_cast<QLineEdit *>(box);
    if (auto *c = qobject_cast<QComboBox *>(box))
        e = c->lineEdit();
    QVERIFY(e);
    // Typed text is cleared and then sent key by key, so the box's limit and case rules act on
    // each key. Pasted text replaces the contents at once, and QLineEdit::setText cuts it to
    // maxLength.
    if (typed) {
        e->clear();
        typeInto(e, text);
    } else {
        e->setText(text);
    }
}

QString boxText(QWidget *box)
{
    // Reads back through the same two widget kinds that setText handles.
    if (auto *c = qobject_cast<QComboBox *>(box))
        return c->currentText();
    return qobject_cast<QLineEdit *>(box)->text();
}

// Globals that pass every check of the settings dialog.
void validSettingsGlobals()
{
    // Each required owner field gets a short value that passes, and the optional ones are cleared,
    // so a refusal in a settings row can only come from the box under test.
    sOwnersCompany = QStringLiteral("TEST CO");
    sOwnersName = QStringLiteral("JO");
    sOwnersAddr1 = QStringLiteral("1 MAIN ST");
    sOwnersAddr2.clear();
    sOwnersSuburb = QStringLiteral("TOWN");
    sOwnersState = QStringLiteral("NSW");
    sOwnersPCode = QStringLiteral("2500");
    sOwnersPhone = QStringLiteral("02 4200 0000");
    sOwnersMobile.clear();
    sOwnersEmail = QStringLiteral("jo@example.com");
    sOwnersWebsite.clear();
    sOwnersABN = QStringLiteral("51 824 753 556");
    sInvoiceNum = QStringLiteral("INV1");
    // Raw 1000 is 0.1000 in the ten-thousandths the money type keeps, which is the lowest rate the
    // GST check accepts. A divider of 11 is likewise the lowest the divider box takes.
    curGST = Money::fromRaw(1000);
    iGSTDIV = 11;
    iOwnersLogo = 0;
}

QString settingsGlobals()
{
    // The program settings as one text, so a before-and-after comparison catches a change to any
    // of the globals.
    return settingsRowText(programSettings);
}

} // namespace

class TestBadText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void entryTexts_data();
    void entryTexts();
    void accountTexts_data();
    void accountTexts();
    void settingsTexts_data();
    void settingsTexts();
    void abnTakesDigitsOnly_data();
    void abnTakesDigitsOnly();
    void passwords_data();
    void passwords();
    void oldPasswordBox();
    void loginWithJunk();

private:
    // Only one set of books is made, so the rows of every test pile up. Each test finds its own
    // row as the one with the highest pid.
    std::unique_ptr<Books> b; // one set of books for every table
};

void TestBadText::initTestCase()
{
    // Created once for the class, so an account code saved by one row is still there for the
    // duplicate check of the next.
    b = std::make_unique<Books>();
}

void TestBadText::cleanupTestCase()
{
    b.reset();
    // Clears any password hash left by the password tests.
    sPassword.clear();
}

// --- the entry editor -------------------------------------------------------

void TestBadText::entryTexts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("expected"); // what the box keeps and the books store

    // limit is the box's length in UTF-16 units, the same measure kept() and left() use. upper
    // says whether the box turns lower case into capitals.
    struct Box
    {
        const char *name;
        int limit;
        bool upper;
    };
    // Payee and description take 80 units, the reference 50 and the two combo boxes 20. Only the
    // pay-method box keeps lower case.
    const Box boxes[] = { { "cxTextEditPAYEE", 80, true },
                          { "cxTextEditDESCRIPTION", 80, true },
                          { "cxTextEditREFERENCE", 50, true },
                          { "cxComboBoxJRNLTYPE", 20,
                            true }, // in capitals: reports select the exact type
                          { "cxComboBoxPAYMETHOD", 20, false } };
    for (const Box &x : boxes) {
        const QString n = QLatin1String(x.name);
        // limit Z characters, exactly filling the box.
        const QString at = times(QStringLiteral("Z"), x.limit);
        auto row = [&](const char *what, const QString &text, bool typed, const QString &expected) {
            QTest::addRow("%s %s", x.name, what) << n << text << typed << expected;
        };
        row("at the limit", at, false, at);
        // Five more keys beyond the limit: typed, each is dropped; pasted, setText cuts them off.
        // Both leave exactly the limit.
        row("typed past the limit", at + QStringLiteral("12345"), true, at);
        row("pasted past the limit", at + QStringLiteral("12345"), false, at);
        // Each accented letter is one UTF-16 unit, so the text is cut to exactly the limit. At 20,
        // for example, that is six full groups of three letters and two letters more.
        const QString accents = times(QStringLiteral("\u00c9\u00c4\u00d1"), x.limit).left(x.limit);
        row("accents at the limit", accents, false, accents);
        // limit/2 emoji of two units each fill the box exactly. At 80 that is 40 emoji, and every
        // limit here is even, so no pair is split.
        const QString astral = times(QStringLiteral("\U0001F600"), x.limit / 2);
        row("emoji filling the limit", astral, false, astral);
        // Pasted at 25 characters, kQuotes fits the 80- and 50-unit boxes whole. The two 20-unit
        // combo boxes keep only its first 20 characters.
        row("quotes", kQuotes, false, kept(x.upper ? kQuotes.toUpper() : kQuotes, x.limit));
        // kSql1 is 28 characters, so only the combo boxes cut it, to 20.
        row("sql 1", kSql1, false, kept(kSql1, x.limit));
        // kSql2 is 11 characters of capitals and marks, so when typed it fits and comes back
        // unchanged in every box.
        row("sql 2", kSql2, true, kSql2);
        row("sql 3", kSql3, false, kept(kSql3, x.limit));
        // Typed blanks on both sides must stay: neither the box nor the save trims them.
        row("blanks around", QStringLiteral("  A  "), true, QStringLiteral("  A  "));
        // A letter with a combining accent is two units. The expectation is the same four units,
        // not a precomposed accented letter.
        row("combining accent", QStringLiteral("E\u0301E\u0301"), false,
            QStringLiteral("E\u0301E\u0301"));
        if (x.upper) {
            // Each lower-case letter, Greek and Cyrillic included, becomes its capital, except the
            // sharp s, which the expectation keeps as it is.
            row("lower case beyond ASCII",
                QStringLiteral("stra\u00dfe \u00f1 \u00e9t\u00e9 \u0436 \u03c9"), true,
                QStringLiteral("STRA\u00dfE \u00d1 \u00c9T\u00c9 \u0416 \u03a9"));
        } else {
            // The pay-method box keeps lower case exactly as typed, accents included.
            row("lower case kept", QStringLiteral("caf\u00e9 \u00f1"), true,
                QStringLiteral("caf\u00e9 \u00f1"));
        }
    }
}

void TestBadText::entryTexts()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, expected);
    ++figures().badInputs;
    // msg records each message the dialogs raise. The test reads them through calls, messages()
    // and lastMessage().
    MsgResponder msg;

    // pid is set inside the block so the dialog is destroyed before the stored row is read back.
    int pid = 0;
    {
        TEditPurselog dlg;
        dlg.dmItem = b->dm.get();
        dlg.show();
        // Every other box gets a value that passes, so the save can only be refused over the box
        // under test.
        dlg.cxTextEditPAYEE->setText(QStringLiteral("PAYEE"));
        dlg.cxTextEditDESCRIPTION->setText(QStringLiteral("DESCRIPTION"));
        dlg.cxTextEditREFERENCE->setText(QStringLiteral("REF"));
        dlg.cxComboBoxACCOUNTCODE->setEditText(QStringLiteral("100"));
        dlg.cxCurrencyEditAMOUNT->setText(QStringLiteral("110.00"));
        // The box column holds the widget's object name, and findChild looks it up by that name.
        QWidget *w = dlg.findChild<QWidget *>(box);
        QVERIFY(w);
        setText(w, text, typed);
        // The box must already hold the expected text before the save, so a later mismatch can
        // only come from storing.
        QCOMPARE(boxText(w), expected);
        dlg.cxButtonSAVE->click();
        // The save must raise no message and accept the dialog.
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The new entry is the one with the highest pid.
        pid = b->books.scalar(QStringLiteral("select max(pid) from purselog")).toInt();
    }
    // The column is the box's name without its kind ("cxTextEdit", "cxComboBox").
    const QString col = box.mid(10);
    TIBOQuery q(&b->books.db());
    // The pid is bound as a parameter, not pasted into the statement.
    q.setSQL(QStringLiteral("select * from purselog where pid = :pid"));
    q.ParamByName(QStringLiteral("pid")).setAsInteger(pid);
    q.Open();
    // col is the box name past its ten-letter kind, so cxComboBoxJRNLTYPE reads the JRNLTYPE
    // column.
    const QString stored = q.FieldByName(col).AsString();
    // The mismatch is described through escape before the comparison fails.
    if (stored != expected)
        escape(QStringLiteral("%1 stored '%2' for '%3'").arg(col, stored, text));
    QCOMPARE(stored, expected);

    // Opened again, the box shows it unchanged; saved unchanged, the row stays.
    const QString before = b->row(QStringLiteral("purselog"), pid);
    // Reopening brings the new row into qryPurselog so Locate can find it.
    b->reopen();
    QVERIFY(b->dm->qryPurselog.Locate(QStringLiteral("PID"), QString::number(pid), false));
    TEditPurselog again;
    again.dmItem = b->dm.get();
    // With iPid set the editor opens row pid. Saving it unchanged must leave the whole-row text
    // taken before equal to the text read after.
    again.iPid = pid;
    again.show();
    QCOMPARE(boxText(again.findChild<QWidget *>(box)), expected);
    again.cxButtonSAVE->click();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(b->row(QStringLiteral("purselog"), pid), before);
    // The second opening and save must raise no message either.
    QVERIFY(msg.calls.isEmpty());
}

// --- the account editor -----------------------------------------------------

void TestBadText::accountTexts_data()
{
    QTest::addColumn<bool>("code"); // the code box, else the description box
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("expected");
    for (const bool code : { true, false }) {
        // The code box takes 20 units and the description box 50.
        const int limit = code ? 20 : 50;
        const char *box = code ? "code" : "description";
        // Each code row saves a code of its own: the books keep them all.
        QTest::addRow("%s at the limit", box) << code << times(QStringLiteral("K"), limit) << false
                                              << times(QStringLiteral("K"), limit);
        // Three keys typed past the limit are dropped; pasted, the same three are cut off by
        // setText.
        QTest::addRow("%s typed past the limit", box)
                << code << times(QStringLiteral("L"), limit + 3) << true
                << times(QStringLiteral("L"), limit);
        QTest::addRow("%s pasted past the limit", box)
                << code << times(QStringLiteral("M"), limit + 3) << false
                << times(QStringLiteral("M"), limit);
        // Each of these accented capitals is one unit, so limit of them fill the box.
        const QString accents = times(QStringLiteral("\u00dc"), limit);
        QTest::addRow("%s accents at the limit", box) << code << accents << false << accents;
        // limit/2 emoji of two units each fill the box exactly: 10 in the code box, 25 in the
        // description box.
        const QString astral = times(QStringLiteral("\U0001F4B0"), limit / 2);
        QTest::addRow("%s emoji filling the limit", box) << code << astral << false << astral;
        // kQuotes is 25 characters, so the 20-unit code box keeps its first 20 characters and the
        // description box keeps it whole.
        QTest::addRow("%s quotes", box)
                << code << kQuotes << false << kept(kQuotes.toUpper(), limit);
        QTest::addRow("%s sql", box) << code << kSql2 << true << kSql2;
        // Both account boxes turn these lower-case letters into their capitals.
        QTest::addRow("%s lower case beyond ASCII", box)
                << code << QStringLiteral("\u00e5\u00e6\u00f8 \u0436") << true
                << QStringLiteral("\u00c5\u00c6\u00d8 \u0416");
    }
}

void TestBadText::accountTexts()
{
    QFETCH(bool, code);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, expected);
    ++figures().badInputs;
    MsgResponder msg;
    // serial rises with every row of the run, so each description row saves its own code: D1, D2
    // and so on. The code rows each use a different text. No row therefore trips the duplicate
    // check before it is meant to.
    static int serial = 0;
    const QString other =
            code ? QStringLiteral("SOME DESCRIPTION") : QStringLiteral("D%1").arg(++serial);
    // The box under test must hold expected; the other box holds other, set directly.
    const QString wantCode = code ? expected : other;
    const QString wantDesc = code ? other : expected;
    // The number of accounts before the save, for proving that exactly one row was added.
    const int accounts = b->books.count(QString(), QStringLiteral("ACCOUNTS"));
    {
        TEditAccount dlg;
        dlg.dmAcnts = b->dm.get();
        dlg.show();
        setText(code ? dlg.cxTextEditACNTCODE : dlg.cxTextEditACNTDESC, text, typed);
        (code ? dlg.cxTextEditACNTDESC : dlg.cxTextEditACNTCODE)->setText(other);
        dlg.cxButtonSAVE->click();
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // sAcntCode is the code the dialog reports as saved, which must be the text as stored.
        QCOMPARE(dlg.sAcntCode, wantCode);
    }
    TIBOQuery q(&b->books.db());
    // The newest account is the one with the highest pid.
    q.setSQL(QStringLiteral("select * from accounts where pid = (select max(pid) from accounts)"));
    q.Open();
    const QString storedCode = q.FieldByName(QStringLiteral("ACCOUNTCODE")).AsString();
    const QString storedDesc = q.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
    if (storedCode != wantCode || storedDesc != wantDesc)
        escape(QStringLiteral("account stored '%1' '%2' for '%3'")
                       .arg(storedCode, storedDesc, text));
    QCOMPARE(storedCode, wantCode);
    QCOMPARE(storedDesc, wantDesc);
    QCOMPARE(b->books.count(QString(), QStringLiteral("ACCOUNTS")), accounts + 1);

    // The same code again is refused by the uniqueness check, whatever it holds.
    {
        TEditAccount dup;
        dup.dmAcnts = b->dm.get();
        dup.show();
        // The code just stored, text for text, with a new description. The only message must be
        // the uniqueness refusal, and the dialog stays open.
        dup.cxTextEditACNTCODE->setText(wantCode);
        dup.cxTextEditACNTDESC->setText(QStringLiteral("AGAIN"));
        dup.cxButtonSAVE->click();
        QCOMPARE(msg.messages(),
                 QStringList{ QStringLiteral("This account code is already in use !!!") });
        QVERIFY(dup.isVisible());
        QCOMPARE(b->books.count(QString(), QStringLiteral("ACCOUNTS")), accounts + 1);
        // Cleared so the next part starts with no messages recorded.
        msg.clear();
    }

    // The entry editor knows the code and posts to it as stored.
    b->reopen();
    {
        // Opened after reopen, the entry editor must list the new code among its account codes
        // exactly as stored.
        TEditPurselog entry;
        entry.dmItem = b->dm.get();
        entry.show();
        QVERIFY(entry.accountCodes().contains(wantCode));
        entry.cxTextEditPAYEE->setText(QStringLiteral("P"));
        entry.cxTextEditDESCRIPTION->setText(QStringLiteral("D"));
        entry.cxComboBoxACCOUNTCODE->setEditText(wantCode);
        entry.cxCurrencyEditAMOUNT->setText(QStringLiteral("1.00"));
        entry.cxButtonSAVE->click();
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        // The entry's accountcode must equal the stored code, so the code survives the trip
        // through the entry editor too.
        QCOMPARE(b->books.scalar(QStringLiteral("select accountcode from purselog where pid = "
                                                "(select max(pid) from purselog)")),
                 wantCode);
    }

    // Opened for an edit, the account comes back as stored.
    b->reopen();
    // Locate places qryAccounts on the new account, whose PID then opens the account editor on
    // that row.
    QVERIFY(b->dm->qryAccounts.Locate(QStringLiteral("ACCOUNTCODE"), wantCode, false));
    TEditAccount edit;
    edit.dmAcnts = b->dm.get();
    edit.iPid = b->dm->qryAccounts.FieldByName(QStringLiteral("PID")).AsInteger();
    edit.show();
    // Both boxes must show the stored texts, with case, quotes and emoji unchanged.
    QCOMPARE(edit.cxTextEditACNTCODE->text(), wantCode);
    QCOMPARE(edit.cxTextEditACNTDESC->text(), wantDesc);
}

// --- the settings dialog ----------------------------------------------------

void TestBadText::settingsTexts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits"); // else the books refuse it: a message, nothing written
    struct Box
    {
        const char *name;
        const char *column;
        // The settings boxes take any length: the settings column's length alone decides.
        int limit; // the column's length, in characters
    };
    const Box boxes[] = {
        { "cxTextEditNAME", "NAME", 100 },           { "cxTextEditADDR1", "ADDR1", 100 },
        { "cxTextEditADDR2", "ADDR2", 100 },         { "cxTextEditSUBURB", "SUBURB", 60 },
        { "cxComboBoxSTATE", "STATE", 30 },          { "cxTextEditPCODE", "PCODE", 20 },
        { "cxTextEditPHONE", "PHONE", 40 },          { "cxTextEditMOBILE", "MOBILE", 40 },
        { "cxTextEditEMAIL", "EMAIL", 100 },         { "cxTextEditWEBSITE", "WEBSITE", 100 },
        { "cxTextEditINVOICENUM", "INVOICENUM", 40 }
    };
    for (const Box &x : boxes) {
        const QString n = QLatin1String(x.name), c = QLatin1String(x.column);
        // Lower-case s is used and compared exactly, so these boxes keep case.
        QTest::addRow("%s at the limit", x.column)
                << n << c << times(QStringLiteral("s"), x.limit) << true;
        QTest::addRow("%s past the limit", x.column)
                << n << c << times(QStringLiteral("s"), x.limit + 1) << false;
        // mixed(limit) has limit code points but more UTF-16 units and bytes. Since it is
        // accepted, the column's limit is counted in characters. For example, mixed(20) is 23
        // units and accepted.
        QTest::addRow("%s mixed characters at the limit", x.column)
                << n << c << mixed(x.limit) << true;
        // One code point past the limit is refused, however the emoji change the unit count.
        QTest::addRow("%s mixed characters past the limit", x.column)
                << n << c << mixed(x.limit + 1) << false;
        QTest::addRow("%s far past the limit", x.column)
                << n << c << times(QStringLiteral("x"), 5000) << false;
        // Both texts are cut to the limit. kQuotes (25) is cut only for PCODE at 20; kSql1 (28)
        // likewise, and it fits STATE at 30.
        QTest::addRow("%s quotes", x.column) << n << c << kQuotes.left(x.limit) << true;
        QTest::addRow("%s sql", x.column) << n << c << kSql1.left(x.limit) << true;
    }
}

void TestBadText::settingsTexts()
{
    QFETCH(QString, box);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    ++figures().badInputs;
    // Storing passing globals first gives the row a known value and lets every other check pass.
    validSettingsGlobals();
    storeProgramSettings(b->books.db());
    // coalesce makes a null column read '<null>', so null and an empty text compare unequal.
    const QString rowSql =
            QStringLiteral("select coalesce(%1, '<null>') from settings where pid = 1").arg(column);
    // The column and the globals are taken before the dialog opens, for a refused save to be
    // compared against.
    const QString rowBefore = b->books.scalar(rowSql);
    const QString globalsBefore = settingsGlobals();
    MsgResponder msg;
    TSettings dlg;
    dlg.dmData = b->dm.get();
    dlg.show();
    QWidget *w = dlg.findChild<QWidget *>(box);
    QVERIFY(w);
    setText(w, text, false);
    QCOMPARE(boxText(w), text); // no limit of its own: the column decides
    dlg.cxButtonSAVE->click();
    // An accepted text must raise no message, be stored exactly, and show unchanged when the
    // dialog opens again.
    if (fits) {
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const QString stored = b->books.scalar(rowSql);
        if (stored != text)
            escape(QStringLiteral("settings %1 stored '%2' for '%3'").arg(column, stored, text));
        QCOMPARE(stored, text);
        // The next opening shows it as typed.
        TSettings again;
        again.dmData = b->dm.get();
        again.show();
        QCOMPARE(boxText(again.findChild<QWidget *>(box)), text);
        return;
    }
    // Refused: one error box, the dialog still open with the text, nothing changed.
    QCOMPARE(msg.calls.size(), 1);
    QVERIFY(msg.calls.first().isError);
    // The refusal says in words which text is too long and what the column keeps.
    QVERIFY2(msg.lastMessage().contains(QStringLiteral("text given for %1 is %2 characters long")
                                                .arg(column)
                                                .arg(text.toUcs4().size()))
                     && msg.lastMessage().contains(QLatin1String("so it was refused")),
             qPrintable(msg.lastMessage()));
    // The dialog stays open with the full text still in the box.
    QVERIFY(dlg.isVisible());
    QCOMPARE(boxText(w), text);
    // Neither the settings column nor any global may differ from before the save.
    if (b->books.scalar(rowSql) != rowBefore || settingsGlobals() != globalsBefore)
        escape(QStringLiteral("settings %1 changed by a refused text").arg(column));
    QCOMPARE(b->books.scalar(rowSql), rowBefore);
    QCOMPARE(settingsGlobals(), globalsBefore);
}

void TestBadText::abnTakesDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("abn"); // what the box holds (empty: whatever the mask made of it)
    QTest::addColumn<QString>("message"); // empty: saved
    // The mask drops every key that is not a digit. Of the fifteen digits typed, the first eleven
    // fill its groups and the last four find no place.
    QTest::newRow("junk between the digits")
            << QStringLiteral("5x1';8\u00e924--75/3*556\U0001F6002345")
            << QStringLiteral("51 824 753 556") << QString();
    // The blank takes a digit's place, so the box ends up without eleven digits and the save is
    // refused.
    QTest::newRow("a blank typed into a digit")
            << QStringLiteral("123456 78901") << QString()
            << QStringLiteral("ABN number must be eleven digits or blank !!!");
    // Only the two digits 1 in kSql2 reach the box, far short of eleven, so the save is refused.
    QTest::newRow("sql only") << kSql2 << QStringLiteral("11")
                              << QStringLiteral("ABN number must be eleven digits or blank !!!");
}

void TestBadText::abnTakesDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, abn);
    QFETCH(QString, message);
    validSettingsGlobals();
    // A stored ABN unlike any expected one, so a refused save shows by this value staying in the
    // row.
    sOwnersABN = QStringLiteral("99 999 999 999");
    storeProgramSettings(b->books.db());
    MsgResponder msg;
    TSettings dlg;
    dlg.dmData = b->dm.get();
    dlg.show();
    // Cleared with the cursor at the start, so the typing fills the mask from its first digit
    // place.
    dlg.cxMaskEditABN->clear();
    dlg.cxMaskEditABN->setCursorPosition(0);
    ++figures().badInputs;
    typeInto(dlg.cxMaskEditABN, typed);
    if (!abn.isEmpty())
        QCOMPARE(dlg.abnText().trimmed(), abn);
    // With the blanks removed, the box must hold eleven digits exactly when the row expects a
    // save. For example, "51 824 753 556" gives 11.
    QCOMPARE(QString(dlg.abnText()).remove(QLatin1Char(' ')).size() == 11, message.isEmpty());
    dlg.cxButtonSAVE->click();
    const QString stored =
            b->books.scalar(QStringLiteral("select abn from settings where pid = 1"));
    if (message.isEmpty()) {
        QVERIFY2(msg.calls.isEmpty(), qPrintable(msg.lastMessage()));
        QCOMPARE(stored, abn);
    } else {
        QCOMPARE(msg.messages(), QStringList{ message });
        // A refused save leaves the ABN stored before the dialog opened.
        QCOMPARE(stored, QStringLiteral("99 999 999 999"));
    }
}

// --- the password boxes -----------------------------------------------------

void TestBadText::passwords_data()
{
    QTest::addColumn<QString>("password");
    QString printable;
    // '!' to '~' are the 94 printable ASCII characters other than the blank.
    for (char c = '!'; c <= '~'; ++c)
        printable += QLatin1Char(c);
    QTest::newRow("every printable character") << printable;
    QTest::newRow("beyond ASCII") << QStringLiteral("p\u00e4ssw\u00f6rd\u20ac\u4e2d\u0416");
    QTest::newRow("emoji") << QStringLiteral("\U0001F511\U0001F512\U0001F513");
    QTest::newRow("sql") << kSql1;
    QTest::newRow("quotes") << kQuotes;
    // "Long" with an accented e, repeated 2000 times: 10000 characters.
    QTest::newRow("long") << times(QStringLiteral("Long\u00e9"), 2000);
    // Blanks and a tab inside must be kept, not trimmed or collapsed.
    QTest::newRow("blanks inside") << QStringLiteral("a b  c\td");
}

void TestBadText::passwords()
{
    QFETCH(QString, password);
    // With no password in the global or the row, the change dialog is saved with its old-password
    // box left empty.
    sPassword.clear();
    b->books.exec(QStringLiteral("update settings set password = null where pid = 1"));
    ++figures().badInputs;
    MsgResponder msg;
    {
        TChangePass dlg;
        dlg.dmPass = b->dm.get();
        dlg.show();
        dlg.cxTextEditNEWPW->setText(password);
        dlg.cxTextEditCONPW->setText(password);
        // The new-password box holds the whole text, so no limit or filter cuts it before hashing.
        QCOMPARE(dlg.cxTextEditNEWPW->text(), password);
        dlg.cxButtonSAVE->click();
        // The only message must be the confirmation, after which the dialog closes.
        QCOMPARE(msg.messages(), QStringList{ QStringLiteral("Password changed.") });
        QVERIFY(!dlg.isVisible());
    }
    const QString stored =
            b->books.scalar(QStringLiteral("select password from settings where pid = 1"));
    // The row and the global must hold the same stored text, which is a hash in the argon2id
    // string form, not the password itself.
    QCOMPARE(stored, sPassword);
    QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));

    // The login takes exactly that password, and nothing close to it.
    auto login = [&](const QString &typed) {
        // Each try opens a new login dialog and reports whether it logged in.
        TLogin dlg;
        dlg.dmUser = b->dm.get();
        dlg.show();
        dlg.cxTextEditPASSWORD->setText(typed);
        dlg.cxButtonLOGIN->click();
        const bool in = dlg.loggedIn();
        dlg.hide();
        return in;
    };
    msg.clear();
    // One unit short must fail. For the emoji row that drops only a low surrogate, leaving a lone
    // high surrogate that must not match either.
    QVERIFY(!login(password.left(password.size() - 1)));
    QVERIFY(login(password));
    // Only the near miss raises a message; the right password raises none.
    QCOMPARE(msg.messages(), QStringList{ QStringLiteral("Incorrect password!") });
    // One wrong try must not end the program.
    QVERIFY(!applicationTerminated());
    sPassword.clear();
}

void TestBadText::oldPasswordBox()
{
    // The old-password box checks what is typed; SQL-looking text is only a wrong password.
    sPassword = hashPassword(kSql1);
    // The hash of kSql1 goes into both the global and the row, so the old-password box is checked
    // against it.
    b->books.exec(
            QStringLiteral("update settings set password = '%1' where pid = 1").arg(sPassword));
    const QString stored = sPassword;
    MsgResponder msg;
    TChangePass change;
    change.dmPass = b->dm.get();
    change.show();
    // kSql2 is not the old password, so the save must be refused with the row unchanged.
    change.cxTextEditOLDPW->setText(kSql2);
    change.cxTextEditNEWPW->setText(QStringLiteral("another1"));
    change.cxTextEditCONPW->setText(QStringLiteral("another1"));
    ++figures().badInputs;
    change.cxButtonSAVE->click();
    QCOMPARE(msg.messages(), QStringList{ QStringLiteral("Incorrect password!") });
    QCOMPARE(b->books.scalar(QStringLiteral("select password from settings where pid = 1")),
             stored);
    // The old password given exactly, SQL-looking as it is, lets the change through to a hash of
    // another1.
    change.cxTextEditOLDPW->setText(kSql1);
    change.cxButtonSAVE->click();
    QCOMPARE(msg.lastMessage(), QStringLiteral("Password changed."));
    QVERIFY(passwordMatches(
            b->books.scalar(QStringLiteral("select password from settings where pid = 1")),
            QStringLiteral("another1")));
    sPassword.clear();
}

void TestBadText::loginWithJunk()
{
    // Three tries of junk end the program; nothing is written on the way.
    sPassword = hashPassword(QStringLiteral("secret1"));
    // A known hash in both the global and the row, so any write on the way would show as a change.
    b->books.exec(
            QStringLiteral("update settings set password = '%1' where pid = 1").arg(sPassword));
    const QString stored = sPassword;
    MsgResponder msg;
    TLogin dlg;
    dlg.dmUser = b->dm.get();
    dlg.show();
    // The three texts are SQL-looking text, 40000 accented letters, and control characters with an
    // emoji.
    const QStringList junk = { kSql2, times(QStringLiteral("\u00e9"), 40000),
                               QStringLiteral("\t\r\n\u0001x\U0001F600") };
    for (const QString &j : junk) {
        ++figures().badInputs;
        dlg.cxTextEditPASSWORD->setText(j);
        dlg.cxButtonLOGIN->click();
        QVERIFY(!dlg.loggedIn());
    }
    // After the third wrong try the program has been told to terminate.
    QVERIFY(applicationTerminated());
    QCOMPARE(msg.messages().last(), QStringLiteral("3 incorrect attempts! - Aborting login."));
    // The stored password hash must be unchanged after all three tries.
    QCOMPARE(b->books.scalar(QStringLiteral("select password from settings where pid = 1")),
             stored);
    dlg.hide();
    // EndTermination is called only when termination was raised, before the password global is
    // cleared.
    if (applicationTerminated())
        EndTermination();
    sPassword.clear();
}

namespace Faults {
QObject *NewBadTextTest()
{
    // Gives the suite a new instance of this test class.
    return new TestBadText;
}
} // namespace Faults

#include "test_bad_text.moc"
