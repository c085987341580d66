// The login at start-up and the change of the password, driven through the
// dialogs' controls against real books.

#include "plTextHelpers.h"
#include "TestSupport.h"

#include "plChangePassword.h"
#include "plLogin.h"
#include "plPassword.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Runs the dialog modally the way the main window does; drive() acts on it
// while it is open.
template<typename D>
void execWith(D &dlg, const std::function<void(D &)> &drive)
{
    // The flag makes the test fail when the dialog never reaches the callback, instead of passing
    // without driving it.
    bool driven = false;
    WhenModal([&](QWidget *) {
        driven = true;
        drive(dlg);
        // A failed check inside drive() returns early: never leave the test hanging.
        if (dlg.isVisible() && !applicationTerminated())
            dlg.QDialog::done(QDialog::Rejected);
    });
    // exec() blocks until the dialog closes; the callback acts while it runs.
    dlg.exec();
    QVERIFY(driven);
}

void typeAndEnter(QLineEdit *box, const QString &text)
{
    // The box is cleared first, so each attempt types only its own text.
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

void storePassword(TestBooks &books, const QString &plain)
{
    // The program's password and the books' row get the same hash, so both agree before the dialog
    // runs. A blank password hashes to empty text, which stores no password.
    sPassword = hashPassword(plain);
    books.exec(QStringLiteral("update settings set password = '%1' where pid = 1").arg(sPassword));
}
} // namespace

class TestAccess : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void storedForm();
    void loginRequired_data();
    void loginRequired();
    void loginAttempts_data();
    void loginAttempts();
    void loginCannotBeClosedOtherwise();
    void loginCloseEndsProgram();

    void changePassword_data();
    void changePassword();
    void changePasswordCancelWritesNothing();
    void changePasswordFailedWriteKeepsPassword();
};

void TestAccess::init()
{
    // Each test starts with no password and no pending program end.
    sPassword.clear();
    resetApplicationTerminated();
}

void TestAccess::cleanup()
{
    // A test that ends the program undoes the end here, so the next test still runs.
    if (applicationTerminated())
        EndTermination();
    sPassword.clear();
}

void TestAccess::storedForm()
{
    // Blanks around a password are dropped before hashing and before matching, as the match with
    // "\tsecret1" and with the padded stored value shows.
    const QString h = hashPassword(QStringLiteral("  secret1 "));
    QVERIFY2(h.startsWith(QLatin1String("$argon2id$")), qPrintable(h));
    QVERIFY(!h.contains(QLatin1String("secret1")));
    QVERIFY(passwordMatches(h, QStringLiteral("secret1")));
    QVERIFY(passwordMatches(QStringLiteral(" ") + h + QStringLiteral(" "),
                            QStringLiteral("\tsecret1")));
    QVERIFY(!passwordMatches(h, QStringLiteral("secret")));
    // An empty typed password never matches a real hash.
    QVERIFY(!passwordMatches(h, QString()));
    // A password made only of blanks has no stored form, which means no password.
    QVERIFY(hashPassword(QStringLiteral(" \t ")).isEmpty());
    // Salted: the same password never gives the same stored text twice.
    QVERIFY(hashPassword(QStringLiteral("secret1")) != hashPassword(QStringLiteral("secret1")));
    // Damaged values match nothing rather than everything.
    QVERIFY(!passwordMatches(QStringLiteral("secret1"), QStringLiteral("secret1")));
    QVERIFY(!passwordMatches(QStringLiteral("$argon2id$garbage"), QStringLiteral("secret1")));
}

void TestAccess::loginRequired_data()
{
    // Only a stored value with something besides blanks and control characters requires a login.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("required");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks") << QStringLiteral("   ") << false;
    QTest::newRow("blanks and control characters") << QStringLiteral(" \t\r\n ") << false;
    QTest::newRow("hash") << hashPassword(QStringLiteral("secret1")) << true;
}

void TestAccess::loginRequired()
{
    QFETCH(QString, stored);
    QFETCH(bool, required);
    sPassword = stored;
    QCOMPARE(LoginRequired(), required);
}

void TestAccess::loginAttempts_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("wrong");

    // Each row gives the attempts in order, whether the login succeeds, and how many attempts are
    // wrong. Matching is case-sensitive, and blanks around the password are ignored.
    QTest::newRow("right") << QStringList{ QStringLiteral("Secret 1") } << true << 0;
    QTest::newRow("right with blanks around it")
            << QStringList{ QStringLiteral("   Secret 1  ") } << true << 0;
    QTest::newRow("other letter case, then right")
            << QStringList{ QStringLiteral("secret 1"), QStringLiteral("Secret 1") } << true << 1;
    QTest::newRow("two wrong then right")
            << QStringList{ QStringLiteral("SECRET 1"), QString(), QStringLiteral("Secret 1") }
            << true << 2;
    // The third wrong attempt ends the program. An empty attempt counts as wrong.
    QTest::newRow("three wrong end the program")
            << QStringList{ QStringLiteral("secret 1"), QStringLiteral("Secret1"), QString() }
            << false << 3;
}

