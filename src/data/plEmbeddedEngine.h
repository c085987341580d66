#pragma once
// The embedded engine's lock folder.

#include <QString>

// The embedded engine keeps its lock files in a folder only the user can
// reach: $XDG_RUNTIME_DIR/purselog-firebird, else <temp>/purselog-firebird-<uid>
// made with mode 0700, unless FIREBIRD_LOCK already names one. A folder that
// exists but is not a real folder of the user's with mode 0700 is refused:
// embeddedEngineProblem() then says why, and every embedded connection fails
// with that message. Call before the first connection.
void prepareEmbeddedEngine();
QString embeddedEngineProblem();
// Makes `path` a private folder (created 0700) or says why it cannot be one.
QString preparePrivateFolder(const QString &path);
