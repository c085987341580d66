// A text box with an input limit must never keep half of a character.
//
// A character outside the Basic Multilingual Plane (an emoji, U+1D538 ...)
// takes two UTF-16 units. When it is typed or pasted at the last free place
// of a box whose limit counts units, QLineEdit keeps its first half only: the
// box shows a broken character and the books store '?' in its place, so the
// entry is not stored as shown.

#include "TestSupport.h"

#include "plAccountsEdit.h"
#include "plMoneyEdit.h"
#include "plPurselogEdit.h"
#include "plUpperCase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
bool endsWithHalfCharacter(const QString &s)
{
    return !s.isEmpty() && s.back().isHighSurrogate();
}
} // namespace

class TestSplitCharacter : public QObject
{
    Q_OBJECT
private slots:
    void upperCaseBox_data();
    void upperCaseBox();
    void entryEditorStoresWhatItShows_data();
    void entryEditorStoresWhatItShows();
    void accountEditorStoresWhatItShows();
};

void TestSplitCharacter::upperCaseBox_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("pasted") << false;
    QTest::newRow("typed") << true;
}

void TestSplitCharacter::upperCaseBox()
{
    // MakeUpperCase (src/entry/plUpperCase.cpp): limit 5, four letters, then U+1F600.
    QFETCH(bool, typed);
    QLineEdit box;
    MakeUpperCase(&box, 5);
    const QString emoji = QStringLiteral("\U0001F600");
    if (typed) {
        box.setText(QStringLiteral("abcd"));
        box.end(false);
        QTest::sendKeyEvent(QTest::Press, &box, Qt::Key_unknown, emoji, Qt::NoModifier);
    } else {
        box.setText(QStringLiteral("abcd") + emoji);
    }
    QVERIFY2(!endsWithHalfCharacter(box.text()), qPrintable(box.text().toUtf8().toHex()));
    QCOMPARE(box.text(), QStringLiteral("ABCD"));
}

void TestSplitCharacter::entryEditorStoresWhatItShows_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("limit");
    QTest::newRow("payee") << "cxTextEditPAYEE" << 80;
    QTest::newRow("description") << "cxTextEditDESCRIPTION" << 80;
    QTest::newRow("reference") << "cxTextEditREFERENCE" << 50;
    QTest::newRow("journal type") << "cxComboBoxJRNLTYPE" << 20; // choiceBox, plPurselogEdit.cpp
    QTest::newRow("payment method") << "cxComboBoxPAYMETHOD" << 20;
}

void TestSplitCharacter::entryEditorStoresWhatItShows()
{
    QFETCH(QString, box);
    QFETCH(int, limit);
    TestBooks books;
    books.addAccount(QStringLiteral("100"), QStringLiteral("OFFICE"));
    TData dm;
    dm.qryAccounts.setSQL(QStringLiteral("select * from Accounts order by accountcode;"));
    dm.qryAccounts.Open();
    MsgResponder msg;
    TEditPurselog dlg;
    dlg.dmItem = &dm;
    dlg.show();
    dlg.cxTextEditPAYEE->setText(QStringLiteral("PAYEE"));
    dlg.cxTextEditDESCRIPTION->setText(QStringLiteral("DESCRIPTION"));
    dlg.cxTextEditREFERENCE->setText(QStringLiteral("REF"));
    dlg.cxComboBoxACCOUNTCODE->setEditText(QStringLiteral("100"));
    dlg.cxCurrencyEditAMOUNT->setText(QStringLiteral("1.00"));
    QWidget *w = dlg.findChild<QWidget *>(box);
    QLineEdit *e = qobject_cast<QLineEdit *>(w);
    if (auto *c = qobject_cast<QComboBox *>(w))
        e = c->lineEdit();
    QVERIFY(e);
    const QString text = QString(limit - 1, QLatin1Char('Y')) + QStringLiteral("\U0001D538");
    e->setText(text);
    const QString shown = e->text();
    QVERIFY2(!endsWithHalfCharacter(shown), "the box keeps half a character");
    dlg.cxButtonSAVE->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(books.scalar(QStringLiteral("select %1 from purselog").arg(box.mid(10))), shown);
}

void TestSplitCharacter::accountEditorStoresWhatItShows()
{
    TestBooks books;
    TData dm;
    MsgResponder msg;
    TEditAccount dlg;
    dlg.dmAcnts = &dm;
    dlg.show();
    dlg.cxTextEditACNTCODE->setText(QString(19, QLatin1Char('Q')) + QStringLiteral("\U0001F4B0"));
    dlg.cxTextEditACNTDESC->setText(QString(49, QLatin1Char('Q')) + QStringLiteral("\U0001F4B0"));
    QVERIFY(!endsWithHalfCharacter(dlg.cxTextEditACNTCODE->text()));
    QVERIFY(!endsWithHalfCharacter(dlg.cxTextEditACNTDESC->text()));
    dlg.cxButtonSAVE->click();
    QCOMPARE(dlg.sAcntCode, dlg.cxTextEditACNTCODE->text());
    QCOMPARE(books.scalar(QStringLiteral("select accountcode from accounts")),
             dlg.cxTextEditACNTCODE->text());
    QCOMPARE(books.scalar(QStringLiteral("select description from accounts")),
             dlg.cxTextEditACNTDESC->text());
}

QTEST_MAIN(TestSplitCharacter)
#include "test_split_character.moc"