void TestAccess::loginAttempts()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, loggedIn);
    QFETCH(int, wrong);
    sPassword = hashPassword(QStringLiteral("Secret 1"));
    MsgResponder msgs;
    QWidget owner;
    auto *dlg = new TLogin(&owner);
    execWith<TLogin>(*dlg, [&](TLogin &d) {
        QLineEdit *box = child<QLineEdit>(&d, "cxTextEditPASSWORD");
        for (int i = 0; i < typed.size(); ++i) {
            typeAndEnter(box, typed.at(i));
            // After each wrong attempt the box is empty and has the focus again.
            if (i < wrong) {
                QVERIFY(box->text().isEmpty());
                QCOMPARE(d.focusWidget(), box);
            }
        }
    });
    QCOMPARE(dlg->loggedIn(), loggedIn);
    // A failed login ends the program, and only a successful one accepts the dialog.
    QCOMPARE(applicationTerminated(), !loggedIn);
    QCOMPARE(dlg->result(), loggedIn ? int(QDialog::Accepted) : int(QDialog::Rejected));

    // Each wrong attempt shows "Incorrect password!" and a failed login adds one final message.
    QStringList expected;
    for (int i = 0; i < wrong; ++i)
        expected << QStringLiteral("Incorrect password!");
    if (!loggedIn)
        expected << QStringLiteral("3 incorrect attempts! - Aborting login.");
    QCOMPARE(msgs.messages(), expected);
    for (int i = 0; i < msgs.calls.size(); ++i) {
        const ShowMsgCall &c = msgs.calls.at(i);
        // The final message of a failed login is an error captioned PASSWORD ERROR. Every earlier
        // one is a warning captioned INCORRECT.
        const bool last = !loggedIn && i == msgs.calls.size() - 1;
        QCOMPARE(c.caption, last ? QStringLiteral("PASSWORD ERROR") : QStringLiteral("INCORRECT"));
        QCOMPARE(c.dlgType, last ? int(mtError) : int(mtWarning));
        QCOMPARE(c.buttons, unsigned(mbOK));
        QCOMPARE(c.defButton, 0);
        QCOMPARE(c.beep, 1);
    }
    // Each message asks for a beep, and exactly one beep is made per message.
    QCOMPARE(msgs.beeps, msgs.calls.size());
    delete dlg;
}

void TestAccess::loginCannotBeClosedOtherwise()
{
    sPassword = hashPassword(QStringLiteral("Secret 1"));
    MsgResponder msgs;
    QWidget owner;
    auto *dlg = new TLogin(&owner);
    // The login window has no close button in its frame.
    QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
    execWith<TLogin>(*dlg, [&](TLogin &d) {
        // Login has the focus; the tab order runs Close, Login, password box.
        QCOMPARE(d.focusWidget(), d.cxButtonLOGIN);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.cxButtonCLOSE->setFocus();
        QTest::keyClick(d.cxButtonCLOSE, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.cxButtonLOGIN);
        QTest::keyClick(d.cxButtonLOGIN, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.cxTextEditPASSWORD);
        QVERIFY(d.cxButtonLOGIN->isDefault());

        // Escape, close() and reject() all leave the dialog open and do not end the program.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        // close() returns false because the dialog refuses the close.
        QVERIFY(!d.close()); // the frame or Alt+F4
        QVERIFY(d.isVisible());
        d.reject();
        QVERIFY(d.isVisible());
        QCOMPARE(applicationTerminated(), false);
        // The leading blank is ignored, so this attempt logs in without any message.
        typeAndEnter(d.cxTextEditPASSWORD, QStringLiteral(" Secret 1"));
    });
    QVERIFY(dlg->loggedIn());
    QVERIFY(!applicationTerminated());
    QVERIFY(msgs.calls.isEmpty());
    delete dlg;
}

void TestAccess::loginCloseEndsProgram()
{
    sPassword = hashPassword(QStringLiteral("Secret 1"));
    MsgResponder msgs;
    QWidget owner;
    auto *dlg = new TLogin(&owner);
    execWith<TLogin>(*dlg, [](TLogin &d) {
        QCOMPARE(d.cxButtonCLOSE->toolTip(), QStringLiteral("Close the program and exit"));
        // Close ends the program at once, with no message and no login.
        d.cxButtonCLOSE->click();
    });
    QVERIFY(applicationTerminated());
    QVERIFY(!dlg->loggedIn());
    QVERIFY(msgs.calls.isEmpty());
    delete dlg;
}

