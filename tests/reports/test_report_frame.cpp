// The report frame: option dialogs, the commands that run reports, the
// preview, shading and totals over several generations, the owner block and
// logo, money formats, the engine's boxes and the memory table's order.

#include "plSettingsRow.h"
#include "ReportFixture.h"
#include "TestSupport.h"

#include "plDateEdit.h"
#include "plGridViewSource.h"
#include "plMemData.h"
#include "plReportOptions.h"
#include "plReportPreview.h"
#include "plReports.h"
#include "plRptAccountList.h"
#include "plRptGSTListing.h"
#include "plRptPurselogGrid.h"
#include "plRptPurselogSum.h"
#include "plSelectPeriod.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QToolBar>
#include <QtTest>

// Tests the report frame's dialogs, commands, preview, generations and engine pieces; each private
// slot is one Qt Test function, and each *_data slot feeds rows to the function of the same name.
class TestReportFrame : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all test functions: the shared books are filled with the report data and
    // the settings are loaded from them, so every test that does not build its own books reads
    // these.
    void initTestCase();
    // Runs after every test function: preview hooks capture test locals by reference, so the hook
    // is cleared here before a later preview could call it after those locals are gone.
    void cleanup();
    void optionDialogs_data();
    void optionDialogs();
    void dialogTag_data();
    void dialogTag();
    void runCommands_data();
    void runCommands();
    void runWithoutOptions_data();
    void runWithoutOptions();
    void previewPagesZoomAndFiles();
    void previewCommandsInSight_data();
    void previewCommandsInSight();
    void printsThroughAPrinter();
    void previewSaveToUnwritablePath_data();
    void previewSaveToUnwritablePath();
    void generationFailureShowsError();
    void shadingGoesOnTotalsRestart();
    void ownerBlockAndLogo_data();
    void ownerBlockAndLogo();
    void currencyText_data();
    void currencyText();
    void gstBlankZeroInAnyFormat();
    void labelsClipToTheirBoxes_data();
    void labelsClipToTheirBoxes();
    void memoryTableOrder_data();
    void memoryTableOrder();
    void customOrderBeyondAMillion();

private:
    // Owned for the whole run; its dir() is where several tests write their PDF and HTML files.
    std::unique_ptr<TestBooks> m_books;
};

void TestReportFrame::initTestCase()
{
    m_books = std::make_unique<TestBooks>();
    FillReportBooks(*m_books);
    // The TData is a temporary that is destroyed at the end of this statement, so the settings
    // must be read during the call.
    LoadSettings(std::make_unique<TData>(nullptr, true).get());
}

void TestReportFrame::cleanup()
{
    ReportPreview::setShowHook({});
}

// --- option dialogs ------------------------------------------------------------------

void TestReportFrame::optionDialogs_data()
{
    // True picks the options dialog with its journal type combo; false picks the plain date period
    // dialog.
    QTest::addColumn<bool>("withType");
    QTest::newRow("TSelectReportOptions") << true;
    QTest::newRow("TSelectDatePeriod") << false;
}

void TestReportFrame::optionDialogs()
{
    QFETCH(bool, withType);
    // Both dialogs are held through their common QDialog base so the same checks run on either.
    std::unique_ptr<QDialog> dlg;
    if (withType)
        dlg = std::make_unique<TSelectReportOptions>();
    else
        dlg = std::make_unique<TSelectDatePeriod>();
    QCOMPARE(dlg->windowTitle(),
             withType ? QStringLiteral("Select Report Options")
                      : QStringLiteral("Select Date Range"));
    // At least the size of the design; wider and higher where the texts and
    // the note under the dates need it (test_readable measures them).
    const QSize least = withType ? QSize(234, 147) : QSize(224, 101);
    QVERIFY2(dlg->width() >= least.width() && dlg->height() >= least.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(dlg->width()).arg(dlg->height())));
    QCOMPARE(dlg->toolTip(), QStringLiteral("Dates"));
    QCOMPARE(dlg->statusTip(), QStringLiteral("Select a date range to use"));
    // Both dialogs name their date edits the same way, so these lookups serve either row.
    auto *start = child<DateEdit>(dlg.get(), "cxDateEditSTARTPERIOD");
    auto *end = child<DateEdit>(dlg.get(), "cxDateEditENDPERIOD");
    QVERIFY(start && end);
    QVERIFY(start->width() >= 96);
    // The end date starts at or right of the start date's right edge, so the two never overlap.
    QVERIFY(end->x() >= start->geometry().right());
    QCOMPARE(start->toolTip(), QStringLiteral("Enter the start of the period"));
    QCOMPARE(end->toolTip(), QStringLiteral("Enter the end of the period"));
    auto *select = child<QPushButton>(dlg.get(), "cxButtonSELECT");
    auto *cancel = child<QPushButton>(dlg.get(), "cxButtonCANCEL");
    QCOMPARE(select->text(), QStringLiteral("&Select"));
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(select->isDefault());
    QCOMPARE(select->toolTip(), QStringLiteral("Select the date range and continue"));
    QCOMPARE(cancel->toolTip(), QStringLiteral("Cancel the selected and exit"));
    QStringList labels;
    // A trailing "*" marks a bold label, so a single list comparison checks both the text and the
    // weight.
    for (QLabel *l : dlg->findChildren<QLabel *>())
        if (!l->text().isEmpty()) // the note under the dates says nothing yet
            labels << l->text() + (l->font().bold() ? QStringLiteral("*") : QString());
    // Sorted so the comparison does not depend on the order of the dialog's children.
    labels.sort();
    if (withType) {
        QCOMPARE(labels, (QStringList{ "Ending Date*", "Journal Type*", "Starting Date*" }));
        auto *type = child<QComboBox>(dlg.get(), "cxComboBoxJRNLTYPE");
        // Editable, which runCommands relies on when it picks PAYMENTS with setEditText.
        QVERIFY(type->isEditable());
        QVERIFY(type->width() >= 105); // and as wide as its items (test_readable)
        QCOMPARE(type->currentText(), QStringLiteral("PURCHASES"));
        QCOMPARE(type->count(), 2);
        QCOMPARE(type->itemText(1), QStringLiteral("PAYMENTS"));
        QCOMPARE(type->toolTip(), QStringLiteral("Journal Type"));
        QCOMPARE(type->statusTip(), QStringLiteral("Journal type to report purchase or payments"));
    } else {
        // No "*" here: the period dialog's labels are not bold, unlike the options dialog's.
        QCOMPARE(labels, (QStringList{ "End of Date Period", "Start of Date Period" }));
    }
}

