/*
 * A line edit that reads its text as an exact Money with up to four decimals and treats a blank
 * box as zero. On focus loss it reformats the text to m_decimals places when that changes nothing,
 * then emits valueCommitted.
 */
#include "plMoneyEdit.h"

#include <QFocusEvent>

MoneyEdit::MoneyEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMaxLength(24);
    setValue(Money());
}

Money::ParseResult MoneyEdit::parsed() const
{
    // Blank text counts as a valid zero, so isValid() is true and errorText() is empty.
    if (text().trimmed().isEmpty()) {
        Money::ParseResult r;
        r.value = Money();
        return r;
    }
    // Four is the most decimals the books accept; a fifth gives TooManyDecimals.
    return Money::parse(text(), 4);
}

Money MoneyEdit::value() const
{
    return parsed().value.value_or(Money());
}

void MoneyEdit::setValue(Money m)
{
    // The text is formatted once here, so a later setDecimals does not reformat what is shown.
    setText(m.toString(m_decimals));
}

bool MoneyEdit::isValid() const
{
    return parsed().value.has_value();
}

QString MoneyEdit::errorText() const
{
    switch (parsed().error) {
    case Money::ParseError::None:
    case Money::ParseError::Empty:
        return QString();
    case Money::ParseError::TooManyDecimals:
        return QStringLiteral("An amount can have at most four decimal places.");
    case Money::ParseError::TooLarge:
        return QStringLiteral("The amount is too large.");
    case Money::ParseError::Syntax:
        break;
    }
    return QStringLiteral("'%1' is not a valid amount.").arg(text());
}

void MoneyEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Show two decimals once the user has left the box, unless more were typed
    // (the exact value is kept until it is saved).
    const auto p = parsed();
    if (p.value && p.value->toString(4) == Money::fromRaw(p.value->raw()).toString(4)) {
        const Money v = *p.value;
        // The text is reformatted only when the shorter form parses back to the same value. "12.5"
        // becomes "12.50", while "12.3456" stays as typed.
        if (Money::parse(v.toString(m_decimals)).value == v)
            setText(v.toString(m_decimals));
    }
    // This is emitted on every focus loss, whether or not the text is a valid amount.
    emit valueCommitted();
}
