#include "plApplication.h"

#include <QGuiApplication>

void SetApplicationTitle()
{
    // Not the display name: once set, Qt appends it to every window title on
    // X11 ("Login — Purselog System").
    QGuiApplication::setApplicationName(QStringLiteral("Purselog System"));
}
