/*
 * Maps a button image index to an icon from the widgets resource and registers that resource on
 * first use.
 */
#include "plMsgBox.h"

#include <QIcon>

static void initWidgetResources()
{
    Q_INIT_RESOURCE(widgets); // resources of a static library are not registered on their own
}

QIcon PurselogImage(int index)
{
    static const char *names[] = { "add",         "delete", "edit", "copy",     "exit",
                                   "first",       "last",   "next", "previous", "print",
                                   "accountlist", "clear",  "load" };
    // The static initialisation runs initWidgetResources exactly once, on the first call, before
    // any resource path is used.
    static bool init = (initWidgetResources(), true);
    Q_UNUSED(init);
    // An index outside the 13 names gives the program's own picture.
    if (index < 0 || index >= int(std::size(names)))
        return QIcon(QStringLiteral(":/images/purselog.png"));
    return QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(names[index])));
}
