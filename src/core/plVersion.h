#pragma once
// The program's version, four numbers compiled in from the build.

#include <QString>
#include <QtGlobal>

void GetBuildInfo(quint16 &major, quint16 &minor, quint16 &release, quint16 &build);
QString GetBuildInfoAsString(); // "1.0.0.1"
