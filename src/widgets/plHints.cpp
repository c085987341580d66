/*
 * Splits "short|long" hints at the first bar and gives the parts to widgets and actions as tooltip
 * and status tip, keeping the whole hint in the "hint" property. PanelButton builds a program
 * panel button that carries such a hint.
 */
#include "plHints.h"

#include "plMsgBox.h"

#include <QAction>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

QString ShortHint(const QString &hint)
{
    // Only the first bar splits, so "a|b|c" gives "a" here and "b|c" as the long part.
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

QToolButton *PanelButton(QWidget *panel, const char *name, const QString &caption,
                         const QString &hint, int picture, int left, int top, int width)
{
    auto *b = new QToolButton(panel);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(PurselogImage(picture));
    b->setIconSize(QSize(22, 22));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The button is placed absolutely at the given spot rather than by a layout.
    b->setGeometry(left, top, width, 44);
    SetHint(b, hint);
    return b;
}