// Four ways of leaving each of the two dialogs: Select or Return give Tag 1, Cancel or the close
// box leave Tag 0; row names read like "options enter".
void TestReportFrame::dialogTag_data()
{
    QTest::addColumn<bool>("withType");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("tag");
    for (bool t : { true, false }) {
        const char *d = t ? "options" : "period";
        QTest::addRow("%s select", d) << t << "select" << 1;
        QTest::addRow("%s enter", d) << t << "enter" << 1;
        QTest::addRow("%s cancel", d) << t << "cancel" << 0;
        QTest::addRow("%s close box", d) << t << "close" << 0;
    }
}

void TestReportFrame::dialogTag()
{
    QFETCH(bool, withType);
    QFETCH(QString, how);
    QFETCH(int, tag);
    std::unique_ptr<QDialog> dlg;
    // Tag belongs to each concrete class, not to QDialog, so its address is taken before the
    // dialog is handed to the base-typed pointer; it stays valid while dlg owns the object.
    int *tagOf = nullptr;
    if (withType) {
        auto *d = new TSelectReportOptions;
        tagOf = &d->Tag;
        dlg.reset(d);
    } else {
        auto *d = new TSelectDatePeriod;
        tagOf = &d->Tag;
        dlg.reset(d);
    }
    // The answer is given from this callback because exec() blocks until the dialog closes.
    WhenModal([&](QWidget *w) {
        if (how == QLatin1String("select"))
            child<QPushButton>(w, "cxButtonSELECT")->click();
        else if (how == QLatin1String("cancel"))
            child<QPushButton>(w, "cxButtonCANCEL")->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(child<DateEdit>(w, "cxDateEditSTARTPERIOD")->lineEdit(),
                            Qt::Key_Return);
        else
            w->close();
    });
    dlg->exec();
    // Read after exec() returns, when the dialog has set its result.
    QCOMPARE(*tagOf, tag);
}

// --- the commands ------------------------------------------------------------------------

struct PreviewSeen
{
    // How many times a preview was shown; zero means the command ended without one.
    int shown = 0;
    QString title;
    bool maximized = false;
    bool wholePage = false;
    // The texts of page 1 in the order the engine placed them.
    QStringList firstPage;
};

// The hook captures seen by reference, so seen must outlive any preview opened before cleanup()
// clears the hook.
static void watchPreview(PreviewSeen &seen)
{
    ReportPreview::setShowHook([&seen](ReportPreview &p) {
        ++seen.shown;
        seen.title = p.windowTitle();
        seen.maximized = p.windowState() & Qt::WindowMaximized;
        seen.wholePage = p.fitsWholePage();
        // Reads the first page, so a previewed document is assumed to have at least one page.
        seen.firstPage = p.document().pages.front().texts();
    });
}

void TestReportFrame::runCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    // An empty expected text marks the rows where no preview may appear.
    QTest::addColumn<QString>("expect"); // a text of the first page, empty: no preview
    const struct
    {
        const char *cmd, *title, *expect;
    } cmds[] = {
        { "details", "Purselog Summary", "Journal Type: PAYMENTS" },
        { "by-account", "Purselog Summary", "CODE: 100 - SALES" },
        { "account-summary", "Account Purselog Summary", "Jounral Type: PAYMENTS" },
        { "gst", "GST Report", "N-T - Not Reportable" },
    };
    // Three rows per command; only the Select row expects a preview and a text of its first page.
    for (const auto &c : cmds) {
        QTest::addRow("%s select", c.cmd) << c.cmd << c.title << "select" << c.expect;
        QTest::addRow("%s cancel", c.cmd) << c.cmd << c.title << "cancel"
                                          << "";
        QTest::addRow("%s close box", c.cmd) << c.cmd << c.title << "close"
                                             << "";
    }
}

