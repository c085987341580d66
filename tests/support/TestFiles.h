#pragma once
// Files and folders for tests: writing and reading whole files, and a
// snapshot of everything below a folder to prove it did or did not change.

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

// Writes content, making the folders on the way; fails the test when it
// cannot. Non-zero perms are set afterwards.
void writeTestFile(const QString &path, const QByteArray &content, QFile::Permissions perms = {});
// The whole file, or "<unreadable>".
QByteArray readTestFile(const QString &path);

// Everything below dir (hidden entries too), keyed by relative path, folders
// with a trailing '/': a folder's mode, a file's mode and content, a link's
// target, a pipe's or device's mode (never read: it could wait forever).
// Names in skip (relative paths) are left out.
QMap<QString, QByteArray> folderSnapshot(const QString &dir, const QStringList &skip = {});

// The same snapshot with every mode cut to its owner's bits: what a restore
// of those files and folders gives them.
QMap<QString, QByteArray> ownerModesOnly(QMap<QString, QByteArray> snapshot);
