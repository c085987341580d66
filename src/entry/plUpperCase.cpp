#include "plUpperCase.h"

#include <QLineEdit>

QValidator::State TUpperCaseValidator::validate(QString &input, int &) const
{
    // Character by character, so the length (and the input limit) never changes.
    for (QChar &c : input)
        c = c.toUpper();
    return Acceptable;
}

void MakeUpperCase(QLineEdit *edit, int maxLength)
{
    edit->setMaxLength(maxLength);
    edit->setValidator(new TUpperCaseValidator(edit));
}
