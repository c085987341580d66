#pragma once
// A money box: right-aligned, two decimals shown, and an exact value read
// from the typed text (no floating point on the way).

#include "plMoney.h"

#include <QLineEdit>

class MoneyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget *parent = nullptr);

    // The value of the typed text; zero when the box is empty.
    Money value() const;
    void setValue(Money m);
    // False when the text is not an amount the books can hold (letters, more
    // than four decimals, too large); errorText() then says why.
    bool isValid() const;
    QString errorText() const;
    void setDecimals(int d) { m_decimals = d; }

signals:
    void valueCommitted(); // the user left the box

protected:
    void focusOutEvent(QFocusEvent *e) override;

private:
    Money::ParseResult parsed() const;
    int m_decimals = 2;
};
