#include "plHints.h"

#include <QAction>
#include <QWidget>

QString ShortHint(const QString &hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString &hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget *w, const QString &hint)
{
    w->setProperty("hint", hint);
    w->setToolTip(ShortHint(hint));
    w->setStatusTip(LongHint(hint));
}

void SetHint(QAction *a, const QString &hint)
{
    a->setProperty("hint", hint);
    // Menu items show only the status-bar part; a short part becomes the tooltip.
    if (hint.contains(QLatin1Char('|')))
        a->setToolTip(ShortHint(hint));
    a->setStatusTip(LongHint(hint));
}