void TestReportFrame::runCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(QString, expect);
    // With the clock fixed at 10 Feb 2024 the current month runs from 1 Feb to 29 Feb, 2024 being
    // a leap year; the dialog must propose exactly these dates.
    FixedClock clock(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
    QDate start, end;
    currentMonthPeriod(start, end);
    QCOMPARE(start, QDate(2024, 2, 1));
    QCOMPARE(end, QDate(2024, 2, 29));

    PreviewSeen seen;
    watchPreview(seen);
    QString caption, proposed;
    // The caption and proposed dates are recorded before anything is changed; then the type is
    // switched, March is typed in and the row's answer is given.
    WhenModal([&](QWidget *w) {
        caption = w->windowTitle();
        auto *s = child<DateEdit>(w, "cxDateEditSTARTPERIOD");
        auto *e = child<DateEdit>(w, "cxDateEditENDPERIOD");
        proposed = s->date().toString(Qt::ISODate) + QLatin1Char(' ')
                + e->date().toString(Qt::ISODate);
        // Checked for null, so a dialog without the journal type combo is simply left as it is.
        if (auto *type = w->findChild<QComboBox *>(QStringLiteral("cxComboBoxJRNLTYPE"))) {
            QCOMPARE(type->currentText(), QStringLiteral("PURCHASES"));
            type->setEditText(QStringLiteral("PAYMENTS"));
        }
        // Dates are typed day first; the chosen report prints them as 01/03/2024 TO 31/03/2024.
        s->setText(QStringLiteral("1/3/2024"));
        e->setText(QStringLiteral("31/3/2024"));
        if (answer == QLatin1String("select"))
            child<QPushButton>(w, "cxButtonSELECT")->click();
        else if (answer == QLatin1String("cancel"))
            child<QPushButton>(w, "cxButtonCANCEL")->click();
        else
            w->close();
    });
    // Each command opens the options dialog modally, and the callback above answers it.
    if (command == QLatin1String("details"))
        runPurselogDetailsReport();
    else if (command == QLatin1String("by-account"))
        runPurselogByAccountReport();
    else if (command == QLatin1String("account-summary"))
        runAccountSummaryReport();
    else
        runGSTSummaryReport();
    QCOMPARE(caption, QStringLiteral("Select Report Options"));
    QCOMPARE(proposed, start.toString(Qt::ISODate) + QLatin1Char(' ') + end.toString(Qt::ISODate));
    // Cancel and the close box end the command without generating or showing anything.
    if (expect.isEmpty()) {
        QCOMPARE(seen.shown, 0);
        return;
    }
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, title);
    // A report preview opens maximised and zoomed to show the whole page.
    QVERIFY(seen.maximized);
    QVERIFY(seen.wholePage);
    QVERIFY2(seen.firstPage.contains(expect), qPrintable(seen.firstPage.join(QLatin1Char('|'))));
    // The GST report's first page is not checked for the period line.
    if (command != QLatin1String("gst"))
        QVERIFY(seen.firstPage.join(QLatin1Char('|'))
                        .contains(QLatin1String("01/03/2024 TO 31/03/2024")));
}

// Commands that open no options dialog, so no modal callback is set.
void TestReportFrame::runWithoutOptions_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expect");
    QTest::newRow("accounts list") << "list"
                                   << "Account List"
                                   << "MIXED CASE";
    QTest::newRow("custom") << "custom"
                            << "Purselog Summary"
                            << "*** Custom Report ***";
}

void TestReportFrame::runWithoutOptions()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, expect);
    PreviewSeen seen;
    watchPreview(seen);
    if (command == QLatin1String("list")) {
        runAccountsListReport();
    } else {
        TData dm;
        // The custom report prints whatever grid view it is given; here the whole journal, newest
        // first.
        dm.qryPurselog.setSQL(
                QStringLiteral("select * from purselog order by jrnldate desc, pid desc;"));
        dm.qryPurselog.Open();
        RowStoreView view(dm.qryPurselog.store(), nullptr);
        runCustomReport(view);
    }
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, title);
    QVERIFY(seen.maximized);
    QVERIFY(seen.firstPage.contains(expect));
}

// --- the preview -----------------------------------------------------------------------

