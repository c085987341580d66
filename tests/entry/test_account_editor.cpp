// The account editor driven through its controls.

#include "EntryTest.h"

#include "plAccountsEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Tests the account editor dialog (TEditAccount) by typing into its code and description boxes and
// clicking its buttons, against a fresh EntryBooks set. Each test hands the books' data module to
// the dialog through dmAcnts before showing it. A preset sAcntCode opens it to add that code, and
// a stored row's PID in iPid opens that row for editing. Each test then reads back the title, the
// boxes, the messages the MsgResponder recorded and the ACCOUNTS table. After a save sAcntCode
// holds the saved code; after a refusal or a close it is empty.
class TestAccountEditor : public QObject
{
    Q_OBJECT
private slots:
    void addPresetCodeSaves();
    void checks_data();
    void checks();
    void editChangesDescriptionOnly();
    void closeWithoutSave_data();
    void closeWithoutSave();
    void upperCaseAndLimits();
};

QObject *NewAccountEditorTest()
{
    return new TestAccountEditor;
}

void TestAccountEditor::addPresetCodeSaves()
{
    EntryBooks b;
    MsgResponder msg;
    TEditAccount dlg;
    dlg.dmAcnts = b.dm.get();
    // A new dialog starts with no code, so the 450 the box shows below can only come from this
    // preset.
    QVERIFY(dlg.sAcntCode.isEmpty());
    dlg.sAcntCode = QStringLiteral("450");
    ShowActive(&dlg);
    // A preset code with no iPid still opens the dialog in add mode, with the code box enabled.
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Add new account code"));
    auto *code = child<QLineEdit>(&dlg, "cxTextEditACNTCODE");
    auto *desc = child<QLineEdit>(&dlg, "cxTextEditACNTDESC");
    QCOMPARE(code->text(), QStringLiteral("450"));
    QVERIFY(code->isEnabled());
    QVERIFY(desc->text().isEmpty());
    // Typed in lower case; the stored description reads BANK FEES, so the text is kept in
    // capitals.
    QTest::keyClicks(desc, QStringLiteral("bank fees"));
    child<QPushButton>(&dlg, "cxButtonSAVE")->click();
    QCOMPARE(msg.calls.size(), 0);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.sAcntCode, QStringLiteral("450"));
    // The row is read back through the test books, so the save reached the database behind the
    // dialog's data module.
    QCOMPARE(b.books.scalar(
                     QStringLiteral("select description from accounts where accountcode = '450'")),
             QStringLiteral("BANK FEES"));
}

void TestAccountEditor::checks_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QString>("focus");

    // Each row runs on the books EntryBooks sets up, where code 200 already exists; focus names
    // the box that must hold the cursor after a refusal.
    QTest::newRow("code empty") << false << ""
                                << "X"
                                << "Account code must be entered !!!"
                                << "cxTextEditACNTCODE";
    QTest::newRow("description empty") << false << "500"
                                       << ""
                                       << "Account description must be entered !!!"
                                       << "cxTextEditACNTDESC";
    // With both boxes empty only the code message appears, so the code is checked before the
    // description.
    QTest::newRow("both empty: code first") << false << ""
                                            << ""
                                            << "Account code must be entered !!!"
                                            << "cxTextEditACNTCODE";
    QTest::newRow("code in use") << false << "200"
                                 << "AGAIN"
                                 << "This account code is already in use !!!"
                                 << "cxTextEditACNTCODE";
    // A description of three spaces passes the empty check, so the row is stored and no message is
    // shown.
    QTest::newRow("blank description is filled") << false << "500"
                                                 << "   "
                                                 << ""
                                                 << "";
    // Editing account 200 leaves its own code in the box; the in-use check must not count that row
    // against itself, so the save goes through.
    QTest::newRow("edit counts itself once") << true << ""
                                             << "NEW TEXT"
                                             << ""
                                             << "";
}

void TestAccountEditor::checks()
{
    QFETCH(bool, edit);
    QFETCH(QString, code);
    QFETCH(QString, desc);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    EntryBooks b;
    MsgResponder msg;
    // Rows before the dialog opens: a save adds one row in add mode and none in edit mode, and a
    // refusal adds none.
    const int before = b.books.count(QString(), QStringLiteral("ACCOUNTS"));
    TEditAccount dlg;
    dlg.dmAcnts = b.dm.get();
    // In edit mode the query is moved to code 200 and that row's PID is given to the dialog before
    // it is shown.
    if (edit) {
        QVERIFY(b.dm->qryAccounts.Locate(QStringLiteral("ACCOUNTCODE"), QStringLiteral("200"),
                                         false));
        dlg.iPid = b.dm->qryAccounts.FieldByName(QStringLiteral("PID")).AsInteger();
    }
    ShowActive(&dlg);
    // The code box is typed into only when adding; in edit mode it keeps the stored 200.
    if (!edit)
        child<QLineEdit>(&dlg, "cxTextEditACNTCODE")->setText(code);
    child<QLineEdit>(&dlg, "cxTextEditACNTDESC")->setText(desc);
    child<QPushButton>(&dlg, "cxButtonSAVE")->click();

    // An empty expected message means the save went through: no message was shown and the dialog
    // closed.
    if (message.isEmpty()) {
        QCOMPARE(msg.calls.size(), 0);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(b.books.count(QString(), QStringLiteral("ACCOUNTS")), before + (edit ? 0 : 1));
        return;
    }
    // A refusal shows exactly one error box with an OK button and a beep. The dialog stays open
    // with the cursor on the faulty box, and nothing is stored.
    QCOMPARE(msg.calls.size(), 1);
    const ShowMsgCall &c = msg.calls.first();
    QCOMPARE(c.caption, QStringLiteral("ACCOUNT INVALID"));
    QCOMPARE(c.msg, message);
    QCOMPARE(c.dlgType, int(mtError));
    QCOMPARE(c.buttons, unsigned(mbOK));
    QCOMPARE(c.defButton, 0);
    QCOMPARE(c.beep, 1);
    QVERIFY(dlg.isVisible());
    QVERIFY(FocusIsOn(dlg.findChild<QWidget *>(focus)));
    QVERIFY(dlg.sAcntCode.isEmpty());
    QCOMPARE(b.books.count(QString(), QStringLiteral("ACCOUNTS")), before);
}

