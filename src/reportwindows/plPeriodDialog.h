#pragma once
// What the period dialogs share: the start and end date boxes under their
// captions, and Cancel and Select. The caller reads the answer from Tag
// (1: Select) and the two date fields, unchecked.

#include <QDialog>
#include <QRect>

class QLabel;
class QPushButton;
class DateEdit;

class PeriodDialog : public QDialog
{
    Q_OBJECT
public:
    int Tag = 0;
    QLabel *LabelSTARTPERIOD = nullptr;
    DateEdit *cxDateEditSTARTPERIOD = nullptr;
    QLabel *LabelENDPERIOD = nullptr;
    DateEdit *cxDateEditENDPERIOD = nullptr;
    QPushButton *cxButtonCANCEL = nullptr;
    QPushButton *cxButtonSELECT = nullptr;

    void cxButtonSELECTClick();
    void cxButtonCANCELClick();

protected:
    explicit PeriodDialog(QWidget *owner);
    // The two date boxes with their captions above them (bold, or plain).
    // The rectangles are the least room: a box is as wide as a date needs in
    // the dialog's font, and the end column starts right of the start's box
    // and caption.
    void addPeriodBoxes(const QString &startCaption, QRect startBox, const QString &endCaption,
                        QRect endBox, bool boldCaptions);
    // Cancel and Select at the bottom right; the dialog widens to hold what
    // is above them, and the note of the date boxes goes under the boxes.
    void addButtons(QRect cancelButton, QRect selectButton);
};

// A date box of a period dialog, named and with its hint.
DateEdit *addPeriodDateBox(QWidget *parent, const char *name, QRect geometry, const QString &hint);
// Cancel (never the default) or Select (the default) of a period dialog.
QPushButton *addCancelButton(QWidget *parent, const char *name, QRect geometry);
QPushButton *addSelectButton(QWidget *parent, const char *name, QRect geometry,
                             const QString &hint);
// Widens a dialog laid out by hand to hold every control but `rightAligned`
// with `margin` to spare, moving those (its bottom-right buttons) along.
void widenToFit(QDialog *dialog, const QList<QWidget *> &rightAligned, int margin = 8);
// A caption over a box at `box`: plain or bold, as large as its text, its
// bottom just above the box.
QLabel *addCaptionAbove(QWidget *parent, const QString &text, QRect box, bool bold,
                        const char *name);
