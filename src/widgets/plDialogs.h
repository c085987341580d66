#pragma once
// What the dialogs and the two list windows share: their first set-up, the
// bold captions over their boxes, and the step-or-beep rule of the
// navigation buttons.

#include <Qt>
#include <QSize>
#include <QString>

class DataGrid;
class QDialog;
class QLabel;
class QWidget;
class TIBOQuery;

// Names the dialog (the objectName tests find it by), gives it its caption
// (a null text leaves the caption alone), its title-bar buttons and its fixed
// size and, with a point size, its font size.
void SetUpFixedDialog(QDialog *dialog, const char *name, const QString &caption,
                      Qt::WindowFlags flags, QSize size, int pointSize = 0);

// A bold caption at (x, y), as large as its text; named when a name is given.
QLabel *BoldLabel(QWidget *parent, const QString &text, int x, int y, const char *name = nullptr);

// First, Prior, Next and Last of a list window: a step toward the end the
// query is already at (or with no query at all) beeps instead of moving.
enum class GridStep { First, Prior, Next, Last };
void StepOrBeep(DataGrid &grid, const TIBOQuery *query, GridStep step);
