/*
 * Runs a program to its end, with an optional working folder, environment and time limit, and
 * returns its exit code together with both output streams as text.
 */
#include "TestPrograms.h"

#include <QProcess>

ProgramRun runProgram(const QString &program, const QStringList &args, const RunOptions &options)
{
    QProcess p;
    if (!options.workDir.isEmpty())
        p.setWorkingDirectory(options.workDir);
    if (options.env)
        p.setProcessEnvironment(*options.env);
    p.start(program, args);
    ProgramRun r;
    // A program that never started also lands here; a running one is killed and then waited for,
    // so no process outlives the call.
    if (!p.waitForFinished(options.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out or did not start: ") + p.errorString();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
