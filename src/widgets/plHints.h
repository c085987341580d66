#pragma once
// Hints have the form "short|long": the short part is the tooltip, the long
// part goes to the main window's status bar (through Qt's status tips, which
// the main window routes to its first panel).

#include <QString>

class QWidget;
class QAction;

QString ShortHint(const QString &hint);
QString LongHint(const QString &hint); // the text after the first '|', or the whole hint
void SetHint(QWidget *w, const QString &hint);
void SetHint(QAction *a, const QString &hint);

class QToolButton;
// A panel button of the program: picture (PurselogImage index) above the
// caption, 44 pixels high, placed at (left, top), with its hint.
QToolButton *PanelButton(QWidget *panel, const char *name, const QString &caption,
                         const QString &hint, int picture, int left, int top, int width);
