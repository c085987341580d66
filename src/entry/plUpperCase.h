#pragma once
// Text boxes for names, codes and descriptions turn what is typed into
// capitals as it is typed; a validator may rewrite its input, so typing,
// pasting and setText all pass through it.

#include <QValidator>

class QLineEdit;

class UpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    explicit UpperCaseValidator(QObject *parent = nullptr, bool upper = true)
        : QValidator(parent), m_upper(upper)
    { }
    State validate(QString &input, int &pos) const override;

private:
    bool m_upper;
};

// Only the input limit, kept from cutting a character in two.
void MakeWholeCharacters(QLineEdit *edit, int maxLength);

// Upper case and an input limit on a line edit (or a combo box's editor).
void MakeUpperCase(QLineEdit *edit, int maxLength);
