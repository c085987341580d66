#include "plUpperCase.h"

#include <QLineEdit>

QValidator::State UpperCaseValidator::validate(QString &input, int &pos) const
{
    // Character by character, so the length (and the input limit) never changes.
    if (m_upper)
        for (QChar &c : input)
            c = c.toUpper();
    // The input limit counts UTF-16 units and may cut a character outside the
    // basic plane in two; half a character would be stored as '?'.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        const QChar c = input.at(i);
        const bool lone = (c.isHighSurrogate()
                           && (i + 1 >= input.size() || !input.at(i + 1).isLowSurrogate()))
                || (c.isLowSurrogate() && (i == 0 || !input.at(i - 1).isHighSurrogate()));
        if (lone) {
            input.remove(i, 1);
            if (pos > i)
                --pos;
        }
    }
    return Acceptable;
}

void MakeWholeCharacters(QLineEdit *edit, int maxLength)
{
    edit->setMaxLength(maxLength);
    edit->setValidator(new UpperCaseValidator(edit, false));
}

void MakeUpperCase(QLineEdit *edit, int maxLength)
{
    edit->setMaxLength(maxLength);
    edit->setValidator(new UpperCaseValidator(edit));
}