void TestReportFrame::previewPagesZoomAndFiles()
{
    // June 2024 purchases fill exactly three pages, which the navigation checks below depend on.
    TQRPurselogSum rep;
    rep.dStartDate = QDate(2024, 6, 1);
    rep.dEndDate = QDate(2024, 6, 30);
    rep.sJrnlType = QStringLiteral("PURCHASES");
    int generations = 0;
    // The original handler is copied first, so the wrapper can count each generation and still
    // call it without calling itself.
    const auto before = rep.QuickRep.BeforePrint;
    rep.QuickRep.BeforePrint = [&] {
        ++generations;
        before();
    };
    const QString pdf = m_books->dir() + QStringLiteral("saved.pdf");
    const QString html = m_books->dir() + QStringLiteral("saved.html");
    bool ran = false;
    // Every check runs inside the hook while the preview is open; ran proves the hook was reached.
    ReportPreview::setShowHook([&](ReportPreview &p) {
        ran = true;
        // Opening and paging through the preview reuse the document generated once; they never
        // regenerate it.
        QCOMPARE(generations, 1); // showing prints nothing
        QCOMPARE(p.pageCount(), 3);
        auto *info = child<QLabel>(&p, "lblPageInfo");
        QCOMPARE(info->text(), QStringLiteral("Page 1 of 3"));
        // Prior is disabled on page 1 and Next on the last page, so navigation cannot leave the
        // range 1 to 3.
        QVERIFY(!child<QAction>(&p, "actPriorPage")->isEnabled());
        child<QAction>(&p, "actNextPage")->trigger();
        QCOMPARE(p.pageIndex(), 1);
        child<QAction>(&p, "actLastPage")->trigger();
        QCOMPARE(info->text(), QStringLiteral("Page 3 of 3"));
        QVERIFY(!child<QAction>(&p, "actNextPage")->isEnabled());
        QVERIFY(p.document().pages.back().texts().contains(QStringLiteral("Page -3-")));
        child<QAction>(&p, "actFirstPage")->trigger();
        QCOMPARE(p.pageIndex(), 0);

        // Whole page: the page fits the window both ways.
        const QSizeF whole = p.currentPageImage().deviceIndependentSize();
        auto *scroll = p.findChild<QWidget *>(QStringLiteral("QRPreviewScroll"));
        QVERIFY(whole.height() <= scroll->height() && whole.width() <= scroll->width());
        // Zoom in once, out twice, then back to whole page must return to the same zoom within
        // 1e-6.
        const double z = p.zoom();
        child<QAction>(&p, "actZoomIn")->trigger();
        QVERIFY(p.zoom() > z);
        QVERIFY(p.currentPageImage().deviceIndependentSize().width() > whole.width());
        child<QAction>(&p, "actZoomOut")->trigger();
        child<QAction>(&p, "actZoomOut")->trigger();
        QVERIFY(p.zoom() < z);
        child<QAction>(&p, "actZoomWholePage")->trigger();
        QVERIFY(qAbs(p.zoom() - z) < 1e-6);

        // The file dialogs are answered in order: empty (cancel), the PDF path, then the HTML
        // path; requests.at(1) is the PDF save.
        FileResponder files;
        files.answers << QString() << pdf << html;
        child<QAction>(&p, "actSavePDF")->trigger(); // cancelled
        // A cancelled save generates nothing and writes no file.
        QCOMPARE(generations, 1);
        QVERIFY(!QFile::exists(pdf));
        child<QAction>(&p, "actSavePDF")->trigger();
        QCOMPARE(files.requests.at(1).filter, QStringLiteral("PDF Document (*.pdf)"));
        child<QAction>(&p, "actExportHTML")->trigger();
        // Each completed save generates anew: the preview's one, plus PDF and HTML, gives 3.
        QCOMPARE(generations, 3);

        // Screenshots are saved only when the environment variable names a folder.
        const QString shots = qEnvironmentVariable("PURSELOG_REPORT_SHOTS");
        if (!shots.isEmpty()) {
            p.resize(1280, 860);
            p.zoomWholePage();
            p.grab().save(shots + QStringLiteral("/preview.png"));
        }
    });
    rep.Preview();
    QVERIFY(ran);
    // The saved file is a new generation with the same rows and totals.
    const QString text = PdfText(pdf);
    QCOMPARE(PdfPages(pdf).size(), 3);
    QVERIFY(text.contains(QLatin1String("BULK59")));
    QCOMPARE(LinesWith(text, QStringLiteral("$660.00 ")).size(), 1);
    QFile h(html);
    QVERIFY(h.open(QIODevice::ReadOnly));
    QVERIFY(h.readAll().contains("$660.00"));
}

void TestReportFrame::previewSaveToUnwritablePath_data()
{
    // Paths no user can write, root included (the tests may run as root,
    // for whom a read-only folder is no obstacle).
    QTest::addColumn<QString>("action");
    // Each path is made unwritable by what setup puts there: a folder that does not exist, a plain
    // file used as a folder, or a folder where a file should go.
    QTest::addColumn<QString>("path"); // below the test folder
    QTest::newRow("PDF into a missing folder") << "actSavePDF"
                                               << "missing/report.pdf";
    QTest::newRow("PDF below a file") << "actSavePDF"
                                      << "plain.txt/report.pdf";
    QTest::newRow("PDF onto a folder") << "actSavePDF"
                                       << "folder.pdf";
    QTest::newRow("HTML into a missing folder") << "actExportHTML"
                                                << "missing/report.html";
    QTest::newRow("HTML onto a folder") << "actExportHTML"
                                        << "folder.html";
}

void TestReportFrame::previewSaveToUnwritablePath()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    // A fresh folder for every row, removed when tmp goes out of scope.
    QTemporaryDir tmp;
    const QString root = tmp.path() + QLatin1Char('/');
    QFile plain(root + QStringLiteral("plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("untouched");
    plain.close();
    QVERIFY(QDir().mkdir(root + QStringLiteral("folder.pdf")));
    QVERIFY(QDir().mkdir(root + QStringLiteral("folder.html")));
    const QString target = root + path;

    TQRAccountsList rep;
    MsgResponder msg;
    bool ran = false;
    bool stillOpen = false;
    // The save action is triggered from inside the open preview, with the file dialog answered by
    // the row's target.
    ReportPreview::setShowHook([&](ReportPreview &p) {
        ran = true;
        FileResponder files;
        files.answers << target;
        child<QAction>(&p, action.toLatin1().constData())->trigger();
        // A failed save leaves the preview open.
        stillOpen = p.isVisible();
    });
    rep.Preview();
    QVERIFY(ran);
    QVERIFY(stillOpen);
    // Exactly one error message, and it names the path that could not be written.
    QCOMPARE(msg.errorCount(), 1);
    QVERIFY2(msg.lastMessage().contains(QStringLiteral("Cannot write the file ") + target),
             qPrintable(msg.lastMessage()));
    // Nothing was made, and what was there is as it was.
    QVERIFY(!QFileInfo(target).isFile());
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), QByteArray("untouched"));
    QVERIFY(QFileInfo(root + QStringLiteral("folder.pdf")).isDir());
    QCOMPARE(QDir(root + QStringLiteral("folder.pdf"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{ QStringLiteral("folder.html"), QStringLiteral("folder.pdf"),
                           QStringLiteral("plain.txt") }));
}

