/*
 * A date box made of a line edit and a drop-down button, plus DateNote, a label that reports what
 * the date parser changed in typed text. Typing marks the box dirty and clears its note. Leaving
 * the box, or opening the calendar, runs commitText: the text is converted, stored with setDate
 * and shown again in the short format, and the parser's corrections become the note. Until that
 * commit, date() converts the pending text on each call without storing it. DateNote gathers the
 * notes of its boxes on every note change and resizes itself, moving the widgets below it and the
 * dialog with it.
 */
#include "plDateEdit.h"

#include "plDates.h"
#include "plDialogs.h"
#include "plTextHelpers.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

DateEdit::DateEdit(QWidget *parent) : QWidget(parent)
{
    // No margins or spacing, so the box is exactly edit plus button wide, which is the sum
    // widthForDates returns.
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("dateButton"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Pick a date (F4, Alt+Down)"));
    lay->addWidget(m_edit);
    lay->addWidget(m_button);
    // Focus given to the box itself lands in the text.
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    // The filter catches F4 and Alt+Down before the line edit handles them.
    m_edit->installEventFilter(this);
    // textEdited fires only for the user's own typing, so setDate's setText does not mark the box
    // dirty; the note is cleared because it described the last converted text.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_dirty = true;
        setNote(QString());
    });
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::commitText);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
}

// The result is invalid for empty text, for text the parser rejects or throws ConvertError on, and
// when no parser function is set.
QDate DateEdit::convert(const QString &typed) const
{
    const QString t = trimText(typed);
    if (t.isEmpty())
        return QDate();
    // The usual date words first, then the program's parser.
    const QDate today = programToday();
    const QString lower = t.toLower();
    if (lower == QLatin1String("today") || lower == QLatin1String("now"))
        return today;
    if (lower == QLatin1String("tomorrow"))
        return today.addDays(1);
    if (lower == QLatin1String("yesterday"))
        return today.addDays(-1);
    QDateTime dt;
    try {
        // The function may be empty, and then nothing is parsed.
        auto f = currentSmartTextToDateFunc();
        if (f && f(t, dt))
            return dt.date();
    } catch (const ConvertError &) {
        return QDate();
    }
    return QDate();
}

// Runs SmartDate again only to collect the list of what it replaced; text it cannot convert gives
// an empty note.
QString DateEdit::corrections(const QString &typed) const
{
    const QString t = trimText(typed);
    QDateTime dt;
    QStringList said;
    try {
        SmartDate(t, dt, programNow(), &said);
    } catch (const ConvertError &) {
        return QString();
    }
    return said.join(QLatin1Char('\n'));
}

void DateEdit::setNote(const QString &note)
{
    // Unchanged notes emit nothing, so DateNote relayouts only on a real change.
    if (note == m_note)
        return;
    m_note = note;
    m_edit->setToolTip(note);
    emit correctionNoteChanged(note);
}

int DateEdit::widthForDates() const
{
    // The widest day of the widest month, in the format and font of the box.
    QString sample;
    // Day 28 exists in every month, so each sample is a valid date; the first month always beats
    // the empty starting sample.
    for (int month = 1; month <= 12; ++month) {
        const QString t = formatShortDate(QDate(2028, month, 28));
        if (m_edit->fontMetrics().horizontalAdvance(t)
            > m_edit->fontMetrics().horizontalAdvance(sample))
            sample = t;
    }
    const int edit = lineEditWidthFor(m_edit, sample);
    return edit + m_button->sizeHint().width();
}

QDate DateEdit::date() const
{
    // Pending text is converted on each call but neither stored nor signalled, so date() can
    // differ from m_date until commitText.
    if (m_dirty)
        return convert(m_edit->text());
    return m_date;
}

void DateEdit::setDate(const QDate &d)
{
    // A dirty box counts as changed even when the text converts to the stored date, so each commit
    // emits dateChanged.
    const bool changed = d != m_date || m_dirty;
    m_date = d;
    m_dirty = false;
    m_edit->setText(formatShortDate(d));
    setNote(QString());
    if (changed)
        emit dateChanged(m_date);
}

QString DateEdit::text() const
{
    return m_edit->text();
}

