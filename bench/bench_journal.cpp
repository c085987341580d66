// Opens the main window on the books of a program folder, headless, and
// reports the time to the first painted grid with its footer, the peak
// memory, and the time of find-panel keystrokes.
//
//   bench_journal PROGRAM_FOLDER [--keys N]

#include "plMessages.h"
#include "plProgramFolder.h"
#include "plDataGrid.h"
#include "plMain.h"
#include "plMsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <vector>

// Reads VmHWM, the process's peak resident memory in kB, from the Linux proc status file. A line
// such as "VmHWM:   51234 kB" becomes 51234 once the tag is cut, the rest trimmed and the first
// space-separated word taken. It returns -1 when the file cannot be opened or has no such line.
static long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int main(int argc, char **argv)
{
    // This must run before QApplication is built, since that reads the platform. Without a
    // platform set by the caller, the window renders offscreen and needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: bench_journal PROGRAM_FOLDER [--keys N]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Key timing is on only when the second argument is exactly "--keys".
    const bool keys = argc > 2 && QByteArray(argv[2]) == "--keys";
    setStartDirOverride(folder);
    // Every message box is printed to stderr and answered Ok, so no dialog can block the headless
    // run.
    setShowMsgHandler([](const ShowMsgCall &c) {
        fprintf(stderr, "message: %s\n", qPrintable(c.msg));
        return int(mrOk);
    });

    QElapsedTimer t;
    t.start();
    Tmain w;
    w.show();
    // Processing events lets the shown window lay out and paint. grab then renders it, so openMs
    // covers the first complete paint.
    QApplication::processEvents();
    const QPixmap shot = w.grab(); // the first painted window
    const double openMs = t.nsecsElapsed() / 1e6;
    const int rows = w.cxGrid->rowCount();
    // The store may be null, in which case store_kb prints as 0.
    const auto store = w.dmData->qryPurselog.store();
    printf("open_ms %.1f rows %d store_kb %zu footer_count %s footer_amount %s peak_kb %ld\n",
           openMs, rows, store ? store->memoryBytes() / 1024 : 0,
           qPrintable(w.cxGrid->footerText(QStringLiteral("cxGridDBTVPID"))),
           qPrintable(w.cxGrid->footerText(QStringLiteral("cxGridDBTVAMOUNT"))), peakKb());
    if (!keys)
        return 0;

    // Keystrokes as a user types them: each one filters, sums and repaints.
    const QStringList typed = { QStringLiteral("A"),
                                QStringLiteral("AL"),
                                QStringLiteral("ALP"),
                                QStringLiteral("ALPH"),
                                QStringLiteral("ALPHA"),
                                QStringLiteral("ALPHA "),
                                QStringLiteral("ALPHA B"),
                                QStringLiteral("ALPHA BR"),
                                QStringLiteral("ALPHA BRA"),
                                QStringLiteral("ALPHA BRAV"),
                                QStringLiteral("ALPHA BRAVO"),
                                QStringLiteral("+ALPHA -BRAVO"),
                                QStringLiteral("\"ALPHA BRAVO\""),
                                QStringLiteral("2024"),
                                QStringLiteral("15/03"),
                                QStringLiteral("ITEM 99"),
                                QString() };
    std::vector<double> ms;
    // Three rounds of the 17 strings give 51 samples. The last string is empty and clears the
    // filter, so each round starts again from the full grid.
    for (int round = 0; round < 3; ++round)
        for (const QString &s : typed) {
            QElapsedTimer k;
            k.start();
            w.cxGrid->setFindText(s);
            // repaint paints at once, so each sample covers the paint as well as the filtering.
            w.cxGrid->view()->viewport()->repaint();
            ms.push_back(k.nsecsElapsed() / 1e6);
            if (round == 0 && qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                printf("  key %-16s %8.1f ms  rows %d\n", qPrintable(s), ms.back(),
                       w.cxGrid->rowCount());
        }
    // With 51 sorted samples, the median is index 25, p95 is index 48 (51 × 0.95 = 48.45,
    // truncated) and the maximum is the last.
    std::sort(ms.begin(), ms.end());
    printf("key_median_ms %.1f key_p95_ms %.1f key_max_ms %.1f samples %zu peak_kb %ld\n",
           ms[ms.size() / 2], ms[size_t(double(ms.size()) * 0.95)], ms.back(), ms.size(), peakKb());
    return 0;
}
