#pragma once
// Running another program (ours or a tool) to its end and keeping what it said.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

struct ProgramRun
{
    int code = -1; // -1: crashed, killed, timed out or did not start
    QString out;
    QString err;
};

struct RunOptions
{
    QString workDir; // empty: the test's own
    std::optional<QProcessEnvironment> env; // none: the test's own
    int timeoutMs = 120000;
};

ProgramRun runProgram(const QString &program, const QStringList &args,
                      const RunOptions &options = {});
