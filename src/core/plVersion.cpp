/*
 * Hands out the four version numbers fixed at build time by the PURSELOG_VERSION_* macros, either
 * apart or joined with dots.
 */
#include "plVersion.h"

void GetBuildInfo(quint16 &major, quint16 &minor, quint16 &release, quint16 &build)
{
    major = PURSELOG_VERSION_MAJOR;
    minor = PURSELOG_VERSION_MINOR;
    release = PURSELOG_VERSION_RELEASE;
    build = PURSELOG_VERSION_BUILD;
}

QString GetBuildInfoAsString()
{
    quint16 a = 0, b = 0, c = 0, d = 0;
    GetBuildInfo(a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}
