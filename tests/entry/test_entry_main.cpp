// Runs the entry-editing test classes in one program.

#include "EntryTest.h"

#include <QApplication>
#include <QTest>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {NewAccountEditorTest, NewEntryEditorTest, NewAccountsWindowTest}) {
        std::unique_ptr<QObject> t(make());
        failed += QTest::qExec(t.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
