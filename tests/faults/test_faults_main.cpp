// The fault suite: kills during saves, restores and upgrades, two programs on
// one set of books, bad input in every text box, hostile archives and odd
// configuration files.
//
// CI size by default; full size with PURSELOG_FAULTS_FULL=1 or --full.
// PURSELOG_FAULTS_SEED=N repeats a run's random choices. A first argument
// naming a class (TestKillDuringSaves ...) runs only that class, with the
// rest of the arguments. The last line of output gives the figures.

#include "FaultSuite.h"
#include "plEmbeddedEngine.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's lock folder as the program has it; the children inherit it.
    prepareEmbeddedEngine();
    if (!embeddedEngineProblem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(embeddedEngineProblem()));
        return 1;
    }
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "--full") == 0)
            Faults::setFullSize(true);
        else
            args.push_back(argv[i]);
    }
    // A full-size run takes longer than Qt Test's five minutes per function.
    if (Faults::fullSize() && qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    int n = int(args.size());
    QApplication app(n, args.data());
    const QString only = n > 1 ? QString::fromLocal8Bit(args[1]) : QString();
    int failed = 0;
    bool ran = false;
    for (auto make :
         { Faults::NewKillTest, Faults::NewRestoreKillTest, Faults::NewSecondProgramTest,
           Faults::NewBadTextTest, Faults::NewBadValueTest, Faults::NewArchiveTest,
           Faults::NewIniTest, Faults::NewMidWayKillTest,
           Faults::NewStatementTest }) {
        std::unique_ptr<QObject> t(make());
        if (only.startsWith(QLatin1String("Test"))) {
            if (only != QLatin1String(t->metaObject()->className()))
                continue;
            std::vector<char *> rest{ args[0] };
            for (int i = 2; i < n; ++i)
                rest.push_back(args[i]);
            failed += QTest::qExec(t.get(), int(rest.size()), rest.data());
        } else {
            failed += QTest::qExec(t.get(), n, args.data());
        }
        ran = true;
    }
    std::fflush(stderr);
    std::printf("%s\n", qPrintable(Faults::figuresLine()));
    std::fflush(stdout);
    return failed == 0 && ran ? 0 : 1;
}
