// Books kept by the program's earlier form hold the login password in the
// scrambled form of plCrypt. The right password logs in and the stored value
// becomes a hash; a wrong one is a wrong try like any other.

#include "plSettingsRow.h"
#include "TestSupport.h"

#include "plChangePassword.h"
#include "plDataGrid.h"
#include "plLogin.h"
#include "plMain.h"
#include "plPassword.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// "Secret 1" scrambled, worked out by hand from the fixed map; the blank is
// outside the alphabet and stays.
const QString kScrambled = QStringLiteral("j%aV%o _");
const QString kPlain = QStringLiteral("Secret 1");

// Writes value straight into the password column of the settings row with pid 1, with no hashing,
// so the books hold the scrambled form. Every caller closes the database afterwards, before
// LoadSettings or a window opens the books.
void storeRaw(TestBooks &books, const QString &value)
{
    TIB_DSQL q(&books.db());
    q.setSQL(QStringLiteral("update settings set password = :p where pid = 1"));
    q.ParamByName(QStringLiteral("p")).setAsString(value);
    q.Execute();
}

// Reads the stored password of the settings row with pid 1 afresh, then closes the database before
// returning, so it is closed again when the next dialog or Tmain starts.
QString storedNow(TestBooks &books)
{
    const QString v = books.scalar(QStringLiteral("select password from settings where pid = 1"));
    books.closeDb();
    return v;
}

// Clears the box so each try starts empty, types the text key by key, then presses Return to
// submit it; an empty text still submits an empty try.
void typeAndEnter(QLineEdit *box, const QString &text)
{
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}
} // namespace

class TestScrambledPassword : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void matches_data();
    void matches();
    void login_data();
    void login();
    void startUpReplacesIt();
    void changePasswordFromIt();
};

// Clears the termination flag and the global sPassword before each row, so a login or settings
// load in one row cannot carry into the next.
void TestScrambledPassword::init()
{
    resetApplicationTerminated();
    sPassword.clear();
}

// A row with three wrong tries leaves the application marked as terminated; EndTermination is
// called only in that case, before sPassword is cleared again.
void TestScrambledPassword::cleanup()
{
    if (applicationTerminated())
        EndTermination();
    sPassword.clear();
}

// Each row gives a stored value, the typed password and whether they must match. Blanks around
// either side are ignored, letter case counts, and typing the stored scrambled text itself is
// refused.
void TestScrambledPassword::matches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    QTest::newRow("right") << kScrambled << kPlain << true;
    QTest::newRow("right, blanks around the typed text")
            << kScrambled << QStringLiteral("  Secret 1\t") << true;
    QTest::newRow("right, blanks around the stored value")
            << QStringLiteral("  j%aV%o _ ") << kPlain << true;
    QTest::newRow("other letter case") << kScrambled << QStringLiteral("secret 1") << false;
    QTest::newRow("the scrambled text itself") << kScrambled << kScrambled << false;
    QTest::newRow("one character short") << kScrambled << QStringLiteral("Secret ") << false;
    QTest::newRow("empty") << kScrambled << QString() << false;
    // The last two rows pair other scrambled values with their typed passwords, covering digits
    // and punctuation; the four backslashes in the literal are two backslash characters.
    QTest::newRow("another word") << QStringLiteral("Dn!o%V\\\\") << QStringLiteral("hunter22")
                                  << true;
    QTest::newRow("symbols") << QStringLiteral("LwrrU{V|k") << QStringLiteral("Pa$$w0rd!") << true;
}

void TestScrambledPassword::matches()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    QCOMPARE(passwordMatches(stored, typed), match);
    // Every stored value in the table is scrambled, so each must be reported as needing a rehash.
    QVERIFY(passwordNeedsRehash(stored));
    // A fresh hash needs no rehash; for the empty row kPlain is hashed instead, so hashPassword
    // never gets an empty string.
    QVERIFY(!passwordNeedsRehash(hashPassword(typed.isEmpty() ? kPlain : typed)));
    // A value of only blanks must not be taken for a scrambled password to rehash.
    QVERIFY(!passwordNeedsRehash(QStringLiteral(" \t ")));
}

// typed holds the tries in order and wrong the count of wrong tries the dialog must report. Wrong
// tries include the scrambled text itself and an empty try. Three wrong tries end the login
// without success.
void TestScrambledPassword::login_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("wrong");
    QTest::newRow("right") << QStringList{ kPlain } << true << 0;
    QTest::newRow("wrong, then right")
            << QStringList{ QStringLiteral("SECRET 1"), kPlain } << true << 1;
    QTest::newRow("two wrong, then right")
            << QStringList{ kScrambled, QString(), kPlain } << true << 2;
    QTest::newRow("three wrong") << QStringList{ kScrambled, QStringLiteral("secret 1"),
                                                 QStringLiteral("Secret1") }
                                 << false << 3;
}