void DateEdit::setText(const QString &t)
{
    m_edit->setText(t);
    // Marks the text as pending but emits nothing; it is converted at the next commitText or when
    // the box loses focus.
    m_dirty = true;
}

void DateEdit::commitText()
{
    // Without new typing nothing is converted again, so the note of the last commit stays.
    if (!m_dirty)
        return;
    const QString typed = m_edit->text();
    const QDate d = convert(typed);
    // setDate clears the note, so the corrections must be set after it; an invalid result leaves
    // the box empty with no note.
    setDate(d);
    // The forgiving rules stay; what they replaced is said beside the box.
    if (d.isValid())
        setNote(corrections(typed));
}

void DateEdit::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    m_edit->setFocus();
}

bool DateEdit::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_F4
            || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier))) {
            showCalendar();
            // Consumed, so the line edit never sees the key.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void DateEdit::showCalendar()
{
    // Commits typed text first, so the calendar opens on the date just typed.
    commitText();
    // The menu lives on the stack; exec blocks until it closes, and the calendar and action,
    // parented to it, go with it.
    QMenu menu(this);
    auto *cal = new QCalendarWidget(&menu);
    cal->setObjectName(QStringLiteral("dateCalendar"));
    cal->setGridVisible(true);
    // The years the date parser keeps: a picked date must read back as itself
    // when its text is edited later.
    cal->setDateRange(QDate(1910, 1, 1), QDate(2050, 12, 31));
    cal->setSelectedDate(m_date.isValid() ? m_date : programToday());
    auto *act = new QWidgetAction(&menu);
    act->setDefaultWidget(cal);
    menu.addAction(act);
    // Both a click and activation (Enter or a double click) take the date and close the menu.
    connect(cal, &QCalendarWidget::activated, &menu, [this, &menu](const QDate &d) {
        setDate(d);
        menu.close();
    });
    connect(cal, &QCalendarWidget::clicked, &menu, [this, &menu](const QDate &d) {
        setDate(d);
        menu.close();
    });
    // Pops up under the box's bottom-left corner.
    menu.exec(mapToGlobal(QPoint(0, height())));
    m_edit->setFocus();
}

// --- the note beside date boxes ----------------------------------------------

DateNote::DateNote(QWidget *parent, QPoint top, int width, const QList<DateEdit *> &boxes)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("dateNote"));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0xa0, 0x30, 0x00)); // a warning, not an error
    setPalette(p);
    // Starts with no height at `top`, so the next line's push moves everything at or below `top`
    // down by one line.
    setGeometry(top.x(), top.y(), width, 0);
    for (DateEdit *b : boxes) {
        m_boxes << b;
        // Kept as QPointer, so a deleted box is skipped in showNotes.
        connect(b, &DateEdit::correctionNoteChanged, this, &DateNote::showNotes);
    }
    setHeightPushing(fontMetrics().lineSpacing());
}

void DateNote::showNotes()
{
    QStringList notes;
    for (const QPointer<DateEdit> &b : m_boxes)
        if (b && !b->correctionNote().isEmpty())
            notes << b->correctionNote();
    setText(notes.join(QLatin1Char('\n')));
    // Never less than one line, even when no box has a note; with word wrap, longer notes take as
    // many lines as the width needs.
    setHeightPushing(std::max(fontMetrics().lineSpacing(), heightForWidth(width())));
}

// Example: a note at y 100, 15 high, growing to 30 gives delta 15; each sibling at y 115 or lower
// moves down 15 and the dialog grows 15.
void DateNote::setHeightPushing(int h)
{
    const int delta = h - height();
    if (delta == 0)
        return;
    QWidget *p = parentWidget();
    const int below = y() + height();
    // Only direct children that are not separate windows are moved.
    for (QWidget *w : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != this && !w->isWindow() && w->y() >= below)
            w->move(w->x(), w->y() + delta);
    resize(width(), h);
    // A fixed-size dialog cannot be resized past its limits, so its fixed size is set again.
    if (p->minimumSize() == p->maximumSize())
        p->setFixedSize(p->width(), p->height() + delta);
    else
        p->resize(p->width(), p->height() + delta);
}