// On a 1280 x 720 screen (or 2560 x 1440 at twice the scale) every command of
// the preview is in sight, none behind the toolbar's overflow button, and the
// preview fits the screen when it is not maximised.
void TestReportFrame::previewCommandsInSight_data()
{
    // The inner size left for the preview once title bar and panel take their share of a 1280 x
    // 720 screen.
    QTest::addColumn<QSize>("window"); // the preview's inside, title bar and panel off the screen
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    // An empty family with 0 points keeps the application's own font.
    QTest::newRow("1280 x 720") << QSize(1280, 650) << QString() << 0;
    QTest::newRow("1280 x 720, Liberation Sans 11 pt")
            << QSize(1280, 650) << QStringLiteral("Liberation Sans") << 11;
}

void TestReportFrame::previewCommandsInSight()
{
    QFETCH(QSize, window);
    QFETCH(QString, family);
    QFETCH(int, points);
    // The application font is restored after the preview, so later tests keep the default.
    const QFont before = QApplication::font();
    if (!family.isEmpty()) {
        QFont f(family);
        f.setPointSize(points);
        QApplication::setFont(f);
    }
    TQRPurselogSum rep;
    rep.dStartDate = QDate(2024, 6, 1);
    rep.dEndDate = QDate(2024, 6, 30);
    rep.sJrnlType = QStringLiteral("PURCHASES");
    bool ran = false;
    ReportPreview::setShowHook([&](ReportPreview &p) {
        ran = true;
        // Not maximised, it opens within the screen.
        if (const QScreen *sc = p.screen())
            QVERIFY(p.width() <= sc->availableGeometry().width()
                    && p.height() <= sc->availableGeometry().height());
        // Events are processed after the resize so the toolbars lay out for the new width before
        // they are measured.
        p.resize(window);
        QApplication::processEvents();
        // All fifteen commands of the preview must be reachable.
        const QStringList commands = { "actFirstPage", "actPriorPage",     "actNextPage",
                                       "actLastPage",  "actZoomWholePage", "actZoomPageWidth",
                                       "actZoom100",   "actZoomIn",        "actZoomOut",
                                       "actPrint",     "actSavePDF",       "actExportHTML",
                                       "actExportCSV", "actExportXLSX",    "actClose" };
        const QList<QToolBar *> bars = p.findChildren<QToolBar *>();
        QVERIFY(!bars.isEmpty());
        for (const QString &name : commands) {
            auto *a = p.findChild<QAction *>(name);
            QVERIFY2(a, qPrintable(name));
            QWidget *shown = nullptr;
            // A command is in sight when some toolbar has a visible widget for it lying wholly
            // inside the bar's rectangle.
            for (QToolBar *bar : bars)
                if (QWidget *w = bar->widgetForAction(a))
                    if (w->isVisible() && bar->rect().contains(w->geometry()))
                        shown = w;
            QVERIFY2(shown, qPrintable(name + QStringLiteral(" is out of sight")));
        }
        // qt_toolbar_ext_button is the overflow button Qt adds to a toolbar that is too narrow; it
        // must be hidden on every bar.
        for (QToolBar *bar : bars)
            for (QWidget *ext :
                 bar->findChildren<QWidget *>(QStringLiteral("qt_toolbar_ext_button")))
                QVERIFY2(!ext->isVisible(), qPrintable(bar->objectName()));
        // And the page still has room below them.
        auto *scroll = p.findChild<QWidget *>(QStringLiteral("QRPreviewScroll"));
        // The commands may not take so much height that the page keeps half the window or less.
        QVERIFY(scroll->height() > window.height() / 2);
    });
    rep.Preview();
    QApplication::setFont(before);
    QVERIFY(ran);
}

// Printing twice through a fresh printer into the same file must give three pages and the same
// totals both times, so a second print does not add onto the first's totals.
void TestReportFrame::printsThroughAPrinter()
{
    // What the print dialog hands over: a printer, here one that writes a file.
    TQRPurselogSum rep;
    rep.dStartDate = QDate(2024, 6, 1);
    rep.dEndDate = QDate(2024, 6, 30);
    rep.sJrnlType = QStringLiteral("PURCHASES");
    const QString file = m_books->dir() + QStringLiteral("printed.pdf");
    for (int copy = 0; copy < 2; ++copy) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        rep.Print(printer);
        const QStringList pages = PdfPages(file);
        QCOMPARE(pages.size(), 3);
        QVERIFY(pages.first().contains(QLatin1String("PURSELOG SUMMARY REPORT")));
        QVERIFY(pages.last().contains(QLatin1String("Page -3-")));
        QCOMPARE(LinesWith(pages.last(), QStringLiteral("$660.00 ")).size(),
                 1); // the same totals each time
    }
}

