// Runs the entry-editing test classes in one program. A first argument that
// names a class (TestEntryEditor ...) runs only that class, with the rest of
// the arguments.

#include "EntryTest.h"

#include <QApplication>
#include <QTest>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int failed = 0;
    bool ran = false;
    for (auto make : { NewAccountEditorTest, NewEntryEditorTest, NewAccountsWindowTest,
                       NewEntryDocumentsTest }) {
        std::unique_ptr<QObject> t(make());
        if (only.startsWith(QLatin1String("Test"))) {
            if (only != QLatin1String(t->metaObject()->className()))
                continue;
            std::vector<char *> args{ argv[0] };
            for (int i = 2; i < argc; ++i)
                args.push_back(argv[i]);
            failed += QTest::qExec(t.get(), int(args.size()), args.data());
        } else {
            failed += QTest::qExec(t.get(), argc, argv);
        }
        ran = true;
    }
    return failed == 0 && ran ? 0 : 1;
}
