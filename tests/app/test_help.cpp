// Purselog Help: Help > Purselog Help and F1 open the user manual that ships
// inside the program, beside the journal (not in the way of working); its
// contents lead to every topic a user comes looking for, and it finds text.

#include "TestSupport.h"

#include "plHelpWindow.h"
#include "plMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The manual's sections: heading -> its text, down to the next heading.
QHash<QString, QString> sections(const QString &markdown)
{
    // Splits the markdown into a map from heading text to the lines below it. A line of one to
    // three # and a space opens a section; a line of four or more # counts as text. Lines before
    // the first heading are dropped, and a repeated heading starts again empty, so only its last
    // section is kept. For "## Backup\nUse zip" the map holds "Backup" -> "Use zip\n".
    QHash<QString, QString> out;
    QString heading;
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        // Static, so the pattern is built once for all calls and lines.
        static const QRegularExpression h(QStringLiteral("^#{1,3} (.+)$"));
        const auto m = h.match(line);
        if (m.hasMatch()) {
            heading = m.captured(1).trimmed();
            out.insert(heading, QString());
        } else if (!heading.isEmpty()) {
            out[heading] += line + QLatin1Char('\n');
        }
    }
    return out;
}
} // namespace

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void opensFromTheMainWindow_data();
    void opensFromTheMainWindow();
    void shipsTheManual();
    void topics_data();
    void topics();
    void findsText();
};

// Closes any modal window a test left open and removes the beep handler findsText sets, so neither
// reaches the next test.
void TestHelp::cleanup()
{
    CloseModalsAbove();
    setBeepHandler({});
}

void TestHelp::opensFromTheMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F1") << "F1";
    QTest::newRow("Help menu") << "menu";
}

// Checks the help item's text, its F1 shortcut and its place in the miHelp menu, then opens help
// twice the way the row names. Each time exactly one HelpWindow child must exist, visible and not
// modal, so asking again brings back the same window instead of making a second.
void TestHelp::opensFromTheMainWindow()
{
    QFETCH(QString, how);
    TestBooks books;
    MsgResponder msg;
    Tmain w;
    w.show();
    // Window shortcuts such as F1 act only in the active window, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *item = w.findChild<QAction *>(QStringLiteral("actionHelp"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Purselog &Help"));
    QCOMPARE(item->shortcut(), QKeySequence(Qt::Key_F1));
    auto *menu = w.findChild<QMenu *>(QStringLiteral("miHelp"));
    QVERIFY(menu && menu->actions().contains(item));
    for (int i = 0; i < 2; ++i) { // asked twice: the same window comes to the front
        if (how == QLatin1String("F1"))
            QTest::keyClick(&w, Qt::Key_F1);
        else
            item->trigger();
        const QList<HelpWindow *> help = w.findChildren<HelpWindow *>();
        QCOMPARE(help.size(), 1);
        QVERIFY(help.first()->isVisible());
        QCOMPARE(help.first()->windowTitle(), QStringLiteral("Purselog Help"));
        // Beside the journal: nothing is modal, the journal can still be used.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!help.first()->isModal());
        // It fits a 1280 x 720 screen and can be resized.
        QVERIFY(help.first()->width() <= 1280 && help.first()->height() <= 650);
        QVERIFY(help.first()->minimumSize() != help.first()->maximumSize());
        // Closed each round, so the second round checks that a closed help window is shown again,
        // not replaced.
        help.first()->close();
    }
    // Opening help shows no message box in either round.
    QVERIFY(msg.calls.isEmpty());
}

// The program shows the manual the package installs, word for word.
void TestHelp::shipsTheManual()
{
    // PURSELOG_MANUAL names the manual file; the text the program carries must equal that file
    // character for character.
    QFile f(QStringLiteral(PURSELOG_MANUAL));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromUtf8(f.readAll());
    // The size check keeps the comparison from passing on two empty texts.
    QVERIFY(file.size() > 1000);
    QCOMPARE(HelpWindow::manualText(), file);
    HelpWindow help;
    QVERIFY(help.text()->toPlainText().contains(QLatin1String("PURCHASES")));
    QVERIFY(help.contents()->topLevelItemCount() > 10);
}

