#include "plDateEdit.h"

#include "plDates.h"
#include "plTextHelpers.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

DateEdit::DateEdit(QWidget *parent) : QWidget(parent)
{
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
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::commitText);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
}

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
        auto f = currentSmartTextToDateFunc();
        if (f && f(t, dt))
            return dt.date();
    } catch (const ConvertError &) {
        return QDate();
    }
    return QDate();
}

QDate DateEdit::date() const
{
    if (m_dirty)
        return convert(m_edit->text());
    return m_date;
}

void DateEdit::setDate(const QDate &d)
{
    const bool changed = d != m_date || m_dirty;
    m_date = d;
    m_dirty = false;
    m_edit->setText(formatShortDate(d));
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
    m_dirty = true;
}

void DateEdit::commitText()
{
    if (!m_dirty)
        return;
    setDate(convert(m_edit->text()));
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
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void DateEdit::showCalendar()
{
    commitText();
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
    connect(cal, &QCalendarWidget::activated, &menu, [this, &menu](const QDate &d) {
        setDate(d);
        menu.close();
    });
    connect(cal, &QCalendarWidget::clicked, &menu, [this, &menu](const QDate &d) {
        setDate(d);
        menu.close();
    });
    menu.exec(mapToGlobal(QPoint(0, height())));
    m_edit->setFocus();
}
