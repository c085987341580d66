/*
 * Helpers for dialogs laid out by hand: a one-call setup of name, caption, window flags, fixed
 * size and font size; a bold caption that sizes itself to its text; and the width a line edit
 * needs to show a given text whole, using the edit's own style, font and margins.
 */
#include "plDialogs.h"

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

void setUpFixedDialog(QDialog *dialog, const char *name, const QString &caption,
                      Qt::WindowFlags flags, QSize size, int pointSize)
{
    dialog->setObjectName(QLatin1String(name));
    // Only a null caption is skipped; an empty but non-null one clears the title.
    if (!caption.isNull())
        dialog->setWindowTitle(caption);
    dialog->setWindowFlags(flags);
    if (pointSize > 0) {
        QFont f = dialog->font();
        f.setPointSize(pointSize);
        dialog->setFont(f);
    }
    dialog->setFixedSize(size);
}

QLabel *BoldLabel(QWidget *parent, const QString &text, int x, int y, const char *name)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(x, y);
    // Sized after the bold font is set, so the wider glyphs fit.
    l->adjustSize();
    return l;
}

int lineEditWidthFor(const QLineEdit *edit, const QString &text)
{
    // Polishing first makes the font metrics and frame width read below the ones the edit will
    // show.
    edit->ensurePolished(); // the style's frame and the font as shown
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame()
            ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit)
            : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QFontMetrics fm = edit->fontMetrics();
    const QMargins tm = edit->textMargins(), cm = edit->contentsMargins();
    // QLineEdit keeps two pixels on either side of its text.
    const QSize contents(fm.horizontalAdvance(text) + 2 * 2 + tm.left() + tm.right() + cm.left()
                                 + cm.right() + 1,
                         fm.height());
    // The style adds its frame around the contents size, as QLineEdit::sizeHint does.
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, edit).width();
}