void TestScrambledPassword::login()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, loggedIn);
    QFETCH(int, wrong);
    TestBooks books;
    storeRaw(books, kScrambled);
    books.closeDb();
    TData dm(nullptr, true);
    LoadSettings(&dm);
    // LoadSettings must carry the stored value into sPassword unchanged; the change to a hash
    // comes only with a right login.
    QCOMPARE(sPassword, kScrambled);
    MsgResponder msgs;
    QWidget owner;
    auto *dlg = new TLogin(&owner);
    dlg->dmUser = &dm;
    // The tries are typed from the callback given to WhenModal, after exec() has started.
    WhenModal([&](QWidget *) {
        for (const QString &t : typed)
            typeAndEnter(dlg->cxTextEditPASSWORD, t);
    });
    dlg->exec();
    QCOMPARE(dlg->loggedIn(), loggedIn);
    QCOMPARE(dlg->tries(), wrong);
    // Only a failed login leaves the application marked as terminated.
    QCOMPARE(applicationTerminated(), !loggedIn);
    delete dlg;
    QCOMPARE(msgs.errorCount(), 0);

    // Read back from the books, so this checks what was written, not only sPassword.
    const QString after = storedNow(books);
    if (loggedIn) {
        // The hash of the typed password is stored and in force.
        QVERIFY2(after.startsWith(QLatin1String("$argon2id$")), qPrintable(after));
        QCOMPARE(sPassword, after);
        QVERIFY(passwordMatches(after, kPlain));
        QVERIFY(!passwordMatches(after, QStringLiteral("secret 1")));
        // The scrambled text must be gone, not kept beside the hash.
        QVERIFY(!after.contains(kScrambled));
    } else {
        // A failed login leaves both the books and sPassword as they were.
        QCOMPARE(after, kScrambled);
        QCOMPARE(sPassword, kScrambled);
    }
}

// Runs the whole start of the main window on books with one entry and a scrambled password. The
// typed password has blanks around it. After the first start the books hold a hash; a second start
// must take the same password against that hash and leave the stored value unchanged.
void TestScrambledPassword::startUpReplacesIt()
{
    TestBooks books;
    books.addEntry(TestBooks::Entry());
    storeRaw(books, kScrambled);
    books.closeDb();
    MsgResponder msgs;
    WhenModal([&](QWidget *m) {
        auto *login = qobject_cast<TLogin *>(m);
        QVERIFY(login);
        typeAndEnter(login->cxTextEditPASSWORD, QStringLiteral(" Secret 1 "));
    });
    {
        // Scoped so the window is destroyed before the stored value is read.
        Tmain w;
        QVERIFY(w.startupCompleted());
        // A right login shows no message box; the title and the single row show the books were
        // opened.
        QCOMPARE(msgs.calls.size(), 0);
        QCOMPARE(w.windowTitle(), QStringLiteral("Purselog - TEST CO"));
        QCOMPARE(w.cxGrid->rowCount(), 1);
    }
    const QString after = storedNow(books);
    QVERIFY2(after.startsWith(QLatin1String("$argon2id$")), qPrintable(after));
    QVERIFY(passwordMatches(after, kPlain));

    // The next start asks for the same password and takes it from the hash.
    WhenModal([&](QWidget *m) {
        auto *login = qobject_cast<TLogin *>(m);
        QVERIFY(login);
        typeAndEnter(login->cxTextEditPASSWORD, kPlain);
    });
    Tmain again;
    QVERIFY(again.startupCompleted());
    // A login against a hash needs no rehash, so the stored value must be exactly as the first
    // start left it.
    QCOMPARE(storedNow(books), after);
}

void TestScrambledPassword::changePasswordFromIt()
{
    TestBooks books;
    storeRaw(books, kScrambled);
    books.closeDb();
    TData dm(nullptr, true);
    LoadSettings(&dm);
    MsgResponder msgs;
    QWidget owner;
    auto *dlg = new TChangePass(&owner);
    dlg->dmPass = &dm;
    WhenModal([&](QWidget *) {
        // The old password is checked against the scrambled value; saving must store only a hash
        // of the new one and give the one confirmation message.
        dlg->cxTextEditOLDPW->setText(kPlain);
        dlg->cxTextEditNEWPW->setText(QStringLiteral("Better 22"));
        dlg->cxTextEditCONPW->setText(QStringLiteral("Better 22"));
        dlg->cxButtonSAVE->click();
    });
    dlg->exec();
    delete dlg;
    QCOMPARE(msgs.messages(), QStringList{ QStringLiteral("Password changed.") });
    const QString after = storedNow(books);
    QVERIFY(after.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(passwordMatches(after, QStringLiteral("Better 22")));
    QVERIFY(!passwordMatches(after, kPlain));
}

QTEST_MAIN(TestScrambledPassword)
#include "test_scrambled_password.moc"
