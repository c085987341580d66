/*
 * Builds the hand-placed controls that the period dialogs share: date boxes with captions above
 * them, then Cancel and Select, and a widening step that keeps the bottom-right buttons clear of
 * everything else. A subclass must call addPeriodBoxes before addButtons, because addButtons reads
 * both date boxes to place the note under them and widens the dialog around whatever is already
 * there. Select commits any half-typed dates, sets Tag to 1 and accepts; Cancel sets Tag to 0 and
 * rejects.
 */
#include "plPeriodDialog.h"

#include "plDateEdit.h"
#include "plDialogs.h"
#include "plHints.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

DateEdit *addPeriodDateBox(QWidget *parent, const char *name, QRect geometry, const QString &hint)
{
    auto *box = new DateEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    SetHint(box, hint);
    return box;
}

QPushButton *addCancelButton(QWidget *parent, const char *name, QRect geometry)
{
    auto *b = new QPushButton(QStringLiteral("&Cancel"), parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, giving Cancel the focus does not make it the button that Enter
    // presses, so Enter stays with Select.
    b->setAutoDefault(false);
    b->setGeometry(geometry);
    SetHint(b, QStringLiteral("Cancel the selected and exit"));
    return b;
}

QPushButton *addSelectButton(QWidget *parent, const char *name, QRect geometry, const QString &hint)
{
    auto *b = new QPushButton(QStringLiteral("&Select"), parent);
    b->setObjectName(QLatin1String(name));
    b->setDefault(true);
    b->setGeometry(geometry);
    SetHint(b, hint);
    return b;
}

void widenToFit(QDialog *dialog, const QList<QWidget *> &rightAligned, int margin)
{
    // The right edge in use is the widest of the direct child widgets that are neither windows nor
    // in rightAligned. geometry().right() is inclusive, so adding 1 gives the first free pixel.
    // For example, a box at x 124 with width 96 gives right 220; with margin 8 in a 234-wide
    // dialog, delta is -6 and nothing moves.
    int right = 0;
    for (QWidget *w : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !rightAligned.contains(w))
            right = std::max(right, w->geometry().right() + 1);
    const int delta = right + margin - dialog->width();
    // The dialog only ever grows; a layout that already fits is left exactly as it is.
    if (delta <= 0)
        return;
    for (QWidget *w : rightAligned)
        w->move(w->x() + delta, w->y());
    // Only the width changes. The rightAligned widgets moved by the same delta, so they keep their
    // distance from the right edge.
    dialog->setFixedSize(dialog->width() + delta, dialog->height());
}

QLabel *addCaptionAbove(QWidget *parent, const QString &text, QRect box, bool bold,
                        const char *name)
{
    QLabel *l;
    if (bold) {
        // BoldLabel places the label at y 0; only its size matters here, because it is moved
        // straight afterwards.
        l = BoldLabel(parent, text, box.x(), 0, name);
    } else {
        l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->adjustSize();
    }
    // The caption's bottom sits one pixel above the box. It is clamped to 0, so a box near the top
    // gets its caption at the top of the dialog.
    l->move(box.x(), std::max(0, box.y() - 1 - l->height()));
    return l;
}

PeriodDialog::PeriodDialog(QWidget *owner) : QDialog(owner) { }

void PeriodDialog::addPeriodBoxes(const QString &startCaption, QRect startBox,
                                  const QString &endCaption, QRect endBox, bool boldCaptions)
{
    constexpr int columnGap = 10;
    cxDateEditSTARTPERIOD = addPeriodDateBox(this, "cxDateEditSTARTPERIOD", startBox,
                                             QStringLiteral("Enter the start of the period"));
    // A box is widened to the width its font needs for a date but never narrowed. The geometry is
    // set again because that width is only known once the widget exists.
    startBox.setWidth(std::max(startBox.width(), cxDateEditSTARTPERIOD->widthForDates()));
    cxDateEditSTARTPERIOD->setGeometry(startBox);
    LabelSTARTPERIOD =
            addCaptionAbove(this, startCaption, startBox, boldCaptions, "LabelSTARTPERIOD");

    // The start column ends at the wider of its box and its caption, since a bold caption can be
    // wider than the box.
    const int startRight = std::max(startBox.right(), LabelSTARTPERIOD->geometry().right());
    // The end column keeps a 10-pixel gap. With the start box at x 10 and width 96, startRight is
    // 105, so 105 + 1 + 10 = 116; an end box asked for at x 124 stays there.
    endBox.moveLeft(std::max(endBox.x(), startRight + 1 + columnGap));
    cxDateEditENDPERIOD = addPeriodDateBox(this, "cxDateEditENDPERIOD", endBox,
                                           QStringLiteral("Enter the end of the period"));
    endBox.setWidth(std::max(endBox.width(), cxDateEditENDPERIOD->widthForDates()));
    cxDateEditENDPERIOD->setGeometry(endBox);
    LabelENDPERIOD = addCaptionAbove(this, endCaption, endBox, boldCaptions, "LabelENDPERIOD");
}

void PeriodDialog::addButtons(QRect cancelButton, QRect selectButton)
{
    cxButtonCANCEL = addCancelButton(this, "cxButtonCANCEL", cancelButton);
    cxButtonSELECT = addSelectButton(this, "cxButtonSELECT", selectButton,
                                     QStringLiteral("Select the date range and continue"));
    connect(cxButtonSELECT, &QPushButton::clicked, this, &PeriodDialog::cxButtonSELECTClick);
    connect(cxButtonCANCEL, &QPushButton::clicked, this, &PeriodDialog::cxButtonCANCELClick);
    // The dialog is widened before the note is made, because the note's width is read from
    // width().
    widenToFit(this, { cxButtonCANCEL, cxButtonSELECT });
    const int left = cxDateEditSTARTPERIOD->x();
    // The note starts 3 pixels under the start box and spans the dialog, less the left margin on
    // each side.
    new DateNote(this, QPoint(left, cxDateEditSTARTPERIOD->geometry().bottom() + 3),
                 width() - 2 * left, { cxDateEditSTARTPERIOD, cxDateEditENDPERIOD });
}

void PeriodDialog::cxButtonSELECTClick()
{
    // A date still being typed counts as entered.
    cxDateEditSTARTPERIOD->commitText();
    cxDateEditENDPERIOD->commitText();
    // Tag is what callers read to learn that Select was chosen; it is set before accept() closes
    // the dialog.
    Tag = 1;
    accept();
}

void PeriodDialog::cxButtonCANCELClick()
{
    Tag = 0;
    reject();
}
