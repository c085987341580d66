// purselog-admin undo and redo: the user's own steps, as Edit > Undo and Redo
// take them in the program.

#include "adminArgs.h"
#include "adminCommands.h"
#include "adminData.h"

#include "plData.h"
#include "plUndoStep.h"

#include <cstdio>

namespace {

// One line per step: the time it was made to the second, its id, then its title, with two spaces
// between the parts.
QString stepLine(const UndoStepInfo &s)
{
    return QStringLiteral("%1  step %2  %3")
            .arg(s.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(s.id)
            .arg(s.title);
}

// One body serves both commands: redo picks the list, the next step, the action and the words. The
// exit code is 0 when a step was taken or listed, 1 when there is nothing to do or the step is
// refused, and 2 for argument errors from ParseCommand.
int undoOrRedo(const QStringList &args, bool redo)
{
    const char *name = redo ? "redo" : "undo";
    QCommandLineParser p;
    p.addOption(IniOption());
    p.addOption({ QStringLiteral("list"),
                  redo ? QStringLiteral("List the steps redo would take, the next first; change "
                                        "nothing.")
                       : QStringLiteral("List the steps undo would take, the last first; change "
                                        "nothing.") });
    if (const auto done = ParseCommand(
                p, QLatin1String(name),
                redo ? QStringLiteral("Redoes the change you undid last (yours: this database "
                                      "user and OS user), as Edit > Redo in Purselog.")
                     : QStringLiteral("Undoes your last change to the books (yours: this "
                                      "database user and OS user), as Edit > Undo in Purselog."),
                args, 0))
        return *done;
    LoadConfig(p);
    auto db = openBooks();
    if (p.isSet(QStringLiteral("list"))) {
        // The list is capped at 1000 steps. An empty list prints a notice and still exits 0,
        // unlike a plain undo or redo with nothing to take.
        const auto steps = redo ? redoableSteps(*db, 1000) : undoableSteps(*db, 1000);
        for (const UndoStepInfo &s : steps)
            printf("%s\n", qPrintable(stepLine(s)));
        if (steps.empty())
            printf("Nothing of yours to %s.\n", name);
        return 0;
    }
    const auto step = redo ? nextRedoStep(*db) : nextUndoStep(*db);
    if (!step) {
        fprintf(stderr, "purselog-admin %s: nothing of yours to %s.\n", name, name);
        return 1;
    }
    // A step that puts a login password back is refused before any change is made, so the books
    // stay as they were.
    if (step->changesPassword) {
        // A password is never taken on a command line, where others can read it.
        fprintf(stderr,
                "purselog-admin %s: %s puts a login password back; %s it in Purselog, which "
                "asks for that password.\n",
                name, qPrintable(step->title), name);
        return 1;
    }
    // Only ChangeRefused is turned into exit code 1 here; any other exception reaches main, which
    // prints it and ends with terminationExitCode(1).
    try {
        if (redo)
            redoStep(*db, *step);
        else
            undoStep(*db, *step);
    } catch (const ChangeRefused &e) {
        fprintf(stderr, "purselog-admin %s: %s\n", name, qPrintable(e.message()));
        return 1;
    }
    printf("%s %s\n", redo ? "Redone:" : "Undone:", qPrintable(step->title));
    return 0;
}

} // namespace

int cmdUndo(const QStringList &args)
{
    return undoOrRedo(args, false);
}

int cmdRedo(const QStringList &args)
{
    return undoOrRedo(args, true);
}