// ---------------------------------------------------------------------------

void TestAccess::changePassword_data()
{
    // Each row starts from a stored password, types the three boxes and presses Save. It expects
    // one message, whether the new and confirm boxes are emptied, and the password in force
    // afterwards.
    QTest::addColumn<QString>("stored"); // plain password in force, empty: none
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("conPw");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retype"); // new and confirm emptied, focus in new
    QTest::addColumn<QString>("result"); // password in force afterwards, empty: none

    const QString s1 = QStringLiteral("secret1");
    const QString n6 = QStringLiteral("abcdef");
    const QString wrongOld = QStringLiteral("Incorrect password!");
    const QString mistyped = QStringLiteral("You've mistyped your new password.  Try again.");
    const QString tooShort =
            QStringLiteral("Your new password is not accepted!\r\n"
                           "The length of your new password should be greater than 5 characters.");
    const QString same = QStringLiteral(
            "Password not changed!\r\nYour new password is the same as your old one.");
    const QString changed = QStringLiteral("Password changed.");

    // The old password is compared case-sensitively, and a wrong one leaves the stored password as
    // it was.
    QTest::newRow("old password wrong")
            << s1 << QStringLiteral("secret2") << n6 << n6 << wrongOld << false << s1;
    QTest::newRow("old password in another case")
            << s1 << QStringLiteral("SECRET1") << n6 << n6 << wrongOld << false << s1;
    QTest::newRow("old password empty") << s1 << QString() << n6 << n6 << wrongOld << false << s1;
    // With no password stored, only a blank old password is accepted.
    QTest::newRow("none stored, old typed")
            << QString() << QStringLiteral("x") << n6 << n6 << wrongOld << false << QString();
    QTest::newRow("none stored, old blank")
            << QString() << QStringLiteral("   ") << n6 << n6 << changed << false << n6;
    QTest::newRow("old with blanks around it")
            << s1 << QStringLiteral(" secret1  ") << n6 << n6 << changed << false << n6;
    QTest::newRow("confirmation differs")
            << s1 << s1 << n6 << QStringLiteral("abcdeg") << mistyped << true << s1;
    QTest::newRow("confirmation differs in blanks")
            << s1 << s1 << n6 << QStringLiteral("abcdef ") << mistyped << true << s1;
    QTest::newRow("five characters") << s1 << s1 << QStringLiteral("abcde")
                                     << QStringLiteral("abcde") << tooShort << true << s1;
    QTest::newRow("six characters") << s1 << s1 << n6 << n6 << changed << false << n6;
    // The length check counts the typed text with its blanks (7 characters), but the stored form
    // is the trimmed "abc".
    QTest::newRow("blank-padded seven characters")
            << s1 << s1 << QStringLiteral("  abc  ") << QStringLiteral("  abc  ") << changed
            << false << QStringLiteral("abc");
    QTest::newRow("same as the old one") << s1 << s1 << s1 << s1 << same << false << s1;
    // The sameness check compares the typed texts as they are, so " secret1" and "secret1 "
    // differ. Once trimmed, the stored password is still secret1.
    QTest::newRow("same once trimmed is a change")
            << s1 << QStringLiteral(" secret1") << QStringLiteral("secret1 ")
            << QStringLiteral("secret1 ") << changed << false << s1;
    // An empty new and confirm password removes the password, so no login is needed afterwards.
    QTest::newRow("empty new password removes it")
            << s1 << s1 << QString() << QString() << changed << false << QString();
}