// Each topic a user looks for has its section, reached from the contents,
// saying what it has to say.
void TestHelp::topics_data()
{
    // heading must be a heading of the manual exactly as written; says lists phrases that must
    // appear in that section's own text, which ends at the next heading of any of the three
    // levels.
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("journal types")
            << "The two journal types"
            << QStringList{ "PURCHASES", "money out", "PAYMENTS", "money in", "G1", "1A", "1B" };
    QTest::newRow("entries") << "Entering and correcting entries"
                             << QStringList{ "Add",  "Edit",   "Copy", "Delete",
                                             "Save", "Cancel", "payee" };
    QTest::newRow("dates") << "Typing dates" << QStringList{ "1910", "2050", "this year was used" };
    QTest::newRow("GST") << "GST and over-rides"
                         << QStringList{ "one eleventh", "Includes GST", "Over-ride" };
    QTest::newRow("BAS") << "The BAS worksheet" << QStringList{ "G1", "1A", "1B", "cash basis" };
    QTest::newRow("lodging") << "Lodging and locked periods"
                             << QStringList{ "Lodge...", "Unlock...", "reason" };
    QTest::newRow("statements") << "Importing and reconciling statements"
                                << QStringList{
                                       "OFX", "QFX", "QIF", "CSV", "PAYMENTS", "PURCHASES"
                                   };
    QTest::newRow("reconciling") << "Reconciling a statement"
                                 << QStringList{ "already in the journal" };
    QTest::newRow("receipts") << "Receipts and documents" << QStringList{ "tax invoice", "$82.50" };
    QTest::newRow("record of changes")
            << "The record of changes and undo"
            << QStringList{ "File > History...", "Ctrl+Z", "Ctrl+Shift+Z" };
    QTest::newRow("backup") << "Backup and restore"
                            << QStringList{ "File > Backup", "File > Restore", "zip" };
    QTest::newRow("server") << "Shared books on a Firebird server"
                            << QStringList{ "FBProtocol", "FBServer", "FBPort", "FBPassw",
                                            "scramble" };
    QTest::newRow("command line") << "The command-line tool"
                                  << QStringList{ "`create`", "`scramble", "`generate", "`report",
                                                  "`backup",  "`restore",  "`import",   "`export",
                                                  "bas",      "--ini" };
    QTest::newRow("keys") << "The main window" << QStringList{ "Enter", "Delete", "Ctrl+F", "F1" };
}

void TestHelp::topics()
{
    QFETCH(QString, heading);
    QFETCH(QStringList, says);
    const auto all = sections(HelpWindow::manualText());
    QVERIFY2(all.contains(heading), qPrintable(heading));
    for (const QString &s : says)
        QVERIFY2(all.value(heading).contains(s), qPrintable(heading + QStringLiteral(": ") + s));
    HelpWindow help;
    help.resize(900, 600);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    // showSection reports whether the heading was found; it must also select that heading in the
    // contents and scroll the text until the cursor, placed at the heading, lies inside the
    // viewport.
    QVERIFY(help.showSection(heading));
    QCOMPARE(help.contents()->currentItem()->text(0), heading);
    QCOMPARE(help.currentSection(), heading);
    // The heading is in sight.
    QVERIFY(help.text()->viewport()->rect().contains(help.text()->cursorRect()));
    // Chosen in the contents, as a user does.
    help.showSection(QStringLiteral("Getting started"));
    // MatchFixedString compares the whole text without regard to case and MatchRecursive searches
    // items at every level; exactly one must carry the heading.
    const auto found =
            help.contents()->findItems(heading, Qt::MatchFixedString | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    help.contents()->setCurrentItem(found.first());
    QCOMPARE(help.currentSection(), heading);
    QVERIFY(help.text()->viewport()->rect().contains(help.text()->cursorRect()));
}

// Return in the find box selects the next match; the selection is compared lower-cased, so a match
// with different letter case also counts. A second Return must move to another match. A word with
// no match beeps once; beeps counts the calls to the handler set here.
void TestHelp::findsText()
{
    int beeps = 0;
    setBeepHandler([&beeps] { ++beeps; });
    HelpWindow help;
    help.show();
    QLineEdit *find = help.findBox();
    find->setText(QStringLiteral("reconcil"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(help.text()->textCursor().selectedText().toLower(), QStringLiteral("reconcil"));
    const int first = help.text()->textCursor().position();
    QTest::keyClick(find, Qt::Key_Return); // the next one
    QVERIFY(help.text()->textCursor().position() != first);
    QCOMPARE(beeps, 0);
    find->setText(QStringLiteral("xyzzy"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(beeps, 1);
}

QTEST_MAIN(TestHelp)
#include "test_help.moc"
