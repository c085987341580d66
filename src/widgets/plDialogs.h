#pragma once
// What the dialogs and the two list windows share: their first set-up and
// the bold captions over their boxes.

#include <Qt>
#include <QSize>
#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QWidget;

// Names the dialog (the objectName tests find it by), gives it its caption
// (a null text leaves the caption alone), its title-bar buttons and its fixed
// size and, with a point size, its font size.
void setUpFixedDialog(QDialog *dialog, const char *name, const QString &caption,
                      Qt::WindowFlags flags, QSize size, int pointSize = 0);

// A bold caption at (x, y), as large as its text; named when a name is given.
QLabel *BoldLabel(QWidget *parent, const QString &text, int x, int y, const char *name = nullptr);

// How wide a line edit must be to show `text` whole in its own font and
// style (what QLineEdit::sizeHint() adds for frame and margins included).
int lineEditWidthFor(const QLineEdit *edit, const QString &text);
