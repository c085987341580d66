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
    void addPeriodBoxes(const QString &startCaption, QRect startBox, const QString &endCaption,
                        QRect endBox, bool boldCaptions);
    void addButtons(QRect cancelButton, QRect selectButton);
};

// A date box of a period dialog, named and with its hint.
DateEdit *addPeriodDateBox(QWidget *parent, const char *name, QRect geometry, const QString &hint);
// Cancel (never the default) or Select (the default) of a period dialog.
QPushButton *addCancelButton(QWidget *parent, const char *name, QRect geometry);
QPushButton *addSelectButton(QWidget *parent, const char *name, QRect geometry,
                             const QString &hint);
