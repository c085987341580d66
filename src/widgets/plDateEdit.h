#pragma once
// A date box: shows the short date format, reads typed text through the
// program's date parser (SmartDate), and has a calendar drop-down.

#include <QDate>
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

signals:
    void dateChanged(const QDate &d);

protected:
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void showCalendar();
    QDate convert(const QString &text) const;
    QLineEdit *m_edit;
    QToolButton *m_button;
    QDate m_date;
    bool m_dirty = false;
};