void TestAccess::changePassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, conPw);
    QFETCH(QString, message);
    QFETCH(bool, retype);
    QFETCH(QString, result);

    // Real books and a data module are used, so the dialog's write reaches the settings row.
    TestBooks books;
    TData dm;
    storePassword(books, stored);
    const QString before = sPassword;
    MsgResponder msgs;
    QWidget owner;
    TChangePass dlg(&owner);
    dlg.dmPass = &dm;
    // The dialog is shown without exec, so the Save click below runs and finishes before the
    // checks.
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Change password"));
    auto *oldBox = child<QLineEdit>(&dlg, "cxTextEditOLDPW");
    auto *newBox = child<QLineEdit>(&dlg, "cxTextEditNEWPW");
    auto *conBox = child<QLineEdit>(&dlg, "cxTextEditCONPW");
    QTest::keyClicks(oldBox, oldPw);
    QTest::keyClicks(newBox, newPw);
    QTest::keyClicks(conBox, conPw);
    child<QPushButton>(&dlg, "cxButtonSAVE")->click();

    // Every row ends with exactly one message captioned "Change Password", an information box with
    // OK as its default button and no beep.
    QCOMPARE(msgs.messages(), QStringList{ message });
    QCOMPARE(msgs.lastCaption(), QStringLiteral("Change Password"));
    QCOMPARE(msgs.calls.first().dlgType, int(mtInformation));
    QCOMPARE(msgs.calls.first().buttons, unsigned(mbOK));
    QCOMPARE(msgs.calls.first().defButton, int(mrOk));
    QCOMPARE(msgs.beeps, 0);

    const QString inDb =
            books.scalar(QStringLiteral("select password from settings where pid = 1"));
    // Whatever the outcome, the program's password and the books' row agree.
    QCOMPARE(inDb, sPassword);
    const bool saved = message == QLatin1String("Password changed.");
    // Only a saved change closes the dialog.
    QCOMPARE(dlg.isVisible(), !saved);
    if (!saved) {
        QCOMPARE(sPassword, before);
        QCOMPARE(oldBox->text(), oldPw);
        // A rejected new password empties the new and confirm boxes but keeps the old one.
        QCOMPARE(newBox->text(), retype ? QString() : newPw);
        QCOMPARE(conBox->text(), retype ? QString() : conPw);
        if (retype)
            QCOMPARE(dlg.focusWidget(), newBox);
    }
    if (result.isEmpty()) {
        QCOMPARE(LoginRequired(), false);
        // No password in force means a blank stored value, so no login is required.
        QVERIFY(trimText(inDb).isEmpty());
    } else {
        // A password in force is stored only as an argon2id hash that matches the expected
        // password.
        QVERIFY2(inDb.startsWith(QLatin1String("$argon2id$")), qPrintable(inDb));
        QVERIFY(passwordMatches(inDb, result));
        // The stored form is the trimmed password: only the three letters of a padded one.
        if (result == QLatin1String("abc"))
            QVERIFY(!passwordMatches(inDb, QStringLiteral("ab c")));
    }
}

void TestAccess::changePasswordCancelWritesNothing()
{
    TestBooks books;
    TData dm;
    storePassword(books, QStringLiteral("secret1"));
    const QString before = sPassword;
    MsgResponder msgs;
    QWidget owner;
    auto *dlg = new TChangePass(&owner);
    dlg->dmPass = &dm;
    execWith<TChangePass>(*dlg, [](TChangePass &d) {
        // The texts are set directly rather than typed, because only Cancel is under test.
        d.cxTextEditOLDPW->setText(QStringLiteral("secret1"));
        d.cxTextEditNEWPW->setText(QStringLiteral("abcdef"));
        d.cxTextEditCONPW->setText(QStringLiteral("abcdef"));
        d.cxButtonCANCEL->click();
    });
    // Cancel rejects the dialog without any message and writes nothing to either the program or
    // the books.
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    delete dlg;
    QVERIFY(msgs.calls.isEmpty());
    QCOMPARE(sPassword, before);
    QCOMPARE(books.scalar(QStringLiteral("select password from settings where pid = 1")), before);
}

void TestAccess::changePasswordFailedWriteKeepsPassword()
{
    TestBooks books;
    TData dm;
    storePassword(books, QStringLiteral("secret1"));
    const QString before = sPassword;
    // The trigger makes every update of settings fail with this exception, so the dialog's write
    // fails.
    books.exec(QStringLiteral("create exception e_settings_locked 'settings are locked'"));
    books.exec(QStringLiteral("create trigger t_settings_locked for settings before update as "
                              "begin exception e_settings_locked; end"));
    MsgResponder msgs;
    QWidget owner;
    TChangePass dlg(&owner);
    dlg.dmPass = &dm;
    dlg.show();
    dlg.cxTextEditOLDPW->setText(QStringLiteral("secret1"));
    dlg.cxTextEditNEWPW->setText(QStringLiteral("abcdef"));
    dlg.cxTextEditCONPW->setText(QStringLiteral("abcdef"));
    dlg.cxButtonSAVE->click();

    // The failure shows one error that carries the database's text, never "Password changed.", and
    // the dialog stays open.
    QCOMPARE(msgs.errorCount(), 1);
    QVERIFY2(msgs.lastMessage().contains(QLatin1String("settings are locked")),
             qPrintable(msgs.lastMessage()));
    QVERIFY(!msgs.messages().contains(QStringLiteral("Password changed.")));
    QVERIFY(dlg.isVisible());
    // The program and the books still agree on the old password.
    QCOMPARE(sPassword, before);
    QCOMPARE(books.scalar(QStringLiteral("select password from settings where pid = 1")), before);
    QVERIFY(passwordMatches(sPassword, QStringLiteral("secret1")));
}

// QTEST_MAIN creates the QApplication the dialogs need and runs every private slot as a test.
QTEST_MAIN(TestAccess)
#include "test_access.moc"
