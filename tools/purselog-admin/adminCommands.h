#pragma once
// Commands of purselog-admin that live in files of their own. Each takes the
// arguments after its name and returns the process exit code.

#include <QStringList>

int cmdReport(const QStringList &args);
int cmdBackup(const QStringList &args);
int cmdRestore(const QStringList &args);
int cmdImport(const QStringList &args);
int cmdExport(const QStringList &args);
int cmdAudit(const QStringList &args);
int cmdLodge(const QStringList &args);
int cmdPeriods(const QStringList &args);
int cmdUnlock(const QStringList &args);
int cmdUndo(const QStringList &args);
int cmdRedo(const QStringList &args);
int cmdAttach(const QStringList &args);
int cmdDocuments(const QStringList &args);
