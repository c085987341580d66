#pragma once
// Text boxes for names, codes and descriptions turn what is typed into
// capitals as it is typed; a validator may rewrite its input, so typing,
// pasting and setText all pass through it.

#include <QValidator>

class QLineEdit;

class TUpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Upper case and an input limit on a line edit (or a combo box's editor).
void MakeUpperCase(QLineEdit *edit, int maxLength);
