#pragma once
// A date box: shows the short date format, reads typed text through the
// program's date parser (SmartDate), and has a calendar drop-down.

#include <QDate>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QCalendarWidget;

class DateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date the box holds; invalid when it holds none (emptied, or text
    // the parser rejected). Typed text is converted first.
    QDate date() const;
    void setDate(const QDate &d);
    bool hasDate() const { return date().isValid(); }
    QString text() const;
    void setText(const QString &t); // as if typed
    QLineEdit *lineEdit() const { return m_edit; }

    // Converts the typed text now (leaving the box does this too).
    void commitText();

    // What the box replaced of the text it converted last, in words ("25 is
    // not a year from 1910 to 2050: this year was used"), a line per part;
    // empty when it took the text as typed, and again from the next edit on.
    QString correctionNote() const { return m_note; }

    // As wide as a date needs to be shown whole, with the calendar button.
    int widthForDates() const;

signals:
    void dateChanged(const QDate &d);
    void correctionNoteChanged(const QString &note);

protected:
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void showCalendar();
    QDate convert(const QString &text) const;
    QString corrections(const QString &typed) const;
    void setNote(const QString &note);
    QLineEdit *m_edit;
    QToolButton *m_button;
    QDate m_date;
    bool m_dirty = false;
    QString m_note;
};

// The line beside date boxes that says what they replaced of what was typed,
// until the next edit, so that a corrected date is seen before it is saved.
// The dialogs are laid out by hand: the note takes one line below `top`,
// moving what lies below it down and the dialog with it, and more lines
// when a note needs them.
class DateNote : public QLabel
{
    Q_OBJECT
public:
    DateNote(QWidget *parent, QPoint top, int width, const QList<DateEdit *> &boxes);

private:
    void showNotes();
    void setHeightPushing(int height);
    QList<QPointer<DateEdit>> m_boxes;
};