void TestAccountEditor::editChangesDescriptionOnly()
{
    EntryBooks b;
    MsgResponder msg;
    QVERIFY(b.dm->qryAccounts.Locate(QStringLiteral("ACCOUNTCODE"), QStringLiteral("200"), false));
    const int pid = b.dm->qryAccounts.FieldByName(QStringLiteral("PID")).AsInteger();
    TEditAccount dlg;
    dlg.dmAcnts = b.dm.get();
    dlg.iPid = pid;
    ShowActive(&dlg);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Editing account code"));
    auto *code = child<QLineEdit>(&dlg, "cxTextEditACNTCODE");
    auto *desc = child<QLineEdit>(&dlg, "cxTextEditACNTDESC");
    QCOMPARE(code->text(), QStringLiteral("200"));
    QCOMPARE(desc->text(), QStringLiteral("MOTOR VEHICLE"));
    // In edit mode the code box is disabled, so only the description can be changed.
    QVERIFY(!code->isEnabled());
    // Selecting all first makes the typed words replace MOTOR VEHICLE instead of being added to
    // it.
    desc->selectAll();
    QTest::keyClicks(desc, QStringLiteral("car costs"));
    child<QPushButton>(&dlg, "cxButtonSAVE")->click();
    QCOMPARE(msg.calls.size(), 0);
    QCOMPARE(dlg.sAcntCode, QStringLiteral("200"));
    // Code and description of the same PID are joined with '/': the code is unchanged and the new
    // description is in capitals.
    QCOMPARE(
            b.books.scalar(
                    QStringLiteral(
                            "select accountcode || '/' || description from accounts where pid = %1")
                            .arg(pid)),
            QStringLiteral("200/CAR COSTS"));
    // Still three accounts, and account 100 keeps its description, so the edit touched only its
    // own row.
    QCOMPARE(b.books.count(QString(), QStringLiteral("ACCOUNTS")), 3);
    QCOMPARE(b.books.scalar(
                     QStringLiteral("select description from accounts where accountcode = '100'")),
             QStringLiteral("OFFICE SUPPLIES"));
}

void TestAccountEditor::closeWithoutSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape") << "escape";
}

void TestAccountEditor::closeWithoutSave()
{
    QFETCH(QString, how);
    EntryBooks b;
    MsgResponder msg;
    TEditAccount dlg;
    dlg.dmAcnts = b.dm.get();
    // A preset code with a typed description would be a valid add, so the checks below show that
    // closing never saves.
    dlg.sAcntCode = QStringLiteral("777");
    ShowActive(&dlg);
    child<QLineEdit>(&dlg, "cxTextEditACNTDESC")->setText(QStringLiteral("TYPED"));
    // Cancel button, the window's close, and Escape typed in the description box are the three
    // ways to leave.
    if (how == QLatin1String("cancel"))
        child<QPushButton>(&dlg, "cxButtonCANCEL")->click();
    else if (how == QLatin1String("close"))
        dlg.close();
    else
        QTest::keyClick(child<QLineEdit>(&dlg, "cxTextEditACNTDESC"), Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(msg.calls.size(), 0); // never asks
    // Closing empties the preset sAcntCode, so a caller reading it after a close finds no code.
    QVERIFY(dlg.sAcntCode.isEmpty());
    QCOMPARE(b.books.count(QStringLiteral("accountcode = '777'"), QStringLiteral("ACCOUNTS")), 0);
}

void TestAccountEditor::upperCaseAndLimits()
{
    EntryBooks b;
    MsgResponder msg;
    TEditAccount dlg;
    dlg.dmAcnts = b.dm.get();
    ShowActive(&dlg);
    auto *code = child<QLineEdit>(&dlg, "cxTextEditACNTCODE");
    auto *desc = child<QLineEdit>(&dlg, "cxTextEditACNTDESC");
    // Twenty-five characters typed in lower case: the box shows them in capitals and keeps only
    // the first 20, "AB-" plus 17 digits.
    QTest::keyClicks(code, QStringLiteral("ab-1234567890123456789xyz"));
    QCOMPARE(code->text(), QStringLiteral("AB-12345678901234567"));
    // Eleven characters plus 60 x's are typed, 71 in all; the box keeps 50.
    QTest::keyClicks(desc, QStringLiteral("petty cash ") + QString(60, QLatin1Char('x')));
    QCOMPARE(desc->text().size(), 50);
    QVERIFY(desc->text().startsWith(QStringLiteral("PETTY CASH XXX")));
    child<QPushButton>(&dlg, "cxButtonSAVE")->click();
    // The stored description also has 50 characters, so nothing is added or cut between the box
    // and the table.
    QCOMPARE(b.books.scalar(QStringLiteral("select char_length(description) from accounts where "
                                           "accountcode = 'AB-12345678901234567'")),
             QStringLiteral("50"));
}

#include "test_account_editor.moc"