// Books built without a database file make the accounts list fail: one error box, no preview.
void TestReportFrame::generationFailureShowsError()
{
    MsgResponder msg;
    PreviewSeen seen;
    watchPreview(seen);
    TestBooks broken(TestBooks::Options{ QStringLiteral("X"), QStringLiteral("1"), false,
                                         false }); // no database file
    runAccountsListReport();
    QCOMPARE(seen.shown, 0);
    QCOMPARE(msg.errorCount(), 1);
    QVERIFY(!msg.lastMessage().isEmpty());
    // The shared books' purselog.ini is read and written back through writeIni, as
    // ownerBlockAndLogo also does before it reloads the settings.
    m_books->writeIni(QString::fromUtf8([&] {
        QFile f(m_books->dir() + QStringLiteral("purselog.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
}

// --- generations ------------------------------------------------------------------------

// Whether the first detail line of a page is shaded.
static bool firstLineShaded(const ReportDocument &doc, double detailTop)
{
    for (const ReportItem &it : doc.pages.front().items)
        if (it.kind == ReportItem::Fill && qAbs(it.y - detailTop) < 0.01)
            return true;
    return false;
}

void TestReportFrame::shadingGoesOnTotalsRestart()
{
    // One detail line per generation: the colours alternate from one
    // generation to the next and from one report form to the next.
    TData dm;
    dm.qryPurselog.setSQL(QStringLiteral("select * from purselog where payee = 'ALPHA';"));
    dm.qryPurselog.Open();
    RowStoreView view(dm.qryPurselog.store(), nullptr);
    // The top of the first detail line: 12.7 + 44.2 = 56.9.
    const double top = 12.7 + 44.2;
    std::vector<bool> shaded;
    // Two report forms times two generations give four samples; each must differ from the one
    // before it, so shading alternates across generations and across forms.
    for (int form = 0; form < 2; ++form) {
        TQRPurselogGrid rep;
        rep.oGridTVDB = &view;
        for (int gen = 0; gen < 2; ++gen) {
            const ReportDocument doc = rep.Prepare();
            shaded.push_back(firstLineShaded(doc, top));
            const QStringList texts = doc.pages.front().texts();
            // Each total appears once, so a second generation starts its totals again instead of
            // adding to the first's.
            QCOMPARE(texts.count(QStringLiteral("$110.00")), 1); // totals start again
            QCOMPARE(texts.count(QStringLiteral("$10.00")), 1);
        }
    }
    QCOMPARE(shaded.size(), size_t(4));
    for (size_t i = 1; i < shaded.size(); ++i)
        QCOMPARE(shaded[i], !shaded[i - 1]);
}

// --- owner block and logo ------------------------------------------------------------------

void TestReportFrame::ownerBlockAndLogo_data()
{
    // A SET clause put straight into the update of settings row 1.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("logoFile"); // "png", "junk" or none
    QTest::addColumn<QStringList>("owner");
    QTest::addColumn<QString>("abn");
    QTest::addColumn<bool>("logo");
    // With an empty state the suburb line keeps its blanks before the post code.
    QTest::newRow("suburb with empty state keeps its blanks")
            << "suburb = 'SYDNEY', state = '', pcode = '2000', mobile = '0400 000 000', abn = '', "
               "logo = 1"
            << "png"
            << QStringList{ "TEST CO",        "1 MAIN ST",           "LEVEL 2",
                            "SYDNEY    2000", "Phone: 02 9999 0000", "Mobile: 0400 000 000" }
            << "" << true;
    QTest::newRow("no suburb: no state or post code")
            << "suburb = '', state = 'NSW', pcode = '2000', mobile = '', abn = '12 345', logo = 1"
            << "" << QStringList{ "TEST CO", "1 MAIN ST", "LEVEL 2", "Phone: 02 9999 0000" }
            << "ABN: 12 345" << false;
    // No image even though a PNG exists, and the empty company and second address line drop out of
    // the owner block.
    QTest::newRow("logo file but flag 0")
            << "company = '', addr2 = '', logo = 0"
            << "png" << QStringList{ "1 MAIN ST", "Phone: 02 9999 0000" } << "ABN: 12 345 678 901"
            << false;
    // A file that is not a picture gives no image and no message, as the check on msg.calls shows.
    QTest::newRow("unreadable logo file")
            << "logo = 1"
            << "junk" << QStringList{ "TEST CO", "1 MAIN ST", "LEVEL 2", "Phone: 02 9999 0000" }
            << "ABN: 12 345 678 901" << false;
}

void TestReportFrame::ownerBlockAndLogo()
{
    QFETCH(QString, settings);
    QFETCH(QString, logoFile);
    QFETCH(QStringList, owner);
    QFETCH(QString, abn);
    QFETCH(bool, logo);
    // Own books for each row, so the settings changes never touch the shared books.
    TestBooks books;
    FillReportBooks(books);
    books.exec(QStringLiteral("update settings set %1 where pid = 1").arg(settings));
    const QString file = books.dir() + QStringLiteral("pllogo.png");
    if (logoFile == QLatin1String("png")) {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(file));
    } else if (logoFile == QLatin1String("junk")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    MsgResponder msg;
    // The settings are reloaded so the report sees the updated row; the responder catches any
    // message this raises.
    LoadSettings(std::make_unique<TData>(nullptr, true).get());
    TQRAccountsList rep;
    const ReportDocument doc = rep.Prepare();
    QCOMPARE(rep.QRMemoOWNER->Lines, owner);
    QCOMPARE(rep.QRLabelABN->Caption, abn);
    const QStringList texts = doc.pages.front().texts();
    for (const QString &l : owner)
        QVERIFY2(texts.contains(l), qPrintable(l));
    // One ABN text when a caption is expected, none when it is empty.
    QCOMPARE(texts.filter(QStringLiteral("ABN")).size(), abn.isEmpty() ? 0 : 1);
    const bool hasImage =
            std::any_of(doc.pages.front().items.begin(), doc.pages.front().items.end(),
                        [](const ReportItem &it) { return it.kind == ReportItem::Image; });
    QCOMPARE(hasImage, logo);
    QCOMPARE(msg.calls.size(), 0);
    // The shared books' settings are loaded again, so later tests do not see this row's settings.
    m_books->writeIni(QString::fromUtf8([&] {
        QFile f(m_books->dir() + QStringLiteral("purselog.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
    LoadSettings(std::make_unique<TData>(nullptr, true).get());
}

// --- money in the currency format ------------------------------------------------------------

void TestReportFrame::currencyText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_AU") << "en_AU"
                           << "1234.5"
                           << "$1,234.50";
    QTest::newRow("en_AU negative") << "en_AU"
                                    << "-5"
                                    << "($5.00)";
    // Rounding is to the cent: 0.005 goes up to $0.01, while -0.0049 rounds to zero and prints
    // $0.00 without brackets.
    QTest::newRow("en_AU half cent up") << "en_AU"
                                        << "0.005"
                                        << "$0.01";
    QTest::newRow("en_AU below half a cent") << "en_AU"
                                             << "-0.0049"
                                             << "$0.00";
    // More digits than a double holds exactly; the money value still rounds .9949 to .99.
    QTest::newRow("exact beyond double") << "en_AU"
                                         << "99999999999999.9949"
                                         << "$99,999,999,999,999.99";
    QTest::newRow("de_DE") << "de_DE"
                           << "1234.5"
                           << "1.234,50\u00a0€";
    QTest::newRow("de_DE zero") << "de_DE"
                                << "0"
                                << "0,00\u00a0€";
    // The yen has no decimals, so 1234.5 rounds to 1,235.
    QTest::newRow("ja_JP no decimals") << "ja_JP"
                                       << "1234.5"
                                       << "￥1,235";
}

void TestReportFrame::currencyText()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QFETCH(QString, text);
    // Every row's value parses, so the optional result is dereferenced directly.
    const Money m = *Money::parse(value).value;
    // The blank between number and symbol is the locale's own no-break space.
    auto plain = [](QString s) {
        s.replace(QChar(0x00a0), QLatin1Char(' '));
        s.replace(QChar(0x202f), QLatin1Char(' '));
        return s;
    };
    // Qualified with :: because the test function of the same name would otherwise hide the free
    // function.
    QCOMPARE(plain(::currencyText(m, QLocale(locale))), plain(text));
}

void TestReportFrame::gstBlankZeroInAnyFormat()
{
    // The tests run under the C locale: the report uses Australian English.
    QCOMPARE(reportCurrencyLocale().name(), QStringLiteral("en_AU"));
    TQRGSTListing rep;
    // The report's own locale overrides the default en_AU.
    rep.CurrencyLocale = QLocale(QStringLiteral("de_DE"));
    rep.dStartDate = QDate(2024, 3, 1);
    rep.dEndDate = QDate(2024, 3, 6); // purchases only
    const QStringList texts = rep.Prepare().pages.front().texts();
    const QString zero = QStringLiteral("0,00\u00a0€");
    // Only the four zero totals (group and grand) print a zero; zero cells are blank.
    QCOMPARE(texts.count(zero), 4);
    QVERIFY2(texts.contains(QStringLiteral("110,00\u00a0€")),
             qPrintable(texts.join(QLatin1Char('|'))));
    // No dollar sign anywhere, so no figure falls back to the default locale.
    QVERIFY(texts.filter(QStringLiteral("$")).isEmpty());
}

// --- engine ------------------------------------------------------------------------------

void TestReportFrame::labelsClipToTheirBoxes_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits") << "SHORT" << 40.0 << true;
    // Words are cut at the right edge of their box rather than shrunk.
    QTest::newRow("cut") << "A PAYEE NAME FAR TOO LONG FOR ITS NARROW COLUMN" << 20.0 << false;
}

void TestReportFrame::labelsClipToTheirBoxes()
{
    QFETCH(QString, caption);
    QFETCH(double, width);
    QFETCH(bool, whole);
    BandReport rep;
    ReportBand *d = rep.addBand(BandType::Summary, QStringLiteral("s"), 5.6);
    // Arial at 8 points is what the check below measures with.
    d->addLabel(QStringLiteral("l"), 10, 0.5, width, 4.6, caption, 8);
    const ReportDocument doc = rep.Generate();
    const QStringList texts = doc.pages.front().texts();
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first() == caption, whole);
    QVERIFY(caption.startsWith(texts.first()));
    QVERIFY(!texts.first().isEmpty());
    // Whatever was printed fits the box.
    QFont f = reportQFont(ReportFont{ QStringLiteral("Arial"), 8 });
    QImage ref(8, 8, QImage::Format_ARGB32);
    ref.setDotsPerMeterX(int(1200 / 0.0254));
    ref.setDotsPerMeterY(int(1200 / 0.0254));
    QVERIFY(QFontMetricsF(f, &ref).horizontalAdvance(texts.first()) <= width * 1200 / 25.4 + 0.5);
}

void TestReportFrame::memoryTableOrder_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("order"); // the VALUE field in print order
    // Byte order with case: digits, then upper case, then lower case; "10" before "9".
    QTest::newRow("text order") << QStringList{ "9", "b", "10", "B", "1" }
                                << QStringList{ "1", "10", "9", "B", "b" };
    // Keys are cut at "#", so K#1, K#2 and K#3 share the key "K" and must stay in the order they
    // were appended.
    QTest::newRow("equal keys keep their order")
            << QStringList{ "K#1", "A", "K#2", "K#3" } << QStringList{ "A", "K#1", "K#2", "K#3" };
    // SORTBY holds 8 characters, so both keys become "ABCDEFGH", tie, and keep their order.
    QTest::newRow("key cut to its size")
            << QStringList{ "ABCDEFGHZ", "ABCDEFGHA" } << QStringList{ "ABCDEFGHZ", "ABCDEFGHA" };
}

void TestReportFrame::memoryTableOrder()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, order);
    // The table sorts on its first field; the second carries the whole key so the result shows
    // which row is which.
    TdxMemData t({ { QStringLiteral("SORTBY"), FieldType::Text, 8 },
                   { QStringLiteral("VALUE"), FieldType::Text, 20 } });
    t.Open();
    for (const QString &k : keys) {
        t.Append();
        t.SetAsString(QStringLiteral("VALUE"), k);
        // The sort key is the text before the first "#", or the whole key when it has none.
        t.SetAsString(QStringLiteral("SORTBY"), k.section(QLatin1Char('#'), 0, 0));
        t.Post();
    }
    QStringList got;
    for (t.First(); !t.Eof(); t.Next())
        got << t.AsString(QStringLiteral("VALUE"));
    QCOMPARE(got, order);
}

// A grid of n journal rows whose PID is its position.
class CountingGrid : public GridViewSource
{
public:
    // A fake grid of n rows answering the report's questions without a database.
    explicit CountingGrid(int n) : m_n(n) { }
    int FindColumnByFieldName(const QString &f) const override
    {
        static const QStringList cols = { "PID",         "JRNLDATE",  "JRNLTYPE",    "PAYMETHOD",
                                          "PAYEE",       "REFERENCE", "DESCRIPTION", "GST",
                                          "ACCOUNTCODE", "AMOUNT" };
        // Unknown names give -1; PID is column 0 and JRNLDATE column 1.
        return int(cols.indexOf(f));
    }
    int FilteredRecordCount() const override { return m_n; }
    int FilteredRecordIndex(int p) const override { return p; }
    // Column 1, the journal date, is null in every row, which the last check relies on.
    bool IsNull(int, int c) const override { return c == 1; }
    QString TextValue(int, int) const override { return QString(); }
    // Every whole number is the row itself, so PID equals the row's position.
    qint64 IntValue(int r, int) const override { return r; }
    Money MoneyValue(int, int) const override { return Money::fromUnits(1); }
    QDate DateValue(int, int) const override { return QDate(); }

private:
    int m_n;
};

void TestReportFrame::customOrderBeyondAMillion()
{
    // Position keys are padded to the width of the largest position: 6 digits up to 1,000,000
    // rows, 7 from 1,000,001, so 999999 becomes "0999999" and text order still matches number
    // order.
    QCOMPARE(TQRPurselogGrid::PositionKey(5, 10), QStringLiteral("000005"));
    QCOMPARE(TQRPurselogGrid::PositionKey(999999, 1000000), QStringLiteral("999999"));
    QCOMPARE(TQRPurselogGrid::PositionKey(999999, 1000001), QStringLiteral("0999999"));
    // Just over a million rows forces the 7-digit keys.
    CountingGrid grid(1000002);
    TQRPurselogGrid rep;
    rep.oGridTVDB = &grid;
    rep.CreateRepTable();
    // Positions on both sides of the 5-to-6 and 6-to-7 digit boundaries; each must hold the PID
    // equal to its position, so the sorted table kept the grid's order.
    for (int p : { 0, 99999, 100000, 999999, 1000000, 1000001 }) {
        rep.dxMemRep.MoveTo(p);
        QCOMPARE(rep.dxMemRep.AsInteger(QStringLiteral("PID")), p);
    }
    // A row whose date was null must still have an invalid date after the copy.
    rep.dxMemRep.MoveTo(5);
    QVERIFY(!rep.dxMemRep.AsDate(QStringLiteral("JRNLDATE"))
                     .isValid()); // an empty date stays empty
}

QTEST_MAIN(TestReportFrame)
#include "test_report_frame.moc"
